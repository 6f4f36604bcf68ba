#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/Outputs.h"

#include <cstdint>

namespace Orvendal::Reader {
namespace {

// An assembly whose public key is stored says so in its flags, whatever the row's own flags hold.
constexpr DWORD afPublicKey = 0x0001;

// The worse of two success codes: a truncation in either part is reported.
HRESULT Either(HRESULT a, HRESULT b) noexcept { return FAILED(a) ? a : FAILED(b) ? b : a != S_OK ? a : b; }

} // namespace

HRESULT ImageImport::PutAssemblyMetaData(Table table, std::uint32_t rid, std::uint32_t versionColumn,
                                         std::string_view culture, ASSEMBLYMETADATA* pMetaData) const noexcept
{
    if (!pMetaData)
        return S_OK;
    const Tables& rows = m_pImage->Rows();
    auto version = [&](std::uint32_t part) {
        return static_cast<std::uint16_t>(rows.Cell(table, rid, versionColumn + part));
    };
    pMetaData->usMajorVersion = version(0);
    pMetaData->usMinorVersion = version(1);
    pMetaData->usBuildNumber = version(2);
    pMetaData->usRevisionNumber = version(3);
    pMetaData->ulProcessor = 0;
    pMetaData->ulOS = 0;
    return CopyName(culture, pMetaData->szLocale, pMetaData->cbLocale, &pMetaData->cbLocale);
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

HRESULT ImageImport::GetAssemblyProps(mdAssembly mda, const void** ppbPublicKey, ULONG* pcbPublicKey,
                                      ULONG* pulHashAlgId, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                      ASSEMBLYMETADATA* pMetaData, DWORD* pdwAssemblyFlags)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name, culture;
        std::span<const std::uint8_t> publicKey;
        HRESULT hr = RowOf(mda, Table::Assembly, rid);
        if (SUCCEEDED(hr))
            hr = String(Table::Assembly, rid, Col::Assembly_Name, NameBytesNeeded(szName, cchName, pchName), name);
        if (SUCCEEDED(hr) && pMetaData)
            hr = String(Table::Assembly, rid, Col::Assembly_Culture, SIZE_MAX, culture);
        if (SUCCEEDED(hr) && (ppbPublicKey || pcbPublicKey || pdwAssemblyFlags))
            hr = Blob(Table::Assembly, rid, Col::Assembly_PublicKey, publicKey);
        if (FAILED(hr))
            return hr;
        const Tables& rows = m_pImage->Rows();
        PutBlob(ppbPublicKey, pcbPublicKey, publicKey);
        Put(pulHashAlgId, rows.Cell(Table::Assembly, rid, Col::Assembly_HashAlgId));
        Put(pdwAssemblyFlags,
            rows.Cell(Table::Assembly, rid, Col::Assembly_Flags) | (publicKey.empty() ? 0 : afPublicKey));
        HRESULT locale = PutAssemblyMetaData(Table::Assembly, rid, Col::Assembly_MajorVersion, culture, pMetaData);
        return Either(CopyName(name, szName, cchName, pchName), locale);
    });
}

HRESULT ImageImport::GetAssemblyRefProps(mdAssemblyRef mdar, const void** ppbPublicKeyOrToken,
                                         ULONG* pcbPublicKeyOrToken, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                         ASSEMBLYMETADATA* pMetaData, const void** ppbHashValue, ULONG* pcbHashValue,
                                         DWORD* pdwAssemblyRefFlags)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        std::string_view name, culture;
        std::span<const std::uint8_t> publicKey, hash;
        HRESULT hr = RowOf(mdar, Table::AssemblyRef, rid);
        if (SUCCEEDED(hr))
            hr = String(Table::AssemblyRef, rid, Col::AssemblyRef_Name, NameBytesNeeded(szName, cchName, pchName),
                        name);
        if (SUCCEEDED(hr) && pMetaData)
            hr = String(Table::AssemblyRef, rid, Col::AssemblyRef_Culture, SIZE_MAX, culture);
        if (SUCCEEDED(hr) && (ppbPublicKeyOrToken || pcbPublicKeyOrToken))
            hr = Blob(Table::AssemblyRef, rid, Col::AssemblyRef_PublicKeyOrToken, publicKey);
        if (SUCCEEDED(hr) && (ppbHashValue || pcbHashValue))
            hr = Blob(Table::AssemblyRef, rid, Col::AssemblyRef_HashValue, hash);
        if (FAILED(hr))
            return hr;
        PutBlob(ppbPublicKeyOrToken, pcbPublicKeyOrToken, publicKey);
        PutBlob(ppbHashValue, pcbHashValue, hash);
        Put(pdwAssemblyRefFlags, m_pImage->Rows().Cell(Table::AssemblyRef, rid, Col::AssemblyRef_Flags));
        HRESULT locale =
            PutAssemblyMetaData(Table::AssemblyRef, rid, Col::AssemblyRef_MajorVersion, culture, pMetaData);
        return Either(CopyName(name, szName, cchName, pchName), locale);
    });
}

HRESULT ImageImport::GetExportedTypeProps(mdExportedType mdct, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                          mdToken* ptkImplementation, mdTypeDef* ptkTypeDef,
                                          DWORD* pdwExportedTypeFlags)
{
    return NoThrow([&] {
        std::uint32_t rid = 0;
        QualifiedText name;
        mdToken implementation = mdTokenNil;
        HRESULT hr = RowOf(mdct, Table::ExportedType, rid);
        if (SUCCEEDED(hr))
            hr = QualifiedName(Table::ExportedType, rid, Col::ExportedType_Name, Col::ExportedType_Namespace,
                               NameBytesNeeded(szName, cchName, pchName), name);
        if (SUCCEEDED(hr))
            hr = Coded(Table::ExportedType, rid, Col::ExportedType_Implementation, CodedIndex::Implementation,
                       implementation);
        if (FAILED(hr))
            return hr;
        const Tables& rows = m_pImage->Rows();
        Put(ptkImplementation, implementation);
        Put(ptkTypeDef, rows.Cell(Table::ExportedType, rid, Col::ExportedType_TypeDefId));
        Put(pdwExportedTypeFlags, rows.Cell(Table::ExportedType, rid, Col::ExportedType_Flags));
        return CopyQualifiedName(name.space, name.name, szName, cchName, pchName);
    });
}

} // namespace Orvendal::Reader
