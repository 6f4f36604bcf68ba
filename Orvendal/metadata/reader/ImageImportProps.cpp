#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/NoThrow.h"

namespace Orvendal::Reader {
namespace {

template <typename T>
void Put(T* out, T value) noexcept
{
    if (out)
        *out = value;
}

void PutBlob(PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig, std::span<const std::uint8_t> blob) noexcept
{
    Put(ppvSig, blob.data());
    // A blob lies in a file below 4 GiB.
    Put(pcbSig, static_cast<ULONG>(blob.size()));
}

} // namespace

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

HRESULT ImageImport::GetMethodProps(mdMethodDef mb, mdTypeDef* pClass, WCHAR* szMethod, ULONG cchMethod,
                                    ULONG* pchMethod, DWORD* pdwAttr, PCCOR_SIGNATURE* ppvSigBlob, ULONG* pcbSigBlob)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        std::span<const std::uint8_t> signature;
        HRESULT hr = RowOf(mb, Table::MethodDef, rid);
        if (SUCCEEDED(hr))
            hr = String(Table::MethodDef, rid, Col::MethodDef_Name, NameBytesNeeded(szMethod, cchMethod, pchMethod), name);
        if (SUCCEEDED(hr))
            hr = Blob(Table::MethodDef, rid, Col::MethodDef_Signature, signature);
        if (FAILED(hr))
            return hr;
        std::uint32_t owner = m_pImage->Index().MethodOwner(rid);
        Put(pClass, owner ? TokenFromRid(owner, mdtTypeDef) : mdTokenNil);
        Put(pdwAttr, m_pImage->Rows().Cell(Table::MethodDef, rid, Col::MethodDef_Flags));
        PutBlob(ppvSigBlob, pcbSigBlob, signature);
        return CopyName(name, szMethod, cchMethod, pchMethod);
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

HRESULT ImageImport::GetPropertyProps(mdProperty prop, mdTypeDef* pClass, WCHAR* szProperty, ULONG cchProperty,
                                      ULONG* pchProperty, DWORD* pdwPropFlags, PCCOR_SIGNATURE* ppvSig, ULONG* pcbSig)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name;
        std::span<const std::uint8_t> signature;
        HRESULT hr = RowOf(prop, Table::Property, rid);
        if (SUCCEEDED(hr))
            hr = String(Table::Property, rid, Col::Property_Name,
                        NameBytesNeeded(szProperty, cchProperty, pchProperty), name);
        if (SUCCEEDED(hr))
            hr = Blob(Table::Property, rid, Col::Property_Type, signature);
        if (FAILED(hr))
            return hr;
        std::uint32_t owner = m_pImage->Index().PropertyOwner(rid);
        Put(pClass, owner ? TokenFromRid(owner, mdtTypeDef) : mdTokenNil);
        Put(pdwPropFlags, m_pImage->Rows().Cell(Table::Property, rid, Col::Property_Flags));
        PutBlob(ppvSig, pcbSig, signature);
        return CopyName(name, szProperty, cchProperty, pchProperty);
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
    Put(ppBlob, static_cast<const void*>(value.data()));
    Put(pcbSize, static_cast<ULONG>(value.size()));
    return S_OK;
}

HRESULT ImageImport::GetAssemblyFromScope(mdAssembly* ptkAssembly)
{
    if (!ptkAssembly)
        return E_POINTER;
    if (m_pImage->Rows().Rows(Table::Assembly) == 0)
        return CLDB_E_RECORD_NOTFOUND;
    *ptkAssembly = TokenFromRid(1, mdtAssembly);
    return S_OK;
}

HRESULT ImageImport::GetAssemblyProps(mdAssembly mda, WCHAR* szName, ULONG cchName, ULONG* pchName)
{
    return NameOfRow(Table::Assembly, mda, Col::Assembly_Name, szName, cchName, pchName);
}

HRESULT ImageImport::GetAssemblyRefProps(mdAssemblyRef mdar, WCHAR* szName, ULONG cchName, ULONG* pchName)
{
    return NameOfRow(Table::AssemblyRef, mdar, Col::AssemblyRef_Name, szName, cchName, pchName);
}

} // namespace Orvendal::Reader
