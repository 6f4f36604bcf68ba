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

// The first row of each TypeDef in a map table (PropertyMap, EventMap) by its Parent column; 0 for none.
std::vector<std::uint32_t> MapOf(const Tables& tables, Table map, std::uint32_t parentColumn)
{
    std::vector<std::uint32_t> rows(std::size_t{tables.Rows(Table::TypeDef)} + 1, 0);
    for (std::uint32_t row = tables.Rows(map); row >= 1; --row) {
        std::uint32_t parent = tables.Cell(map, row, parentColumn);
        if (parent >= 1 && parent < rows.size())
            rows[parent] = row;
    }
    return rows;
}

} // namespace

void KeyedRows::Build(const Tables& tables, Table table, std::uint32_t keyColumn)
{
    m_Tables = &tables;
    m_Table = table;
    m_Column = keyColumn;
    m_Order.clear();
    if (NonDecreasing(tables, table, keyColumn))
        return;
    m_Order.resize(tables.Rows(table));
    std::iota(m_Order.begin(), m_Order.end(), 1u);
    std::stable_sort(m_Order.begin(), m_Order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return tables.Cell(table, a, keyColumn) < tables.Cell(table, b, keyColumn);
    });
}

std::uint32_t KeyedRows::Key(std::uint32_t position) const noexcept
{
    return m_Tables->Cell(m_Table, RowAt(position), m_Column);
}

std::uint32_t KeyedRows::Bound(std::uint32_t key, bool above) const noexcept
{
    std::uint32_t low = 1, high = m_Tables->Rows(m_Table) + 1;
    while (low < high) {
        std::uint32_t mid = low + (high - low) / 2;
        std::uint32_t at = Key(mid);
        if (at < key || (above && at == key))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

Range KeyedRows::Of(std::uint32_t key) const noexcept { return {Bound(key, false), Bound(key, true)}; }

std::uint32_t KeyedRows::FirstOf(std::uint32_t key) const noexcept
{
    std::uint32_t position = Bound(key, false);
    return position <= m_Tables->Rows(m_Table) && Key(position) == key ? RowAt(position) : 0;
}

void ListColumn::Build(const Tables& tables, Table owner, std::uint32_t column, Table ptr, Table target)
{
    m_Tables = &tables;
    m_Owner = owner;
    m_Column = column;
    m_Ptr = ptr;
    m_Target = target;
    m_Ordered = NonDecreasing(tables, owner, column);
    m_Position.clear();
    if (tables.Rows(ptr) == 0)
        return;
    m_Position.assign(std::size_t{tables.Rows(target)} + 1, 0);
    for (std::uint32_t position = tables.Rows(ptr); position >= 1; --position) {
        std::uint32_t rid = tables.Cell(ptr, position, Col::Ptr_Row);
        if (rid >= 1 && rid < m_Position.size())
            m_Position[rid] = position;
    }
}

std::uint32_t ListColumn::ListEnd() const noexcept
{
    return (m_Tables->Rows(m_Ptr) ? m_Tables->Rows(m_Ptr) : m_Tables->Rows(m_Target)) + 1;
}

Range ListColumn::Of(std::uint32_t owner) const noexcept
{
    if (!m_Tables->HasRow(m_Owner, owner))
        return {};
    std::uint32_t listEnd = ListEnd();
    std::uint32_t first = std::max(std::min(m_Tables->Cell(m_Owner, owner, m_Column), listEnd), 1u);
    std::uint32_t end =
        owner < m_Tables->Rows(m_Owner) ? std::min(m_Tables->Cell(m_Owner, owner + 1, m_Column), listEnd) : listEnd;
    return {first, std::max(first, end)};
}

std::uint32_t ListColumn::RowAt(std::uint32_t position) const noexcept
{
    if (m_Tables->Rows(m_Ptr) == 0)
        return position;
    return m_Tables->Cell(m_Ptr, position, Col::Ptr_Row);
}

std::uint32_t ListColumn::OwnerOf(std::uint32_t row) const noexcept
{
    std::uint32_t position = m_Position.empty() ? row : (row < m_Position.size() ? m_Position[row] : 0);
    if (position == 0)
        return 0;
    // The last owner row whose value is <= position: the answer + 1 lies in [low, high].
    std::uint32_t low = 1, high = m_Tables->Rows(m_Owner) + 1;
    while (low < high) {
        std::uint32_t mid = low + (high - low) / 2;
        if (m_Tables->Cell(m_Owner, mid, m_Column) <= position)
            low = mid + 1;
        else
            high = mid;
    }
    return low - 1;
}

HRESULT Indexes::Build(const Tables& tables)
{
    m_Tables = &tables;
    m_Methods.Build(tables, Table::TypeDef, Col::TypeDef_MethodList, Table::MethodPtr, Table::MethodDef);
    m_Properties.Build(tables, Table::PropertyMap, Col::PropertyMap_PropertyList, Table::PropertyPtr, Table::Property);
    if (!m_Methods.Ordered() || !m_Properties.Ordered())
        return CLDB_E_FILE_CORRUPT;
    m_Fields.Build(tables, Table::TypeDef, Col::TypeDef_FieldList, Table::FieldPtr, Table::Field);
    m_Params.Build(tables, Table::MethodDef, Col::MethodDef_ParamList, Table::ParamPtr, Table::Param);
    m_Events.Build(tables, Table::EventMap, Col::EventMap_EventList, Table::EventPtr, Table::Event);

    m_CustomAttributes.Build(tables, Table::CustomAttribute, Col::CustomAttribute_Parent);
    m_InterfaceImpls.Build(tables, Table::InterfaceImpl, Col::InterfaceImpl_Class);
    m_NestedClasses.Build(tables, Table::NestedClass, Col::NestedClass_NestedClass);
    m_GenericParams.Build(tables, Table::GenericParam, Col::GenericParam_Owner);
    m_Constants.Build(tables, Table::Constant, Col::Constant_Parent);
    m_Semantics.Build(tables, Table::MethodSemantics, Col::MethodSemantics_Association);

    m_PropertyMapOf = MapOf(tables, Table::PropertyMap, Col::PropertyMap_Parent);
    m_EventMapOf = MapOf(tables, Table::EventMap, Col::EventMap_Parent);
    return S_OK;
}

Range Indexes::PropertiesOf(std::uint32_t typeDef) const noexcept
{
    return typeDef < m_PropertyMapOf.size() ? m_Properties.Of(m_PropertyMapOf[typeDef]) : Range{};
}

Range Indexes::EventsOf(std::uint32_t typeDef) const noexcept
{
    return typeDef < m_EventMapOf.size() ? m_Events.Of(m_EventMapOf[typeDef]) : Range{};
}

std::uint32_t Indexes::PropertyOwner(std::uint32_t property) const noexcept
{
    std::uint32_t map = m_Properties.OwnerOf(property);
    return map == 0 ? 0 : m_Tables->Cell(Table::PropertyMap, map, Col::PropertyMap_Parent);
}

std::uint32_t Indexes::EventOwner(std::uint32_t event) const noexcept
{
    std::uint32_t map = m_Events.OwnerOf(event);
    return map == 0 ? 0 : m_Tables->Cell(Table::EventMap, map, Col::EventMap_Parent);
}

std::size_t Indexes::Footprint() const noexcept
{
    return m_CustomAttributes.Footprint() + m_InterfaceImpls.Footprint() + m_NestedClasses.Footprint() +
        m_GenericParams.Footprint() + m_Constants.Footprint() + m_Semantics.Footprint() + m_Methods.Footprint() +
        m_Fields.Footprint() + m_Params.Footprint() + m_Properties.Footprint() + m_Events.Footprint() +
        sizeof(std::uint32_t) * (m_PropertyMapOf.capacity() + m_EventMapOf.capacity());
}

} // namespace Orvendal::Reader
