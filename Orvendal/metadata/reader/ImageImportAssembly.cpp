/*
 * Reads the identity of an image's assembly, of the assemblies it references and of the types it
 * exports. A property getter turns its token into a row number, collects strings and blobs into
 * locals while hr stays successful, and returns on a failure before writing through the caller's
 * pointers. The name is copied out last, so a truncated name still comes with the other outputs
 * filled in. GetAssemblyFromScope supplies the token that GetAssemblyProps takes, and both
 * assembly getters share PutAssemblyMetaData.
 */
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/CopyName.h"
#include "Orvendal/metadata/reader/ImageImport.h"
#include "Orvendal/metadata/reader/NoThrow.h"
#include "Orvendal/metadata/reader/Outputs.h"
#include "Orvendal/metadata/reader/Rows.h"

#include <cstdint>

namespace Orvendal::Reader {
namespace {

// An assembly whose public key is stored says so in its flags, whatever the row's own flags hold.
constexpr DWORD afPublicKey = 0x0001;

// The worse of two success codes: a truncation in either part is reported.
HRESULT Either(HRESULT a, HRESULT b) noexcept { return FAILED(a) ? a : FAILED(b) ? b : a != S_OK ? a : b; }

} // namespace

HRESULT ImageImport::PutAssemblyMetaData(Version version, std::string_view culture,
                                         ASSEMBLYMETADATA* pMetaData) noexcept
{
    // With no structure nothing can be cut, so S_OK lets the name's own result decide what Either
    // returns.
    if (!pMetaData)
        return S_OK;
    // The version columns are 16 bits wide in the metadata format, so narrowing Version's 32-bit
    // fields loses nothing.
    pMetaData->usMajorVersion = static_cast<std::uint16_t>(version.major);
    pMetaData->usMinorVersion = static_cast<std::uint16_t>(version.minor);
    pMetaData->usBuildNumber = static_cast<std::uint16_t>(version.build);
    pMetaData->usRevisionNumber = static_cast<std::uint16_t>(version.revision);
    // Zero counts tell the caller that no processor or operating system entries were filled in;
    // the structure's array pointers stay as they were.
    pMetaData->ulProcessor = 0;
    pMetaData->ulOS = 0;
    // cbLocale goes in as the buffer's capacity and comes back as a length, so a caller that
    // reuses the structure must set it again first.
    return CopyName(culture, pMetaData->szLocale, pMetaData->cbLocale, &pMetaData->cbLocale);
}

HRESULT ImageImport::GetAssemblyFromScope(mdAssembly* ptkAssembly)
{
    if (!ptkAssembly)
        return E_POINTER;
    // A module without an assembly manifest has no Assembly row. Otherwise the manifest is row 1,
    // and the token is 0x20000001.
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
        // Made before hr is tested, but its columns are read only after RowOf has succeeded.
        const AssemblyRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = String(row.Name(), NameBytesNeeded(szName, cchName, pchName), name);
        // The culture is taken whole, and PutAssemblyMetaData later cuts it to the caller's
        // buffer. A bad culture index fails only a call that passes pMetaData.
        if (SUCCEEDED(hr) && pMetaData)
            hr = String(row.Culture(), SIZE_MAX, culture);
        // Asking for the flags alone also needs the key, because its presence decides a flag bit
        // below.
        if (SUCCEEDED(hr) && (ppbPublicKey || pcbPublicKey || pdwAssemblyFlags))
            hr = Blob(row.PublicKey(), publicKey);
        if (FAILED(hr))
            return hr;
        PutBlob(ppbPublicKey, pcbPublicKey, publicKey);
        Put(pulHashAlgId, row.HashAlgId());
        // A row holding 0x0100 with a stored key goes out as 0x0101. An empty key adds nothing and
        // clears nothing.
        Put(pdwAssemblyFlags, row.Flags() | (publicKey.empty() ? 0 : afPublicKey));
        HRESULT locale = PutAssemblyMetaData(
            {row.MajorVersion(), row.MinorVersion(), row.BuildNumber(), row.RevisionNumber()}, culture, pMetaData);
        // If the name fits but the culture was cut, Either returns the truncation code.
        return Either(CopyName(name, szName, cchName, pchName, &m_NameLengths), locale);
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
        const AssemblyRefRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = String(row.Name(), NameBytesNeeded(szName, cchName, pchName), name);
        if (SUCCEEDED(hr) && pMetaData)
            hr = String(row.Culture(), SIZE_MAX, culture);
        // Unlike in GetAssemblyProps, the flags play no part here: they go out as stored, and
        // their 0x0001 bit tells a full key from a token.
        if (SUCCEEDED(hr) && (ppbPublicKeyOrToken || pcbPublicKeyOrToken))
            hr = Blob(row.PublicKeyOrToken(), publicKey);
        if (SUCCEEDED(hr) && (ppbHashValue || pcbHashValue))
            hr = Blob(row.HashValue(), hash);
        if (FAILED(hr))
            return hr;
        PutBlob(ppbPublicKeyOrToken, pcbPublicKeyOrToken, publicKey);
        PutBlob(ppbHashValue, pcbHashValue, hash);
        Put(pdwAssemblyRefFlags, row.Flags());
        HRESULT locale = PutAssemblyMetaData(
            {row.MajorVersion(), row.MinorVersion(), row.BuildNumber(), row.RevisionNumber()}, culture, pMetaData);
        return Either(CopyName(name, szName, cchName, pchName, &m_NameLengths), locale);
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
        const ExportedTypeRow row(m_pImage->Rows(), rid);
        if (SUCCEEDED(hr))
            hr = QualifiedName(row.Name(), row.Namespace(), NameBytesNeeded(szName, cchName, pchName), name);
        // Decoded even when the caller passes no ptkImplementation, so a tag that names no table
        // fails the call either way.
        if (SUCCEEDED(hr))
            hr = Decoded(row.Implementation(), implementation);
        if (FAILED(hr))
            return hr;
        Put(ptkImplementation, implementation);
        // This id refers to a TypeDef table in another module of the assembly, so it goes out as
        // stored and must not be looked up in this image.
        Put(ptkTypeDef, row.TypeDefId());
        Put(pdwExportedTypeFlags, row.Flags());
        return CopyQualifiedName(name.space, name.name, szName, cchName, pchName, &m_NameLengths);
    });
}

} // namespace Orvendal::Reader
