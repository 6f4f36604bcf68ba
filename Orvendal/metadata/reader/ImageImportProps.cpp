#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/Outputs.h"

namespace Orvendal::Reader {

HRESULT ImageImport::GetTypeDefProps(mdTypeDef td, WCHAR* szTypeDef, ULONG cchTypeDef, ULONG* pchTypeDef,
                                     DWORD* pdwTypeDefFlags, mdToken* ptkExtends)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        QualifiedText name;
        mdToken extends = mdTokenNil;
        HRESULT hr = RowOf(td, Table::TypeDef, rid);
        if (SUCCEEDED(hr))
            hr = QualifiedName(Table::TypeDef, rid, Col::TypeDef_Name, Col::TypeDef_Namespace,
                               NameBytesNeeded(szTypeDef, cchTypeDef, pchTypeDef), name);
        if (SUCCEEDED(hr))
            hr = Coded(Table::TypeDef, rid, Col::TypeDef_Extends, CodedIndex::TypeDefOrRef, extends);
        if (FAILED(hr))
            return hr;
        Put(pdwTypeDefFlags, m_pImage->Rows().Cell(Table::TypeDef, rid, Col::TypeDef_Flags));
        Put(ptkExtends, extends);
        return CopyQualifiedName(name.space, name.name, szTypeDef, cchTypeDef, pchTypeDef);
    });
}

HRESULT ImageImport::GetInterfaceImplProps(mdInterfaceImpl iiImpl, mdTypeDef* pClass, mdToken* ptkIface)
{
    std::uint32_t rid = 0;
    mdToken iface = mdTokenNil;
    HRESULT hr = RowOf(iiImpl, Table::InterfaceImpl, rid);
    if (SUCCEEDED(hr))
        hr = Coded(Table::InterfaceImpl, rid, Col::InterfaceImpl_Interface, CodedIndex::TypeDefOrRef, iface);
    if (FAILED(hr))
        return hr;
    std::uint32_t type = m_pImage->Rows().Cell(Table::InterfaceImpl, rid, Col::InterfaceImpl_Class);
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
        if (SUCCEEDED(hr))
            hr = QualifiedName(Table::TypeRef, rid, Col::TypeRef_Name, Col::TypeRef_Namespace,
                               NameBytesNeeded(szName, cchName, pchName), name);
        if (SUCCEEDED(hr))
            hr = Coded(Table::TypeRef, rid, Col::TypeRef_ResolutionScope, CodedIndex::ResolutionScope, scope);
        if (FAILED(hr))
            return hr;
        Put(ptkResolutionScope, scope);
        return CopyQualifiedName(name.space, name.name, szName, cchName, pchName);
    });
}

HRESULT ImageImport::GetTypeSpecFromToken(mdTypeSpec typespec, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig)
{
    if (!ppvSig || !pcbSig)
        return E_POINTER;
    std::uint32_t rid = 0;
    std::span<const std::uint8_t> signature;
    HRESULT hr = RowOf(typespec, Table::TypeSpec, rid);
    if (SUCCEEDED(hr))
        hr = Blob(Table::TypeSpec, rid, Col::TypeSpec_Signature, signature);
    if (FAILED(hr))
        return hr;
    PutBlob(ppvSig, pcbSig, signature);
    return S_OK;
}

HRESULT ImageImport::GetNestedClassProps(mdTypeDef tdNestedClass, mdTypeDef* ptdEnclosingClass)
{
    if (!ptdEnclosingClass)
        return E_POINTER;
    std::uint32_t rid = 0;
    HRESULT hr = RowOf(tdNestedClass, Table::TypeDef, rid);
    if (FAILED(hr))
        return hr;
    std::uint32_t row = m_pImage->Index().NestedClasses().FirstOf(rid);
    if (row == 0)
        return CLDB_E_RECORD_NOTFOUND;
    std::uint32_t enclosing = m_pImage->Rows().Cell(Table::NestedClass, row, Col::NestedClass_EnclosingClass);
    *ptdEnclosingClass = enclosing ? TokenFromRid(enclosing, mdtTypeDef) : mdTokenNil;
    return S_OK;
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
        if (SUCCEEDED(hr))
            hr = String(Table::MemberRef, rid, Col::MemberRef_Name, NameBytesNeeded(szMember, cchMember, pchMember), name);
        if (SUCCEEDED(hr))
            hr = Blob(Table::MemberRef, rid, Col::MemberRef_Signature, signature);
        if (SUCCEEDED(hr))
            hr = Coded(Table::MemberRef, rid, Col::MemberRef_Class, CodedIndex::MemberRefParent, parent);
        if (FAILED(hr))
            return hr;
        Put(ptk, parent);
        PutBlob(ppvSigBlob, pcbSigBlob, signature);
        return CopyName(name, szMember, cchMember, pchMember);
    });
}

HRESULT ImageImport::GetCustomAttributeProps(mdCustomAttribute cv, mdToken* ptkObj, mdToken* ptkType,
                                             const void** ppBlob, ULONG* pcbSize)
{
    std::uint32_t rid = 0;
    mdToken owner = mdTokenNil, constructor = mdTokenNil;
    std::span<const std::uint8_t> value;
    HRESULT hr = RowOf(cv, Table::CustomAttribute, rid);
    if (SUCCEEDED(hr))
        hr = Coded(Table::CustomAttribute, rid, Col::CustomAttribute_Parent, CodedIndex::HasCustomAttribute, owner);
    if (SUCCEEDED(hr))
        hr = Coded(Table::CustomAttribute, rid, Col::CustomAttribute_Type, CodedIndex::CustomAttributeType, constructor);
    if (SUCCEEDED(hr))
        hr = Blob(Table::CustomAttribute, rid, Col::CustomAttribute_Value, value);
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
        if (SUCCEEDED(hr))
            hr = NameFor(Table::GenericParam, rid, Col::GenericParam_Name, wzname, cchName, pchName, name);
        if (SUCCEEDED(hr))
            hr = Coded(Table::GenericParam, rid, Col::GenericParam_Owner, CodedIndex::TypeOrMethodDef, owner);
        if (FAILED(hr))
            return hr;
        const Tables& rows = m_pImage->Rows();
        Put(pulParamSeq, rows.Cell(Table::GenericParam, rid, Col::GenericParam_Number));
        Put(pdwParamFlags, rows.Cell(Table::GenericParam, rid, Col::GenericParam_Flags));
        Put(ptOwner, owner);
        Put(reserved, DWORD{0});
        return CopyName(name, wzname, cchName, pchName);
    });
}

} // namespace Orvendal::Reader
