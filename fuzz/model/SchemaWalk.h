#pragma once

#include <cstddef>
#include <filesystem>

namespace Orvendal::Hardening {

// Everything the XAML schema answers about the given files as one workspace: each assembly's identity,
// references, XML namespace attributes and forwarders, every fact of every visible type and of every
// TypeDef row, the types each TypeRef token leads to, name lookups and resolutions, the table of XML
// namespaces, diagnostics, and all of it again after Refresh. Nothing may throw; returns a count of what
// was read, so that nothing is optimised away.
std::size_t WalkSchema(const std::filesystem::path& first, const std::filesystem::path& second);

} // namespace Orvendal::Hardening
