/*
 * Opens metadata from memory or from a file into a Scope, and gives tests short ways to list
 * tokens, read names and visit what a scope holds. The list and name helpers record a test failure
 * when the reader does not answer S_OK, while the open functions and the walk hand their HRESULT
 * back, so that a test may accept certain failures. The walk goes from the assembly through its
 * references and exported types to each type and its members, checks that owned rows name the
 * owner they were listed under, and stops at the first failure code. Temporary files and corpus
 * access complete the set.
 */
#include "tests/reader/ReaderTestSupport.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "Orvendal/metadata/reader/OpenScope.h"
#include "Orvendal/support/Utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace Orvendal::Testing {

// The assembly interface is queried from the import object just opened, so both pointers in the
// Scope look at the same metadata. If the query fails, its code is returned although the import
// pointer is already set; callers go by the HRESULT.
HRESULT OpenBytes(const std::vector<std::uint8_t>& bytes, Scope& scope)
{
    HRESULT hr = Reader::OpenScopeOnMemory(bytes, IID_IMetaDataImport, scope.import.Out());
    if (SUCCEEDED(hr))
        hr = scope.import->QueryInterface(IID_IMetaDataAssemblyImport, scope.assembly.OutVoid());
    return hr;
}

// Takes the public route of class activation and a dispenser, where OpenBytes calls the reader
// directly. The file is opened twice, once for each interface, and the second open is tried only
// if the first succeeded.
HRESULT OpenFile(const std::filesystem::path& path, Scope& scope)
{
    Ref<IMetaDataDispenser> dispenser;
    HRESULT hr = CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser,
                                  dispenser.OutVoid());
    if (FAILED(hr))
        return hr;
    std::u16string name = Utf8ToUtf16(path.string());
    hr = dispenser->OpenScope(name.c_str(), ofRead, IID_IMetaDataImport, scope.import.Out());
    if (SUCCEEDED(hr))
        hr = dispenser->OpenScope(name.c_str(), ofRead, IID_IMetaDataAssemblyImport, scope.assembly.Out());
    return hr;
}

// A failing enumeration is recorded with EXPECT and does not end the test, so the caller still
// receives whatever was collected up to then.
std::vector<mdToken> TypeDefs(IMetaDataImport* import)
{
    std::vector<mdToken> tokens;
    EXPECT_EQ(S_OK, EnumerateAll(import, [&](auto... a) { return import->EnumTypeDefs(a...); }, tokens));
    return tokens;
}

std::vector<mdToken> Properties(IMetaDataImport* import, mdTypeDef td)
{
    std::vector<mdToken> tokens;
    // The type goes between the enumeration handle and the buffer, so the arguments are spelled
    // out here and not forwarded as a pack.
    EXPECT_EQ(S_OK, EnumerateAll(import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
        return import->EnumProperties(e, td, b, c, n);
    }, tokens));
    return tokens;
}

std::vector<mdToken> CustomAttributes(IMetaDataImport* import, mdToken owner, mdToken type)
{
    std::vector<mdToken> tokens;
    EXPECT_EQ(S_OK, EnumerateAll(import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
        return import->EnumCustomAttributes(e, owner, type, b, c, n);
    }, tokens));
    return tokens;
}

std::vector<mdToken> AssemblyRefs(IMetaDataAssemblyImport* assembly)
{
    std::vector<mdToken> tokens;
    EXPECT_EQ(S_OK, EnumerateAll(assembly, [&](auto... a) { return assembly->EnumAssemblyRefs(a...); }, tokens));
    return tokens;
}

namespace {

// Runs one name getter with a buffer of 1024 characters. Exactly S_OK is required: a success code
// such as the one for a truncated name also counts as a test failure and yields an empty string,
// so a shortened name never reaches a comparison.
template <typename Call>
std::string Name(Call&& call)
{
    WCHAR buffer[1024];
    ULONG length = 0;
    HRESULT hr = call(buffer, ULONG{1024}, &length);
    EXPECT_EQ(S_OK, hr);
    return hr == S_OK ? Utf16ToUtf8(buffer) : std::string();
}

} // namespace

std::string TypeDefName(IMetaDataImport* import, mdTypeDef td)
{
    return Name([&](WCHAR* sz, ULONG cch, ULONG* pch) { return import->GetTypeDefProps(td, sz, cch, pch, nullptr, nullptr); });
}

std::string TypeRefName(IMetaDataImport* import, mdTypeRef tr)
{
    return Name([&](WCHAR* sz, ULONG cch, ULONG* pch) { return import->GetTypeRefProps(tr, nullptr, sz, cch, pch); });
}

std::string PropertyName(IMetaDataImport* import, mdProperty prop)
{
    return Name([&](WCHAR* sz, ULONG cch, ULONG* pch) {
        return import->GetPropertyProps(prop, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    });
}

std::string AssemblyRefName(IMetaDataAssemblyImport* assembly, mdAssemblyRef ref)
{
    return Name([&](WCHAR* sz, ULONG cch, ULONG* pch) {
        return assembly->GetAssemblyRefProps(ref, nullptr, nullptr, sz, cch, pch, nullptr, nullptr, nullptr, nullptr);
    });
}

namespace {

// Each step returns an HRESULT and runs only while the previous one succeeded, so the first
// failure code travels unchanged up to Walk. The steps share one name buffer and one length, which
// the next call overwrites; nothing may rely on them after another step has run.
class Walker {
public:
    explicit Walker(const Scope& scope) : m_Import(scope.import.get()), m_Assembly(scope.assembly.get())
    {
        // A constructor cannot return the failure, so it is recorded here and m_Import2 stays
        // null, which Walk tests before anything else.
        EXPECT_EQ(S_OK, m_Import->QueryInterface(IID_IMetaDataImport2, m_Import2.OutVoid()));
    }

    // The counts of assembly references, exported types and enumerated types are assigned, whereas
    // the others are added to what counts already holds. A caller wanting totals for one scope has
    // to pass a fresh WalkCounts.
    HRESULT Walk(WalkCounts& counts)
    {
        if (!m_Import2)
            return E_NOINTERFACE;
        mdAssembly assembly = mdTokenNil;
        HRESULT hr = m_Assembly->GetAssemblyFromScope(&assembly);
        if (SUCCEEDED(hr)) {
            const void* key = nullptr;
            ULONG size = 0, algorithm = 0;
            DWORD flags = 0;
            ASSEMBLYMETADATA identity = Identity();
            hr = m_Assembly->GetAssemblyProps(assembly, &key, &size, &algorithm, m_Name, 1024, &m_Length, &identity,
                                              &flags);
            if (SUCCEEDED(hr))
                hr = Attributes(assembly, counts);
        } else if (hr == CLDB_E_RECORD_NOTFOUND) {
            // Metadata without an assembly row, such as a plain module, is valid, so the missing
            // record is no failure. This forgives only the lookup of the assembly token; the same
            // code from GetAssemblyProps or from the attributes ends the walk.
            hr = S_OK;
        }
        std::vector<mdToken> refs, types, exported;
        if (SUCCEEDED(hr))
            hr = EnumerateAll(m_Assembly, [&](auto... a) { return m_Assembly->EnumAssemblyRefs(a...); }, refs);
        // Testing hr in the loop condition keeps the first failure: without it the next reference
        // would overwrite the code.
        for (std::size_t i = 0; SUCCEEDED(hr) && i < refs.size(); ++i) {
            const void* token = nullptr;
            const void* hash = nullptr;
            ULONG tokenSize = 0, hashSize = 0;
            DWORD flags = 0;
            // Built anew for each reference, so every call starts with the full locale buffer size
            // of 64, whatever the previous call left in the structure.
            ASSEMBLYMETADATA identity = Identity();
            hr = m_Assembly->GetAssemblyRefProps(refs[i], &token, &tokenSize, m_Name, 1024, &m_Length, &identity,
                                                 &hash, &hashSize, &flags);
        }
        counts.assemblyRefs = refs.size();
        if (SUCCEEDED(hr))
            hr = EnumerateAll(m_Assembly, [&](auto... a) { return m_Assembly->EnumExportedTypes(a...); }, exported);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < exported.size(); ++i) {
            mdToken implementation = mdTokenNil;
            mdTypeDef typeDef = mdTokenNil;
            DWORD flags = 0;
            hr = m_Assembly->GetExportedTypeProps(exported[i], m_Name, 1024, &m_Length, &implementation, &typeDef,
                                                  &flags);
        }
        counts.exportedTypes = exported.size();
        if (SUCCEEDED(hr))
            hr = EnumerateAll(m_Import, [&](auto... a) { return m_Import->EnumTypeDefs(a...); }, types);
        counts.typeDefs = types.size();
        // <Module>, where there is one, holds the global members.
        const mdTypeDef module = TokenFromRid(1, mdtTypeDef);
        // This is only a probe: its result is not stored in hr, so a scope without that row is
        // walked on. The row is visited separately with enumerated set to false, which keeps it
        // out of publicTypes.
        if (SUCCEEDED(hr) && m_Import->GetTypeDefProps(module, nullptr, 0, nullptr, nullptr, nullptr) == S_OK)
            hr = Type(module, false, counts);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i)
            hr = Type(types[i], true, counts);
        return hr;
    }

private:
    // The locale buffer is a member and outlives the returned structure, but every identity points
    // to the same one, so only the latest locale is there to read. The remaining fields are zero,
    // which offers no room for processor or operating system lists.
    ASSEMBLYMETADATA Identity() noexcept
    {
        ASSEMBLYMETADATA identity{};
        identity.szLocale = m_Locale;
        identity.cbLocale = 64;
        return identity;
    }

    HRESULT Type(mdTypeDef td, bool enumerated, WalkCounts& counts)
    {
        DWORD flags = 0;
        mdToken extends = mdTokenNil, enclosing = mdTokenNil;
        HRESULT hr = m_Import->GetTypeDefProps(td, m_Name, 1024, &m_Length, &flags, &extends);
        // The low three bits hold the visibility and 1 is public at top level. Flags of 0x101 give
        // 1 and are counted; nested public is 2 and is not.
        if (SUCCEEDED(hr) && enumerated && (flags & 7) == 1)
            ++counts.publicTypes;
        // An interface or the module's own type extends nothing; TypeOf answers S_OK for such a
        // nil token.
        if (SUCCEEDED(hr))
            hr = TypeOf(extends);
        if (SUCCEEDED(hr)) {
            hr = m_Import->GetNestedClassProps(td, &enclosing);
            // The count must be taken before the missing record is turned into S_OK. The other way
            // round, every top-level type would be counted as nested.
            counts.nestedTypes += hr == S_OK;
            if (hr == CLDB_E_RECORD_NOTFOUND)
                hr = S_OK;
        }
        if (SUCCEEDED(hr))
            hr = Properties(td, counts);
        if (SUCCEEDED(hr))
            hr = Fields(td, counts);
        if (SUCCEEDED(hr))
            hr = Methods(td, counts);
        if (SUCCEEDED(hr))
            hr = Events(td, counts);
        if (SUCCEEDED(hr))
            hr = InterfaceImpls(td, counts);
        if (SUCCEEDED(hr))
            hr = GenericParams(td, counts);
        return SUCCEEDED(hr) ? Attributes(td, counts) : hr;
    }

    // The rows an owner's enumeration gives, each handed to visit, which returns the row's owner.
    template <typename Enumerate, typename Visit>
    HRESULT Owned(mdToken owner, Enumerate&& enumerate, Visit&& visit, std::size_t& count)
    {
        // All rows are gathered before the first visit, because a visit may start enumerations of
        // its own, as Methods does for parameters and generic parameters.
        std::vector<mdToken> rows;
        HRESULT hr = EnumerateAll(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
            return enumerate(e, owner, b, c, n);
        }, rows);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < rows.size(); ++i) {
            // Starting from nil means that a visit which leaves the owner unwritten is reported as
            // a mismatch and does not pass by chance.
            mdToken back = mdTokenNil;
            hr = visit(rows[i], back);
            if (SUCCEEDED(hr) && back != owner)
                hr = E_UNEXPECTED_OWNER;
        }
        // Rows are counted as enumerated, even when a visit failed and the later ones were not
        // reached.
        count += rows.size();
        return hr;
    }

    // The reader reports ELEMENT_TYPE_VOID for a row without a constant. Callers start from 0,
    // which is not that value, so a type left unwritten would be counted as a constant. The fixed
    // S_OK lets callers use it as the last step of a chain.
    static HRESULT Constant(DWORD type, WalkCounts& counts)
    {
        counts.constants += type != ELEMENT_TYPE_VOID;
        return S_OK;
    }

    // Every output is requested, so the signature, the constant and the accessors are looked up as
    // well as the name. Properties, types and the assembly are the owners whose custom attributes
    // are walked.
    HRESULT Properties(mdTypeDef td, WalkCounts& counts)
    {
        return Owned(
            td, [&](auto... a) { return m_Import->EnumProperties(a...); },
            [&](mdProperty property, mdToken& owner) {
                DWORD flags = 0, type = 0;
                PCCOR_SIGNATURE signature = nullptr;
                UVCP_CONSTANT value = nullptr;
                ULONG size = 0, chars = 0, others = 0;
                mdMethodDef setter = 0, getter = 0, other[4];
                HRESULT phr = m_Import->GetPropertyProps(property, &owner, m_Name, 1024, &m_Length, &flags,
                                                         &signature, &size, &type, &value, &chars, &setter, &getter,
                                                         other, 4, &others);
                if (SUCCEEDED(phr))
                    phr = Constant(type, counts);
                return SUCCEEDED(phr) ? Attributes(property, counts) : phr;
            },
            counts.properties);
    }

    HRESULT Fields(mdTypeDef td, WalkCounts& counts)
    {
        return Owned(
            td, [&](auto... a) { return m_Import->EnumFields(a...); },
            [&](mdFieldDef field, mdToken& owner) {
                DWORD flags = 0, type = 0;
                PCCOR_SIGNATURE signature = nullptr;
                UVCP_CONSTANT value = nullptr;
                ULONG size = 0, chars = 0;
                HRESULT fhr = m_Import->GetFieldProps(field, &owner, m_Name, 1024, &m_Length, &flags, &signature,
                                                      &size, &type, &value, &chars);
                return SUCCEEDED(fhr) ? Constant(type, counts) : fhr;
            },
            counts.fields);
    }

    // Parameters and generic parameters hang on the method and not on the type, so they are walked
    // from inside the visit, with the method token as their owner.
    HRESULT Methods(mdTypeDef td, WalkCounts& counts)
    {
        return Owned(
            td, [&](auto... a) { return m_Import->EnumMethods(a...); },
            [&](mdMethodDef method, mdToken& owner) {
                DWORD flags = 0, implFlags = 0;
                PCCOR_SIGNATURE signature = nullptr;
                ULONG size = 0, rva = 0;
                HRESULT mhr = m_Import->GetMethodProps(method, &owner, m_Name, 1024, &m_Length, &flags, &signature,
                                                       &size, &rva, &implFlags);
                if (SUCCEEDED(mhr))
                    mhr = Params(method, counts);
                return SUCCEEDED(mhr) ? GenericParams(method, counts) : mhr;
            },
            counts.methods);
    }

    HRESULT Params(mdMethodDef method, WalkCounts& counts)
    {
        return Owned(
            method, [&](auto... a) { return m_Import->EnumParams(a...); },
            [&](mdParamDef param, mdToken& owner) {
                ULONG sequence = 0, chars = 0;
                DWORD flags = 0, type = 0;
                UVCP_CONSTANT value = nullptr;
                HRESULT phr = m_Import->GetParamProps(param, &owner, &sequence, m_Name, 1024, &m_Length, &flags,
                                                      &type, &value, &chars);
                return SUCCEEDED(phr) ? Constant(type, counts) : phr;
            },
            counts.params);
    }

    // Besides the owner check, the event's handler type is looked up, so a bad reference in that
    // column also surfaces as a failure.
    HRESULT Events(mdTypeDef td, WalkCounts& counts)
    {
        return Owned(
            td, [&](auto... a) { return m_Import->EnumEvents(a...); },
            [&](mdEvent event, mdToken& owner) {
                DWORD flags = 0;
                mdToken type = mdTokenNil;
                mdMethodDef add = 0, remove = 0, fire = 0, other[4];
                ULONG others = 0;
                HRESULT ehr = m_Import->GetEventProps(event, &owner, m_Name, 1024, &m_Length, &flags, &type, &add,
                                                      &remove, &fire, other, 4, &others);
                return SUCCEEDED(ehr) ? TypeOf(type) : ehr;
            },
            counts.events);
    }

    HRESULT InterfaceImpls(mdTypeDef td, WalkCounts& counts)
    {
        return Owned(
            td, [&](auto... a) { return m_Import->EnumInterfaceImpls(a...); },
            [&](mdInterfaceImpl impl, mdToken& owner) {
                mdToken iface = mdTokenNil;
                HRESULT ihr = m_Import->GetInterfaceImplProps(impl, &owner, &iface);
                return SUCCEEDED(ihr) ? TypeOf(iface) : ihr;
            },
            counts.interfaceImpls);
    }

    // Called for types and for methods, so genericParams is the sum over both kinds of owner.
    HRESULT GenericParams(mdToken owner, WalkCounts& counts)
    {
        return Owned(
            owner, [&](auto... a) { return m_Import2->EnumGenericParams(a...); },
            [&](mdGenericParam param, mdToken& back) {
                ULONG number = 0;
                DWORD flags = 0, reserved = 0;
                return m_Import2->GetGenericParamProps(param, &number, &flags, &back, &reserved, m_Name, 1024,
                                                       &m_Length);
            },
            counts.genericParams);
    }

    HRESULT Attributes(mdToken owner, WalkCounts& counts)
    {
        std::vector<mdToken> attributes;
        HRESULT hr = EnumerateAll(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
            // The nil type asks for attributes of any constructor, not just those of one attribute
            // type.
            return m_Import->EnumCustomAttributes(e, owner, mdTokenNil, b, c, n);
        }, attributes);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < attributes.size(); ++i) {
            mdToken parent = mdTokenNil, constructor = mdTokenNil;
            const void* blob = nullptr;
            ULONG size = 0;
            hr = m_Import->GetCustomAttributeProps(attributes[i], &parent, &constructor, &blob, &size);
            // The same owner check as in Owned, made here because this loop also needs the
            // constructor from the same call.
            if (SUCCEEDED(hr) && parent != owner)
                hr = E_UNEXPECTED_OWNER;
            if (SUCCEEDED(hr))
                hr = Constructor(constructor);
        }
        counts.customAttributes += attributes.size();
        return hr;
    }

    // An attribute's constructor is either a method defined in this scope or a member reference.
    // Both calls put the declaring type into type, which is then looked up in turn.
    HRESULT Constructor(mdToken constructor)
    {
        PCCOR_SIGNATURE signature = nullptr;
        ULONG size = 0;
        mdToken type = mdTokenNil;
        HRESULT hr = S_OK;
        if (TypeFromToken(constructor) == mdtMethodDef)
            hr = m_Import->GetMethodProps(constructor, &type, m_Name, 1024, &m_Length, nullptr, &signature, &size,
                                          nullptr, nullptr);
        else
            hr = m_Import->GetMemberRefProps(constructor, &type, m_Name, 1024, &m_Length, &signature, &size);
        return SUCCEEDED(hr) ? TypeOf(type) : hr;
    }

    // Looks up one token without following it further, so a type that refers back to itself cannot
    // make the walk loop. A TypeDef token such as 0x02000000 has row 0 and names nothing, so it
    // passes with S_OK, as do token kinds not handled here. A TypeSpec's signature is fetched but
    // not parsed.
    HRESULT TypeOf(mdToken type)
    {
        mdToken scope = mdTokenNil;
        PCCOR_SIGNATURE signature = nullptr;
        ULONG size = 0;
        if (TypeFromToken(type) == mdtTypeRef)
            return m_Import->GetTypeRefProps(type, &scope, m_Name, 1024, &m_Length);
        if (TypeFromToken(type) == mdtTypeDef && RidFromToken(type) != 0)
            return m_Import->GetTypeDefProps(type, m_Name, 1024, &m_Length, nullptr, nullptr);
        if (TypeFromToken(type) == mdtTypeSpec && RidFromToken(type) != 0)
            return m_Import->GetTypeSpecFromToken(type, &signature, &size);
        return S_OK;
    }

    // A walk that finds an owner other than the one enumerated reports it as this failure.
    static constexpr HRESULT E_UNEXPECTED_OWNER = static_cast<HRESULT>(0x8000FFFFu);

    // Borrowed from the Scope without a reference of its own, so the Scope must outlive the
    // walker; the same holds for m_Assembly.
    IMetaDataImport* m_Import;
    Ref<IMetaDataImport2> m_Import2;
    IMetaDataAssemblyImport* m_Assembly;
    // The calls pass this size as a literal 1024, so a change here has to be made at each of them
    // too.
    WCHAR m_Name[1024];
    WCHAR m_Locale[64];
    ULONG m_Length = 0;
};

} // namespace

// The scope must have been opened successfully, since the walker uses its import pointer at once.
HRESULT WalkEverything(const Scope& scope, WalkCounts& counts)
{
    return Walker(scope).Walk(counts);
}

// Each object gets a folder of its own, so the file can carry exactly the requested name without
// clashing with another test's.
TempFile::TempFile(std::string_view name, const std::vector<std::uint8_t>& bytes)
{
    static std::atomic<unsigned> serial{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps parallel runs apart and the serial keeps files within one process
    // apart: a test named Reads in process 42 gets a folder ending in Reads-42-0, then Reads-42-1.
    // Outside a running test there is no test info, and a fixed word stands in.
    m_Folder = std::filesystem::temp_directory_path() /
               ("orvendal-reader-" + std::string(test ? test->name() : "test") + "-" +
                std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_Folder);
    // Going through u8string makes the path read the name as UTF-8, whatever the narrow encoding
    // is.
    m_Path = m_Folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
    // The stream is closed when the constructor returns, so the bytes are flushed before a test
    // opens the path.
    std::ofstream out(m_Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile()
{
    std::error_code ignored;
    // A test may have taken away access to the folder, and without it the contents could not be
    // removed. Both calls use the error_code form, so that a failed clean-up does not throw out of
    // the destructor.
    std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_Folder, ignored);
}

// An empty path means that the folder is not there; callers test for it and skip.
std::filesystem::path CorpusDir()
{
    std::filesystem::path dir = ORVENDAL_CORPUS_DIR;
    std::error_code ignored;
    return std::filesystem::is_directory(dir, ignored) ? dir : std::filesystem::path();
}

// A file that cannot be opened gives an empty vector and no error, so callers have to check for
// emptiness.
std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace Orvendal::Testing
