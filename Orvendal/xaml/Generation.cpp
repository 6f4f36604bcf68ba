/*
 * Opens the files of a workspace, each at most once, and resolves types across them. A path leads
 * through EntryFor to a FileEntry shared by all spellings of that file; Read loads it, perhaps
 * early on another thread, and Open then reports its failure or lists it as opened. Type
 * references, forwarders, namespace files and the breadth-first walk are built on these steps. One
 * mutex guards the file maps, opened order and diagnostics, and another the cache of found types.
 * Misses are remembered as well as finds, and UnchangedFiles hands opened interfaces on for reuse.
 */
#include "Orvendal/xaml/Generation.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/model/MetaData.h"
#include "Orvendal/model/MetaDataScope.h"
#include "Orvendal/xaml/AssemblyState.h"
#include "Orvendal/xaml/Failure.h"
#include "Orvendal/xaml/FileInterfaces.h"
#include "Orvendal/xaml/MetadataText.h"
#include "Orvendal/xaml/OpenAhead.h"
#include "Orvendal/xaml/XamlType.h"

#include <array>
#include <atomic>
#include <deque>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>

namespace Orvendal::Xaml {
namespace {

namespace fs = std::filesystem;

// Tried in this order; the first file whose assembly bears the wanted name wins.
constexpr std::array<std::string_view, 3> kReferenceExtensions = {".dll", ".winmd", ".exe"};
constexpr DWORD kWindowsRuntimeReference = 0x00000200;
// Counted from 0, so a search looks into at most nine files: the first and eight forwarded ones.
constexpr int kMaxForwarderHops = 8;
// Bounds the recursion of ResolveTypeRef, so references that name each other as enclosing type
// come to an end.
constexpr int kMaxEnclosingDepth = 64;
// How far ahead of a walk that may stop early files are read: a large file that holds the walk up does
// not hold up the threads, while what a stop leaves read for nothing stays a few files.
constexpr std::size_t kFindAssemblyWindow = 16;

// A name from a file becomes part of a path only when it is a plain file name.
bool IsPlainFileName(std::string_view name)
{
    // Both separators are refused on every platform; a name such as ../x would otherwise lead out
    // of the folder being searched.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == name.npos &&
           name.find('\0') == name.npos;
}

std::string FolderTextOf(const fs::path& file)
{
    const fs::path folder = file.parent_path();
    // A bare app.dll has an empty parent, which is written as a dot so that joined texts read
    // ./other.dll and not /other.dll.
    return folder.empty() ? std::string(".") : PathText(folder);
}

std::string JoinText(const std::string& folderText, std::string_view fileName)
{
    std::string joined = folderText;
    // lib and A.dll give lib/A.dll, while the root folder / gives /A.dll without a second slash.
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += fileName;
    return joined;
}

std::string_view NamePart(std::string_view qualified)
{
    const auto dot = qualified.rfind('.');
    return dot == qualified.npos ? qualified : qualified.substr(dot + 1);
}

} // namespace

std::string PathText(const fs::path& path)
{
    // UTF-8 whatever the platform's native path encoding; PathFromText reverses it.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathFromText(std::string_view text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

struct Generation::FileEntry {
    fs::path path;
    std::string pathText;
    fs::path folder;
    std::string folderText;
    std::string identity;
    // Taken before the file is opened, and compared again in UnchangedFiles to notice later
    // changes.
    FileStamp stamp;
    // Reading the file may run ahead of the walk that needs it, on another thread; opening it (reporting
    // what failed, or counting it as opened) is the walk's, in its order.
    std::once_flag readOnce;
    // Set with release order after failure and assembly are written, so a thread that loads true
    // with acquire order may read both without passing through readOnce.
    std::atomic<bool> read{false};
    std::optional<Diagnostic> failure;
    // Separate from readOnce, so a file read ahead but not reached by a walk is neither reported
    // nor listed as opened.
    std::once_flag once;
    std::unique_ptr<XamlAssembly> assembly;
};

Generation::Generation(std::vector<fs::path> files, std::vector<fs::path> searchFolders,
                       std::shared_ptr<const MetaData> metaData, OpenedFiles earlier)
    : m_Files(std::move(files)),
      m_SearchFolders(std::move(searchFolders)),
      m_MetaData(std::move(metaData)),
      m_Earlier(std::move(earlier))
{
    // Runs parallel to m_SearchFolders, index by index; the lookups rely on that.
    for (const auto& folder : m_SearchFolders)
        m_SearchFolderTexts.push_back(folder.empty() ? std::string(".") : PathText(folder));
}

// Destroying entries held by unique_ptr needs the complete FileEntry, which is defined above.
Generation::~Generation() = default;

// Returns null when the path names no regular file. That answer is remembered too, so a file
// created later stays unseen by this generation.
Generation::FileEntry* Generation::EntryFor(const fs::path& path, const std::string& pathText, const fs::path& folder,
                                            const std::string& folderText)
{
    {
        std::lock_guard lock(m_Mutex);
        const auto known = m_FilesByPath.find(pathText);
        if (known != m_FilesByPath.end())
            return known->second;
    }
    // Looked at without the lock: the file system may be slow.
    const auto stamp = StampOf(path);
    std::string identity = stamp ? IdentityOf(path) : std::string();

    // Another thread may have added the same file while the lock was released. Both map insertions
    // keep what is already there, so the two callers end up with one entry.
    std::lock_guard lock(m_Mutex);
    FileEntry* entry = nullptr;
    if (stamp) {
        auto& slot = m_FilesByIdentity[identity];
        // A second path to a known file finds the slot filled and shares the entry, which keeps
        // the path it was first reached by.
        if (!slot) {
            slot = std::make_unique<FileEntry>();
            slot->path = path;
            slot->pathText = pathText;
            slot->folder = folder;
            slot->folderText = folderText;
            slot->identity = std::move(identity);
            slot->stamp = *stamp;
        }
        entry = slot.get();
    }
    return m_FilesByPath.emplace(pathText, entry).first->second;
}

void Generation::Read(FileEntry& entry)
{
    std::call_once(entry.readOnce, [&] {
        entry.failure = CatchFailure(entry.pathText, "cannot be opened", [&] {
            std::shared_ptr<const FileInterfaces> interfaces;
            const auto earlier = m_Earlier.find(entry.identity);
            // Only the interfaces are reused, and only if identity and stamp both match; the
            // assembly state is made anew because it is tied to this generation.
            if (earlier != m_Earlier.end() && earlier->second.stamp == entry.stamp) {
                interfaces = earlier->second.interfaces;
            } else {
                const auto scope = m_MetaData->OpenScope(entry.path);
                if (!scope)
                    throw HRESULT_FILE_NOT_FOUND;
                interfaces = FileInterfaces::Of(*scope);
            }
            entry.assembly = XamlAssembly::State::Make(*this, std::move(interfaces), entry.path, entry.pathText,
                                                       entry.folder, entry.folderText);
        });
        // Also set after a caught failure, so that GivenRead does not take a broken file for one
        // still to be read.
        entry.read.store(true, std::memory_order_release);
    });
}

XamlAssembly* Generation::Open(FileEntry& entry)
{
    // Runs once, so a failure is reported once, while each later call still returns null. Report
    // locks m_Mutex itself, hence the lock is taken only after that branch.
    std::call_once(entry.once, [&] {
        Read(entry);
        if (entry.failure) {
            Report(entry.failure->path, entry.failure->hresult, entry.failure->message);
            return;
        }
        std::lock_guard lock(m_Mutex);
        m_OpenedOrder.push_back(&entry);
    });
    return entry.assembly.get();
}

XamlAssembly* Generation::OpenIn(const fs::path& folder, const std::string& folderText, std::string_view fileName,
                                 std::string* pPathText)
{
    std::string pathText = JoinText(folderText, fileName);
    const fs::path path = folder.empty() ? PathFromText(fileName) : folder / PathFromText(fileName);
    FileEntry* entry = EntryFor(path, pathText, folder, folderText);
    // No such file is an ordinary miss while candidates are tried, so nothing is reported and the
    // caller's path text is left alone.
    if (entry == nullptr)
        return nullptr;
    if (pPathText != nullptr)
        *pPathText = std::move(pathText);
    return Open(*entry);
}

XamlAssembly* Generation::Given(std::size_t index)
{
    if (index >= m_Files.size())
        return nullptr;
    FileEntry* entry = GivenEntry(index);
    if (entry == nullptr) {
        // Unlike a candidate tried by OpenIn, a file the workspace was given is expected to exist,
        // so its absence is reported.
        Report(PathText(m_Files[index]), HRESULT_FILE_NOT_FOUND, "cannot be opened: no such file");
        return nullptr;
    }
    return Open(*entry);
}

Generation::FileEntry* Generation::GivenEntry(std::size_t index)
{
    const fs::path& path = m_Files[index];
    return EntryFor(path, PathText(path), path.parent_path(), FolderTextOf(path));
}

// True means nothing is left to read ahead, which includes an index past the end, a missing file
// and one that failed. It does not start or wait for a read.
bool Generation::GivenRead(std::size_t index, OpenAhead::Reads reads, const std::vector<std::string>& names)
{
    if (index >= m_Files.size())
        return true;
    const FileEntry* entry = GivenEntry(index);
    if (entry == nullptr)
        return true;
    if (!entry->read.load(std::memory_order_acquire))
        return false;
    if (!entry->assembly)
        return true;
    switch (reads) {
    case OpenAhead::Reads::Files: return true;
    case OpenAhead::Reads::FilesAndNames: return entry->assembly->m_pState->LookUpsAnswered(names);
    case OpenAhead::Reads::FilesAndXmlns: return entry->assembly->m_pState->XmlnsRead();
    }
    return true;
}

void Generation::ReadGivenAhead(std::size_t index, OpenAhead::Reads reads, const std::vector<std::string>& names)
{
    if (index >= m_Files.size())
        return;
    FileEntry* entry = GivenEntry(index);
    if (entry == nullptr)
        return;
    // Read and not Open: the walk that needs the file does the reporting and listing, in its own
    // order.
    Read(*entry);
    if (!entry->assembly)
        return;
    switch (reads) {
    case OpenAhead::Reads::Files: break;
    case OpenAhead::Reads::FilesAndNames: entry->assembly->m_pState->LookUpAhead(names); break;
    case OpenAhead::Reads::FilesAndXmlns: entry->assembly->m_pState->ReadXmlnsAhead(); break;
    }
}

XamlAssembly* Generation::FindReference(const XamlAssembly* from, std::string_view simpleName, std::string* pResolved)
{
    if (!IsPlainFileName(simpleName))
        return nullptr;
    const auto lookIn = [&](const fs::path& folder, const std::string& folderText) -> XamlAssembly* {
        for (const std::string_view extension : kReferenceExtensions) {
            std::string fileName(simpleName);
            fileName += extension;
            std::string pathText;
            XamlAssembly* assembly = OpenIn(folder, folderText, fileName, &pathText);
            // The file name alone is not enough: a file whose assembly has another name, even by
            // letter case, is passed over and the next extension tried.
            if (assembly != nullptr && assembly->Name() == simpleName) {
                if (pResolved != nullptr)
                    *pResolved = std::move(pathText);
                return assembly;
            }
        }
        return nullptr;
    };
    // The folder of the referring file goes before the search folders; without a referring file
    // only the latter are searched.
    if (from != nullptr)
        if (XamlAssembly* beside = lookIn(from->m_pState->folder, from->m_pState->folderText))
            return beside;
    for (std::size_t i = 0; i < m_SearchFolders.size(); ++i)
        if (XamlAssembly* found = lookIn(m_SearchFolders[i], m_SearchFolderTexts[i]))
            return found;
    return nullptr;
}

XamlAssembly* Generation::FindAssembly(std::string_view simpleName, const XamlAssembly* from)
{
    {
        // The walk stops at the first file of that name: the threads keep close to it.
        OpenAhead ahead(*this, OpenAhead::Reads::Files, {}, kFindAssemblyWindow);
        for (std::size_t i = 0; i < m_Files.size(); ++i)
            if (XamlAssembly* given = ahead.Given(i); given != nullptr && given->Name() == simpleName)
                return given;
    }
    // Reached only when no given file has the name, so given files take precedence over those
    // beside the referring file.
    return FindReference(from, simpleName, nullptr);
}

const XamlType* Generation::ResolveTypeRef(const XamlAssembly& from, mdTypeRef typeRef)
{
    return ResolveTypeRef(from, typeRef, 0);
}

const XamlType* Generation::ResolveTypeRef(const XamlAssembly& from, mdTypeRef typeRef, int depth)
{
    XamlAssembly::State& state = *from.m_pState;
    mdToken scope = mdTokenNil;
    std::string qualified;
    const bool read = state.Guarded({"type reference", typeRef}, [&] {
        qualified = ReadNameOrThrow([&](WCHAR* pName, ULONG cchName, ULONG* pchName) {
            return state.import->GetTypeRefProps(typeRef, &scope, pName, cchName, pchName);
        });
    });
    if (!read)
        return nullptr;

    switch (TypeFromToken(scope)) {
    case mdtTypeRef: {
        // Nested in another reference: the enclosing type's assembly holds it, under the enclosing name.
        if (depth >= kMaxEnclosingDepth)
            return nullptr;
        const XamlType* enclosing = ResolveTypeRef(from, scope, depth + 1);
        if (enclosing == nullptr)
            return nullptr;
        // A reference Inner enclosed by N.Outer becomes N.Outer/Inner. It is looked up where
        // N.Outer was actually found, which may be another file than the reference names if the
        // type was forwarded.
        const std::string nested = enclosing->FullName() + '/' + std::string(NamePart(qualified));
        return enclosing->Assembly().m_pState->DefinedType(nested);
    }
    case mdtAssemblyRef: {
        XamlAssembly::State::Reference* reference = state.ReferenceOf(scope);
        if (reference == nullptr)
            return nullptr;
        const XamlType* type = nullptr;
        if (XamlAssembly* target = state.TargetOf(*reference))
            type = FindDefinedOrForwarded(*target, qualified, 0);
        // The namespace files are a second resort, for Windows Runtime references the named
        // assembly could not satisfy. A type without a namespace has no such file to look for.
        if (type == nullptr && (from.IsWindowsRuntime() || (reference->flags & kWindowsRuntimeReference) != 0)) {
            const auto dot = qualified.rfind('.');
            if (dot != std::string::npos)
                type = FindInNamespaceFiles(from, std::string_view(qualified).substr(0, dot), qualified);
        }
        return type;
    }
    default:
        // The module itself, one of its modules, or no scope (then the ExportedType table decides).
        return FindDefinedOrForwarded(from, qualified, 0);
    }
}

const XamlType* Generation::FindDefinedOrForwarded(const XamlAssembly& assembly, std::string_view fullName, int hops)
{
    XamlAssembly::State& state = *assembly.m_pState;
    // A definition wins over a forwarder of the same name.
    if (const XamlType* defined = state.DefinedType(fullName))
        return defined;
    // Each hop moves to another file; a cycle of forwarders ends with the hops.
    if (hops >= kMaxForwarderHops)
        return nullptr;
    const mdAssemblyRef forwarder = state.ForwarderOf(fullName);
    if (forwarder == mdTokenNil)
        return nullptr;
    XamlAssembly::State::Reference* reference = state.ReferenceOf(forwarder);
    XamlAssembly* target = reference == nullptr ? nullptr : state.TargetOf(*reference);
    return target == nullptr ? nullptr : FindDefinedOrForwarded(*target, fullName, hops + 1);
}

// A Windows Runtime reference names the namespace's file: A.B.C.winmd, A.B.winmd, A.winmd, beside the
// referring file then in each search folder, where it holds the type; then every .winmd opened so far.
const XamlType* Generation::FindInNamespaceFiles(const XamlAssembly& from, std::string_view ns,
                                                 std::string_view fullName)
{
    for (std::string_view prefix = ns; !prefix.empty();) {
        std::string fileName(prefix);
        fileName += ".winmd";
        if (IsPlainFileName(fileName)) {
            const auto holds = [&](XamlAssembly* assembly) {
                // A file that exists but lacks the type gives null, so the search moves on to the
                // next folder or shorter prefix.
                return assembly == nullptr ? nullptr : assembly->m_pState->DefinedType(fullName);
            };
            if (const XamlType* type =
                    holds(OpenIn(from.m_pState->folder, from.m_pState->folderText, fileName, nullptr)))
                return type;
            for (std::size_t i = 0; i < m_SearchFolders.size(); ++i)
                if (const XamlType* type = holds(OpenIn(m_SearchFolders[i], m_SearchFolderTexts[i], fileName, nullptr)))
                    return type;
        }
        const auto dot = prefix.rfind('.');
        prefix = dot == prefix.npos ? std::string_view() : prefix.substr(0, dot);
    }

    std::vector<XamlAssembly*> winmds;
    // Opens given files not opened so far. This has to happen before the lock below, because Open
    // takes the same mutex.
    for (std::size_t i = 0; i < m_Files.size(); ++i)
        if (XamlAssembly* given = Given(i); given != nullptr && given->IsWindowsRuntime())
            winmds.push_back(given);
    {
        std::lock_guard lock(m_Mutex);
        // Only files that opened without failure are listed, so each has an assembly. A file may
        // be collected twice, which costs just a repeated lookup.
        for (const FileEntry* opened : m_OpenedOrder)
            if (opened->assembly->IsWindowsRuntime())
                winmds.push_back(opened->assembly.get());
    }
    for (XamlAssembly* winmd : winmds)
        if (const XamlType* type = winmd->m_pState->DefinedType(fullName))
            return type;
    return nullptr;
}

// Visits the given files in order, then what they reference, breadth first and each assembly once,
// until visit returns true.
void Generation::VisitReachable(const std::function<bool(XamlAssembly&)>& visit, std::vector<std::string> lookedUp)
{
    std::deque<XamlAssembly*> queue;
    std::unordered_set<const XamlAssembly*> seen;
    {
        // Must be decided before the next statement moves lookedUp away.
        const auto reads = lookedUp.empty() ? OpenAhead::Reads::Files : OpenAhead::Reads::FilesAndNames;
        OpenAhead ahead(*this, reads, std::move(lookedUp));
        for (std::size_t i = 0; i < m_Files.size(); ++i)
            if (XamlAssembly* given = ahead.Given(i); given != nullptr && seen.insert(given).second)
                queue.push_back(given);
    }
    while (!queue.empty()) {
        XamlAssembly* assembly = queue.front();
        queue.pop_front();
        if (visit(*assembly))
            return;
        XamlAssembly::State& state = *assembly->m_pState;
        // References are opened only after visit has declined their assembly, so an early find
        // spares opening the files behind it.
        for (const auto& reference : state.ReferenceRows())
            if (XamlAssembly* target = state.TargetOf(*reference); target != nullptr && seen.insert(target).second)
                queue.push_back(target);
    }
}

const XamlType* Generation::FindVisibleType(std::string_view fullName)
{
    std::string key(fullName);
    {
        std::shared_lock lock(m_FoundMutex);
        const auto known = m_Found.find(key);
        if (known != m_Found.end())
            return known->second;
    }
    // Searched without the lock, since the walk may open files. Two threads may search for the
    // same name; emplace keeps the first result and both return it. A miss is cached as null.
    const XamlType* found = nullptr;
    VisitReachable([&](XamlAssembly& assembly) {
        found = assembly.FindType(fullName);
        return found != nullptr;
    });
    std::unique_lock lock(m_FoundMutex);
    return m_Found.emplace(std::move(key), found).first->second;
}

const XmlNamespaceTable& Generation::XmlNamespaceMapping()
{
    std::call_once(m_MappingOnce, [this] { m_Mapping = BuildXmlNamespaceTable(*this); });
    return m_Mapping;
}

const std::vector<XmlNamespaceEntry>& Generation::XmlNamespaces()
{
    // Needs a flag of its own: it builds on the mapping, and entering call_once again on the same
    // flag would deadlock.
    std::call_once(m_XmlNamespacesOnce, [this] { m_XmlNamespaces = EntriesWithTypes(XmlNamespaceMapping()); });
    return m_XmlNamespaces;
}

const std::string& Generation::OuterNamespaceOf(const XamlType& type)
{
    return type.Assembly().m_pState->OuterNamespaceOf(type);
}

void Generation::Report(std::string path, HRESULT hr, std::string message)
{
    // The same message for the same path is kept once, even with a different code; diagnostics
    // stay in the order first reported.
    std::string key = path + '\n' + message;
    std::lock_guard lock(m_Mutex);
    if (m_Reported.insert(std::move(key)).second)
        m_Diagnostics.push_back(Diagnostic{std::move(path), hr, std::move(message)});
}

std::vector<Diagnostic> Generation::Diagnostics() const
{
    std::lock_guard lock(m_Mutex);
    // Copied under the lock, so the caller can read the list while other threads go on reporting.
    return m_Diagnostics;
}

Generation::OpenedFiles Generation::UnchangedFiles() const
{
    OpenedFiles unchanged;
    std::lock_guard lock(m_Mutex);
    // Stamps each file afresh. One that changed or vanished is left out, so whoever takes over the
    // result opens it anew.
    for (const FileEntry* entry : m_OpenedOrder)
        if (StampOf(entry->path) == std::optional<FileStamp>(entry->stamp))
            unchanged.emplace(entry->identity, OpenedFile{entry->stamp, entry->assembly->m_pState->interfaces});
    return unchanged;
}

} // namespace Orvendal::Xaml
