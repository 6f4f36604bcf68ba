#pragma once

#include "Orvendal/metadata/reader/Tables.h"

#include <vector>

namespace Orvendal::Reader {

// Positions [first, end) in a list: a run of a list column, or of the Parent-ordered attribute view.
struct Range {
    std::uint32_t first = 1;
    std::uint32_t end = 1;
};

// The lookups from an owner to its rows and back, built once per image so that each costs O(log n).
class Indexes {
public:
    // CLDB_E_FILE_CORRUPT when a list column runs backwards, so that runs cannot be told apart.
    HRESULT Build(const Tables& tables);

    // The attributes whose Parent is codedParent, as positions of the Parent-ordered view.
    Range CustomAttributesOf(std::uint32_t codedParent) const noexcept;
    Range AllCustomAttributes() const noexcept { return {1, m_Tables->Rows(Table::CustomAttribute) + 1}; }
    std::uint32_t CustomAttributeAt(std::uint32_t position) const noexcept
    {
        return m_CustomAttributeOrder.empty() ? position : m_CustomAttributeOrder[position - 1];
    }

    // The properties typeDef declares, as positions of the property list; empty when it has none.
    Range PropertiesOf(std::uint32_t typeDef) const noexcept;
    // The Property row at a list position (through PropertyPtr where that is in use).
    std::uint32_t PropertyAt(std::uint32_t position) const noexcept;

    // The TypeDef row whose list holds the row; 0 when none does.
    std::uint32_t MethodOwner(std::uint32_t method) const noexcept;
    std::uint32_t PropertyOwner(std::uint32_t property) const noexcept;

    // The bytes the indexes hold, for the memory figures of the benchmark.
    std::size_t Footprint() const noexcept;

private:
    std::uint32_t Parent(std::uint32_t position) const noexcept;

    const Tables* m_Tables = nullptr;
    // Attribute rows in Parent order; empty when the file's own order is already that.
    std::vector<std::uint32_t> m_CustomAttributeOrder;
    // The PropertyMap row of each TypeDef row (0: none).
    std::vector<std::uint32_t> m_PropertyMapOf;
    // Where a Ptr table is in use: the list position of each real row (0: not listed).
    std::vector<std::uint32_t> m_MethodPosition;
    std::vector<std::uint32_t> m_PropertyPosition;
};

} // namespace Orvendal::Reader
