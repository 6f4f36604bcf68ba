/*
 * Turns one metadata token into the column values of its table row. Each method passes the token
 * to RowOf for a row number, reads names, blobs and coded tokens into locals, and stops at the
 * first step that fails. Outputs are put only after all those reads have succeeded, so a failed
 * read never reaches the Put calls. Where a name is returned it is copied last, and the status of
 * that copy becomes the method's result.
 */
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/Outputs.h"
#include "Orvendal/metadata/reader/Rows.h"

namespace Orvendal::Reader {

HRESULT ImageImport::GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                                     DWORD* pdwTypeDefFlags, mdToken* ptkExtends)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        QualifiedText name;
        mdToken extends = mdTokenNil;
        HRESULT hr = RowOf(td, Table::TypeDef, rid);
        // The view is made before hr is tested, when rid may still be 0, so its columns may be
        // read only behind a SUCCEEDED check or after the early return.
        const TypeDefRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = QualifiedName(row.Name(), row.Namespace(), NameBytesNeeded(szTypeDef, cchTypeDef, pchTypeDef), name);
        if (SUCCEEDED(hr))
            hr = Decoded(row.Extends(), extends);
        if (FAILED(hr))
            return hr;
        Put(pdwTypeDefFlags, row.Flags());
        Put(ptkExtends, extends);
        // The copy comes after the other outputs, so the flags and base type are already put
        // whatever status it returns. m_NameLengths is shared by the methods here that return a
        // name.
        return CopyQualifiedName(name.space, name.name, szTypeDef, cchTypeDef, pchTypeDef, &m_NameLengths);
    });
}

HRESULT ImageImport::GetInterfaceImplProps(mdInterfaceImpl iiImpl, mdTypeDef* pClass, mdToken* ptkIface)
{
    std::uint32_t rid = 0;
    mdToken iface = mdTokenNil;
    HRESULT hr = RowOf(iiImpl, Table::InterfaceImpl, rid);
    const InterfaceImplRow row(m_pImage->Rows(), rid);
    if (SUCCEEDED(hr))
        hr = Decoded(row.Interface(), iface);
    if (FAILED(hr))
        return hr;
    const std::uint32_t type = row.Class();
    // Class holds a plain TypeDef row number, not a coded index, so the token is the row combined
    // with the table's type: row 5 becomes 0x02000005. Row 0 needs its own case, since
    // TokenFromRid would give 0x02000000 instead of mdTokenNil.
    Put(pClass, type ? TokenFromRid(type, mdtTypeDef) : mdTokenNil);
    Put(ptkIface, iface);
    return S_OK;
}

HRESULT ImageImport::GetTypeRefProps(mdTypeRef tr, mdToken* ptkResolutionScope, WCHAR* szName, ULONG cchName,
                                     ULONG* pchName)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        QualifiedText name;
        mdToken scope = mdTokenNil;
        HRESULT hr = RowOf(tr, Table::TypeRef, rid);
        const TypeRefRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = QualifiedName(row.Name(), row.Namespace(), NameBytesNeeded(szName, cchName, pchName), name);
        // The scope is a coded index whose tag picks the table, so the token type varies by row
        // and cannot be fixed here as it is for a plain row column.
        if (SUCCEEDED(hr))
            hr = Decoded(row.ResolutionScope(), scope);
        if (FAILED(hr))
            return hr;
        Put(ptkResolutionScope, scope);
        return CopyQualifiedName(name.space, name.name, szName, cchName, pchName, &m_NameLengths);
    });
}

HRESULT ImageImport::GetTypeSpecFromToken(mdTypeSpec typespec, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig)
{
    // Both outputs are required and tested before the token, so a null pointer together with a bad
    // token gives E_POINTER.
    if (!ppvSig || !pcbSig)
        return E_POINTER;
    std::uint32_t rid = 0;
    std::span<const std::uint8_t> signature;
    HRESULT hr = RowOf(typespec, Table::TypeSpec, rid);
    if (SUCCEEDED(hr))
        hr = Blob(TypeSpecRow(m_pImage->Rows(), rid).Signature(), signature);
    if (FAILED(hr))
        return hr;
    PutBlob(ppvSig, pcbSig, signature);
    return S_OK;
}

HRESULT ImageImport::GetNestedClassProps(mdTypeDef tdNestedClass, mdTypeDef* ptdEnclosingClass)
{
    if (!ptdEnclosingClass)
        return E_POINTER;
    // NestedClasses() may build its index on this call, and the allocation can throw, so the
    // lookup has to run inside the wrapper.
    return NoThrow([&] {
        std::uint32_t rid = 0;
        HRESULT hr = RowOf(tdNestedClass, Table::TypeDef, rid);
        if (FAILED(hr))
            return hr;
        std::uint32_t row = m_pImage->Index().NestedClasses().FirstOf(rid);
        // A type that is not nested has no row under its key, and the caller's token is then left
        // unwritten. For TypeDef row 7 nested in row 3, FirstOf(7) finds the linking row and the
        // result is 0x02000003. If several rows name the same nested class, the lowest one is
        // used.
        if (row == 0)
            return CLDB_E_RECORD_NOTFOUND;
        const std::uint32_t enclosing = NestedClassRow(m_pImage->Rows(), row).EnclosingClass();
        *ptdEnclosingClass = enclosing ? TokenFromRid(enclosing, mdtTypeDef) : mdTokenNil;
        return S_OK;
    });
}

HRESULT ImageImport::GetMemberRefProps(mdMemberRef mr, mdToken* ptk, WCHAR* szMember, ULONG cchMember,
                                       ULONG* pchMember, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        std::span<const std::uint8_t> signature;
        mdToken parent = mdTokenNil;
        HRESULT hr = RowOf(mr, Table::MemberRef, rid);
        const MemberRefRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = String(row.Name(), NameBytesNeeded(szMember, cchMember, pchMember), name);
        if (SUCCEEDED(hr))
            hr = Blob(row.Signature(), signature);
        if (SUCCEEDED(hr))
            hr = Decoded(row.Class(), parent);
        if (FAILED(hr))
            return hr;
        Put(ptk, parent);
        PutBlob(ppvSigBlob, pcbSigBlob, signature);
        return CopyName(name, szMember, cchMember, pchMember, &m_NameLengths);
    });
}

HRESULT ImageImport::GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType,
                                             const void** ppBlob, ULONG* pcbSize)
{
    std::uint32_t rid = 0;
    mdToken owner = mdTokenNil, constructor = mdTokenNil;
    std::span<const std::uint8_t> value;
    HRESULT hr = RowOf(cv, Table::CustomAttribute, rid);
    const CustomAttributeRow row(m_pImage->Rows(), rid);
    // Parent and Type are separate coded indexes, so each is decoded on its own, and a failure in
    // either keeps the value blob from being read.
    if (SUCCEEDED(hr))
        hr = Decoded(row.Parent(), owner);
    if (SUCCEEDED(hr))
        hr = Decoded(row.Type(), constructor);
    if (SUCCEEDED(hr))
        hr = Blob(row.Value(), value);
    if (FAILED(hr))
        return hr;
    Put(ptkObj, owner);
    Put(ptkType, constructor);
    PutBlob(ppBlob, pcbSize, value);
    return S_OK;
}

HRESULT ImageImport::GetGenericParamProps(mdGenericParam gp, ULONG* pulParamSeq, DWORD* pdwParamFlags, mdToken* ptOwner,
                                          DWORD* reserved, WCHAR* wzname, ULONG cchName, ULONG* pchName)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        mdToken owner = mdTokenNil;
        HRESULT hr = RowOf(gp, Table::GenericParam, rid);
        const GenericParamRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = NameFor(row.Name(), wzname, cchName, pchName, name);
        if (SUCCEEDED(hr))
            hr = Decoded(row.Owner(), owner);
        if (FAILED(hr))
            return hr;
        Put(pulParamSeq, row.Number());
        Put(pdwParamFlags, row.Flags());
        Put(ptOwner, owner);
        // No column stands behind this output; it is put as 0 on success.
        Put(reserved, DWORD{0});
        return CopyName(name, wzname, cchName, pchName, &m_NameLengths);
    });
}

} // namespace Orvendal::Reader
