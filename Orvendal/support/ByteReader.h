#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Orvendal {

// A compressed unsigned integer of a blob or signature and the bytes it took.
struct CompressedUInt {
    std::uint32_t value;
    std::uint32_t size;
};

// The one way the library looks at bytes of a file: random-access reads at offsets. Offsets and sizes are
// 64-bit so that any sum of two 32-bit values from the file is exact; a read that does not fit gives no
// value instead of touching memory outside the range.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) noexcept : m_Bytes(bytes) {}

    std::uint64_t Size() const noexcept { return m_Bytes.size(); }
    const std::uint8_t* Data() const noexcept { return m_Bytes.data(); }

    bool Contains(std::uint64_t offset, std::uint64_t size) const noexcept
    {
        return offset <= m_Bytes.size() && size <= m_Bytes.size() - offset;
    }

    std::optional<ByteReader> Sub(std::uint64_t offset, std::uint64_t size) const noexcept
    {
        if (!Contains(offset, size))
            return std::nullopt;
        return ByteReader(m_Bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
    }

    // From offset to the end; empty at the end, none beyond it.
    std::optional<ByteReader> From(std::uint64_t offset) const noexcept
    {
        if (offset > m_Bytes.size())
            return std::nullopt;
        return Sub(offset, m_Bytes.size() - offset);
    }

    std::optional<std::uint8_t> U8(std::uint64_t offset) const noexcept { return Little<std::uint8_t>(offset); }
    std::optional<std::uint16_t> U16(std::uint64_t offset) const noexcept { return Little<std::uint16_t>(offset); }
    std::optional<std::uint32_t> U32(std::uint64_t offset) const noexcept { return Little<std::uint32_t>(offset); }
    std::optional<std::uint64_t> U64(std::uint64_t offset) const noexcept { return Little<std::uint64_t>(offset); }

    // The compressed unsigned integer at offset: 1, 2 or 4 bytes, big-endian, its size in the top bits.
    std::optional<CompressedUInt> Compressed(std::uint64_t offset) const noexcept
    {
        auto first = U8(offset);
        if (!first)
            return std::nullopt;
        if ((*first & 0x80) == 0)
            return CompressedUInt{*first, 1};
        if ((*first & 0xC0) == 0x80) {
            auto second = U8(offset + 1);
            if (!second)
                return std::nullopt;
            return CompressedUInt{(std::uint32_t{*first & 0x3Fu} << 8) | *second, 2};
        }
        if ((*first & 0xE0) == 0xC0) {
            if (!Contains(offset, 4))
                return std::nullopt;
            std::uint32_t value = *first & 0x1Fu;
            for (std::uint64_t i = 1; i < 4; ++i)
                value = (value << 8) | m_Bytes[static_cast<std::size_t>(offset + i)];
            return CompressedUInt{value, 4};
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> Bytes() const noexcept { return m_Bytes; }

private:
    template <typename T>
    std::optional<T> Little(std::uint64_t offset) const noexcept
    {
        if (!Contains(offset, sizeof(T)))
            return std::nullopt;
        T value = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            value = static_cast<T>((value << 8) | m_Bytes[static_cast<std::size_t>(offset) + i]);
        return value;
    }

    std::span<const std::uint8_t> m_Bytes;
};

// Reads bytes front to back, as a signature or an attribute value is laid out: each read that fits
// consumes what it read; one that does not gives no value and consumes nothing.
class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(ByteReader bytes) noexcept : m_Bytes(bytes) {}
    // A caller's pointer and length; a null pointer is taken as no bytes.
    ByteCursor(const std::uint8_t* data, std::uint64_t size) noexcept
        : m_Bytes(data ? std::span<const std::uint8_t>(data, static_cast<std::size_t>(size))
                       : std::span<const std::uint8_t>())
    {
    }

    // How far the cursor has read, and what is left.
    std::uint64_t Position() const noexcept { return m_At; }
    std::uint64_t Left() const noexcept { return m_Bytes.Size() - m_At; }
    bool AtEnd() const noexcept { return Left() == 0; }
    // The next byte without consuming it.
    std::optional<std::uint8_t> Peek() const noexcept { return m_Bytes.U8(m_At); }

    std::optional<std::uint8_t> U8() noexcept { return Consume(m_Bytes.U8(m_At), 1); }
    std::optional<std::uint16_t> U16() noexcept { return Consume(m_Bytes.U16(m_At), 2); }
    std::optional<std::uint32_t> U32() noexcept { return Consume(m_Bytes.U32(m_At), 4); }
    std::optional<std::uint64_t> U64() noexcept { return Consume(m_Bytes.U64(m_At), 8); }

    std::optional<std::uint32_t> Compressed() noexcept
    {
        auto value = m_Bytes.Compressed(m_At);
        if (!value)
            return std::nullopt;
        m_At += value->size;
        return value->value;
    }

    // The next size bytes as a reader of their own.
    std::optional<ByteReader> Take(std::uint64_t size) noexcept
    {
        auto bytes = m_Bytes.Sub(m_At, size);
        if (bytes)
            m_At += size;
        return bytes;
    }

    bool Skip(std::uint64_t size) noexcept { return Take(size).has_value(); }
    void SkipToEnd() noexcept { m_At = m_Bytes.Size(); }

private:
    template <typename T>
    std::optional<T> Consume(std::optional<T> value, std::uint64_t size) noexcept
    {
        if (value)
            m_At += size;
        return value;
    }

    ByteReader m_Bytes;
    std::uint64_t m_At = 0;
};

} // namespace Orvendal
