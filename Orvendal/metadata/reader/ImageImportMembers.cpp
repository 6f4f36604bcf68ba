/*
 * Answers property queries about methods, fields, parameters, events and properties by joining a
 * row with what other tables say of it: its owner, its constant and its accessor methods. A getter
 * resolves the token, gathers what can fail into locals, and only then writes to the caller's
 * pointers, with the name copied last. Constants and accessors are found through index views keyed
 * by a coded index, which packs table and row number into one value. Those two lookups, and the
 * search for an owner, run only when the caller passes an output that needs them.
 */
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/Outputs.h"
#include "Orvendal/metadata/reader/Rows.h"

namespace Orvendal::Reader {
namespace {

// The MethodSemantics flags.
constexpr std::uint32_t kSetter = 0x0001, kGetter = 0x0002, kOther = 0x0004, kAddOn = 0x0008, kRemoveOn = 0x0010,
                        kFire = 0x0020;

// The bytes a constant of a fixed-size element type holds; 0 for the others (strings, null references).
std::size_t FixedSize(DWORD elementType) noexcept
{
    // The result is the least length ConstantOf accepts, so 0 lets a string of any length through,
    // an empty one included.
    switch (elementType) {
    case ELEMENT_TYPE_BOOLEAN:
    case ELEMENT_TYPE_I1:
    case ELEMENT_TYPE_U1:
        return 1;
    case ELEMENT_TYPE_CHAR:
    case ELEMENT_TYPE_I2:
    case ELEMENT_TYPE_U2:
        return 2;
    case ELEMENT_TYPE_I4:
    case ELEMENT_TYPE_U4:
    case ELEMENT_TYPE_R4:
        return 4;
    case ELEMENT_TYPE_I8:
    case ELEMENT_TYPE_U8:
    case ELEMENT_TYPE_R8:
        return 8;
    default:
        return 0;
    }
}

// Row number 0 stands for no owner and has to become mdTokenNil, since TokenFromRid would make it
// 0x02000000, which a test against mdTokenNil misses. Row 5 gives 0x02000005.
mdToken TypeDefToken(std::uint32_t rid) noexcept { return rid ? TokenFromRid(rid, mdtTypeDef) : mdTokenNil; }

// The owner a list gives a row, when the caller asks for it; CLDB_E_FILE_CORRUPT where the list runs backwards.
template <typename GetList>
HRESULT OwnerIfAsked(GetList&& getList, std::uint32_t rid, mdToken type, mdToken* pOwner)
{
    // Returning before getList is called spares the caller the list altogether, and a list that
    // runs backwards then cannot fail a call that never asked for the owner.
    if (!pOwner)
        return S_OK;
    const auto& list = getList();
    // The order is checked before OwnerOf is asked, so an owner is never taken from a list whose
    // runs overlap or go backwards.
    if (!list.Ordered())
        return CLDB_E_FILE_CORRUPT;
    std::uint32_t owner = list.OwnerOf(rid);
    *pOwner = owner ? TokenFromRid(owner, type) : mdTokenNil;
    return S_OK;
}

} // namespace

HRESULT ImageImport::ConstantOf(Table table, std::uint32_t rid, ConstantValue& constant) const
{
    // Cleared first, so that a row without a constant returns S_OK with ELEMENT_TYPE_VOID, a null
    // value and no length.
    constant = {};
    // The Constant table names its parent by a HasConstant coded index, whose low two bits hold
    // the table: Param has tag 1, so Param row 5 is looked up as 5 * 4 + 1 = 21. Encode's result
    // is dereferenced unchecked, so table must be one that HasConstant covers; the callers pass
    // Field, Param and Property.
    std::uint32_t row = m_pImage->Index().Constants().FirstOf(*Tables::Encode(CodedIndex::HasConstant, table, rid));
    if (row == 0)
        return S_OK;
    const ConstantRow stored(m_pImage->Rows(), row);
    std::span<const std::uint8_t> value;
    HRESULT hr = Blob(stored.Value(), value);
    if (FAILED(hr))
        return hr;
    // The type is set before the length is tested, so constant is half filled on a failure and
    // callers must drop it. An ELEMENT_TYPE_I4 with a 3-byte blob is refused; with 4 bytes it
    // passes.
    constant.type = stored.Type();
    // A caller reads as many bytes as the type has: a shorter value would send it past the blob.
    if (value.size() < FixedSize(constant.type))
        return CLDB_E_FILE_CORRUPT;
    // The pointer leads into the image and not to a copy, so it must not be used after the import
    // object is gone. A 10-byte string gives 5 characters. The text has no terminator to rely on,
    // so a caller needs that count.
    constant.value = value.data();
    // A string constant is UTF-16; its length goes out in characters.
    constant.chars = constant.type == ELEMENT_TYPE_STRING ? static_cast<ULONG>(value.size() / 2) : 0;
    return S_OK;
}

ImageImport::Accessors ImageImport::AccessorsOf(Table table, std::uint32_t rid, mdMethodDef rOther[], ULONG cMax) const
{
    Accessors accessors;
    const auto& semantics = m_pImage->Index().Semantics();
    // HasSemantics keeps its tag in the lowest bit, 0 for Event and 1 for Property: Event row 3 is
    // looked up as 6 and Property row 3 as 7. A row without accessors gives an empty range, and
    // the loop does not run.
    Range range = semantics.Of(*Tables::Encode(CodedIndex::HasSemantics, table, rid));
    // The first method found for a role wins, and later rows for the same role are ignored. A row
    // with no method offers nil, which leaves the slot open for a later one.
    auto take = [](mdMethodDef& slot, mdMethodDef method) {
        if (slot == mdTokenNil)
            slot = method;
    };
    for (std::uint32_t position = range.first; position < range.end; ++position) {
        // A position counts within the key-ordered view, not within the table, so RowAt has to
        // translate it before the row is read.
        const MethodSemanticsRow row(m_pImage->Rows(), semantics.RowAt(position));
        const std::uint32_t flags = row.Semantics(), method = row.Method();
        mdMethodDef token = method ? TokenFromRid(method, mdtMethodDef) : mdTokenNil;
        // The flags are tested one by one rather than as alternatives, so a row with 0x0003 fills
        // both setter and getter.
        if (flags & kSetter)
            take(accessors.setter, token);
        if (flags & kGetter)
            take(accessors.getter, token);
        if (flags & kAddOn)
            take(accessors.addOn, token);
        if (flags & kRemoveOn)
            take(accessors.removeOn, token);
        if (flags & kFire)
            take(accessors.fire, token);
        // others is both the next free place and the count returned, so it tells how many tokens
        // were written. With cMax 2 and three such methods it ends at 2; without an array it stays
        // 0.
        if ((flags & kOther) && rOther && accessors.others < cMax)
            rOther[accessors.others++] = token;
    }
    return accessors;
}

HRESULT ImageImport::GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod,
                                    ULONG* pchMethod, DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob,
                                    ULONG* pulCodeRVA, DWORD* pdwImplFlags)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        std::span<const std::uint8_t> signature;
        HRESULT hr = RowOf(mb, Table::MethodDef, rid);
        const MethodDefRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = NameFor(row.Name(), szMethod, cchMethod, pchMethod, name);
        // Read whether or not the caller wants the signature, so a bad blob index fails the call
        // in either case.
        if (SUCCEEDED(hr))
            hr = Blob(row.Signature(), signature);
        if (FAILED(hr))
            return hr;
        if (pClass)
            *pClass = TypeDefToken(m_pImage->Index().MethodOwner(rid));
        Put(pdwAttr, row.Flags());
        PutBlob(ppvSigBlob, pcbSigBlob, signature);
        Put(pulCodeRVA, row.Rva());
        Put(pdwImplFlags, row.ImplFlags());
        // CopyName's result is the method's result, so a success code for a cut name reaches the
        // caller after the other outputs have been set.
        return CopyName(name, szMethod, cchMethod, pchMethod, &m_NameLengths);
    });
}

HRESULT ImageImport::GetFieldProps(mdFieldDef mb, mdTypeDef* pClass, WCHAR* szField, ULONG cchField, ULONG* pchField,
                                   DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob,
                                   DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppValue, ULONG* pcchValue)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        std::span<const std::uint8_t> signature;
        ConstantValue constant;
        mdTypeDef owner = mdTokenNil;
        HRESULT hr = RowOf(mb, Table::Field, rid);
        const FieldRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = NameFor(row.Name(), szField, cchField, pchField, name);
        if (SUCCEEDED(hr))
            hr = Blob(row.Signature(), signature);
        // The owner goes to a local first, so a constant that fails afterwards leaves the caller's
        // pClass untouched. The lambda spells out its reference return type because a deduced one
        // would copy the whole list.
        if (SUCCEEDED(hr))
            hr = OwnerIfAsked([this]() -> const FieldList& { return m_pImage->Index().Fields(); }, rid, mdtTypeDef,
                              pClass ? &owner : nullptr);
        // Any of the three outputs triggers the lookup. When none is wanted, a malformed constant
        // does not fail the call.
        if (SUCCEEDED(hr) && (pdwCPlusTypeFlag || ppValue || pcchValue))
            hr = ConstantOf(Table::Field, rid, constant);
        if (FAILED(hr))
            return hr;
        Put(pClass, owner);
        Put(pdwAttr, row.Flags());
        PutBlob(ppvSigBlob, pcbSigBlob, signature);
        constant.PutTo(pdwCPlusTypeFlag, ppValue, pcchValue);
        return CopyName(name, szField, cchField, pchField, &m_NameLengths);
    });
}

HRESULT ImageImport::GetParamProps(mdParamDef tk, mdMethodDef* pmd, ULONG* pulSequence, WCHAR* szName, ULONG cchName,
                                   ULONG* pchName, DWORD* pdwAttr, DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppValue,
                                   ULONG* pcchValue)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        ConstantValue constant;
        mdMethodDef method = mdTokenNil;
        HRESULT hr = RowOf(tk, Table::Param, rid);
        const ParamRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = NameFor(row.Name(), szName, cchName, pchName, name);
        // The parameter lists belong to methods, so the owner here is a MethodDef token, or nil
        // when no method claims the row.
        if (SUCCEEDED(hr))
            hr = OwnerIfAsked([this]() -> const ParamList& { return m_pImage->Index().Params(); }, rid, mdtMethodDef,
                              pmd ? &method : nullptr);
        if (SUCCEEDED(hr) && (pdwCPlusTypeFlag || ppValue || pcchValue))
            hr = ConstantOf(Table::Param, rid, constant);
        if (FAILED(hr))
            return hr;
        Put(pmd, method);
        // Sequence 0 stands for the return value; the parameters themselves count from 1.
        Put(pulSequence, row.Sequence());
        Put(pdwAttr, row.Flags());
        constant.PutTo(pdwCPlusTypeFlag, ppValue, pcchValue);
        return CopyName(name, szName, cchName, pchName, &m_NameLengths);
    });
}

HRESULT ImageImport::GetEventProps(mdEvent ev, mdTypeDef* pClass, WCHAR* szEvent, ULONG cchEvent, ULONG* pchEvent,
                                   DWORD* pdwEventFlags, mdToken* ptkEventType, mdMethodDef* pmdAddOn,
                                   mdMethodDef* pmdRemoveOn, mdMethodDef* pmdFire, mdMethodDef rmdOtherMethod[],
                                   ULONG cMax, ULONG* pcOtherMethod)
{
    // A null array is accepted only with cMax 0, which means that the other methods are not
    // wanted.
    if (!rmdOtherMethod && cMax > 0)
        return E_POINTER;
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        mdToken type = mdTokenNil;
        HRESULT hr = RowOf(ev, Table::Event, rid);
        const EventRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = NameFor(row.Name(), szEvent, cchEvent, pchEvent, name);
        if (SUCCEEDED(hr))
            hr = Decoded(row.EventType(), type);
        // The order of the event lists matters only for finding the owner, so it is tested only
        // when pClass is given, and before the first output is written.
        if (SUCCEEDED(hr) && pClass && !m_pImage->Index().EventsOrdered())
            hr = CLDB_E_FILE_CORRUPT;
        if (FAILED(hr))
            return hr;
        if (pClass)
            *pClass = TypeDefToken(m_pImage->Index().EventOwner(rid));
        Put(pdwEventFlags, row.Flags());
        Put(ptkEventType, type);
        // One pass over the semantics rows serves all five outputs. AccessorsOf writes straight
        // into the caller's array, so it has to come after the failure check above.
        if (pmdAddOn || pmdRemoveOn || pmdFire || rmdOtherMethod || pcOtherMethod) {
            Accessors accessors = AccessorsOf(Table::Event, rid, rmdOtherMethod, cMax);
            Put(pmdAddOn, accessors.addOn);
            Put(pmdRemoveOn, accessors.removeOn);
            Put(pmdFire, accessors.fire);
            Put(pcOtherMethod, accessors.others);
        }
        return CopyName(name, szEvent, cchEvent, pchEvent, &m_NameLengths);
    });
}

HRESULT ImageImport::GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                                      ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig, ULONG* pbSig,
                                      DWORD* pdwCPlusTypeFlag, UVCP_CONSTANT* ppDefaultValue, ULONG* pcchDefaultValue,
                                      mdMethodDef* pmdSetter, mdMethodDef* pmdGetter, mdMethodDef rmdOtherMethod[],
                                      ULONG cMax, ULONG* pcOtherMethod)
{
    if (!rmdOtherMethod && cMax > 0)
        return E_POINTER;
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        std::span<const std::uint8_t> signature;
        ConstantValue constant;
        HRESULT hr = RowOf(prop, Table::Property, rid);
        const PropertyRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = NameFor(row.Name(), szProperty, cchProperty, pchProperty, name);
        // A property's Type column is a signature blob, not a token, and goes out through ppvSig.
        if (SUCCEEDED(hr))
            hr = Blob(row.Type(), signature);
        if (SUCCEEDED(hr) && (pdwCPlusTypeFlag || ppDefaultValue || pcchDefaultValue))
            hr = ConstantOf(Table::Property, rid, constant);
        if (FAILED(hr))
            return hr;
        if (pClass)
            *pClass = TypeDefToken(m_pImage->Index().PropertyOwner(rid));
        Put(pdwPropFlags, row.Flags());
        PutBlob(ppvSig, pbSig, signature);
        constant.PutTo(pdwCPlusTypeFlag, ppDefaultValue, pcchDefaultValue);
        // The constant's outputs do not lead here, so a caller that wants only the default value
        // skips the walk over the accessors. Add, remove and fire methods have no output in this
        // call and are dropped.
        if (pmdSetter || pmdGetter || rmdOtherMethod || pcOtherMethod) {
            Accessors accessors = AccessorsOf(Table::Property, rid, rmdOtherMethod, cMax);
            Put(pmdSetter, accessors.setter);
            Put(pmdGetter, accessors.getter);
            Put(pcOtherMethod, accessors.others);
        }
        return CopyName(name, szProperty, cchProperty, pchProperty, &m_NameLengths);
    });
}

} // namespace Orvendal::Reader
