#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace Orvendal::Hardening {

// A chain of depth folders named "d" under root, made and removed through open handles, since its full
// path is longer than the platform takes in one call; the path of the deepest.
std::filesystem::path MakeDeepFolders(const std::filesystem::path& root, int depth);
void RemoveDeepFolders(const std::filesystem::path& root, int depth);

// Raises this process's limit of open files to at least count, as walking the chain by handles needs;
// false where the system allows fewer.
bool AllowOpenFiles(rlim_t count);

// Writes bytes as a file called name in the deepest of the chain.
void WriteInDeepest(const std::filesystem::path& root, int depth, const std::string& name, const std::string& bytes);

} // namespace Orvendal::Hardening
