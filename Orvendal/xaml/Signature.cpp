/*
 * Decodes method, field, property and TypeSpec signature blobs into flat lists of SigNode, and
 * packs or measures such lists. The Decode functions empty their output, put a SigCursor over the
 * blob and hand it to ReadType or ReadMethod, which call each other for function pointers and
 * share one depth count. Nodes are appended in prefix order, so the tree needs no pointers:
 * TypeSigLength finds a type's end by counting, and NamedTypeNode finds the node with the token by
 * position.
 */
#include "Orvendal/xaml/Signature.h"

#include "Orvendal/blob/PropertySignature.h"

#include <cstring>

namespace Orvendal::Xaml {
namespace {

constexpr std::uint8_t kPinned = 0x45;
constexpr std::uint8_t kSentinel = 0x41;
// Real types nest a handful of levels; a damaged blob must not recurse without bound.
constexpr int kMaxDepth = 64;

// Reads one signature blob; every read stays inside it and a failed read leaves the cursor where it was.
class SigCursor {
public:
    // A null pointer counts as an empty blob whatever cbSig says, so the first read fails instead
    // of touching memory.
    SigCursor(PCCOR_SIGNATURE pbSig, ULONG cbSig)
        : m_pb(pbSig),
          m_cbLeft(pbSig ? cbSig : 0)
    {
    }

    bool AtEnd() const noexcept { return m_cbLeft == 0; }
    ULONG Left() const noexcept { return m_cbLeft; }

    bool Peek(std::uint8_t& value) const noexcept
    {
        if (m_cbLeft == 0)
            return false;
        value = *m_pb;
        return true;
    }

    bool Byte(std::uint8_t& value) noexcept
    {
        if (!Peek(value))
            return false;
        ++m_pb;
        --m_cbLeft;
        return true;
    }

    bool Compressed(std::uint32_t& value) noexcept { return Take(value, CorSigUncompressData); }
    bool Token(mdToken& token) noexcept { return Take(token, CorSigUncompressToken); }

private:
    bool Take(std::uint32_t& out, ULONG (*decode)(PCCOR_SIGNATURE, ULONG*)) noexcept
    {
        if (m_cbLeft == 0)
            return false;
        // decode is given no length, so the size announced by the first byte is checked against
        // the bytes left before it runs. A first byte of 0x81 announces two bytes: with only one
        // left, the read fails.
        const ULONG size = CompressedIntegerSize(*m_pb);
        if (size == 0 || size > m_cbLeft)
            return false;
        decode(m_pb, &out);
        m_pb += size;
        m_cbLeft -= size;
        return true;
    }

    PCCOR_SIGNATURE m_pb;
    ULONG m_cbLeft;
};

bool ReadMethod(SigCursor& cursor, MethodSig& out, int depth);

// Custom modifiers and the other prefixes a type may carry, none of which names change.
bool SkipPrefixes(SigCursor& cursor)
{
    std::uint8_t next = 0;
    while (cursor.Peek(next)) {
        if (next == ELEMENT_TYPE_CMOD_REQD || next == ELEMENT_TYPE_CMOD_OPT) {
            mdToken ignored = 0;
            cursor.Byte(next);
            if (!cursor.Token(ignored))
                return false;
        } else if (next == kPinned || next == kSentinel) {
            cursor.Byte(next);
        } else {
            return true;
        }
    }
    return false;
}

// Appends the type's nodes to out, parent before children; after false, out may hold the nodes
// read before the failure. The bytes 15 12 05 01 08 (hex), a generic class with one int argument,
// add {GENERICINST, 1}, {CLASS, 0x01000001} and {I4, 0}.
bool ReadType(SigCursor& cursor, TypeSig& out, int depth)
{
    if (depth > kMaxDepth || !SkipPrefixes(cursor))
        return false;
    std::uint8_t byte = 0;
    // Cannot fail: SkipPrefixes returns true only after peeking at a byte, which it leaves unread.
    cursor.Byte(byte);
    const auto type = static_cast<CorElementType>(byte);
    switch (type) {
    case ELEMENT_TYPE_VOID:
    case ELEMENT_TYPE_BOOLEAN:
    case ELEMENT_TYPE_CHAR:
    case ELEMENT_TYPE_I1:
    case ELEMENT_TYPE_U1:
    case ELEMENT_TYPE_I2:
    case ELEMENT_TYPE_U2:
    case ELEMENT_TYPE_I4:
    case ELEMENT_TYPE_U4:
    case ELEMENT_TYPE_I8:
    case ELEMENT_TYPE_U8:
    case ELEMENT_TYPE_R4:
    case ELEMENT_TYPE_R8:
    case ELEMENT_TYPE_STRING:
    case ELEMENT_TYPE_TYPEDBYREF:
    case ELEMENT_TYPE_I:
    case ELEMENT_TYPE_U:
    case ELEMENT_TYPE_OBJECT: out.push_back({type, 0}); return true;
    case ELEMENT_TYPE_CLASS:
    case ELEMENT_TYPE_VALUETYPE: {
        mdToken token = 0;
        if (!cursor.Token(token))
            return false;
        out.push_back({type, token});
        return true;
    }
    case ELEMENT_TYPE_VAR:
    case ELEMENT_TYPE_MVAR: {
        std::uint32_t number = 0;
        if (!cursor.Compressed(number))
            return false;
        out.push_back({type, number});
        return true;
    }
    case ELEMENT_TYPE_PTR:
    case ELEMENT_TYPE_BYREF:
    case ELEMENT_TYPE_SZARRAY: out.push_back({type, 0}); return ReadType(cursor, out, depth + 1);
    case ELEMENT_TYPE_ARRAY: {
        // An index and not a reference to the node: the nested ReadType pushes to out, which may
        // move its storage before the rank is known.
        const std::size_t at = out.size();
        out.push_back({type, 0});
        if (!ReadType(cursor, out, depth + 1))
            return false;
        std::uint32_t rank = 0, sizes = 0, bounds = 0, ignored = 0;
        if (!cursor.Compressed(rank) || !cursor.Compressed(sizes))
            return false;
        // Sizes and lower bounds are read only to move past them. Their counts need no limit, as
        // each turn uses at least one byte and fails once the blob runs out.
        for (std::uint32_t i = 0; i < sizes; ++i)
            if (!cursor.Compressed(ignored))
                return false;
        if (!cursor.Compressed(bounds))
            return false;
        // Lower bounds are signed, but their byte count is read the same way.
        for (std::uint32_t i = 0; i < bounds; ++i)
            if (!cursor.Compressed(ignored))
                return false;
        out[at].value = rank;
        return true;
    }
    case ELEMENT_TYPE_GENERICINST: {
        const std::size_t at = out.size();
        out.push_back({type, 0});
        std::uint8_t kind = 0;
        mdToken token = 0;
        std::uint32_t count = 0;
        if (!cursor.Byte(kind) || (kind != ELEMENT_TYPE_CLASS && kind != ELEMENT_TYPE_VALUETYPE) ||
            !cursor.Token(token) || !cursor.Compressed(count) || count == 0 || count > cursor.Left())
            return false;
        // The generic type's node must directly follow the GENERICINST node: NamedTypeNode takes
        // it from index 1, and TypeSigLength counts it as one child beyond the arguments.
        out.push_back({static_cast<CorElementType>(kind), token});
        for (std::uint32_t i = 0; i < count; ++i)
            if (!ReadType(cursor, out, depth + 1))
                return false;
        out[at].value = count;
        return true;
    }
    case ELEMENT_TYPE_FNPTR: {
        // The signature pointed to carries no length, so it has to be parsed to find its end. Its
        // parts are thrown away and one node stands for the pointer.
        MethodSig ignored;
        if (!ReadMethod(cursor, ignored, depth + 1))
            return false;
        out.push_back({type, 0});
        return true;
    }
    default: return false;
    }
}

// Reads the parts in blob order, the parameter count before the return type. The bytes 20 01 01 08
// (hex) give convention 0x20, one parameter, return type VOID and parameter type I4.
bool ReadMethod(SigCursor& cursor, MethodSig& out, int depth)
{
    std::uint8_t callingConvention = 0;
    std::uint32_t count = 0;
    if (!cursor.Byte(callingConvention))
        return false;
    out.callingConvention = callingConvention;
    if ((callingConvention & kCallConvGeneric) != 0 && !cursor.Compressed(out.genericParameterCount))
        return false;
    // Each parameter takes at least one byte: a count beyond the bytes left is damage, not a reservation.
    if (!cursor.Compressed(count) || count > cursor.Left())
        return false;
    if (!ReadType(cursor, out.returnType, depth))
        return false;
    // Entries kept from an earlier decode must be empty by now, as ReadType only appends.
    out.parameters.resize(count);
    for (TypeSig& parameter : out.parameters)
        if (!ReadType(cursor, parameter, depth))
            return false;
    return true;
}

} // namespace

void SigList::Assign(std::span<const SigNode> nodes, std::span<const std::uint32_t> starts)
{
    // The old block is freed before anything is copied, so neither span may point into this list.
    m_pBlock.reset();
    m_Count = 0;
    // The last start is the end of the final type, so n types need n + 1 starts: {0, 1, 4}
    // describes two types, of 1 and 3 nodes.
    if (starts.size() < 2)
        return;
    // The nodes lie directly after the starts. A run of uint32_t ends on a multiple of that type's
    // alignment, which this makes enough for a SigNode.
    static_assert(alignof(std::uint32_t) >= alignof(SigNode));
    m_pBlock = std::make_unique_for_overwrite<std::byte[]>(starts.size_bytes() + nodes.size_bytes());
    std::memcpy(m_pBlock.get(), starts.data(), starts.size_bytes());
    if (!nodes.empty())
        std::memcpy(m_pBlock.get() + starts.size_bytes(), nodes.data(), nodes.size_bytes());
    m_Count = static_cast<std::uint32_t>(starts.size() - 1);
}

std::span<const SigNode> SigList::operator[](std::size_t index) const noexcept
{
    // The block holds the starts and the nodes, trivially copyable, copied in by Assign.
    const auto* starts = reinterpret_cast<const std::uint32_t*>(m_pBlock.get());
    const auto* nodes = reinterpret_cast<const SigNode*>(m_pBlock.get() + sizeof(std::uint32_t) * (m_Count + 1));
    return std::span(nodes + starts[index], starts[index + 1] - starts[index]);
}

std::size_t TypeSigLength(std::span<const SigNode> nodes) noexcept
{
    // Each node stands for itself and owes its children; the type ends where nothing is owed.
    std::size_t owed = 1;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // owed is at least 1 here, as the loop returns on reaching 0, so this cannot wrap.
        --owed;
        switch (nodes[i].type) {
        case ELEMENT_TYPE_PTR:
        case ELEMENT_TYPE_BYREF:
        case ELEMENT_TYPE_SZARRAY:
        case ELEMENT_TYPE_ARRAY: ++owed; break;
        // One for the generic type's node and one per argument. For GENERICINST with value 2,
        // CLASS, STRING, SZARRAY, I4, owed after each node is 3, 2, 1, 1, 0, giving a length of 5.
        case ELEMENT_TYPE_GENERICINST: owed += std::size_t{1} + nodes[i].value; break;
        default: break;
        }
        if (owed == 0)
            return i + 1;
    }
    return 0;
}

// The result points into the caller's nodes and is good only as long as they are.
const SigNode* NamedTypeNode(std::span<const SigNode> type) noexcept
{
    if (type.empty())
        return nullptr;
    if (type[0].type == ELEMENT_TYPE_GENERICINST)
        return type.size() > 1 ? &type[1] : nullptr;
    if (type[0].type == ELEMENT_TYPE_CLASS || type[0].type == ELEMENT_TYPE_VALUETYPE)
        return &type[0];
    return nullptr;
}

bool DecodeMethodSig(PCCOR_SIGNATURE pbSig, ULONG cbSig, MethodSig& out)
{
    SigCursor cursor(pbSig, cbSig);
    // Emptied in place, so that a caller decoding many signatures into one keeps its room.
    out.callingConvention = 0;
    out.genericParameterCount = 0;
    out.returnType.clear();
    for (TypeSig& parameter : out.parameters)
        parameter.clear();
    return ReadMethod(cursor, out, 0);
}

bool DecodeFieldSig(PCCOR_SIGNATURE pbSig, ULONG cbSig, TypeSig& out)
{
    SigCursor cursor(pbSig, cbSig);
    std::uint8_t callingConvention = 0;
    out.clear();
    return cursor.Byte(callingConvention) &&
           (callingConvention & IMAGE_CEE_CS_CALLCONV_MASK) == IMAGE_CEE_CS_CALLCONV_FIELD && ReadType(cursor, out, 0);
}

// The parameter count precedes the type in the blob, so it is stored even if the type then fails.
// The index parameters' own types are left unread.
bool DecodePropertySig(PCCOR_SIGNATURE pbSig, ULONG cbSig, std::uint8_t& callingConvention, TypeSig& type,
                       std::uint32_t& parameterCount)
{
    SigCursor cursor(pbSig, cbSig);
    type.clear();
    return cursor.Byte(callingConvention) &&
           (callingConvention & IMAGE_CEE_CS_CALLCONV_MASK) == IMAGE_CEE_CS_CALLCONV_PROPERTY &&
           cursor.Compressed(parameterCount) && ReadType(cursor, type, 0);
}

bool DecodeTypeSpecSig(PCCOR_SIGNATURE pbSig, ULONG cbSig, TypeSig& out)
{
    SigCursor cursor(pbSig, cbSig);
    out.clear();
    return ReadType(cursor, out, 0);
}

} // namespace Orvendal::Xaml
