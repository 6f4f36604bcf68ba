/*
 * Builds metadata heaps as growing byte buffers whose entries are named by their offset. Strings
 * get a closing zero byte and blobs a compressed length in front, and Intern then stores each
 * distinct entry once. Empty input returns 0, the zero byte both heaps start with.
 */
#include "testing/writer/Heaps.h"

#include <stdexcept>

namespace Orvendal::Testing {

// Bypasses the table of known entries, so bytes added here are never shared with a later equal
// entry.
std::uint32_t HeapBuilder::Append(std::span<const std::uint8_t> bytes)
{
    const auto offset = Size();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return offset;
}

std::uint32_t HeapBuilder::Intern(std::string entry)
{
    // Size() is read before the bytes are inserted, so a new entry is given its own start.
    const auto [it, added] = m_offsets.try_emplace(std::move(entry), Size());
    if (added)
        m_bytes.insert(m_bytes.end(), it->first.begin(), it->first.end());
    return it->second;
}

std::uint32_t StringHeapBuilder::Add(std::string_view utf8Bytes)
{
    if (utf8Bytes.empty())
        return 0;
    std::string entry(utf8Bytes);
    entry.push_back('\0');
    return Intern(std::move(entry));
}

std::uint32_t BlobHeapBuilder::Add(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return 0;
    std::string entry;
    entry.reserve(bytes.size() + 4);
    AppendCompressed(entry, static_cast<std::uint32_t>(bytes.size()));
    entry.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return Intern(std::move(entry));
}

void AppendCompressed(std::string& out, std::uint32_t value)
{
    // The top bits of the first byte tell the length of the form: 0x7F is 7F, 0x80 becomes 80 80,
    // and 0x4000 becomes C0 00 40 00.
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x4000) {
        out.push_back(static_cast<char>(0x80 | (value >> 8)));
        out.push_back(static_cast<char>(value & 0xFF));
    } else if (value < 0x20000000) {
        out.push_back(static_cast<char>(0xC0 | (value >> 24)));
        out.push_back(static_cast<char>((value >> 16) & 0xFF));
        out.push_back(static_cast<char>((value >> 8) & 0xFF));
        out.push_back(static_cast<char>(value & 0xFF));
    } else {
        throw std::length_error("a blob longer than a compressed length can say");
    }
}

} // namespace Orvendal::Testing
