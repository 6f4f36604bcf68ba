#pragma once

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Utf8.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvendal::Testing {

// Holds one reference on an interface and releases it at the end of the scope.
template <typename Interface>
class Ref {
public:
    Ref() = default;
    explicit Ref(Interface* p) noexcept : m_p(p) {}
    Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref()
    {
        if (m_p)
            m_p->Release();
    }

    Interface* get() const noexcept { return m_p; }
    Interface* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // For calls that hand out a new reference through an IUnknown** or void**.
    IUnknown** Out() noexcept { return reinterpret_cast<IUnknown**>(&m_p); }
    void** OutVoid() noexcept { return reinterpret_cast<void**>(&m_p); }

private:
    Interface* m_p = nullptr;
};

// Both interfaces on one image, as the library opens a file.
struct Scope {
    Ref<IMetaDataImport> import;
    Ref<IMetaDataAssemblyImport> assembly;
};

// Opens bytes held in memory, the way the dispenser does after reading a file; both interfaces of one object.
HRESULT OpenBytes(const std::vector<std::uint8_t>& bytes, Scope& scope);
// Opens a file through the activated dispenser, as the library does.
HRESULT OpenFile(const std::filesystem::path& path, Scope& scope);

// Every token an enumeration gives, fetched in batches of 10; the first failing batch ends it.
template <typename Interface, typename Batch>
HRESULT EnumerateAll(Interface* itf, Batch&& batch, std::vector<mdToken>& tokens)
{
    HCORENUM hEnum = nullptr;
    constexpr ULONG kBatch = 10;
    mdToken buffer[kBatch];
    ULONG count = 0;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr = batch(&hEnum, buffer, kBatch, &count)) && count > 0)
        tokens.insert(tokens.end(), buffer, buffer + count);
    itf->CloseEnum(hEnum);
    return FAILED(hr) ? hr : S_OK;
}

std::vector<mdToken> TypeDefs(IMetaDataImport* import);
std::vector<mdToken> Properties(IMetaDataImport* import, mdTypeDef td);
std::vector<mdToken> CustomAttributes(IMetaDataImport* import, mdToken owner, mdToken type = mdTokenNil);
std::vector<mdToken> AssemblyRefs(IMetaDataAssemblyImport* assembly);

// prefix followed by the number, built by appending (which g++ 12 at -O3 does not take for an overlapping
// copy, as it does "T" + std::to_string(i)).
template <typename Number>
std::string Numbered(std::string_view prefix, Number number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// Names as UTF-8, for readable comparisons; empty on failure, which the test reports.
std::string TypeDefName(IMetaDataImport* import, mdTypeDef td);
std::string TypeRefName(IMetaDataImport* import, mdTypeRef tr);
std::string PropertyName(IMetaDataImport* import, mdProperty prop);
std::string AssemblyRefName(IMetaDataAssemblyImport* assembly, mdAssemblyRef ref);

// What a walk over everything an image enumerates met.
struct WalkCounts {
    std::size_t typeDefs = 0, publicTypes = 0, properties = 0, customAttributes = 0, assemblyRefs = 0;
    std::size_t methods = 0, params = 0, fields = 0, events = 0, interfaceImpls = 0, genericParams = 0,
                constants = 0, nestedTypes = 0, exportedTypes = 0;
};

// Calls every operation on everything the scope enumerates (types, <Module> included, their bases,
// members, parameters, accessors, constants, interfaces, generic parameters and nesting, attributes with
// their constructors and the types of those, assembly, references and exported types), each with every
// output. Returns the first failure; a member whose owner is not the one that enumerated it is one.
HRESULT WalkEverything(const Scope& scope, WalkCounts& counts);

// A file of the test's own under the system's temporary folder, removed at the end of the test.
class TempFile {
public:
    TempFile(std::string_view name, const std::vector<std::uint8_t>& bytes);
    ~TempFile();
    const std::filesystem::path& Path() const noexcept { return m_Path; }

private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Path;
};

// The folder of the real files, or empty when it is not there.
std::filesystem::path CorpusDir();

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path);

} // namespace Orvendal::Testing
