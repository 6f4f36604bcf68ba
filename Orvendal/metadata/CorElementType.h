/*
 * Names the numeric codes that signature parsing and type-flag tests compare against. Both the
 * element types and the calling conventions are read from signature blobs as plain integers, and
 * the fixed 32-bit unscoped enums compare with those directly. The values belong to the CLI
 * metadata format and can't be renumbered.
 */
#pragma once

#include <cstdint>

namespace Orvendal {

// The element-type codes of a signature.
enum CorElementType : std::uint32_t {
    ELEMENT_TYPE_END = 0x00,
    ELEMENT_TYPE_VOID = 0x01,
    ELEMENT_TYPE_BOOLEAN = 0x02,
    ELEMENT_TYPE_CHAR = 0x03,
    ELEMENT_TYPE_I1 = 0x04,
    ELEMENT_TYPE_U1 = 0x05,
    ELEMENT_TYPE_I2 = 0x06,
    ELEMENT_TYPE_U2 = 0x07,
    ELEMENT_TYPE_I4 = 0x08,
    ELEMENT_TYPE_U4 = 0x09,
    ELEMENT_TYPE_I8 = 0x0A,
    ELEMENT_TYPE_U8 = 0x0B,
    ELEMENT_TYPE_R4 = 0x0C,
    ELEMENT_TYPE_R8 = 0x0D,
    ELEMENT_TYPE_STRING = 0x0E,
    // PTR and BYREF are prefixes: another type follows, so GetReturnType reads on past them.
    ELEMENT_TYPE_PTR = 0x0F,
    ELEMENT_TYPE_BYREF = 0x10,
    ELEMENT_TYPE_VALUETYPE = 0x11,
    ELEMENT_TYPE_CLASS = 0x12,
    ELEMENT_TYPE_VAR = 0x13,
    ELEMENT_TYPE_ARRAY = 0x14,
    ELEMENT_TYPE_GENERICINST = 0x15,
    ELEMENT_TYPE_TYPEDBYREF = 0x16,
    ELEMENT_TYPE_I = 0x18,
    ELEMENT_TYPE_U = 0x19,
    ELEMENT_TYPE_FNPTR = 0x1B,
    ELEMENT_TYPE_OBJECT = 0x1C,
    ELEMENT_TYPE_SZARRAY = 0x1D,
    ELEMENT_TYPE_MVAR = 0x1E,
    ELEMENT_TYPE_CMOD_REQD = 0x1F,
    ELEMENT_TYPE_CMOD_OPT = 0x20,
};

// The calling-convention byte of a signature.
enum CorCallingConvention : std::uint32_t {
    IMAGE_CEE_CS_CALLCONV_FIELD = 0x06,
    IMAGE_CEE_CS_CALLCONV_PROPERTY = 0x08,
    // Selects the kind and drops flags such as HASTHIS: 0x28 & 0x0F is 0x08, a property.
    IMAGE_CEE_CS_CALLCONV_MASK = 0x0F,
    IMAGE_CEE_CS_CALLCONV_HASTHIS = 0x20,
};

// Type attributes the library looks at.
enum CorTypeAttr : std::uint32_t {
    // Visibility is a number in the low three bits, so mask before comparing: 0x21 & 0x07 is 0x01,
    // a public interface.
    tdVisibilityMask = 0x00000007,
    tdNotPublic = 0x00000000,
    tdPublic = 0x00000001,
    tdInterface = 0x00000020,
};

} // namespace Orvendal
