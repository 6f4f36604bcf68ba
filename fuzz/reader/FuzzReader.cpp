// Opens arbitrary bytes as an image and, when they open, calls every operation of the interfaces on
// everything they enumerate, with name buffers large, small and absent. Blobs and constants handed out
// are read to their last byte so that the sanitizers see any pointer outside the image.
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/metadata/reader/OpenScope.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

using namespace Orvendal;

namespace {

// Past this many rows of one kind, probing by row number stops: the rows enumerated are walked anyway.
constexpr std::uint32_t kProbeRows = 2048;

// Walks one opened image through both interfaces. The methods named after a kind of row read one
// such row, passing its names through Names and its blobs through Touch; those that Probe calls
// hand back an HRESULT so that it can tell where a table ends. The interface pointers are
// borrowed: the caller keeps them alive during Run and releases them afterwards.
class Walk {
public:
    Walk(IMetaDataImport2* import, IMetaDataAssemblyImport* assembly) : m_Import(import), m_Assembly(assembly) { }

    // Goes over the image twice: first from owners to what they own, through the enumerations,
    // then table by table through row numbers. The second pass meets rows again that the first has
    // read, which Touch keeps cheap for their blobs.
    void Run()
    {
        mdAssembly assembly = mdTokenNil;
        // An image without an assembly row, such as a plain module, fails here and is still walked
        // through the enumerations below.
        if (SUCCEEDED(m_Assembly->GetAssemblyFromScope(&assembly))) {
            AssemblyProps(assembly);
            Attributes(assembly);
        }
        for (mdToken ref : Enumerate(m_Assembly, [&](auto... a) { return m_Assembly->EnumAssemblyRefs(a...); }))
            AssemblyRefProps(ref);
        for (mdToken exported : Enumerate(m_Assembly, [&](auto... a) { return m_Assembly->EnumExportedTypes(a...); }))
            ExportedType(exported);

        for (mdToken td : Enumerate(m_Import, [&](auto... a) { return m_Import->EnumTypeDefs(a...); }))
            Type(td);
        // Row 1 of TypeDef is the pseudo-type that holds the module's global fields and methods.
        // It is asked for by number, so it is walked even if the enumeration leaves it out.
        Type(TokenFromRid(1, mdtTypeDef));

        // A nil owner and a nil type mean no filter, so this lists the whole attribute table.
        // Passing true makes Attribute try the filtered enumerations as well.
        for (mdToken attribute : Enumerate(m_Import, [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) {
                 return m_Import->EnumCustomAttributes(e, mdTokenNil, mdTokenNil, b, c, n);
             }))
            Attribute(attribute, true);

        Probe(mdtTypeRef, [&](mdToken tk) { return TypeOf(tk); });
        // Constructor adds the owning type to what Method reads. Method comes last because its
        // result tells Probe whether the row exists.
        Probe(mdtMethodDef, [&](mdToken tk) {
            Constructor(tk);
            return Method(tk);
        });
        // Constructor gives the type; the probe goes on while the rows are there.
        Probe(mdtMemberRef, [&](mdToken tk) {
            Constructor(tk);
            return m_Import->GetMemberRefProps(tk, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
        });
        Probe(mdtProperty, [&](mdToken tk) { return Property(tk); });
        // Rows no owner lists are reached by number.
        Probe(mdtFieldDef, [&](mdToken tk) { return Field(tk); });
        Probe(mdtParamDef, [&](mdToken tk) { return Param(tk); });
        Probe(mdtEvent, [&](mdToken tk) { return Event(tk); });
        Probe(mdtInterfaceImpl, [&](mdToken tk) { return InterfaceImpl(tk); });
        Probe(mdtTypeSpec, [&](mdToken tk) { return TypeOf(tk); });
        Probe(mdtGenericParam, [&](mdToken tk) { return GenericParam(tk); });
        Probe(mdtExportedType, [&](mdToken tk) { return ExportedType(tk); });
        // The result of GetNestedClassProps is dropped, because it fails for a type that is simply
        // not nested. Returning it could end the probe early; GetTypeDefProps answers for the row
        // itself.
        Probe(mdtTypeDef, [&](mdToken tk) {
            mdTypeDef enclosing = mdTokenNil;
            m_Import->GetNestedClassProps(tk, &enclosing);
            return m_Import->GetTypeDefProps(tk, nullptr, 0, nullptr, nullptr, nullptr);
        });
    }

private:
    // Collects a whole enumeration before the caller looks at any token, so no handle stays open
    // while nested enumerations run. The first call gets a null handle to fill in and the later
    // ones continue with it. With batches of 10, 25 rows arrive as 10, 10 and 5, and a fourth call
    // with a count of 0 ends the loop. The count has to be tested as well, since S_FALSE passes
    // SUCCEEDED.
    template <typename Interface, typename Batch>
    std::vector<mdToken> Enumerate(Interface* itf, Batch&& batch)
    {
        std::vector<mdToken> tokens;
        HCORENUM hEnum = nullptr;
        constexpr ULONG kBatch = 10;
        mdToken buffer[kBatch];
        ULONG count = 0;
        while (SUCCEEDED(batch(&hEnum, buffer, kBatch, &count)) && count > 0)
            tokens.insert(tokens.end(), buffer, buffer + count);
        // Both interfaces have a CloseEnum, and the handle goes back to the one that made it. That
        // is why the interface is passed in beside the batch call.
        itf->CloseEnum(hEnum);
        return tokens;
    }

    // The same name into a full buffer, a short one, an empty one and none.
    template <typename Call>
    void Names(Call&& call)
    {
        // The first size is the whole of m_Name; 3 leaves room for two characters and the
        // terminator, and 1 for the terminator alone. The callback runs five times in all, so an
        // HRESULT it stores outside itself is the one from the last call, without a buffer.
        for (ULONG cch : {ULONG{1024}, ULONG{3}, ULONG{1}, ULONG{0}})
            call(m_Name, cch, &m_Length);
        call(nullptr, 0, nullptr);
    }

    // Reads every byte a call handed out, once per blob: rows may share one blob, and reading it again for
    // each would make the walk, not the reader, cost rows times bytes.
    void Touch(const void* bytes, ULONG size)
    {
        // The key is address and size together: a blob handed out again with another size is read
        // again.
        if (!m_Touched.emplace(bytes, size).second)
            return;
        // Reads through a volatile pointer must be carried out, even though the sum is used for
        // nothing else. With size 0 the loop does not run, so a null pointer is fine then. Callers
        // therefore start with null and 0, in case a call fails without setting them.
        const auto* p = static_cast<const volatile std::uint8_t*>(bytes);
        for (ULONG i = 0; i < size; ++i)
            m_Sum += p[i];
    }

    // The base and the enclosing type go to TypeOf, which reads one row and follows nothing
    // further. Calling Type for them would recurse without end on an image whose type extends or
    // encloses itself.
    void Type(mdTypeDef td)
    {
        DWORD flags = 0;
        mdToken extends = mdTokenNil;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) { return m_Import->GetTypeDefProps(td, sz, cch, pch, &flags, &extends); });
        TypeOf(extends);
        mdTypeDef enclosing = mdTokenNil;
        if (SUCCEEDED(m_Import->GetNestedClassProps(td, &enclosing)))
            TypeOf(enclosing);
        // Property leaves attributes to its caller, while Field reads its own, so they are asked
        // for here.
        for (mdToken prop : Owned(td, [&](auto... a) { return m_Import->EnumProperties(a...); })) {
            Property(prop);
            Attributes(prop);
        }
        for (mdToken field : Owned(td, [&](auto... a) { return m_Import->EnumFields(a...); }))
            Field(field);
        for (mdToken method : Owned(td, [&](auto... a) { return m_Import->EnumMethods(a...); })) {
            Method(method);
            for (mdToken param : Owned(method, [&](auto... a) { return m_Import->EnumParams(a...); }))
                Param(param);
            for (mdToken generic : Owned(method, [&](auto... a) { return m_Import->EnumGenericParams(a...); }))
                GenericParam(generic);
        }
        for (mdToken event : Owned(td, [&](auto... a) { return m_Import->EnumEvents(a...); }))
            Event(event);
        for (mdToken impl : Owned(td, [&](auto... a) { return m_Import->EnumInterfaceImpls(a...); }))
            InterfaceImpl(impl);
        for (mdToken generic : Owned(td, [&](auto... a) { return m_Import->EnumGenericParams(a...); }))
            GenericParam(generic);
        Attributes(td);
    }

    // An owner's rows, by an enumeration that takes the owner after the handle.
    template <typename Batch> std::vector<mdToken> Owned(mdToken owner, Batch&& batch)
    {
        // Enumerate knows four arguments: handle, buffer, capacity and count. This puts the owner
        // in second place, so the callers' argument packs expand to the five that the owned
        // enumerations take.
        return Enumerate(m_Import,
                         [&](HCORENUM* e, mdToken* b, ULONG c, ULONG* n) { return batch(e, owner, b, c, n); });
    }

    // The bytes a constant's pointer promises: a string's characters, or the size of a fixed-size type.
    void TouchConstant(DWORD type, UVCP_CONSTANT value, ULONG chars)
    {
        ULONG size = 0;
        switch (type) {
        case ELEMENT_TYPE_STRING:
            // The count is in UTF-16 characters of two bytes each: 5 characters are 10 bytes. The
            // other cases ignore the count and take the size from the type.
            size = 2 * chars;
            break;
        case ELEMENT_TYPE_BOOLEAN:
        case ELEMENT_TYPE_I1:
        case ELEMENT_TYPE_U1:
            size = 1;
            break;
        case ELEMENT_TYPE_CHAR:
        case ELEMENT_TYPE_I2:
        case ELEMENT_TYPE_U2:
            size = 2;
            break;
        case ELEMENT_TYPE_I4:
        case ELEMENT_TYPE_U4:
        case ELEMENT_TYPE_R4:
            size = 4;
            break;
        case ELEMENT_TYPE_I8:
        case ELEMENT_TYPE_U8:
        case ELEMENT_TYPE_R8:
            size = 8;
            break;
        // A type outside the cases leaves the size at 0, so nothing is read through its pointer.
        default:
            break;
        }
        if (value)
            Touch(value, size);
    }

    // Other methods into room for none, for a few and for more than any row has.
    template <typename Call> void Accessors(Call&& call)
    {
        // 16 is the length of m_Others and must not exceed it, as the callee may write that many
        // tokens.
        for (ULONG cMax : {ULONG{0}, ULONG{2}, ULONG{16}})
            call(m_Others, cMax);
        call(nullptr, 0);
    }

    // Asks in two rounds with opposite halves of the arguments: name, signature and constant
    // first, then the accessors with nearly everything else null. The result comes from the first
    // round, and that of the accessor calls is not looked at.
    HRESULT Property(mdProperty prop)
    {
        HRESULT hr = S_OK;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            mdTypeDef owner = mdTokenNil;
            DWORD flags = 0, type = 0;
            PCCOR_SIGNATURE signature = nullptr;
            UVCP_CONSTANT value = nullptr;
            ULONG size = 0, chars = 0;
            hr = m_Import->GetPropertyProps(prop, &owner, sz, cch, pch, &flags, &signature, &size, &type, &value,
                                            &chars, nullptr, nullptr, nullptr, 0, nullptr);
            Touch(signature, size);
            TouchConstant(type, value, chars);
            return hr;
        });
        Accessors([&](mdMethodDef* others, ULONG cMax) {
            mdMethodDef setter = mdTokenNil, getter = mdTokenNil;
            ULONG count = 0;
            m_Import->GetPropertyProps(prop, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &setter, &getter, others, cMax, &count);
            // A property may lack either accessor. Its token then may still be mdTokenNil, which
            // Method turns away.
            Method(setter);
            Method(getter);
        });
        return hr;
    }

    HRESULT Field(mdFieldDef field)
    {
        HRESULT hr = S_OK;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            mdTypeDef owner = mdTokenNil;
            DWORD flags = 0, type = 0;
            PCCOR_SIGNATURE signature = nullptr;
            UVCP_CONSTANT value = nullptr;
            ULONG size = 0, chars = 0;
            hr = m_Import->GetFieldProps(field, &owner, sz, cch, pch, &flags, &signature, &size, &type, &value, &chars);
            Touch(signature, size);
            TouchConstant(type, value, chars);
            return hr;
        });
        // Outside Names, so the attributes are enumerated once per visit and not once per buffer
        // size.
        Attributes(field);
        return hr;
    }

    HRESULT Method(mdMethodDef method)
    {
        // mdTokenNil is 0, and its kind is not mdtMethodDef, so a missing accessor stops here. A
        // token of the right kind with row number 0 passes and is put to the reader.
        if (TypeFromToken(method) != mdtMethodDef)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            mdTypeDef owner = mdTokenNil;
            DWORD flags = 0, implFlags = 0;
            PCCOR_SIGNATURE signature = nullptr;
            ULONG size = 0, rva = 0;
            hr = m_Import->GetMethodProps(method, &owner, sz, cch, pch, &flags, &signature, &size, &rva, &implFlags);
            Touch(signature, size);
            return hr;
        });
        return hr;
    }

    HRESULT Param(mdParamDef param)
    {
        HRESULT hr = S_OK;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            mdMethodDef method = mdTokenNil;
            ULONG sequence = 0, chars = 0;
            DWORD flags = 0, type = 0;
            UVCP_CONSTANT value = nullptr;
            hr = m_Import->GetParamProps(param, &method, &sequence, sz, cch, pch, &flags, &type, &value, &chars);
            TouchConstant(type, value, chars);
            return hr;
        });
        return hr;
    }

    HRESULT Event(mdEvent event)
    {
        HRESULT hr = S_OK;
        // Declared outside the callback so that it outlives the name calls and can be followed by
        // TypeOf. If no call sets it, it stays nil and TypeOf does nothing.
        mdToken type = mdTokenNil;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            mdTypeDef owner = mdTokenNil;
            DWORD flags = 0;
            return hr = m_Import->GetEventProps(event, &owner, sz, cch, pch, &flags, &type, nullptr, nullptr, nullptr,
                                                nullptr, 0, nullptr);
        });
        TypeOf(type);
        Accessors([&](mdMethodDef* others, ULONG cMax) {
            mdMethodDef add = mdTokenNil, remove = mdTokenNil, fire = mdTokenNil;
            ULONG count = 0;
            m_Import->GetEventProps(event, nullptr, nullptr, 0, nullptr, nullptr, nullptr, &add, &remove, &fire, others,
                                    cMax, &count);
            Method(add);
            Method(remove);
            Method(fire);
        });
        return hr;
    }

    // This row has no name, so one call is enough. The interface it points to may be a TypeDef,
    // TypeRef or TypeSpec, and TypeOf picks the call by the token's kind.
    HRESULT InterfaceImpl(mdInterfaceImpl impl)
    {
        mdTypeDef owner = mdTokenNil;
        mdToken iface = mdTokenNil;
        HRESULT hr = m_Import->GetInterfaceImplProps(impl, &owner, &iface);
        TypeOf(iface);
        return hr;
    }

    HRESULT GenericParam(mdGenericParam generic)
    {
        HRESULT hr = S_OK;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            ULONG number = 0;
            DWORD flags = 0, reserved = 0;
            mdToken owner = mdTokenNil;
            return hr = m_Import->GetGenericParamProps(generic, &number, &flags, &owner, &reserved, sz, cch, pch);
        });
        return hr;
    }

    // The locale into room for all of it, part of it, and none.
    template <typename Call> void Identities(Call&& call)
    {
        // 64 is the length of m_Locale, and cbLocale counts characters, not bytes. Each round
        // starts from a zeroed structure, because the call writes into it; the processor and OS
        // arrays thus stay null with a count of 0.
        for (ULONG cch : {ULONG{64}, ULONG{2}, ULONG{0}}) {
            ASSEMBLYMETADATA identity{};
            identity.szLocale = cch ? m_Locale : nullptr;
            identity.cbLocale = cch;
            call(&identity);
        }
        call(nullptr);
    }

    // The name calls pass null for everything else, and the identity calls ask for no name, so
    // most outputs are requested in one round and absent in the other.
    void AssemblyProps(mdAssembly assembly)
    {
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            return m_Assembly->GetAssemblyProps(assembly, nullptr, nullptr, nullptr, sz, cch, pch, nullptr, nullptr);
        });
        Identities([&](ASSEMBLYMETADATA* identity) {
            const void* key = nullptr;
            ULONG size = 0, algorithm = 0;
            DWORD flags = 0;
            m_Assembly->GetAssemblyProps(assembly, &key, &size, &algorithm, nullptr, 0, nullptr, identity, &flags);
            Touch(key, size);
        });
    }

    void AssemblyRefProps(mdAssemblyRef ref)
    {
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            return m_Assembly->GetAssemblyRefProps(ref, nullptr, nullptr, sz, cch, pch, nullptr, nullptr, nullptr,
                                                   nullptr);
        });
        Identities([&](ASSEMBLYMETADATA* identity) {
            const void* token = nullptr;
            const void* hash = nullptr;
            ULONG tokenSize = 0, hashSize = 0;
            DWORD flags = 0;
            m_Assembly->GetAssemblyRefProps(ref, &token, &tokenSize, nullptr, 0, nullptr, identity, &hash, &hashSize,
                                            &flags);
            // Key token and hash are separate blobs with separate sizes, so each is read to its
            // own end.
            Touch(token, tokenSize);
            Touch(hash, hashSize);
        });
    }

    HRESULT ExportedType(mdExportedType exported)
    {
        HRESULT hr = S_OK;
        Names([&](WCHAR* sz, ULONG cch, ULONG* pch) {
            mdToken implementation = mdTokenNil;
            mdTypeDef typeDef = mdTokenNil;
            DWORD flags = 0;
            return hr = m_Assembly->GetExportedTypeProps(exported, sz, cch, pch, &implementation, &typeDef, &flags);
        });
        return hr;
    }

    // Passes false because the owner is already the filter here. With true, each attribute of an
    // owner would list that owner's attributes again.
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
        // Without the row there is no blob to read and no constructor to follow.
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
                // The tokens are dropped, as the attributes themselves are visited elsewhere; the
                // point is to run the filter. If the constructor led to no type, the second round
                // has a nil type and filters by owner alone.
                return m_Import->EnumCustomAttributes(e, owner, by, b, c, n);
            });
    }

    // The type a constructor belongs to.
    mdToken Constructor(mdToken constructor)
    {
        // Stays nil when the calls do not set it, and the caller gets that nil back.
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
                // Any token that is not a MethodDef lands here, whatever its kind, so a
                // constructor token that names the wrong table still reaches the reader.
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
            // Names drops the results of its calls, so one more call gets the HRESULT that tells
            // Probe where the TypeRef table ends.
            return m_Import->GetTypeRefProps(type, &scope, nullptr, 0, nullptr);
        }
        if (TypeFromToken(type) == mdtTypeDef)
            return m_Import->GetTypeDefProps(type, m_Name, 1024, &m_Length, nullptr, nullptr);
        if (TypeFromToken(type) == mdtTypeSpec) {
            PCCOR_SIGNATURE signature = nullptr;
            ULONG size = 0;
            HRESULT hr = m_Import->GetTypeSpecFromToken(type, &signature, &size);
            Touch(signature, size);
            return hr;
        }
        // Nil and the remaining kinds name no type. They count as success without a call to the
        // reader.
        return S_OK;
    }

    // Every row of a kind by number, until one is missing.
    template <typename Call>
    void Probe(mdToken kind, Call&& call)
    {
        // Row 0 does not exist, but the reader is asked for it too, and the rid > 0 test keeps its
        // answer from ending the loop. Other failures do not end it either, so a damaged row does
        // not hide those behind it. For a table of 3 rows the calls are 0, 1, 2, 3 and 4, and 4
        // ends the loop when the reader reports it as not found.
        for (std::uint32_t rid = 0; rid <= kProbeRows; ++rid) {
            HRESULT hr = call(TokenFromRid(rid, kind));
            if (rid > 0 && hr == CLDB_E_RECORD_NOTFOUND)
                return;
        }
    }

    IMetaDataImport2* m_Import;
    IMetaDataAssemblyImport* m_Assembly;
    // Holds addresses inside the open image, so it is valid for one image and belongs to one Walk.
    std::set<std::pair<const void*, ULONG>> m_Touched;
    // The length is repeated as 1024 in Names and TypeOf. All three have to change together, or a
    // call is told of room that is not there.
    WCHAR m_Name[1024];
    WCHAR m_Locale[64];
    mdMethodDef m_Others[16];
    ULONG m_Length = 0;
    // Unsigned, so that it may wrap without undefined behaviour however many bytes are added.
    std::uint32_t m_Sum = 0;
};

} // namespace

// The bytes are copied into a vector for the reader, so the fuzzer's buffer is left alone. Input
// that does not open is an ordinary outcome and also returns 0. The walk needs both interfaces and
// is skipped if either query fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IUnknown* unknown = nullptr;
    if (FAILED(Reader::OpenScopeOnMemory(std::vector<std::uint8_t>(data, data + size), IID_IUnknown, &unknown)))
        return 0;
    void* import = nullptr;
    void* assembly = nullptr;
    if (SUCCEEDED(unknown->QueryInterface(IID_IMetaDataImport2, &import)) &&
        SUCCEEDED(unknown->QueryInterface(IID_IMetaDataAssemblyImport, &assembly)))
        Walk(static_cast<IMetaDataImport2*>(import), static_cast<IMetaDataAssemblyImport*>(assembly)).Run();
    // Tested one by one, since the first query can succeed and the second fail. Each successful
    // QueryInterface added a reference that has to be given back, or every input would leak its
    // image.
    if (import)
        static_cast<IMetaDataImport2*>(import)->Release();
    if (assembly)
        static_cast<IMetaDataAssemblyImport*>(assembly)->Release();
    unknown->Release();
    return 0;
}
