#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Orvendal/Orvendal.h"
#include "Report.h"

namespace Orvendal::Dump {

// The assemblies that base chains lead into, each opened once per thread and kept open for the run.
class ReferencedAssemblies {
public:
    ReferencedAssemblies(const MetaData& metaData, std::vector<std::filesystem::path> referenceFolders);

    // The public type fullName of the assembly called assemblyName: NAME.dll or NAME.winmd in the first of
    // nearFolders and then the reference folders that has one which opens. Null when there is none or it
    // lacks the type.
    std::shared_ptr<TypeDef> Find(std::u16string_view assemblyName, std::u16string_view fullName,
                                  const std::vector<std::filesystem::path>& nearFolders);

    // The file a type of an opened assembly came from; null for any other type.
    const std::filesystem::path* FileOf(const TypeDef* type) const;
    // Whether a type of an opened assembly has no base type at all.
    bool IsRoot(const TypeDef* type) const { return m_Roots.contains(type); }

private:
    std::shared_ptr<MetaDataScope> Open(const std::filesystem::path& file);

    const MetaData& m_MetaData;
    std::vector<std::filesystem::path> m_ReferenceFolders;
    // Keyed by the path as tried; a file that is missing or does not open is kept as null.
    std::map<std::filesystem::path, std::shared_ptr<MetaDataScope>> m_Scopes;
    std::unordered_map<const TypeDef*, std::filesystem::path> m_FileOfType;
    std::unordered_set<const TypeDef*> m_Roots;
};

// The public top-level types of a scope whose TypeDef row names no base type: where a chain ends whole.
// Reading the rows may throw the failing HRESULT.
std::unordered_set<const TypeDef*> TypesWithoutBase(const MetaDataScope& scope);

// The whole base chain of a type of file: Parent links within a scope, then across scopes through the
// assemblies its references name, looked for beside the file holding the reference, beside file, then in
// the reference folders. Parent is set on file's own types only: the opened assemblies are shared by every
// file this thread reads, and what a reference resolves to may depend on the file being read. fileRoots
// are TypesWithoutBase of the file's scope.
LinkReport FollowBaseChain(const std::shared_ptr<TypeDef>& type, const std::filesystem::path& file,
                           const std::unordered_set<const TypeDef*>& fileRoots, ReferencedAssemblies& assemblies);

} // namespace Orvendal::Dump
