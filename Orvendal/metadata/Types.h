#pragma once

#include <cstdint>

namespace Orvendal {

// Status of a metadata call: negative is failure, zero and positive are success.
using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WCHAR = char16_t;

// A metadata token: the table in the high byte, the 1-based row in the low 24 bits; 0 is nil.
using mdToken = std::uint32_t;
using mdModule = mdToken;
using mdTypeRef = mdToken;
using mdTypeDef = mdToken;
using mdMethodDef = mdToken;
using mdMemberRef = mdToken;
using mdProperty = mdToken;
using mdCustomAttribute = mdToken;
using mdAssembly = mdToken;
using mdAssemblyRef = mdToken;
using mdFieldDef = mdToken;
using mdParamDef = mdToken;
using mdEvent = mdToken;
using mdInterfaceImpl = mdToken;
using mdTypeSpec = mdToken;
using mdGenericParam = mdToken;
using mdExportedType = mdToken;
using mdModuleRef = mdToken;

// A signature blob: bytes owned by the interface that returned them.
using PCCOR_SIGNATURE = const std::uint8_t*;

// A constant's value: bytes in the blob heap, owned like a signature.
using UVCP_CONSTANT = const void*;

// An enumeration handle: starts null, filled by the first Enum call, freed by CloseEnum.
using HCORENUM = void*;

// The token kinds, as the high byte of a token.
enum CorTokenType : std::uint32_t {
    mdtModule = 0x00000000,
    mdtTypeRef = 0x01000000,
    mdtTypeDef = 0x02000000,
    mdtFieldDef = 0x04000000,
    mdtMethodDef = 0x06000000,
    mdtParamDef = 0x08000000,
    mdtInterfaceImpl = 0x09000000,
    mdtMemberRef = 0x0A000000,
    mdtCustomAttribute = 0x0C000000,
    mdtPermission = 0x0E000000,
    mdtSignature = 0x11000000,
    mdtEvent = 0x14000000,
    mdtProperty = 0x17000000,
    mdtModuleRef = 0x1A000000,
    mdtTypeSpec = 0x1B000000,
    mdtAssembly = 0x20000000,
    mdtAssemblyRef = 0x23000000,
    mdtFile = 0x26000000,
    mdtExportedType = 0x27000000,
    mdtManifestResource = 0x28000000,
    mdtGenericParam = 0x2A000000,
    mdtMethodSpec = 0x2B000000,
    mdtGenericParamConstraint = 0x2C000000,
};

constexpr mdToken mdTokenNil = 0;

// The resolution scope of a type reference defined in this very module.
constexpr mdToken mdModuleSelf = 0x00000001;

constexpr std::uint32_t TypeFromToken(mdToken tk) noexcept { return tk & 0xFF000000u; }
constexpr std::uint32_t RidFromToken(mdToken tk) noexcept { return tk & 0x00FFFFFFu; }
constexpr mdToken TokenFromRid(std::uint32_t rid, std::uint32_t type) noexcept { return rid | type; }

constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }

} // namespace Orvendal
