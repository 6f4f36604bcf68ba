#pragma once

#include <filesystem>
#include <memory>
#include <variant>
#include <vector>

#include "Report.h"

namespace Orvendal::Dump {

// Reads files through the model into reports. One reader belongs to one thread: it keeps the assemblies
// that --link opened, and the model's objects are never shared between threads.
class FileReader {
public:
    // With link, each type's base chain is followed into the assemblies it references, looked for beside
    // the file that holds the reference and then in referenceFolders.
    FileReader(bool link, std::vector<std::filesystem::path> referenceFolders);
    ~FileReader();

    std::variant<FileReport, FileFailure> Read(const std::filesystem::path& file);

private:
    struct State;
    std::unique_ptr<State> m_State;
};

} // namespace Orvendal::Dump
