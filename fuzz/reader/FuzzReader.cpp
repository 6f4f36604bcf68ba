// Opens arbitrary bytes as an image and, when they open, calls every operation of both interfaces on
// everything they enumerate, with name buffers large, small and absent. Blobs handed out are read to
// their last byte so that the sanitizers see any pointer outside the image.
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/OpenScope.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Orvendal;

namespace {

// Past this many rows of one kind, probing by row number stops: the rows enumerated are walked anyway.
constexpr std::uint32_t kProbeRows = 2048;

class Walk {
public:
    Walk(IMetaDataImport* import, IMetaDataAssemblyImport* assembly) : m_Import(import), m_Assembly(assembly) {}

    void Run()
    {
        mdAssembly assembly = mdTokenNil;
        if (SUCCEEDED(m_Assembly->GetAssemblyFromScope(&assembly))) {
            Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return m_Assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, sz, cch, pch, nullptr,
                                                    nullptr);
            });
            Attributes(assembly);
        }
        for (mdToken ref : Enumerate(m_Assembly, [&](auto... a) { return m_Assembly->EnumAssemblyRefs(a...); }))
            Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return m_Assembly->GetAssemblyRefProps(ref, nullptr, nullptr, sz, cch, pch, nullptr, nullptr, nullptr,
                                                       nullptr);
            });

        for (mdToken td : Enumerate(m_Import, [&](auto... a) { return m_Import->EnumTypeDefs(a...); }))
            Type(td);
        Type(TokenFromRid(1, mdtTypeDef));

        for (mdToken attribute : Enumerate(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
                 return m_Import->EnumCustomAttributes(e, mdTokenNil, mdTokenNil, b, c, n);
             }))
            Attribute(attribute, true);

        Probe(mdtTypeRef, [&](mdToken tk) { return TypeOf(tk); });
        // Constructor gives the type; the probe goes on while the rows are there.
        Probe(mdtMethodDef, [&](mdToken tk) {
            Constructor(tk);
            return m_Import->GetMethodProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
        });
        Probe(mdtMemberRef, [&](mdToken tk) {
            Constructor(tk);
            return m_Import->GetMemberRefProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        });
        Probe(mdtProperty, [&](mdToken tk) {
            return m_Import->GetPropertyProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        });
    }

private:
    template <typename Interface, typename Batch>
    std::vector<mdToken> Enumerate(Interface* itf, Batch&& batch)
    {
        std::vector<mdToken> tokens;
        HCORENUM hEnum = nullptr;
        mdToken buffer[10];
        ULONG count = 0;
        while (SUCCEEDED(batch(&hEnum, buffer, ULONG{10}, &count)) && count > 0)
            tokens.insert(tokens.end(), buffer, buffer + count);
        itf->CloseEnum(hEnum);
        return tokens;
    }

    // The same name into a full buffer, a short one, an empty one and none.
    template <typename Call>
    void Names(Call&& call)
    {
        for (ULONG cch : {ULONG{1024}, ULONG{3}, ULONG{1}, ULONG{0}})
            call(m_Name, cch, &m_Length);
        call(nullptr, 0, nullptr);
    }

    void Touch(const void* bytes, ULONG size)
    {
        const auto* p = static_cast<const volatile std::uint8_t*>(bytes);
        for (ULONG i = 0; i < size; ++i)
            m_Sum += p[i];
    }

    void Type(mdTypeDef td)
    {
        DWORD flags = 0;
        mdToken extends = mdTokenNil;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) { return m_Import->GetTypeDefProps(td, sz, cch, pch, &flags, &extends); });
        TypeOf(extends);
        for (mdToken prop : Enumerate(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
                 return m_Import->EnumProperties(e, td, b, c, n);
             })) {
            mdTypeDef owner = mdTokenNil;
            PCCOR_SIGNATURE signature = nullptr;
            ULONG size = 0;
            Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return m_Import->GetPropertyProps(prop, &owner, sz, cch, pch, &flags, &signature, &size, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
            });
            Touch(signature, size);
            Attributes(prop);
        }
        Attributes(td);
    }

    void Attributes(mdToken owner)
    {
        for (mdToken attribute : Enumerate(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
                 return m_Import->EnumCustomAttributes(e, owner, mdTokenNil, b, c, n);
             }))
            Attribute(attribute, false);
    }

    void Attribute(mdCustomAttribute attribute, bool filter)
    {
        mdToken owner = mdTokenNil, constructor = mdTokenNil;
        const void* value = nullptr;
        ULONG size = 0;
        if (FAILED(m_Import->GetCustomAttributeProps(attribute, &owner, &constructor, &value, &size)))
            return;
        Touch(value, size);
        mdToken type = Constructor(constructor);
        // A nil owner would filter the whole table once per attribute: the walk would be quadratic.
        if (!filter || owner == mdTokenNil)
            return;
        // The filtered forms, by constructor and by its type, from the owner the attribute names.
        for (mdToken by : {constructor, type})
            Enumerate(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
                return m_Import->EnumCustomAttributes(e, owner, by, b, c, n);
            });
    }

    // The type a constructor belongs to.
    mdToken Constructor(mdToken constructor)
    {
        mdToken type = mdTokenNil;
        PCCOR_SIGNATURE signature = nullptr;
        ULONG size = 0;
        DWORD flags = 0;
        if (TypeFromToken(constructor) == mdtMethodDef)
            Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return m_Import->GetMethodProps(constructor, &type, sz, cch, pch, &flags, &signature, &size, nullptr,
                                                nullptr);
            });
        else
            Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return m_Import->GetMemberRefProps(constructor, &type, sz, cch, pch, &signature, &size);
            });
        Touch(signature, size);
        TypeOf(type);
        return type;
    }

    HRESULT TypeOf(mdToken type)
    {
        mdToken scope = mdTokenNil;
        if (TypeFromToken(type) == mdtTypeRef) {
            Names([&](WCHAR* sz, ULONG cch, ULONG* pch) { return m_Import->GetTypeRefProps(type, &scope, sz, cch, pch); });
            return m_Import->GetTypeRefProps(type, &scope, nullptr, 0, nullptr);
        }
        if (TypeFromToken(type) == mdtTypeDef)
            return m_Import->GetTypeDefProps(type, m_Name, 1024, &m_Length, nullptr, nullptr);
        return S_OK;
    }

    // Every row of a kind by number, until one is missing.
    template <typename Call>
    void Probe(mdToken kind, Call&& call)
    {
        for (std::uint32_t rid = 0; rid <= kProbeRows; ++rid) {
            HRESULT hr = call(TokenFromRid(rid, kind));
            if (rid > 0 && hr == CLDB_E_RECORD_NOTFOUND)
                return;
        }
    }

    IMetaDataImport* m_Import;
    IMetaDataAssemblyImport* m_Assembly;
    WCHAR m_Name[1024];
    ULONG m_Length = 0;
    std::uint32_t m_Sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IUnknown* unknown = nullptr;
    if (FAILED(Reader::OpenScopeOnMemory(std::vector<std::uint8_t>(data, data + size), IID_IUnknown, &unknown)))
        return 0;
    void* import = nullptr;
    void* assembly = nullptr;
    if (SUCCEEDED(unknown->QueryInterface(IID_IMetaDataImport, &import)) &&
        SUCCEEDED(unknown->QueryInterface(IID_IMetaDataAssemblyImport, &assembly)))
        Walk(static_cast<IMetaDataImport*>(import), static_cast<IMetaDataAssemblyImport*>(assembly)).Run();
    if (import)
        static_cast<IMetaDataImport*>(import)->Release();
    if (assembly)
        static_cast<IMetaDataAssemblyImport*>(assembly)->Release();
    unknown->Release();
    return 0;
}
