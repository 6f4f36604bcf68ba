#pragma once

#include "Orvendal/xaml/AssemblyMemos.h"
#include "Orvendal/xaml/Failure.h"
#include "Orvendal/xaml/FileInterfaces.h"
#include "Orvendal/xaml/Generation.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvendal::Xaml {

// What an XamlAssembly holds: its identity, read when the file opens, and its facts, each read once on
// first use. None of the once-blocks waits on another assembly's once-blocks but those of the files it
// references, which never lead back, so that no thread waits on a block it is running itself.
struct XamlAssembly::State {
    // Reads the file's identity (a failing call throws its HRESULT) and makes the assembly.
    static std::unique_ptr<XamlAssembly> Make(Generation& generation, std::shared_ptr<const FileInterfaces> interfaces,
                                              std::filesystem::path path, std::string pathText,
                                              std::filesystem::path folder, std::string folderText);

    struct Reference {
        mdAssemblyRef token = mdTokenNil;
        std::string name;
        std::string version;
        DWORD flags = 0;
        std::once_flag once;
        XamlAssembly* target = nullptr;
        std::optional<std::string> resolved;
    };

    struct Rows {
        std::vector<XamlTypeRow> rows;         // in TypeDef table order
        std::vector<std::size_t> outerRows;    // per row: its outermost enclosing row (itself when top-level)
        std::vector<std::uint32_t> indexOfRid; // per TypeDef row number: its index in rows plus one, 0 if none
        std::unordered_map<std::string_view, std::size_t> indexOfName; // the first row of each canonical name

        // The index in rows of a TypeDef token; rows.size() if none.
        std::size_t IndexOf(mdToken token) const noexcept;
        std::vector<std::unique_ptr<XamlType>> types; // per row; visible ones made with the rows
        std::vector<const XamlType*> visible;
        std::unordered_map<std::string_view, const XamlType*> visibleOfName;
    };

    Rows& TypeRows();
    // Reads the type rows, keeping what failed for TypeRows to report: a read ahead of the walk that needs
    // them (OpenAhead), on another thread. Throws nothing; a read that threw is left for TypeRows.
    void ReadRowsAhead() noexcept;
    std::vector<std::unique_ptr<Reference>>& ReferenceRows();
    // The assembly a reference names, looked up on first use; null when it is not found.
    XamlAssembly* TargetOf(Reference& reference);
    Reference* ReferenceOf(mdAssemblyRef token);
    const XamlType* TypeAt(mdTypeDef token);
    // Any row's type by canonical full name; null if none.
    const XamlType* DefinedType(std::string_view fullName);
    // The AssemblyRef a forwarder of that full name points to (through enclosing forwarders); nil if none.
    mdAssemblyRef ForwarderOf(std::string_view fullName);
    // The namespace of the type's outermost enclosing type (its own for a top-level type).
    const std::string& OuterNamespaceOf(const XamlType& type);
    // Runs a read of the file's metadata; a failure becomes a diagnostic of the workspace.
    template <class Read>
    bool Guarded(const ReadSubject& what, Read read);

    void ReadRows();
    void ReadReferences();
    void ReadXmlns();
    void ReadExportedTypes();

    const XamlAssembly* self = nullptr;
    Generation* generation = nullptr;
    std::shared_ptr<const FileInterfaces> interfaces;
    IMetaDataImport2* import = nullptr; // those of interfaces
    IMetaDataAssemblyImport* assemblyImport = nullptr;
    mdAssembly assemblyToken = mdTokenNil;
    std::filesystem::path path;
    std::string pathText;
    std::filesystem::path folder; // the folder it was found in, for looking up what it references
    std::string folderText;
    std::string name;
    std::string version;
    std::optional<std::string> culture;
    bool windowsRuntime = false;

    std::once_flag rowsOnce;
    Rows rows;
    std::vector<Diagnostic> rowsFailures; // reported, in the order met, by the first TypeRows
    std::once_flag rowsReportedOnce;
    std::shared_mutex typesMutex; // guards the types of rows that are not visible, made on demand

    std::once_flag referencesOnce;
    std::vector<std::unique_ptr<Reference>> references;
    std::once_flag referenceListOnce;
    std::vector<XamlAssemblyReference> referenceList;

    std::once_flag xmlnsOnce;
    std::vector<XmlnsDefinition> xmlnsDefinitions;
    std::vector<XmlnsPrefix> xmlnsPrefixes;
    std::vector<XmlnsCompatibility> xmlnsCompatibleWith;

    std::once_flag exportedOnce;
    std::vector<ForwardedType> forwardedTypes;
    std::unordered_map<std::string, mdAssemblyRef> forwarderOfName;

    std::shared_mutex resolvedMutex;
    std::unordered_map<mdToken, const XamlType*> resolved;

    // What the types' facts read once for the whole file.
    AssemblyMemos memos;
};

template <class Read>
bool XamlAssembly::State::Guarded(const ReadSubject& what, Read read)
{
    auto failure = CatchFailure(pathText, what, read);
    if (!failure)
        return true;
    generation->Report(std::move(failure->path), failure->hresult, std::move(failure->message));
    return false;
}

} // namespace Orvendal::Xaml
