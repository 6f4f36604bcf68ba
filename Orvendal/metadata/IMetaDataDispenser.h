#pragma once

#include "Orvendal/metadata/IUnknown.h"

namespace Orvendal {

// Open flags: 0 opens a file for reading; the write bit is refused, the others are ignored.
constexpr DWORD ofRead = 0x00000000;
constexpr DWORD ofWrite = 0x00000001;

class IMetaDataDispenser : public IUnknown {
public:
    // Opens the file at szScope (a NUL-terminated path) and stores an AddRef'ed pointer to the interface
    // riid names (IID_IMetaDataImport or IID_IMetaDataAssemblyImport) in *ppIUnk.
    virtual HRESULT OpenScope(const WCHAR* szScope, DWORD dwOpenFlags, REFIID riid, IUnknown** ppIUnk) = 0;
};

} // namespace Orvendal
