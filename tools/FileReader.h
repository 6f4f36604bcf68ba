#pragma once

#include <filesystem>
#include <memory>
#include <variant>
#include <vector>

#include "BaseChains.h"
#include "Report.h"

namespace Orvendal::Dump {

// Reads files through the model into reports. One reader belongs to one thread, since the model's objects
// are never shared between threads; the referenced assemblies that --link opens are shared by all.
class FileReader {
public:
    // With assemblies, each type's base chain is followed into the assemblies it references.
    explicit FileReader(std::shared_ptr<ReferencedAssemblies> assemblies = nullptr);

    // A file that opens is reported even when reading one of its types fails later: that type carries
    // the failure.
    std::variant<FileReport, FileFailure> Read(const std::filesystem::path& file);

private:
    MetaData m_MetaData;
    std::shared_ptr<ReferencedAssemblies> m_Assemblies;
};

// The failure of a file that did not open, or whose reading failed as a whole, in words.
FileFailure FailureOf(const std::filesystem::path& file, std::int32_t hresult, const std::string& detail = {});

} // namespace Orvendal::Dump
