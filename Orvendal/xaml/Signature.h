#pragma once

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Orvendal::Xaml {

// One node of a decoded signature type; a type is its nodes in prefix order:
// - CLASS, VALUETYPE: value is the TypeDefOrRef token;
// - GENERICINST: value is the argument count; the generic type's node follows, then each argument;
// - SZARRAY, PTR, BYREF: the element type follows; ARRAY: value is the rank, the element type follows;
// - VAR, MVAR: value is the parameter's number;
// - FNPTR and the element types stand alone.
// Custom modifiers, pinned and sentinels are dropped while decoding.
struct SigNode {
    CorElementType type = ELEMENT_TYPE_END;
    std::uint32_t value = 0;

    friend bool operator==(const SigNode&, const SigNode&) = default;
};

using TypeSig = std::vector<SigNode>;

// Signature types kept for a long time, in one block for the whole list: where each type starts, then every
// type's nodes.
class SigList {
public:
    // The types are nodes[starts[i], starts[i + 1]); the counts fit in 32 bits, as a file's blobs do.
    void Assign(std::span<const SigNode> nodes, std::span<const std::uint32_t> starts);

    std::size_t size() const noexcept { return m_Count; }
    std::span<const SigNode> operator[](std::size_t index) const noexcept;

private:
    std::unique_ptr<std::byte[]> m_pBlock;
    std::uint32_t m_Count = 0;
};

// The node count of the type that starts at nodes[0]; 0 for an empty span or a truncated tree.
std::size_t TypeSigLength(std::span<const SigNode> nodes) noexcept;

// The generic type node of an instantiation, or the node itself for a plain class or value type; null for any
// other form. It carries the token a type is resolved by.
const SigNode* NamedTypeNode(std::span<const SigNode> type) noexcept;

struct MethodSig {
    std::uint8_t callingConvention = 0;
    std::uint32_t genericParameterCount = 0;
    TypeSig returnType;
    std::vector<TypeSig> parameters;
};

// The calling-convention bits the layer looks at.
constexpr std::uint8_t kCallConvGeneric = 0x10;
constexpr std::uint8_t kCallConvHasThis = 0x20;

// Each decoder reads one blob whole (into out, emptied first) and never outside [pbSig, pbSig + cbSig); false for a
// blob that is damaged (cut short, an invalid integer, an unknown element type, nesting deeper than a real type has).
bool DecodeMethodSig(PCCOR_SIGNATURE pbSig, ULONG cbSig, MethodSig& out);
bool DecodeFieldSig(PCCOR_SIGNATURE pbSig, ULONG cbSig, TypeSig& out);
// A property signature: its calling convention, its type and how many index parameters it has.
bool DecodePropertySig(PCCOR_SIGNATURE pbSig, ULONG cbSig, std::uint8_t& callingConvention, TypeSig& type,
                       std::uint32_t& parameterCount);
bool DecodeTypeSpecSig(PCCOR_SIGNATURE pbSig, ULONG cbSig, TypeSig& out);

} // namespace Orvendal::Xaml
