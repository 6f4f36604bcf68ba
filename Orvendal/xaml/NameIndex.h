#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Orvendal::Xaml {

// Names to numbers, built once and then only read (from any thread). Open addressing over one array of
// slots: a file's tens of thousands of type names cost no allocation each, as a map's nodes would. Of a
// name added twice, the first number is kept. The names are views whose text must outlive the index; names
// and numbers fit in 32 bits, as a file's strings and rows do.
class NameIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Room for count names without growing.
    void Reserve(std::size_t count);
    void Add(std::string_view name, std::size_t number);
    // The number of the name; kNone if it was not added.
    std::size_t Find(std::string_view name) const noexcept;

private:
    // An index lives as long as its file: an entry is two words, without its hash, which is made again only
    // where the slots grow (never in an index reserved for its names).
    struct Entry {
        const char* text;
        std::uint32_t size;
        std::uint32_t number;

        std::string_view Name() const noexcept { return {text, size}; }
    };

    // The slot holding the name (its entry plus one), or the empty slot where it would go.
    std::size_t SlotOf(std::string_view name, std::size_t hash) const noexcept;
    void Grow(std::size_t slotCount);

    std::vector<Entry> m_Entries;
    std::vector<std::uint32_t> m_Slots; // an entry's index plus one, 0 when free; a power of two in size
};

} // namespace Orvendal::Xaml
