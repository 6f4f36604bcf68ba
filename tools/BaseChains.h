#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Orvendal/Orvendal.h"
#include "Report.h"

namespace Orvendal::Dump {

// The assemblies that base chains lead into, each opened once per thread and kept open for the run, so
// that Parent links set into them stay valid and are reused by the next file.
class ReferencedAssemblies {
public:
    ReferencedAssemblies(const MetaData& metaData, std::vector<std::filesystem::path> referenceFolders);

    // The public type fullName of the assembly called assemblyName: NAME.dll or NAME.winmd beside the
    // file that holds the reference, else in the reference folders, in that order; the first such file
    // that opens is the assembly. Null when there is none or it lacks the type.
    std::shared_ptr<TypeDef> Find(std::u16string_view assemblyName, std::u16string_view fullName,
                                  const std::filesystem::path& referencingFile);

    // The file a type of an opened assembly came from; fallback for any other type.
    const std::filesystem::path& FileOf(const TypeDef* type, const std::filesystem::path& fallback) const;

private:
    std::shared_ptr<MetaDataScope> Open(const std::filesystem::path& file);

    const MetaData& m_MetaData;
    std::vector<std::filesystem::path> m_ReferenceFolders;
    // Keyed by the path as tried; a file that is missing or does not open is kept as null.
    std::map<std::filesystem::path, std::shared_ptr<MetaDataScope>> m_Scopes;
    std::unordered_map<const TypeDef*, std::filesystem::path> m_FileOfType;
};

// The whole base chain of type, which lives in file: Parent links within a scope, and across scopes
// through assemblies, setting Parent on the way. Each reference is resolved from the file that holds it
// alone, so the chain is the same whichever files this thread has read before.
LinkReport FollowBaseChain(const std::shared_ptr<TypeDef>& type, const std::filesystem::path& file,
                           ReferencedAssemblies& assemblies);

} // namespace Orvendal::Dump
