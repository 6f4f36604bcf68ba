#include "BaseChains.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/model/Enumeration.h"
#include "Orvendal/model/NameBuffer.h"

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

} // namespace

ReferencedAssemblies::ReferencedAssemblies(const MetaData& metaData, std::vector<fs::path> referenceFolders)
    : m_MetaData(metaData), m_ReferenceFolders(std::move(referenceFolders))
{
}

std::shared_ptr<MetaDataScope> ReferencedAssemblies::Open(const fs::path& file)
{
    const auto known = m_Scopes.find(file);
    if (known != m_Scopes.end())
        return known->second;

    std::shared_ptr<MetaDataScope> scope;
    std::error_code error;
    if (fs::is_regular_file(file, error)) {
        // A referenced file that does not open is one more that is not found, no failure of the file
        // being dumped.
        try {
            scope = m_MetaData.OpenScope(file);
        } catch (HRESULT) {
            scope = nullptr;
        } catch (const std::exception&) {
            scope = nullptr;
        }
    }
    if (scope) {
        for (const auto& type : scope->TypeDefValues())
            m_FileOfType.emplace(type.get(), file);
        try {
            m_Roots.merge(TypesWithoutBase(*scope));
        } catch (HRESULT) {
            // Its chains then end as not followed: incomplete, which is what is known.
        }
    }
    m_Scopes.emplace(file, scope);
    return scope;
}

std::shared_ptr<TypeDef> ReferencedAssemblies::Find(std::u16string_view assemblyName, std::u16string_view fullName,
                                                    const std::vector<fs::path>& nearFolders)
{
    if (!IsPlainFileName(assemblyName))
        return nullptr;
    std::vector<fs::path> folders = nearFolders;
    folders.insert(folders.end(), m_ReferenceFolders.begin(), m_ReferenceFolders.end());
    for (const auto& folder : folders) {
        for (const char* extension : {".dll", ".winmd"}) {
            // Built from UTF-8 bytes, which every name converts to, unlike a conversion by the path itself.
            const fs::path candidate = folder / (Utf16ToUtf8(assemblyName) + extension);
            if (const auto scope = Open(candidate))
                return scope->TypeDefs().GetByName(fullName);
        }
    }
    return nullptr;
}

const fs::path* ReferencedAssemblies::FileOf(const TypeDef* type) const
{
    const auto found = m_FileOfType.find(type);
    return found == m_FileOfType.end() ? nullptr : &found->second;
}

std::unordered_set<const TypeDef*> TypesWithoutBase(const MetaDataScope& scope)
{
    std::unordered_set<const TypeDef*> roots;
    IMetaDataImport* import = scope.Import();
    if (import == nullptr)
        return roots;
    EnumerateTokens(
        import,
        [import](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return import->EnumTypeDefs(phEnum, rTokens, cMax, pcTokens);
        },
        [&](mdTypeDef token) {
            NameBuffer name;
            ULONG length = 0;
            DWORD flags = 0;
            mdToken extends = mdTokenNil;
            HRX hr;
            hr = import->GetTypeDefProps(token, name.Data(), NameBuffer::kLength, &length, &flags, &extends);
            if (RidFromToken(extends) != 0 || (flags & tdVisibilityMask) != tdPublic)
                return;
            if (const auto type = scope.TypeDefs().GetByName(name.Text()))
                roots.insert(type.get());
        });
    return roots;
}

LinkReport FollowBaseChain(const std::shared_ptr<TypeDef>& type, const fs::path& file,
                           const std::unordered_set<const TypeDef*>& fileRoots, ReferencedAssemblies& assemblies)
{
    LinkReport link;
    link.effectiveContentProperty = Utf8(type->ContentProperty());

    // Bases across files may form a loop; each type is entered once.
    std::unordered_set<const TypeDef*> visited{type.get()};
    std::shared_ptr<TypeDef> current = type;
    for (;;) {
        const fs::path* openedFrom = assemblies.FileOf(current.get());
        std::shared_ptr<TypeDef> parent = current->Parent();
        if (!parent) {
            std::optional<std::u16string> name;
            std::shared_ptr<AssemblyRef> assemblyRef;
            try {
                current->ExternalParent(name, assemblyRef);
            } catch (HRESULT) {
                // Only a referenced assembly can fail here (the file's own types were read already), and
                // its damage ends the chain rather than failing the file.
                link.end = ChainEnd::Unreadable;
                break;
            }
            if (!name) {
                const bool root = openedFrom ? assemblies.IsRoot(current.get()) : fileRoots.contains(current.get());
                link.end = root ? ChainEnd::Root : ChainEnd::NotFollowed;
                break;
            }
            if (assemblyRef) {
                std::vector<fs::path> near{file.parent_path()};
                if (openedFrom && openedFrom->parent_path() != near.front())
                    near.insert(near.begin(), openedFrom->parent_path());
                parent = assemblies.Find(assemblyRef->Name(), *name, near);
            }
            if (!parent) {
                link.baseChain.push_back(Utf16ToUtf8(*name));
                link.end = ChainEnd::NotFound;
                break;
            }
            if (!openedFrom)
                current->Parent(parent);
        }
        if (!visited.insert(parent.get()).second) {
            link.end = ChainEnd::Loop;
            break;
        }
        link.baseChain.push_back(Utf8(parent->FullName()).value_or(""));
        if (!link.effectiveContentProperty)
            link.effectiveContentProperty = Utf8(parent->ContentProperty());
        current = std::move(parent);
    }
    return link;
}

} // namespace Orvendal::Dump
