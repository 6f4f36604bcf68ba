#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvendal::Testing {

// A heap's bytes and the entries already in it, so that equal entries share one offset.
class HeapBuilder {
public:
    explicit HeapBuilder(std::size_t leadingZeros) : m_bytes(leadingZeros, 0) {}

    std::uint32_t Size() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::uint32_t Append(std::span<const std::uint8_t> bytes);

protected:
    // Returns the offset of an entry equal to `entry`, appending it first if it is new.
    std::uint32_t Intern(std::string entry);

private:
    std::vector<std::uint8_t> m_bytes;
    std::unordered_map<std::string, std::uint32_t> m_offsets;
};

class StringHeapBuilder : public HeapBuilder {
public:
    StringHeapBuilder() : HeapBuilder(1) {}
    std::uint32_t Add(std::string_view utf8Bytes);
};

class BlobHeapBuilder : public HeapBuilder {
public:
    BlobHeapBuilder() : HeapBuilder(1) {}
    std::uint32_t Add(std::span<const std::uint8_t> bytes);
};

void AppendCompressed(std::string& out, std::uint32_t value);

} // namespace Orvendal::Testing
