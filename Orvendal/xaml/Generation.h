#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/xaml/Diagnostic.h"
#include "Orvendal/xaml/FileIdentity.h"
#include "Orvendal/xaml/OpenAhead.h"
#include "Orvendal/xaml/XmlNamespaceTable.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Orvendal {
class MetaData;
} // namespace Orvendal

namespace Orvendal::Xaml {

class FileInterfaces;
class XamlAssembly;
class XamlType;

// Everything a workspace knows between two refreshes: the files it opened (each once, whatever path led
// to it), the lookups that cross files, and what could not be read. The assemblies and types it made live
// exactly as long as it does; Workspace hands them out as std::shared_ptr aliasing it.
class Generation {
public:
    // A file opened by an earlier generation that may be taken over while it has not changed.
    struct OpenedFile {
        FileStamp stamp;
        std::shared_ptr<const FileInterfaces> interfaces;
    };
    using OpenedFiles = std::unordered_map<std::string, OpenedFile>; // by file identity

    Generation(std::vector<std::filesystem::path> files, std::vector<std::filesystem::path> searchFolders,
               std::shared_ptr<const MetaData> metaData, OpenedFiles earlier);
    ~Generation();
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    std::size_t GivenCount() const noexcept { return m_Files.size(); }
    // Null for an index out of range and a file that cannot be opened (a diagnostic says why).
    XamlAssembly* Given(std::size_t index);

    // For reading a given file ahead of the walk that opens it (OpenAhead): whether it has been read, with
    // what else the walk reads of each (or is not there), and reading it so, without reporting anything.
    bool GivenRead(std::size_t index, OpenAhead::Reads reads, const std::vector<std::string>& names);
    void ReadGivenAhead(std::size_t index, OpenAhead::Reads reads, const std::vector<std::string>& names);

    // An assembly by simple name as NAME.dll, NAME.winmd, NAME.exe, beside `from` (when not null), then in
    // each search folder; the first that opens with exactly that name. *pResolved receives where it was
    // found: the folder as given, "/", the file name.
    XamlAssembly* FindReference(const XamlAssembly* from, std::string_view simpleName, std::string* pResolved);
    // A given file of that name first, then as a reference of `from` (when not null), else in the search
    // folders.
    XamlAssembly* FindAssembly(std::string_view simpleName, const XamlAssembly* from = nullptr);

    // The type a TypeRef of `from` names, across the workspace; null when it cannot be found.
    const XamlType* ResolveTypeRef(const XamlAssembly& from, mdTypeRef typeRef);

    // The given assemblies in order, then those they reference, breadth first, opened as reached; `visit`
    // returns true to stop. lookedUp: canonical names the visit looks up in every assembly, looked up in the
    // given ones ahead of it.
    void VisitReachable(const std::function<bool(XamlAssembly&)>& visit, std::vector<std::string> lookedUp = {});
    // The first visible type of that canonical full name in that order; the answer is kept, a miss too.
    const XamlType* FindVisibleType(std::string_view fullName);

    // The XML namespaces of the given files and where they lead, read once; the types each holds, listed
    // only when asked for, since resolving a name needs none of them.
    const XmlNamespaceTable& XmlNamespaceMapping();
    const std::vector<XmlNamespaceEntry>& XmlNamespaces();
    // The namespace of a type's outermost enclosing type: the CLR namespace that holds a nested type.
    static const std::string& OuterNamespaceOf(const XamlType& type);

    // Records a failure once (the same path and message are not repeated).
    void Report(std::string path, HRESULT hr, std::string message);
    std::vector<Diagnostic> Diagnostics() const;

    // The files this generation opened whose stamp is unchanged now: what the next one may take over.
    OpenedFiles UnchangedFiles() const;

private:
    struct FileEntry;

    // The entry of the file at a path (made on first sight), null when no regular file is there.
    FileEntry* EntryFor(const std::filesystem::path& path, const std::string& pathText,
                        const std::filesystem::path& folder, const std::string& folderText);
    FileEntry* GivenEntry(std::size_t index);
    void Read(FileEntry& entry);
    XamlAssembly* Open(FileEntry& entry);
    // The file `fileName` in a folder (given as a path and as its text), opened.
    XamlAssembly* OpenIn(const std::filesystem::path& folder, const std::string& folderText, std::string_view fileName,
                         std::string* pPathText);
    const XamlType* ResolveTypeRef(const XamlAssembly& from, mdTypeRef typeRef, int depth);
    // A type by canonical full name defined in `assembly`, or forwarded from it (at most 8 hops in all).
    const XamlType* FindDefinedOrForwarded(const XamlAssembly& assembly, std::string_view fullName, int hops);
    const XamlType* FindInNamespaceFiles(const XamlAssembly& from, std::string_view ns, std::string_view fullName);

    const std::vector<std::filesystem::path> m_Files;
    const std::vector<std::filesystem::path> m_SearchFolders;
    std::vector<std::string> m_SearchFolderTexts;
    const std::shared_ptr<const MetaData> m_MetaData;
    const OpenedFiles m_Earlier;

    mutable std::mutex m_Mutex;
    std::unordered_map<std::string, std::unique_ptr<FileEntry>> m_FilesByIdentity;
    std::unordered_map<std::string, FileEntry*> m_FilesByPath; // null: no regular file at that path
    std::vector<FileEntry*> m_OpenedOrder;                     // those that opened, in the order they did
    std::vector<Diagnostic> m_Diagnostics;
    std::unordered_set<std::string> m_Reported;

    std::shared_mutex m_FoundMutex;
    std::unordered_map<std::string, const XamlType*> m_Found;

    std::once_flag m_MappingOnce;
    XmlNamespaceTable m_Mapping;
    std::once_flag m_XmlNamespacesOnce;
    std::vector<XmlNamespaceEntry> m_XmlNamespaces;
};

// The UTF-8 text of a path, and a path from UTF-8 text.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromText(std::string_view text);

} // namespace Orvendal::Xaml
