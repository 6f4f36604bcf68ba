#pragma once

#include "Orvendal/xaml/AssemblyMemos.h"
#include "Orvendal/xaml/Failure.h"
#include "Orvendal/xaml/FileInterfaces.h"
#include "Orvendal/xaml/Generation.h"
#include "Orvendal/xaml/NameIndex.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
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
        std::vector<std::uint32_t> outerRows;  // per row: its outermost enclosing row (itself when top-level)
        std::vector<std::uint32_t> indexOfRid; // per TypeDef row number: its index in rows plus one, 0 if none
        NameIndex indexOfName;                 // the first row of each canonical name
        std::deque<std::string> namespaces;    // the rows' namespaces, each once, where they never move
        NameIndex indexOfNamespace;            // the place of each in namespaces

        // The index in rows of a TypeDef token; rows.size() if none.
        std::size_t IndexOf(mdToken token) const noexcept;
        std::deque<XamlType> types; // per row, made with the rows (a few words each: no facts yet)
        std::vector<const XamlType*> visible;
        NameIndex visibleOfName; // the first visible row of each canonical name
    };

    // A read of the whole file that may run ahead of the walk that needs it, on another thread (OpenAhead):
    // what fails is kept, and reported in the order met by the first use that is not ahead.
    struct SharedRead {
        std::once_flag readOnce;
        std::atomic<bool> done{false};
        std::vector<Diagnostic> failures;
        std::once_flag reportedOnce;

        bool Done() const noexcept { return done.load(std::memory_order_acquire); }
    };
    template <class Read>
    void Use(SharedRead& shared, Read read);
    // Throws nothing; a read that threw (out of memory) is left for its use to run again.
    template <class Read>
    static void ReadAhead(SharedRead& shared, Read read) noexcept;
    // Guarded, for a shared read: the failure is kept in `failures`.
    template <class Read>
    bool GuardedInto(std::vector<Diagnostic>& failures, const ReadSubject& what, Read read);

    Rows& TypeRows();
    // The type rows and the xmlns attributes, read ahead of a walk that needs them.
    void ReadRowsAhead() noexcept;
    void ReadXmlnsAhead() noexcept;
    // Whether what a walk reads ahead of each file (OpenAhead::Reads beyond the file) is read in this one:
    // the lookups of these names are answered without reading more, the xmlns attributes are read.
    bool LookUpsAnswered(const std::vector<std::string>& fullNames);
    bool XmlnsRead() const noexcept { return xmlnsRead.Done(); }

    // Whether the file surely has no visible type of that canonical name, known from the names of its
    // visible top-level types while its rows are not read in full: a lookup that misses (most files, for a
    // using: name) costs a pass over the rows' names, once. False when it may have one.
    bool SurelyLacks(std::string_view fullName);
    // Ahead of a walk that looks up these names in every file: the names of its visible top-level types,
    // and its rows where it holds one of them. Throws nothing.
    void LookUpAhead(const std::vector<std::string>& fullNames) noexcept;
    // The qualified names of the public rows that are not nested (only such a row has a canonical name
    // without '/', and it is visible), sorted, read once; nullopt where a row cannot be read, for the full
    // read to meet and report.
    const std::optional<std::vector<std::string>>& TopLevelNames();
    void ReadTopLevelNames();
    // With the names read: whether they hold that name, true where they could not be read.
    bool MayHoldTopLevel(std::string_view fullName) const;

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

    SharedRead rowsRead;
    Rows rows;
    std::once_flag topLevelNamesOnce;
    std::atomic<bool> topLevelNamesDone{false};
    std::optional<std::vector<std::string>> topLevelNames;

    std::once_flag referencesOnce;
    std::vector<std::unique_ptr<Reference>> references;
    std::once_flag referenceListOnce;
    std::vector<XamlAssemblyReference> referenceList;

    SharedRead xmlnsRead;
    std::vector<XmlnsDefinition> xmlnsDefinitions;
    std::vector<XmlnsPrefix> xmlnsPrefixes;
    std::vector<XmlnsCompatibility> xmlnsCompatibleWith;

    std::once_flag exportedOnce;
    std::vector<ForwardedType> forwardedTypes;
    // Each forwarder's AssemblyRef, found by its full name: that of its ForwardedType, or for a forwarder
    // nested in another one, its own text here.
    std::vector<mdAssemblyRef> forwarderTargets;
    std::deque<std::string> nestedForwarderNames;
    NameIndex forwarderOfName;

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

template <class Read>
void XamlAssembly::State::Use(SharedRead& shared, Read read)
{
    std::call_once(shared.readOnce, [&] {
        read();
        shared.done.store(true, std::memory_order_release);
    });
    std::call_once(shared.reportedOnce, [&] {
        for (const Diagnostic& failure : shared.failures)
            generation->Report(failure.path, failure.hresult, failure.message);
    });
}

template <class Read>
void XamlAssembly::State::ReadAhead(SharedRead& shared, Read read) noexcept
{
    try {
        std::call_once(shared.readOnce, [&] {
            read();
            shared.done.store(true, std::memory_order_release);
        });
    } catch (...) {
        // Left for the use, which runs it again.
    }
}

template <class Read>
bool XamlAssembly::State::GuardedInto(std::vector<Diagnostic>& failures, const ReadSubject& what, Read read)
{
    auto failure = CatchFailure(pathText, what, read);
    if (!failure)
        return true;
    failures.push_back(std::move(*failure));
    return false;
}

} // namespace Orvendal::Xaml
