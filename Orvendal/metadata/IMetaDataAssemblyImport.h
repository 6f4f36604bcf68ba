#pragma once

#include "Orvendal/metadata/IUnknown.h"

namespace Orvendal {

// An operating system an assembly names.
struct OSINFO {
    DWORD dwOSPlatformId;
    DWORD dwOSMajorVersion;
    DWORD dwOSMinorVersion;
};

// An assembly's identity beyond its name. The caller lends the locale buffer: szLocale of cbLocale units
// (null asks for the length alone); on return cbLocale holds the locale's full length with its NUL, and a
// locale cut to fit gives CLDB_S_TRUNCATION like a name. No processors or systems are reported: ulProcessor
// and ulOS come back 0.
struct ASSEMBLYMETADATA {
    std::uint16_t usMajorVersion;
    std::uint16_t usMinorVersion;
    std::uint16_t usBuildNumber;
    std::uint16_t usRevisionNumber;
    WCHAR* szLocale;
    ULONG cbLocale;
    DWORD* rProcessor;
    ULONG ulProcessor;
    OSINFO* rOS;
    ULONG ulOS;
};

// Reading the assembly manifest of an opened file; enumerations and names as IMetaDataImport gives them.
class IMetaDataAssemblyImport : public IUnknown {
public:
    // CLDB_E_RECORD_NOTFOUND for a module without an assembly row.
    virtual HRESULT GetAssemblyFromScope(mdAssembly* ptkAssembly) = 0;

    // The flags have afPublicKey (0x0001) set whenever the public key is not empty.
    virtual HRESULT GetAssemblyProps(mdAssembly mda, const void** ppbPublicKey, ULONG* pcbPublicKey,
                                     ULONG* pulHashAlgId, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                     ASSEMBLYMETADATA* pMetaData, DWORD* pdwAssemblyFlags) = 0;

    virtual HRESULT EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax,
                                     ULONG* pcTokens) = 0;

    virtual HRESULT GetAssemblyRefProps(mdAssemblyRef mdar, const void** ppbPublicKeyOrToken,
                                        ULONG* pcbPublicKeyOrToken, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                        ASSEMBLYMETADATA* pMetaData, const void** ppbHashValue, ULONG* pcbHashValue,
                                        DWORD* pdwAssemblyRefFlags) = 0;

    virtual HRESULT EnumExportedTypes(HCORENUM* phEnum, mdExportedType rExportedTypes[], ULONG cMax,
                                      ULONG* pcTokens) = 0;

    // The name is namespace-qualified; ptkImplementation receives a File, AssemblyRef or ExportedType token,
    // ptkTypeDef the TypeDef the row names as a hint (it may not exist in this file).
    virtual HRESULT GetExportedTypeProps(mdExportedType mdct, WCHAR* szName, ULONG cchName, ULONG* pchName,
                                         mdToken* ptkImplementation, mdTypeDef* ptkTypeDef,
                                         DWORD* pdwExportedTypeFlags) = 0;

    virtual void CloseEnum(HCORENUM hEnum) = 0;
};

} // namespace Orvendal
