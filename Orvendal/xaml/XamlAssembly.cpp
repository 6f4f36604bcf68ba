/*
 * Reads one assembly's metadata into cached tables of type rows, references, XML namespace
 * attributes and forwarders, and answers lookups by token or by full name from them. Make reads
 * the identity at once; each table waits for its first use and is then shared by later callers,
 * either through a std::call_once flag or through the read states rowsRead and xmlnsRead. A name
 * lookup may first consult a cheap sorted list of public top-level names, so that a name this
 * assembly cannot hold does not cost the full row read. References and TypeRefs lead out of the
 * assembly through the Generation, which finds the target. Rows that cannot be read are left out
 * and mostly leave a diagnostic, while the rest stay usable.
 */
#include "Orvendal/xaml/XamlAssembly.h"

#include "Orvendal/blob/AttributeTypeName.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/support/Enumeration.h"
#include "Orvendal/support/HRX.h"
#include "Orvendal/xaml/AssemblyState.h"
#include "Orvendal/xaml/Dialects.h"
#include "Orvendal/xaml/Failure.h"
#include "Orvendal/xaml/Generation.h"
#include "Orvendal/xaml/MetadataText.h"
#include "Orvendal/xaml/XmlnsAttributes.h"

#include <algorithm>
#include <cctype>
#include <shared_mutex>

namespace Orvendal::Xaml {
namespace {

// Compared for equality after masking with tdVisibilityMask, not tested as a bit: the visibilities
// are numbers, and nested private (3) would also pass a test for bit 2.
constexpr DWORD kNestedPublic = 0x00000002;

// The namespace and name of a namespace-qualified name, split at its last '.'.
std::pair<std::string, std::string> SplitQualified(const std::string& qualified)
{
    // "A.B.C" gives "A.B" and "C"; a name without a dot gives an empty namespace and itself.
    const auto dot = qualified.rfind('.');
    if (dot == std::string::npos)
        return {std::string(), qualified};
    return {qualified.substr(0, dot), qualified.substr(dot + 1)};
}

bool IsWinmdPath(const std::filesystem::path& path)
{
    // The comparison ignores case, so "Foo.WinMD" counts too. The character goes in as unsigned
    // char because std::tolower is undefined for negative values.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".winmd";
}

std::string VersionOf(const ASSEMBLYMETADATA& metadata)
{
    return VersionText(metadata.usMajorVersion, metadata.usMinorVersion, metadata.usBuildNumber,
                       metadata.usRevisionNumber);
}

// Row 1, the module's pseudo-type, which the enumeration of type definitions leaves out but which is a row
// all the same: added to tokens where it can be read. The failure to read it, other than its absence.
constexpr mdTypeDef kModuleType = TokenFromRid(1, mdtTypeDef);

HRESULT AddModuleRow(IMetaDataImport2* import, std::vector<mdTypeDef>& tokens)
{
    // No name buffer is passed: the call only tests whether the row can be read. A file without
    // the row is no failure and yields S_OK with tokens unchanged.
    const HRESULT hr = import->GetTypeDefProps(kModuleType, nullptr, 0, nullptr, nullptr, nullptr);
    if (SUCCEEDED(hr))
        tokens.push_back(kModuleType);
    return SUCCEEDED(hr) || hr == CLDB_E_RECORD_NOTFOUND ? S_OK : hr;
}

// Every other type definition, in table order; a failing enumeration throws its HRESULT.
void AddEnumeratedRows(IMetaDataImport2* import, std::vector<mdTypeDef>& tokens)
{
    EnumerateTokens(
        import,
        [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return import->EnumTypeDefs(phEnum, rTokens, cMax, pcTokens);
        },
        [&](mdTypeDef typeDef) {
            if (typeDef != kModuleType)
                tokens.push_back(typeDef);
        });
}

} // namespace

std::unique_ptr<XamlAssembly> XamlAssembly::State::Make(Generation& generation,
                                                        std::shared_ptr<const FileInterfaces> interfaces,
                                                        std::filesystem::path path, std::string pathText,
                                                        std::filesystem::path folder, std::string folderText)
{
    // The state keeps only a pointer to the generation, which therefore has to outlive every
    // lookup made through this assembly.
    auto state = std::make_unique<State>();
    state->generation = &generation;
    state->path = std::move(path);
    state->pathText = std::move(pathText);
    state->folder = std::move(folder);
    state->folderText = std::move(folderText);
    state->windowsRuntime = IsWinmdPath(state->path);

    HRX hr;
    // Both pointers are taken before the shared_ptr is moved, since the parameter is null
    // afterwards. The state then holds the shared_ptr for as long as it uses them.
    state->import = interfaces->import;
    state->assemblyImport = interfaces->assemblyImport;
    state->interfaces = std::move(interfaces);

    IMetaDataAssemblyImport* pAssemblyImport = state->assemblyImport;
    hr = pAssemblyImport->GetAssemblyFromScope(&state->assemblyToken);
    const mdAssembly token = state->assemblyToken;
    ASSEMBLYMETADATA metadata{};
    // The struct is zeroed inside the callback, so each call starts without values from an earlier
    // one. Its szLocale is null here, so cbLocale comes back as the length the locale needs.
    state->name = ReadNameOrThrow([&](WCHAR* pName, ULONG cchName, ULONG* pchName) {
        metadata = ASSEMBLYMETADATA{};
        return pAssemblyImport->GetAssemblyProps(token, nullptr, nullptr, nullptr, pName, cchName, pchName, &metadata,
                                                 nullptr);
    });
    state->version = VersionOf(metadata);
    // The length counts the terminating null: "de" reports 3, and a length of 1 is an empty
    // locale. Only a longer one is worth the second call, which passes a buffer of that size.
    if (metadata.cbLocale > 1) {
        std::vector<WCHAR> locale(metadata.cbLocale);
        ASSEMBLYMETADATA withLocale{};
        withLocale.szLocale = locale.data();
        withLocale.cbLocale = metadata.cbLocale;
        hr = pAssemblyImport->GetAssemblyProps(token, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &withLocale,
                                               nullptr);
        // The text is cut at the first null, or taken whole if there is none. An empty text leaves
        // culture unset instead of set to an empty string.
        const auto end = std::find(locale.begin(), locale.end(), u'\0');
        if (end != locale.begin())
            state->culture =
                Utf16ToUtf8(std::u16string_view(locale.data(), static_cast<std::size_t>(end - locale.begin())));
    }

    std::unique_ptr<XamlAssembly> assembly(new XamlAssembly(std::move(state)));
    // The back pointer can be set only once the assembly exists. ReadRows and TargetOf use it, so
    // no table may be read before this line; the object is on the heap, so its address holds when
    // the unique_ptr is handed on.
    assembly->m_pState->self = assembly.get();
    return assembly;
}

// Every row is read first; the canonical names and visibility need the enclosing rows, which may come
// after their nested ones.
void XamlAssembly::State::ReadRows()
{
    // A read that ran out of memory is run again on the next use: it starts from nothing, not from the rows
    // the failed one left, whose names it would no longer have.
    rows = Rows{};
    std::vector<Diagnostic>& failures = rowsRead.failures;
    // The list belongs to the read state and outlives a failed attempt; without clearing, a second
    // run would hold the same failures twice.
    failures.clear();
    std::vector<mdTypeDef> tokens;
    if (const HRESULT moduleRow = AddModuleRow(import, tokens); FAILED(moduleRow))
        failures.push_back(Diagnostic{pathText, moduleRow,
                                      "type definition " + HexText(kModuleType) + ": " +
                                          HexText(static_cast<std::uint32_t>(moduleRow))});
    // If the enumeration breaks off, the tokens collected until then stay in the vector and their
    // rows are still read.
    GuardedInto(failures, "its type definitions", [&] { AddEnumeratedRows(import, tokens); });

    // Rows point at entries of rows.namespaces, so that container must keep its elements in place
    // while it grows. Entry 0 is the empty namespace, used by names without a dot.
    rows.rows.reserve(tokens.size());
    // Rows come grouped by namespace: most take the one of the row before.
    const std::string* lastNamespace = &rows.namespaces.emplace_back();
    rows.indexOfNamespace.Add(*lastNamespace, 0);
    // Returns the one shared string for a namespace, adding it on first sight. The index is asked
    // only when the namespace differs from that of the row before.
    const auto namespaceOf = [&](std::string_view text) {
        if (*lastNamespace == text)
            return lastNamespace;
        if (const std::size_t known = rows.indexOfNamespace.Find(text); known != NameIndex::kNone) {
            lastNamespace = &rows.namespaces[known];
        } else {
            lastNamespace = &rows.namespaces.emplace_back(text);
            rows.indexOfNamespace.Add(*lastNamespace, rows.namespaces.size() - 1);
        }
        return lastNamespace;
    };
    for (const mdTypeDef token : tokens) {
        XamlTypeRow row;
        // The row's namespace-qualified name, kept as its full name until the enclosing rows are known.
        std::string& qualified = row.fullName;
        // A row that fails here is dropped with its diagnostic. Types nested in it then find no
        // enclosing row, so their chains count as broken below and they are not visible.
        const bool read = GuardedInto(failures, {"type definition", token}, [&] {
            qualified = ReadNameOrThrow([&](WCHAR* pName, ULONG cchName, ULONG* pchName) {
                return import->GetTypeDefProps(token, pName, cchName, pchName, &row.flags, &row.extends);
            });
            // A missing NestedClass row is the normal answer for a top-level type. Other failures
            // are thrown to the guard around this step, which drops the row.
            const HRESULT nested = import->GetNestedClassProps(token, &row.enclosing);
            if (nested == CLDB_E_RECORD_NOTFOUND)
                row.enclosing = mdTokenNil;
            else if (FAILED(nested))
                throw nested;
        });
        const std::uint32_t rid = RidFromToken(token);
        // A token that already has a row is skipped, so a repeated token cannot produce two rows.
        if (!read || TypeFromToken(token) != mdtTypeDef || rows.IndexOf(token) != rows.rows.size())
            continue;
        if (rid >= rows.indexOfRid.size())
            rows.indexOfRid.resize(rid + 1, 0);
        // The index is stored plus one, so that 0 can mean no row. If row id 5 becomes the third
        // row, indexOfRid[5] is 3 and IndexOf returns 2.
        rows.indexOfRid[rid] = static_cast<std::uint32_t>(rows.rows.size() + 1);
        row.token = token;
        const auto dot = qualified.rfind('.');
        row.ns =
            namespaceOf(dot == std::string::npos ? std::string_view() : std::string_view(qualified).substr(0, dot));
        // For "A.B.C" the dot is at 3 and the name starts at 4. The offset is into fullName and
        // must be moved whenever that text is replaced, as happens for nested rows below.
        row.nameStart = dot == std::string::npos ? 0 : static_cast<std::uint32_t>(dot + 1);
        rows.rows.push_back(std::move(row));
    }

    // The second pass starts when all rows are in place, since an enclosing row may come later in
    // the table and the name index views text inside the rows.
    const std::size_t count = rows.rows.size();
    rows.indexOfName.Reserve(count);
    rows.outerRows.resize(count);
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < count; ++i) {
        // The chain from this row out to its outermost enclosing row; a missing or repeating enclosing row
        // (a damaged file) ends it, and the type is then not visible.
        chain.assign(1, i);
        bool broken = false;
        for (;;) {
            const mdTypeDef enclosing = rows.rows[chain.back()].enclosing;
            if (enclosing == mdTokenNil)
                break;
            const std::size_t found = rows.IndexOf(enclosing);
            // IndexOf answers count for an enclosing token without a row. The search of the chain
            // catches cycles, such as two rows that name each other, which would otherwise loop
            // forever.
            if (found == count || chain.size() > count || std::find(chain.begin(), chain.end(), found) != chain.end()) {
                broken = true;
                break;
            }
            chain.push_back(found);
        }
        XamlTypeRow& row = rows.rows[i];
        const std::size_t outer = chain.back();
        // A type is visible when its outermost type is public and every step inward is nested
        // public. One private type in the middle hides all that it contains.
        bool visible = !broken && (rows.rows[outer].flags & tdVisibilityMask) == tdPublic;
        for (auto link = chain.rbegin() + 1; link != chain.rend(); ++link)
            visible = visible && (rows.rows[*link].flags & tdVisibilityMask) == kNestedPublic;
        // A top-level row's full name is its qualified name as read, and so is a broken chain's; a nested
        // row's is its outermost row's (a top-level one, whose text no longer changes) and the names inward.
        if (!broken && outer != i) {
            std::string fullName = rows.rows[outer].fullName;
            // Walks from the outermost row inward: "N.Outer" followed by Middle and Inner gives
            // "N.Outer/Middle/Inner". A link may already have its long name or still have its
            // qualified one; Name() gives the same last part for both because nameStart moves with
            // the text.
            for (auto link = chain.rbegin() + 1; link != chain.rend(); ++link) {
                fullName += '/';
                fullName += rows.rows[*link].Name();
            }
            // The size is taken before fullName is replaced, because the name is part of the old
            // text.
            const std::size_t nameSize = row.Name().size();
            row.fullName = std::move(fullName);
            // The text ends with the row's own name.
            row.nameStart = static_cast<std::uint32_t>(row.fullName.size() - nameSize);
        }
        row.visible = visible;
        // A broken chain has no dependable outermost row, so the row stands for itself and
        // OuterNamespaceOf answers with its own namespace.
        rows.outerRows[i] = static_cast<std::uint32_t>(broken ? i : outer);
        // The key views the row's own text, which stays where it is: the rows are all made by now.
        rows.indexOfName.Add(row.fullName, i);
    }

    const auto visibleCount = static_cast<std::size_t>(
        std::count_if(rows.rows.begin(), rows.rows.end(), [](const XamlTypeRow& row) { return row.visible; }));
    rows.visible.reserve(visibleCount);
    rows.visibleOfName.Reserve(visibleCount);
    for (std::size_t i = 0; i < count; ++i) {
        // Every row gets a type, visible or not, in row order: types[i] belongs to rows[i], and
        // the lookups rely on it. The visible list keeps pointers to these elements, so they must
        // not move while more are added.
        const XamlType& type = rows.types.emplace_back(*self, rows.rows[i]);
        if (!type.IsVisible())
            continue;
        rows.visible.push_back(&type);
        // The value is the row index, not the position in the visible list; FindType uses it
        // directly on types.
        rows.visibleOfName.Add(type.FullName(), i);
    }
}

// Gives the number of rows, not a special constant, for a token that is not a type definition,
// lies beyond the table or has no row. Callers compare with rows.size() before using the result.
std::size_t XamlAssembly::State::Rows::IndexOf(mdToken token) const noexcept
{
    const std::uint32_t rid = RidFromToken(token);
    if (TypeFromToken(token) != mdtTypeDef || rid >= indexOfRid.size() || indexOfRid[rid] == 0)
        return rows.size();
    return indexOfRid[rid] - 1;
}

// Access to the full rows goes through here, so that the read has been done before the reference
// is handed out.
XamlAssembly::State::Rows& XamlAssembly::State::TypeRows()
{
    Use(rowsRead, [this] { ReadRows(); });
    return rows;
}

// Works on the same read state as TypeRows and with the same reader, so rows read early are the
// ones later queries find.
void XamlAssembly::State::ReadRowsAhead() noexcept
{
    ReadAhead(rowsRead, [this] { ReadRows(); });
}

void XamlAssembly::State::ReadXmlnsAhead() noexcept
{
    ReadAhead(xmlnsRead, [this] { ReadXmlns(); });
}

// Collects only the names of public types that are not nested, without building rows. Any failure
// leaves the list unset, which means unknown and not empty: MayHoldTopLevel then says yes and the
// full read decides and reports.
void XamlAssembly::State::ReadTopLevelNames()
{
    topLevelNames.reset();
    // The same rows ReadRows reads.
    std::vector<mdTypeDef> tokens;
    if (FAILED(AddModuleRow(import, tokens)))
        return;
    std::vector<std::string> names;
    const auto failure = CatchFailure(pathText, "its type definitions", [&] {
        AddEnumeratedRows(import, tokens);
        std::string qualified;
        for (const mdTypeDef token : tokens) {
            DWORD flags = 0;
            mdToken extends = mdTokenNil;
            HRX hr;
            hr = ReadName(
                [&](WCHAR* pName, ULONG cchName, ULONG* pchName) {
                    return import->GetTypeDefProps(token, pName, cchName, pchName, &flags, &extends);
                },
                qualified);
            // Rows that are not public are passed over before the nested lookup, which saves a
            // metadata call for each of them.
            if (TypeFromToken(token) != mdtTypeDef || (flags & tdVisibilityMask) != tdPublic)
                continue;
            mdTypeDef enclosing = mdTokenNil;
            const HRESULT nested = import->GetNestedClassProps(token, &enclosing);
            if (nested == CLDB_E_RECORD_NOTFOUND)
                enclosing = mdTokenNil;
            else if (FAILED(nested))
                throw nested;
            if (enclosing == mdTokenNil)
                names.push_back(qualified);
        }
    });
    if (failure)
        return;
    // MayHoldTopLevel searches by bisection and needs this order. Repeated names do no harm there.
    std::sort(names.begin(), names.end());
    topLevelNames = std::move(names);
}

const std::optional<std::vector<std::string>>& XamlAssembly::State::TopLevelNames()
{
    // The flag is set only after the list is complete. LookUpsAnswered reads the list without
    // passing through the call_once, and the release here with the acquire there makes the
    // finished list visible to it.
    std::call_once(topLevelNamesOnce, [this] {
        ReadTopLevelNames();
        topLevelNamesDone.store(true, std::memory_order_release);
    });
    return topLevelNames;
}

// Call it only after the list has been read, since an unread list also looks unset and gives yes.
// A yes is no proof that the type exists; a no is definite.
bool XamlAssembly::State::MayHoldTopLevel(std::string_view fullName) const
{
    return !topLevelNames || std::binary_search(topLevelNames->begin(), topLevelNames->end(), fullName);
}

// True is a definite no; false only means that the full rows must be asked. Once those are read
// they answer directly, and a nested name such as "N.Outer/Inner" is never in the short list.
bool XamlAssembly::State::SurelyLacks(std::string_view fullName)
{
    if (rowsRead.Done() || fullName.find('/') != fullName.npos)
        return false;
    TopLevelNames();
    return !MayHoldTopLevel(fullName);
}

// Tells whether lookups of all these names can be answered with what has been read so far, and
// starts no read itself. Without the full rows that holds only if each name is certainly absent.
bool XamlAssembly::State::LookUpsAnswered(const std::vector<std::string>& fullNames)
{
    if (rowsRead.Done())
        return true;
    if (!topLevelNamesDone.load(std::memory_order_acquire))
        return false;
    return std::none_of(fullNames.begin(), fullNames.end(), [this](const std::string& fullName) {
        return fullName.find('/') != fullName.npos || MayHoldTopLevel(fullName);
    });
}

// Does the least reading that answers the names: the short list first and the full rows only if
// some name may be here. One nested name makes the short list useless, so it is skipped.
void XamlAssembly::State::LookUpAhead(const std::vector<std::string>& fullNames) noexcept
{
    try {
        if (rowsRead.Done())
            return;
        // A name with '/' is a nested type's, which only the full read knows.
        const bool plain = std::none_of(fullNames.begin(), fullNames.end(), [](const std::string& fullName) {
            return fullName.find('/') != fullName.npos;
        });
        if (plain) {
            TopLevelNames();
            if (LookUpsAnswered(fullNames))
                return;
        }
        ReadRowsAhead();
    } catch (...) {
        // Out of memory: the walk's own lookups read what they need.
    }
}

// Finds hidden types as well as visible ones; null means that the token has no readable row here.
const XamlType* XamlAssembly::State::TypeAt(mdTypeDef token)
{
    Rows& all = TypeRows();
    const std::size_t index = all.IndexOf(token);
    return index == all.rows.size() ? nullptr : &all.types[index];
}

// Searches all rows, hidden ones included, whereas XamlAssembly::FindType sees only visible types.
const XamlType* XamlAssembly::State::DefinedType(std::string_view fullName)
{
    Rows& all = TypeRows();
    const std::size_t found = all.indexOfName.Find(fullName);
    return found == NameIndex::kNone ? nullptr : TypeAt(all.rows[found].token);
}

// A nested type has no namespace of its own, so "N.Outer/Inner" answers "N" through its outermost
// row. Only the token is looked up, so the type must come from this assembly.
const std::string& XamlAssembly::State::OuterNamespaceOf(const XamlType& type)
{
    Rows& all = TypeRows();
    const std::size_t index = all.IndexOf(type.Token());
    // The function returns a reference, so the empty answer needs a string that outlives the call.
    static const std::string kNone;
    return index == all.rows.size() ? kNone : *all.rows[all.outerRows[index]].ns;
}

void XamlAssembly::State::ReadReferences()
{
    // An exception that leaves the read keeps the call_once flag open, and the next caller starts
    // again; clearing prevents doubled entries.
    references.clear();
    std::vector<mdAssemblyRef> tokens;
    Guarded("its assembly references", [&] {
        EnumerateTokens(
            assemblyImport,
            [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
                return assemblyImport->EnumAssemblyRefs(phEnum, rTokens, cMax, pcTokens);
            },
            [&](mdAssemblyRef assemblyRef) { tokens.push_back(assemblyRef); });
    });
    for (const mdAssemblyRef token : tokens) {
        // Each reference is allocated separately: it contains a once flag, which cannot be moved,
        // and pointers from ReferenceOf must stay good while the vector grows.
        auto reference = std::make_unique<Reference>();
        reference->token = token;
        const bool read = Guarded({"assembly reference", token}, [&] {
            ASSEMBLYMETADATA metadata{};
            reference->name = ReadNameOrThrow([&](WCHAR* pName, ULONG cchName, ULONG* pchName) {
                metadata = ASSEMBLYMETADATA{};
                return assemblyImport->GetAssemblyRefProps(token, nullptr, nullptr, pName, cchName, pchName, &metadata,
                                                           nullptr, nullptr, &reference->flags);
            });
            reference->version = VersionOf(metadata);
        });
        if (read)
            references.push_back(std::move(reference));
    }
}

std::vector<std::unique_ptr<XamlAssembly::State::Reference>>& XamlAssembly::State::ReferenceRows()
{
    std::call_once(referencesOnce, [this] { ReadReferences(); });
    return references;
}

// Null means that the token is unknown or that its row could not be read.
XamlAssembly::State::Reference* XamlAssembly::State::ReferenceOf(mdAssemblyRef token)
{
    for (const auto& reference : ReferenceRows())
        if (reference->token == token)
            return reference.get();
    return nullptr;
}

XamlAssembly* XamlAssembly::State::TargetOf(Reference& reference)
{
    // The search runs once per reference and a miss is remembered too, so a missing assembly is
    // reported once from here, however many callers ask.
    std::call_once(reference.once, [&] {
        std::string resolvedText;
        reference.target = generation->FindReference(self, reference.name, &resolvedText);
        if (reference.target)
            reference.resolved = std::move(resolvedText);
        else
            generation->Report(pathText, HRESULT_FILE_NOT_FOUND,
                               "reference " + reference.name +
                                   " is not found beside the file or in the search folders");
    });
    return reference.target;
}

void XamlAssembly::State::ReadXmlns()
{
    xmlnsDefinitions.clear();
    xmlnsPrefixes.clear();
    xmlnsCompatibleWith.clear();
    std::vector<Diagnostic>& failures = xmlnsRead.failures;
    failures.clear();
    // Many attributes share a constructor, so its role is worked out once per token. An empty role
    // is stored as well, which spares the name lookup for unrelated attributes.
    std::unordered_map<mdToken, std::optional<DialectRole>> roleOfConstructor;
    std::vector<mdCustomAttribute> attributes;
    GuardedInto(failures, "its assembly attributes", [&] {
        EnumerateTokens(
            import,
            [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
                return import->EnumCustomAttributes(phEnum, assemblyToken, 0, rTokens, cMax, pcTokens);
            },
            [&](mdCustomAttribute attribute) { attributes.push_back(attribute); });
    });
    for (const mdCustomAttribute attribute : attributes) {
        // Each attribute has its own guard, so a damaged one costs only itself.
        GuardedInto(failures, {"assembly attribute", attribute}, [&] {
            mdToken constructor = mdTokenNil;
            const void* pBlob = nullptr;
            ULONG cbBlob = 0;
            HRX hr;
            hr = import->GetCustomAttributeProps(attribute, nullptr, &constructor, &pBlob, &cbBlob);
            auto role = roleOfConstructor.find(constructor);
            if (role == roleOfConstructor.end())
                role = roleOfConstructor
                           .emplace(constructor, DialectRoleOf(Utf16ToUtf8(AttributeTypeName(import, constructor))))
                           .first;
            // An empty role differs from all three values and returns here, so the dereference in
            // the switch below has a value.
            if (role->second != DialectRole::XmlnsDefinition && role->second != DialectRole::XmlnsPrefix &&
                role->second != DialectRole::XmlnsCompatibleWith)
                return;
            auto arguments = ReadXmlnsArguments(pBlob, cbBlob);
            if (!arguments)
                return;
            switch (*role->second) {
            case DialectRole::XmlnsDefinition:
                xmlnsDefinitions.push_back(XmlnsDefinition{std::move(arguments->first), std::move(arguments->second),
                                                           std::move(arguments->assemblyName)});
                break;
            case DialectRole::XmlnsPrefix:
                xmlnsPrefixes.push_back(XmlnsPrefix{std::move(arguments->first), std::move(arguments->second)});
                break;
            // After the filter above only XmlnsCompatibleWith can arrive here. A further role has
            // to be added to the filter and given its own case.
            default:
                xmlnsCompatibleWith.push_back(
                    XmlnsCompatibility{std::move(arguments->first), std::move(arguments->second)});
                break;
            }
        });
    }
}

// Forwarders of nested types name their enclosing forwarder as implementation: the canonical name and the
// assembly come from the chain out to a forwarder that names an AssemblyRef.
void XamlAssembly::State::ReadExportedTypes()
{
    // Working form of one exported row. Its implementation is an AssemblyRef for a direct
    // forwarder, or another exported type when it is nested in that one.
    struct Exported {
        mdToken token = mdTokenNil;
        std::string qualified;
        mdToken implementation = mdTokenNil;
    };
    forwardedTypes.clear();
    forwarderTargets.clear();
    nestedForwarderNames.clear();
    forwarderOfName = NameIndex{};
    std::vector<mdToken> tokens;
    Guarded("its exported types", [&] {
        EnumerateTokens(
            assemblyImport,
            [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
                return assemblyImport->EnumExportedTypes(phEnum, rTokens, cMax, pcTokens);
            },
            [&](mdToken exported) { tokens.push_back(exported); });
    });
    std::vector<Exported> exported;
    std::unordered_map<mdToken, std::size_t> indexOfToken;
    std::vector<bool> nestedAt; // per forwarder: whether it is nested in another one
    for (const mdToken token : tokens) {
        Exported row{token, {}, mdTokenNil};
        const bool read = Guarded({"exported type", token}, [&] {
            row.qualified = ReadNameOrThrow([&](WCHAR* pName, ULONG cchName, ULONG* pchName) {
                return assemblyImport->GetExportedTypeProps(token, pName, cchName, pchName, &row.implementation,
                                                            nullptr, nullptr);
            });
        });
        // The map gives each token its position in exported. A repeated token keeps its first row,
        // and an unreadable one gets no position.
        if (read && indexOfToken.emplace(token, exported.size()).second)
            exported.push_back(std::move(row));
    }

    for (const Exported& row : exported) {
        // The names from this row out to the outermost, whose namespace-qualified name starts the text.
        std::vector<const Exported*> chain{&row};
        mdToken implementation = row.implementation;
        // The length check ends a cycle of rows that enclose each other. The implementation is
        // then still an exported type, so the test for an AssemblyRef below drops the row, as it
        // does when an enclosing row is missing.
        while (TypeFromToken(implementation) == mdtExportedType && chain.size() <= exported.size()) {
            const auto enclosing = indexOfToken.find(implementation);
            if (enclosing == indexOfToken.end()) {
                implementation = mdTokenNil;
                break;
            }
            chain.push_back(&exported[enclosing->second]);
            implementation = chain.back()->implementation;
        }
        // An Inner row whose implementation is the row of "N.Outer" becomes "N.Outer/Inner", and
        // its target is the AssemblyRef that Outer names.
        std::string fullName = chain.back()->qualified;
        for (auto link = chain.rbegin() + 1; link != chain.rend(); ++link) {
            fullName += '/';
            fullName += SplitQualified((*link)->qualified).second;
        }
        // Exported types that lead elsewhere, for example to another file of the same assembly,
        // are not forwarders and are left out.
        if (TypeFromToken(implementation) != mdtAssemblyRef)
            continue;
        const bool nested = TypeFromToken(row.implementation) != mdtAssemblyRef;
        if (nested) {
            nestedForwarderNames.push_back(std::move(fullName));
        } else {
            // If the reference row could not be read, the forwarder is still listed, with an empty
            // assembly name.
            const Reference* reference = ReferenceOf(row.implementation);
            forwardedTypes.push_back(ForwardedType{std::move(fullName), reference ? reference->name : std::string()});
        }
        // Both vectors get one entry per kept forwarder, in step; the index below depends on their
        // equal length and order.
        forwarderTargets.push_back(implementation);
        nestedAt.push_back(nested);
    }
    // This has to come before the indexing: shrinking may move the strings, and the index keys
    // must not refer to text that moves afterwards.
    forwardedTypes.shrink_to_fit();
    // Indexed once every name is where it stays, taken in forwarder order from the two lists.
    forwarderOfName.Reserve(forwarderTargets.size());
    // Two counters run through the two name lists while i runs through all forwarders. With
    // direct, nested, direct the names come from forwardedTypes[0], nestedForwarderNames[0] and
    // forwardedTypes[1].
    std::size_t direct = 0, nestedCount = 0;
    for (std::size_t i = 0; i < forwarderTargets.size(); ++i)
        forwarderOfName.Add(nestedAt[i] ? nestedForwarderNames[nestedCount++] : forwardedTypes[direct++].fullName, i);
}

// Covers nested forwarders too, which ForwardedTypes does not list. mdTokenNil means that the name
// is not forwarded.
mdAssemblyRef XamlAssembly::State::ForwarderOf(std::string_view fullName)
{
    std::call_once(exportedOnce, [this] { ReadExportedTypes(); });
    const std::size_t found = forwarderOfName.Find(fullName);
    return found == NameIndex::kNone ? mdTokenNil : forwarderTargets[found];
}

XamlAssembly::XamlAssembly(std::unique_ptr<State> state)
    : m_pState(std::move(state))
{
}

XamlAssembly::~XamlAssembly() = default;

const std::filesystem::path& XamlAssembly::Path() const noexcept
{
    return m_pState->path;
}
const std::string& XamlAssembly::PathText() const noexcept
{
    return m_pState->pathText;
}
const std::string& XamlAssembly::Name() const noexcept
{
    return m_pState->name;
}
const std::string& XamlAssembly::Version() const noexcept
{
    return m_pState->version;
}
const std::optional<std::string>& XamlAssembly::Culture() const noexcept
{
    return m_pState->culture;
}
bool XamlAssembly::IsWindowsRuntime() const noexcept
{
    return m_pState->windowsRuntime;
}
// The caller gets a plain pointer with no reference added for it, so it should be used only while
// the assembly is held.
IMetaDataImport2* XamlAssembly::Import() const noexcept
{
    return m_pState->import;
}
IMetaDataAssemblyImport* XamlAssembly::AssemblyImport() const noexcept
{
    return m_pState->assemblyImport;
}

const std::vector<XamlAssemblyReference>& XamlAssembly::AssemblyRefs() const
{
    // Building this list looks up the target of each reference, so the first call may search for
    // many assemblies and report those not found. ReferenceRows alone does neither.
    State& state = *m_pState;
    std::call_once(state.referenceListOnce, [&state] {
        state.referenceList.clear();
        for (const auto& reference : state.ReferenceRows()) {
            state.TargetOf(*reference);
            state.referenceList.push_back(
                XamlAssemblyReference{reference->name, reference->version, reference->resolved});
        }
    });
    return state.referenceList;
}

const std::vector<XmlnsDefinition>& XamlAssembly::XmlnsDefinitions() const
{
    // The three XML namespace getters share one read that fills all three lists, so whichever is
    // called first pays for the others.
    m_pState->Use(m_pState->xmlnsRead, [this] { m_pState->ReadXmlns(); });
    return m_pState->xmlnsDefinitions;
}

const std::vector<XmlnsPrefix>& XamlAssembly::XmlnsPrefixes() const
{
    m_pState->Use(m_pState->xmlnsRead, [this] { m_pState->ReadXmlns(); });
    return m_pState->xmlnsPrefixes;
}

const std::vector<XmlnsCompatibility>& XamlAssembly::XmlnsCompatibleWith() const
{
    m_pState->Use(m_pState->xmlnsRead, [this] { m_pState->ReadXmlns(); });
    return m_pState->xmlnsCompatibleWith;
}

const std::vector<ForwardedType>& XamlAssembly::ForwardedTypes() const
{
    // Shares its flag with ForwarderOf, so the names and the index come from the same single read.
    std::call_once(m_pState->exportedOnce, [this] { m_pState->ReadExportedTypes(); });
    return m_pState->forwardedTypes;
}

const std::vector<const XamlType*>& XamlAssembly::Types() const
{
    return m_pState->TypeRows().visible;
}

const XamlType* XamlAssembly::FindType(std::string_view fullName) const
{
    // The short list can settle a miss without building any rows, which helps when a name is
    // sought through many assemblies.
    if (m_pState->SurelyLacks(fullName))
        return nullptr;
    const State::Rows& all = m_pState->TypeRows();
    const std::size_t found = all.visibleOfName.Find(fullName);
    return found == NameIndex::kNone ? nullptr : &all.types[found];
}

const XamlType* XamlAssembly::TypeAt(mdTypeDef token) const
{
    return m_pState->TypeAt(token);
}

// Definitions are answered from this assembly's rows and references through the generation. Other
// token kinds, such as type specifications, give null.
const XamlType* XamlAssembly::ResolveType(mdToken typeDefOrRef) const
{
    switch (TypeFromToken(typeDefOrRef)) {
    case mdtTypeDef: return m_pState->TypeAt(typeDefOrRef);
    case mdtTypeRef: {
        State& state = *m_pState;
        {
            // Concurrent readers share the lock for known answers, and the scope releases it
            // before the lookup starts. Null answers are stored too, so a reference that resolved
            // to nothing is not looked up again.
            std::shared_lock lock(state.resolvedMutex);
            const auto known = state.resolved.find(typeDefOrRef);
            if (known != state.resolved.end())
                return known->second;
        }
        // Resolved without the lock: the lookup opens files and resolves enclosing references. Two threads
        // may both look; the first answer kept is the one every caller sees.
        const XamlType* type = state.generation->ResolveTypeRef(*this, typeDefOrRef);
        std::unique_lock lock(state.resolvedMutex);
        // emplace leaves an existing entry alone, so a thread that comes second returns the answer
        // stored first and not its own.
        return state.resolved.emplace(typeDefOrRef, type).first->second;
    }
    default: return nullptr;
    }
}

} // namespace Orvendal::Xaml
