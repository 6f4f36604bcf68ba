#include "ReaderTestSupport.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "Orvendal/metadata/reader/OpenScope.h"
#include "Orvendal/support/Utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace Orvendal::Testing {

HRESULT OpenBytes(const std::vector<std::uint8_t>& bytes, Scope& scope)
{
    HRESULT hr = Reader::OpenScopeOnMemory(bytes, IID_IMetaDataImport, scope.import.Out());
    if (SUCCEEDED(hr))
        hr = scope.import->QueryInterface(IID_IMetaDataAssemblyImport, scope.assembly.OutVoid());
    return hr;
}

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

std::vector<mdToken> TypeDefs(IMetaDataImport* import)
{
    std::vector<mdToken> tokens;
    EXPECT_EQ(S_OK, EnumerateAll(import, [&](auto... a) { return import->EnumTypeDefs(a...); }, tokens));
    return tokens;
}

std::vector<mdToken> Properties(IMetaDataImport* import, mdTypeDef td)
{
    std::vector<mdToken> tokens;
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

class Walker {
public:
    explicit Walker(const Scope& scope) : m_Import(scope.import.get()), m_Assembly(scope.assembly.get()) {}

    HRESULT Walk(WalkCounts& counts)
    {
        mdAssembly assembly = mdTokenNil;
        HRESULT hr = m_Assembly->GetAssemblyFromScope(&assembly);
        if (SUCCEEDED(hr)) {
            hr = m_Assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, m_Name, 1024, &m_Length, nullptr,
                                              nullptr);
            if (SUCCEEDED(hr))
                hr = Attributes(assembly, counts);
        } else if (hr == CLDB_E_RECORD_NOTFOUND) {
            hr = S_OK;
        }
        std::vector<mdToken> refs, types;
        if (SUCCEEDED(hr))
            hr = EnumerateAll(m_Assembly, [&](auto... a) { return m_Assembly->EnumAssemblyRefs(a...); }, refs);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < refs.size(); ++i)
            hr = m_Assembly->GetAssemblyRefProps(refs[i], nullptr, nullptr, m_Name, 1024, &m_Length, nullptr, nullptr,
                                                 nullptr, nullptr);
        counts.assemblyRefs = refs.size();
        if (SUCCEEDED(hr))
            hr = EnumerateAll(m_Import, [&](auto... a) { return m_Import->EnumTypeDefs(a...); }, types);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i)
            hr = Type(types[i], counts);
        counts.typeDefs = types.size();
        return hr;
    }

private:
    HRESULT Type(mdTypeDef td, WalkCounts& counts)
    {
        DWORD flags = 0;
        mdToken extends = mdTokenNil;
        HRESULT hr = m_Import->GetTypeDefProps(td, m_Name, 1024, &m_Length, &flags, &extends);
        if (SUCCEEDED(hr) && (flags & 7) == 1)
            ++counts.publicTypes;
        if (SUCCEEDED(hr))
            hr = TypeOf(extends);
        std::vector<mdToken> properties;
        if (SUCCEEDED(hr))
            hr = EnumerateAll(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
                return m_Import->EnumProperties(e, td, b, c, n);
            }, properties);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < properties.size(); ++i) {
            mdTypeDef owner = mdTokenNil;
            PCCOR_SIGNATURE signature = nullptr;
            ULONG size = 0;
            hr = m_Import->GetPropertyProps(properties[i], &owner, m_Name, 1024, &m_Length, &flags, &signature, &size,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            if (SUCCEEDED(hr) && owner != td)
                hr = E_UNEXPECTED_OWNER;
            if (SUCCEEDED(hr))
                hr = Attributes(properties[i], counts);
        }
        counts.properties += properties.size();
        return SUCCEEDED(hr) ? Attributes(td, counts) : hr;
    }

    HRESULT Attributes(mdToken owner, WalkCounts& counts)
    {
        std::vector<mdToken> attributes;
        HRESULT hr = EnumerateAll(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
            return m_Import->EnumCustomAttributes(e, owner, mdTokenNil, b, c, n);
        }, attributes);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < attributes.size(); ++i) {
            mdToken parent = mdTokenNil, constructor = mdTokenNil;
            const void* blob = nullptr;
            ULONG size = 0;
            hr = m_Import->GetCustomAttributeProps(attributes[i], &parent, &constructor, &blob, &size);
            if (SUCCEEDED(hr) && parent != owner)
                hr = E_UNEXPECTED_OWNER;
            if (SUCCEEDED(hr))
                hr = Constructor(constructor);
        }
        counts.customAttributes += attributes.size();
        return hr;
    }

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

    HRESULT TypeOf(mdToken type)
    {
        mdToken scope = mdTokenNil;
        if (TypeFromToken(type) == mdtTypeRef)
            return m_Import->GetTypeRefProps(type, &scope, m_Name, 1024, &m_Length);
        if (TypeFromToken(type) == mdtTypeDef && RidFromToken(type) != 0)
            return m_Import->GetTypeDefProps(type, m_Name, 1024, &m_Length, nullptr, nullptr);
        return S_OK;
    }

    // A walk that finds an owner other than the one enumerated reports it as this failure.
    static constexpr HRESULT E_UNEXPECTED_OWNER = static_cast<HRESULT>(0x8000FFFFu);

    IMetaDataImport* m_Import;
    IMetaDataAssemblyImport* m_Assembly;
    WCHAR m_Name[1024];
    ULONG m_Length = 0;
};

} // namespace

HRESULT WalkEverything(const Scope& scope, WalkCounts& counts)
{
    return Walker(scope).Walk(counts);
}

TempFile::TempFile(std::string_view name, const std::vector<std::uint8_t>& bytes)
{
    static std::atomic<unsigned> serial{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    m_Folder = std::filesystem::temp_directory_path() /
               ("orvendal-reader-" + std::string(test ? test->name() : "test") + "-" +
                std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(m_Folder);
    m_Path = m_Folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
    std::ofstream out(m_Path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile()
{
    std::error_code ignored;
    std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_Folder, ignored);
}

std::filesystem::path CorpusDir()
{
    std::filesystem::path dir = ORVENDAL_CORPUS_DIR;
    std::error_code ignored;
    return std::filesystem::is_directory(dir, ignored) ? dir : std::filesystem::path();
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace Orvendal::Testing
