#pragma once

#include "testing/writer/ImageWriter.h"

namespace Orvendal::Hardening {

// The intact file of the schema walk's workspace: PresentationFramework, which the seeds reference, with
// base classes holding content properties, dependency-property fields, events and attached properties, a
// markup extension, a generic collection, an enum and a forwarder.
Testing::ImageWriter IntactFramework();

// A seed whose types use every fact of the schema, many of them through PresentationFramework: inherited
// content, attached properties and events, enums of every constant width, a generic instantiation as a
// base, a dictionary, a markup extension with constructors, converters, nested and generic types.
Testing::ImageWriter SchemaSeed();

} // namespace Orvendal::Hardening
