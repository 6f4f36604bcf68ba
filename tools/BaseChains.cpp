/*
 * Follows a type's base types, across assembly files where needed, and reports their names, the
 * nearest content property and why the chain ended. LinkedScope::Read first copies a metadata
 * scope into plain records, in which a base in the same file is an index and one elsewhere is a
 * pair of names. FollowBaseChain walks these records and asks ReferencedAssemblies for other
 * files, which are searched for by folder and read at most once. Open may be called from several
 * threads at once.
 */
#include "BaseChains.h"

#include <sys/stat.h>

#include <set>
#include <tuple>

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/support/Enumeration.h"

namespace Orvendal::Dump {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> Utf8(const std::optional<std::u16string>& text)
{
    if (!text)
        return std::nullopt;
    return Utf16ToUtf8(*text);
}

// An assembly name comes from the file: only a plain file name may become a path.
bool IsPlainFileName(std::u16string_view name)
{
    return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"/\\", 0) == name.npos &&
           name.find(u'\0') == name.npos;
}

// Device and inode identify a file whatever path led to it; stat follows symbolic links, so a link
// and its target compare equal.
FileIdentity IdentityOf(const fs::path& file)
{
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
}

LinkedType LinkedTypeOf(TypeDef& type)
{
    LinkedType linked;
    linked.fullName = type.FullName().value_or(u"");
    linked.contentProperty = type.ContentProperty();
    // A base in the same file is linked later by Read, once every type has an index.
    if (type.Parent())
        return linked;
    std::shared_ptr<AssemblyRef> assemblyRef;
    try {
        type.ExternalParent(linked.externalName, assemblyRef);
    } catch (HRESULT) {
        // The call may have set the name before it threw, so it is cleared: an unreadable base
        // carries no half answer.
        linked.externalName.reset();
        linked.unreadable = true;
        return linked;
    }
    // Without an assembly reference the external name stands alone, and FollowBaseChain then ends
    // with NotFound.
    if (assemblyRef)
        linked.externalAssembly = assemblyRef->Name();
    return linked;
}

// Marks the types whose TypeDef row names no base type. A row that cannot be read leaves its type
// unmarked: a chain ending there is then not taken for a whole one.
void MarkRoots(const MetaDataScope& scope, LinkedScope& linked)
{
    IMetaDataImport* import = scope.Import();
    if (import == nullptr)
        return;
    // If the enumeration itself fails, the marks set so far stay, and the remaining types end
    // their chains as NotFollowed instead of Root.
    try {
        EnumerateTokens(
            import,
            [import](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
                return import->EnumTypeDefs(phEnum, rTokens, cMax, pcTokens);
            },
            [&](mdTypeDef token) {
                // A nil extends token has row number 0, which is the sign of no base. Only
                // tdPublic rows pass, so nested types, whose visibility has other values, are
                // never marked.
                NameBuffer name;
                DWORD flags = 0;
                mdToken extends = mdTokenNil;
                if (FAILED(import->GetTypeDefProps(token, name.Data(), NameBuffer::kLength, nullptr, &flags,
                                                   &extends)) ||
                    RidFromToken(extends) != 0 || (flags & tdVisibilityMask) != tdPublic)
                    return;
                if (const auto at = linked.IndexOf(name.Text()))
                    linked.types[*at].root = true;
            });
    } catch (HRESULT) {
    }
}

} // namespace

std::shared_ptr<const LinkedScope> LinkedScope::Read(MetaDataScope& scope, const fs::path& file)
{
    auto linked = std::make_shared<LinkedScope>();
    linked->file = file;
    linked->identity = IdentityOf(file);
    // Two passes are needed, because a base may come later in the list than the type derived from
    // it.
    for (const auto& type : scope.TypeDefValues()) {
        // The size before the push is the index of the new record. If a full name occurs twice,
        // emplace keeps the first index.
        linked->byName.emplace(type->FullName().value_or(u""), linked->types.size());
        linked->types.push_back(LinkedTypeOf(*type));
    }
    std::size_t index = 0;
    for (const auto& type : scope.TypeDefValues()) {
        // The at call throws std::out_of_range if the base is not among the listed types; Open
        // then treats the file as one that did not open.
        if (const auto parent = type->Parent())
            linked->types[index].parent = linked->byName.at(parent->FullName().value_or(u""));
        ++index;
    }
    // Has to come after the first pass, since it finds types through byName.
    MarkRoots(scope, *linked);
    return linked;
}

std::optional<std::size_t> LinkedScope::IndexOf(const std::u16string& fullName) const
{
    const auto found = byName.find(fullName);
    if (found == byName.end())
        return std::nullopt;
    return found->second;
}

ReferencedAssemblies::ReferencedAssemblies(std::vector<fs::path> referenceFolders)
    : m_ReferenceFolders(std::move(referenceFolders))
{
}

std::shared_ptr<const LinkedScope> ReferencedAssemblies::Open(const fs::path& file)
{
    std::shared_ptr<Entry> entry;
    {
        // The lock covers the map lookup only. Files are read outside it, so threads opening
        // different files do not hold each other up, while those wanting the same file wait in
        // call_once.
        const std::lock_guard lock(m_Mutex);
        auto& known = m_Scopes[file];
        if (!known)
            known = std::make_shared<Entry>();
        entry = known;
    }
    // Exceptions are caught inside the callable because call_once would otherwise count the call
    // as not done and repeat it. A file that failed once therefore keeps its null scope.
    std::call_once(entry->opened, [&] {
        // A referenced file that does not open is one more that is not found, no failure of the file
        // being dumped.
        try {
            if (const auto scope = m_MetaData.OpenScope(file)) {
                entry->scope = LinkedScope::Read(*scope, file);
                scope->Dispose();
            }
        } catch (HRESULT) {
        } catch (const std::exception&) {
        }
    });
    return entry->scope;
}

std::shared_ptr<const LinkedScope> ReferencedAssemblies::Find(std::u16string_view assemblyName,
                                                              const std::vector<fs::path>& nearFolders)
{
    if (!IsPlainFileName(assemblyName))
        return nullptr;
    std::vector<fs::path> folders = nearFolders;
    folders.insert(folders.end(), m_ReferenceFolders.begin(), m_ReferenceFolders.end());
    // Both extensions are tried in one folder before the next. With folders a and b, Other is
    // looked for as a/Other.dll, a/Other.winmd, b/Other.dll, b/Other.winmd. The first that opens
    // wins; its version is not compared.
    for (const auto& folder : folders) {
        for (const char* extension : {".dll", ".winmd"}) {
            // Built from UTF-8 bytes, which every name converts to, unlike a conversion by the path itself.
            const fs::path candidate = folder / (Utf16ToUtf8(assemblyName) + extension);
            if (auto scope = Open(candidate))
                return scope;
        }
    }
    return nullptr;
}

LinkReport FollowBaseChain(const LinkedScope& scope, std::size_t index, ReferencedAssemblies& assemblies)
{
    LinkReport link;
    // The type's own content property comes first; a base supplies one only while none has been
    // found.
    link.effectiveContentProperty = Utf8(scope.types[index].contentProperty);

    // Bases across files may form a loop, and may lead back into the file being dumped by another path.
    using TypeIdentity = std::tuple<dev_t, ino_t, std::u16string>;
    const auto identityOf = [](const LinkedScope& in, std::size_t at) {
        return TypeIdentity{in.identity.device, in.identity.inode, in.types[at].fullName};
    };
    // The starting type counts as visited, so for A with base B and B with base A the chain holds
    // B and ends as Loop.
    std::set<TypeIdentity> visited{identityOf(scope, index)};
    // Referenced scopes stay in assemblies for the run, so plain pointers to them stay valid.
    const LinkedScope* currentScope = &scope;
    std::size_t current = index;
    for (;;) {
        const LinkedType& type = currentScope->types[current];
        const LinkedScope* parentScope = currentScope;
        std::size_t parent = 0;
        std::shared_ptr<const LinkedScope> found;
        if (type.parent) {
            parent = *type.parent;
        } else {
            if (type.unreadable || !type.externalName) {
                // An unreadable base is reported before anything else; Root needs the mark from
                // MarkRoots, and a type without it ends as NotFollowed.
                link.end = type.unreadable ? ChainEnd::Unreadable : type.root ? ChainEnd::Root : ChainEnd::NotFollowed;
                break;
            }
            if (type.externalAssembly) {
                // The folder of the file holding the current type goes first, then that of the
                // dumped file. If both are the same, it is listed once.
                std::vector<fs::path> near{scope.file.parent_path()};
                if (currentScope != &scope && currentScope->file.parent_path() != near.front())
                    near.insert(near.begin(), currentScope->file.parent_path());
                found = assemblies.Find(*type.externalAssembly, near);
            }
            // Empty both when no file was found and when the file found lacks the type.
            const auto at = found ? found->IndexOf(*type.externalName) : std::nullopt;
            if (!at) {
                // The missing base is still named, so the chain shows where it broke off.
                link.baseChain.push_back(Utf16ToUtf8(*type.externalName));
                link.end = ChainEnd::NotFound;
                break;
            }
            parentScope = found.get();
            parent = *at;
        }
        // Checked before the name is added, so a repeated type is not listed again. Each further
        // round needs a new type, which is what brings the loop to an end.
        if (!visited.insert(identityOf(*parentScope, parent)).second) {
            link.end = ChainEnd::Loop;
            break;
        }
        const LinkedType& base = parentScope->types[parent];
        link.baseChain.push_back(Utf16ToUtf8(base.fullName));
        if (!link.effectiveContentProperty)
            link.effectiveContentProperty = Utf8(base.contentProperty);
        currentScope = parentScope;
        current = parent;
    }
    return link;
}

} // namespace Orvendal::Dump
