#pragma once

#include "Orvendal/metadata/IUnknown.h"

namespace Orvendal {

// Reading the assembly manifest of an opened file; enumerations and names as IMetaDataImport gives them.
class IMetaDataAssemblyImport : public IUnknown {
public:
    // CLDB_E_RECORD_NOTFOUND for a module without an assembly row.
    virtual HRESULT GetAssemblyFromScope(mdAssembly* ptkAssembly) = 0;

    virtual HRESULT GetAssemblyProps(mdAssembly mda, WCHAR* szName, ULONG cchName, ULONG* pchName) = 0;

    virtual HRESULT EnumAssemblyRefs(HCORENUM* phEnum, mdAssemblyRef rAssemblyRefs[], ULONG cMax,
                                     ULONG* pcTokens) = 0;

    virtual HRESULT GetAssemblyRefProps(mdAssemblyRef mdar, WCHAR* szName, ULONG cchName, ULONG* pchName) = 0;

    virtual void CloseEnum(HCORENUM hEnum) = 0;
};

} // namespace Orvendal
