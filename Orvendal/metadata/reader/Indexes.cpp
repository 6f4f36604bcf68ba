#include "Orvendal/metadata/reader/Indexes.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>
#include <numeric>

namespace Orvendal::Reader {
namespace {

// Whether the column's values never decrease from one row to the next.
bool NonDecreasing(const Tables& tables, Table table, std::uint32_t column)
{
    for (std::uint32_t rid = 2; rid <= tables.Rows(table); ++rid)
        if (tables.Cell(table, rid - 1, column) > tables.Cell(table, rid, column))
            return false;
    return true;
}

// The list position of each row a Ptr table names (its one column); empty when the Ptr table is not in use.
std::vector<std::uint32_t> InversePtr(const Tables& tables, Table ptr, Table target)
{
    std::vector<std::uint32_t> positions;
    if (tables.Rows(ptr) == 0)
        return positions;
    positions.assign(std::size_t{tables.Rows(target)} + 1, 0);
    for (std::uint32_t position = tables.Rows(ptr); position >= 1; --position) {
        std::uint32_t rid = tables.Cell(ptr, position, 0);
        if (rid >= 1 && rid < positions.size())
            positions[rid] = position;
    }
    return positions;
}

// The last row of table whose list column is <= position, 0 when there is none. The column was checked
// to be non-decreasing.
std::uint32_t LastAtOrBefore(const Tables& tables, Table table, std::uint32_t column, std::uint32_t position)
{
    std::uint32_t low = 1, high = tables.Rows(table) + 1; // the answer + 1 lies in [low, high]
    while (low < high) {
        std::uint32_t mid = low + (high - low) / 2;
        if (tables.Cell(table, mid, column) <= position)
            low = mid + 1;
        else
            high = mid;
    }
    return low - 1;
}

} // namespace

HRESULT Indexes::Build(const Tables& tables)
{
    m_Tables = &tables;
    if (!NonDecreasing(tables, Table::TypeDef, Col::TypeDef_MethodList) ||
        !NonDecreasing(tables, Table::PropertyMap, Col::PropertyMap_PropertyList))
        return CLDB_E_FILE_CORRUPT;

    if (!NonDecreasing(tables, Table::CustomAttribute, Col::CustomAttribute_Parent)) {
        m_CustomAttributeOrder.resize(tables.Rows(Table::CustomAttribute));
        std::iota(m_CustomAttributeOrder.begin(), m_CustomAttributeOrder.end(), 1u);
        std::stable_sort(m_CustomAttributeOrder.begin(), m_CustomAttributeOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
            return tables.Cell(Table::CustomAttribute, a, Col::CustomAttribute_Parent) <
                   tables.Cell(Table::CustomAttribute, b, Col::CustomAttribute_Parent);
        });
    }

    m_PropertyMapOf.assign(std::size_t{tables.Rows(Table::TypeDef)} + 1, 0);
    for (std::uint32_t map = tables.Rows(Table::PropertyMap); map >= 1; --map) {
        std::uint32_t parent = tables.Cell(Table::PropertyMap, map, Col::PropertyMap_Parent);
        if (parent >= 1 && parent < m_PropertyMapOf.size())
            m_PropertyMapOf[parent] = map;
    }

    m_MethodPosition = InversePtr(tables, Table::MethodPtr, Table::MethodDef);
    m_PropertyPosition = InversePtr(tables, Table::PropertyPtr, Table::Property);
    return S_OK;
}

std::uint32_t Indexes::Parent(std::uint32_t position) const noexcept
{
    return m_Tables->Cell(Table::CustomAttribute, CustomAttributeAt(position), Col::CustomAttribute_Parent);
}

Range Indexes::CustomAttributesOf(std::uint32_t codedParent) const noexcept
{
    std::uint32_t count = m_Tables->Rows(Table::CustomAttribute);
    std::uint32_t low = 1, high = count + 1;
    while (low < high) {
        std::uint32_t mid = low + (high - low) / 2;
        if (Parent(mid) >= codedParent)
            high = mid;
        else
            low = mid + 1;
    }
    // The run is walked to its end rather than searched for: the caller goes through it all the same.
    std::uint32_t end = low;
    while (end <= count && Parent(end) == codedParent)
        ++end;
    return {low, end};
}

Range Indexes::PropertiesOf(std::uint32_t typeDef) const noexcept
{
    std::uint32_t map = typeDef < m_PropertyMapOf.size() ? m_PropertyMapOf[typeDef] : 0;
    if (map == 0)
        return {};
    const Tables& tables = *m_Tables;
    std::uint32_t listEnd =
        (tables.Rows(Table::PropertyPtr) ? tables.Rows(Table::PropertyPtr) : tables.Rows(Table::Property)) + 1;
    std::uint32_t first = std::min(tables.Cell(Table::PropertyMap, map, Col::PropertyMap_PropertyList), listEnd);
    std::uint32_t end = map < tables.Rows(Table::PropertyMap)
                            ? std::min(tables.Cell(Table::PropertyMap, map + 1, Col::PropertyMap_PropertyList), listEnd)
                            : listEnd;
    first = std::max(first, 1u);
    return {first, std::max(first, end)};
}

std::uint32_t Indexes::PropertyAt(std::uint32_t position) const noexcept
{
    if (m_Tables->Rows(Table::PropertyPtr) == 0)
        return position;
    return m_Tables->Cell(Table::PropertyPtr, position, Col::PropertyPtr_Property);
}

std::uint32_t Indexes::MethodOwner(std::uint32_t method) const noexcept
{
    std::uint32_t position = m_MethodPosition.empty() ? method : m_MethodPosition[method];
    if (position == 0)
        return 0;
    return LastAtOrBefore(*m_Tables, Table::TypeDef, Col::TypeDef_MethodList, position);
}

std::uint32_t Indexes::PropertyOwner(std::uint32_t property) const noexcept
{
    std::uint32_t position = m_PropertyPosition.empty() ? property : m_PropertyPosition[property];
    if (position == 0)
        return 0;
    std::uint32_t map = LastAtOrBefore(*m_Tables, Table::PropertyMap, Col::PropertyMap_PropertyList, position);
    return map == 0 ? 0 : m_Tables->Cell(Table::PropertyMap, map, Col::PropertyMap_Parent);
}

std::size_t Indexes::Footprint() const noexcept
{
    return sizeof(std::uint32_t) * (m_CustomAttributeOrder.capacity() + m_PropertyMapOf.capacity() +
                                    m_MethodPosition.capacity() + m_PropertyPosition.capacity());
}

} // namespace Orvendal::Reader
