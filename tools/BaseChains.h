#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Orvendal/Orvendal.h"
#include "Report.h"

namespace Orvendal::Dump {

// A file as the file system knows it, whatever path led to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What following base chains needs of a scope's public types, read out of the model once: plain data,
// so that one copy serves every thread.
struct LinkedType {
    std::u16string fullName;
    std::optional<std::u16string> contentProperty;
    // The base: a public type of the same scope (an index into types), or a name outside it, with the
    // assembly whose reference scopes it when there is one. unreadable when reading the base failed.
    std::optional<std::size_t> parent;
    std::optional<std::u16string> externalName;
    std::optional<std::u16string> externalAssembly;
    bool unreadable = false;
    // Its TypeDef row names no base type at all: a chain that reaches it is whole.
    bool root = false;
};

struct LinkedScope {
    std::filesystem::path file;
    FileIdentity identity;
    std::vector<LinkedType> types;
    std::unordered_map<std::u16string, std::size_t> byName;

    std::optional<std::size_t> IndexOf(const std::u16string& fullName) const;

    // Reads scope, opened from file. Types whose base cannot be read keep the rest of what they have.
    static std::shared_ptr<const LinkedScope> Read(MetaDataScope& scope, const std::filesystem::path& file);
};

// The assemblies that base chains lead into, each opened once for the whole run and shared by every
// thread: only what linking needs is kept of each, and the scope itself is disposed of at once.
class ReferencedAssemblies {
public:
    explicit ReferencedAssemblies(std::vector<std::filesystem::path> referenceFolders);

    // The assembly called assemblyName: NAME.dll or NAME.winmd in the first of nearFolders and then the
    // reference folders that has one which opens. Null when there is none.
    std::shared_ptr<const LinkedScope> Find(std::u16string_view assemblyName,
                                            const std::vector<std::filesystem::path>& nearFolders);

private:
    struct Entry {
        std::once_flag opened;
        std::shared_ptr<const LinkedScope> scope;
    };
    std::shared_ptr<const LinkedScope> Open(const std::filesystem::path& file);

    const MetaData m_MetaData;
    const std::vector<std::filesystem::path> m_ReferenceFolders;
    std::mutex m_Mutex;
    // Keyed by the path as tried; a file that is missing or does not open is kept as null.
    std::map<std::filesystem::path, std::shared_ptr<Entry>> m_Scopes;
};

// The whole base chain of the type at index of scope (the file being dumped): parents within a scope,
// then across scopes through the assemblies its references name, looked for beside the file holding the
// reference, beside the dumped file, then in the reference folders. A type is entered once, known by its
// file's identity and its full name (which the model keeps unique within a scope).
LinkReport FollowBaseChain(const LinkedScope& scope, std::size_t index, ReferencedAssemblies& assemblies);

} // namespace Orvendal::Dump
