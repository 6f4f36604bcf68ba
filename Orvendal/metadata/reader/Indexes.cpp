/*
 * Builds the lookups an image needs when it opens, and links TypeDef rows to their properties and
 * events in both directions. Each link takes two steps, because a PropertyMap or EventMap row sits
 * between the type and its list. Build has to run first: it keeps a pointer to the tables, which
 * the owner lookups and the indexes built on first use read through, so the tables must outlive
 * this object.
 */
#include "Orvendal/metadata/reader/Indexes.h"

#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Reader {
namespace {

// The first row of a map table (PropertyMap, EventMap) for each TypeDef row, by its Parent column; 0 for
// none.
template <auto Parent>
std::vector<std::uint32_t> MapOf(const Tables& tables)
{
    constexpr Table map = decltype(Parent)::table;
    std::vector<std::uint32_t> rows(std::size_t{tables.Rows(Table::TypeDef)} + 1, 0);
    // Walking down lets the lowest row win when several name one parent: rows 2 and 5 with parent
    // 3 leave rows[3] at 2. A parent of 0 or past the TypeDef table is skipped.
    for (std::uint32_t row = tables.Rows(map); row >= 1; --row) {
        std::uint32_t parent = Stored<Parent>(tables, row);
        if (parent >= 1 && parent < rows.size())
            rows[parent] = row;
    }
    return rows;
}

} // namespace

std::uint64_t LargestKey(const Tables& tables, ColumnKind kind, std::uint8_t target) noexcept
{
    if (kind == ColumnKind::Rows)
        return tables.Rows(static_cast<Table>(target));
    const CodedIndexSchema& schema = Schema(static_cast<CodedIndex>(target));
    std::uint64_t rows = 0;
    for (const auto& table : schema.tables)
        if (table)
            rows = std::max<std::uint64_t>(rows, tables.Rows(*table));
    // Setting every tag bit makes this an upper bound for any tag on the largest row: 5 rows with
    // 2 tag bits give (5 << 2) | 3 = 23.
    return (rows << schema.tagBits) | ((1u << schema.tagBits) - 1);
}

HRESULT Indexes::Build(const Tables& tables)
{
    m_Tables = &tables;
    m_Methods.Build(tables);
    m_Properties.Build(tables);
    // The event list is not part of this test, so EventsOrdered must be asked before its runs are
    // used.
    if (!m_Methods.Ordered() || !m_Properties.Ordered())
        return CLDB_E_FILE_CORRUPT;
    m_Events.Build(tables);
    m_CustomAttributes.Build(tables);

    m_PropertyMapOf = MapOf<PropertyMapColumns::Parent>(tables);
    m_EventMapOf = MapOf<EventMapColumns::Parent>(tables);
    return S_OK;
}

Range Indexes::PropertiesOf(std::uint32_t typeDef) const noexcept
{
    // A type without a map row has 0 stored here, and Of(0) gives an empty run.
    return typeDef < m_PropertyMapOf.size() ? m_Properties.Of(m_PropertyMapOf[typeDef]) : Range{};
}

Range Indexes::EventsOf(std::uint32_t typeDef) const noexcept
{
    return typeDef < m_EventMapOf.size() ? m_Events.Of(m_EventMapOf[typeDef]) : Range{};
}

std::uint32_t Indexes::PropertyOwner(std::uint32_t property) const noexcept
{
    std::uint32_t map = m_Properties.OwnerOf(property);
    return map == 0 ? 0 : Stored<PropertyMapColumns::Parent>(*m_Tables, map);
}

std::uint32_t Indexes::EventOwner(std::uint32_t event) const noexcept
{
    std::uint32_t map = m_Events.OwnerOf(event);
    return map == 0 ? 0 : Stored<EventMapColumns::Parent>(*m_Tables, map);
}

std::size_t Indexes::Footprint() const noexcept
{
    // Capacities are counted, not sizes, and an index not yet built on demand adds 0, so the
    // figure can grow after opening.
    return m_CustomAttributes.Footprint() + m_InterfaceImpls.Footprint() + m_NestedClasses.Footprint() +
           m_GenericParams.Footprint() + m_Constants.Footprint() + m_Semantics.Footprint() + m_Methods.Footprint() +
           m_Fields.Footprint() + m_Params.Footprint() + m_Properties.Footprint() + m_Events.Footprint() +
           sizeof(std::uint32_t) * (m_PropertyMapOf.capacity() + m_EventMapOf.capacity());
}

} // namespace Orvendal::Reader
