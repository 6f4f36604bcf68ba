#pragma once

#include "Options.h"

namespace Orvendal::Dump {

// --schema and --xmlns: the given files as one workspace, printed file by file or as its table of XML
// namespaces. Returns the exit status.
int RunSchema(const Options& options, unsigned cores);

} // namespace Orvendal::Dump
