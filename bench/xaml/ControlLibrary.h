#pragma once

#include <filesystem>
#include <string>

namespace Orvendal::Bench {

// Writes an assembly NAME of that many types like a control library's: chains of ten within the file,
// ending at a base in another assembly; a content property; two properties with accessors, one of them a
// dependency property; an attached property; an event; a constructor.
void WriteControlLibrary(const std::filesystem::path& file, const std::string& name, int types);

} // namespace Orvendal::Bench
