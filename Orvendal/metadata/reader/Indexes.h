#pragma once

#include "Orvendal/metadata/reader/Rows.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace Orvendal::Reader {

// Positions [first, end) in a list: a run of a list column, or of a key-ordered view.
struct Range {
    std::uint32_t first = 1;
    std::uint32_t end = 1;
};

// The value one column stores in a row.
template <auto Column>
std::uint32_t Stored(const Tables& tables, std::uint32_t rid) noexcept
{
    return RowView<decltype(Column)::table>(tables, rid).Raw(Column);
}

// Whether a column's values never decrease from one row to the next.
template <auto Column>
bool NonDecreasing(const Tables& tables) noexcept
{
    constexpr Table table = decltype(Column)::table;
    for (std::uint32_t rid = 2; rid <= tables.Rows(table); ++rid)
        if (Stored<Column>(tables, rid - 1) > Stored<Column>(tables, rid))
            return false;
    return true;
}

// A table's rows in the order of one key column, so that the rows of a key are found by binary search:
// the table itself where the file keeps it in that order, else an order sorted once.
template <auto Key>
class KeyedRows {
public:
    static constexpr Table table = decltype(Key)::table;

    void Build(const Tables& tables)
    {
        m_Tables = &tables;
        m_Order.clear();
        if (NonDecreasing<Key>(tables))
            return;
        m_Order.resize(tables.Rows(table));
        std::iota(m_Order.begin(), m_Order.end(), 1u);
        std::stable_sort(m_Order.begin(), m_Order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return Stored<Key>(tables, a) < Stored<Key>(tables, b);
        });
    }

    // The rows whose key is key, as positions of the ordered view.
    Range Of(std::uint32_t key) const noexcept { return {Bound(key, false), Bound(key, true)}; }
    Range All() const noexcept { return {1, m_Tables->Rows(table) + 1}; }
    std::uint32_t RowAt(std::uint32_t position) const noexcept
    {
        return m_Order.empty() ? position : m_Order[position - 1];
    }
    // The first row whose key is key; 0 when there is none.
    std::uint32_t FirstOf(std::uint32_t key) const noexcept
    {
        std::uint32_t position = Bound(key, false);
        return position <= m_Tables->Rows(table) && KeyAt(position) == key ? RowAt(position) : 0;
    }

    std::size_t Footprint() const noexcept { return sizeof(std::uint32_t) * m_Order.capacity(); }

private:
    std::uint32_t KeyAt(std::uint32_t position) const noexcept { return Stored<Key>(*m_Tables, RowAt(position)); }

    // The first position whose key is not below key (above: not at or below key).
    std::uint32_t Bound(std::uint32_t key, bool above) const noexcept
    {
        std::uint32_t low = 1, high = m_Tables->Rows(table) + 1;
        while (low < high) {
            std::uint32_t mid = low + (high - low) / 2;
            std::uint32_t at = KeyAt(mid);
            if (at < key || (above && at == key))
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    const Tables* m_Tables = nullptr;
    // Rows in key order; empty when the file's own order is already that.
    std::vector<std::uint32_t> m_Order;
};

// A list column (TypeDef.FieldList, MethodDef.ParamList, ...): each row of the owner table owns the run of
// list positions from its own value up to the next row's, and a position names a target row through the
// Ptr table (PtrRow is its column) where one is in use. Runs are clamped to the list, so that no value
// reads past it.
template <auto List, auto PtrRow>
class ListColumn {
public:
    static constexpr Table owner = decltype(List)::table;
    static constexpr Table ptr = decltype(PtrRow)::table;
    static constexpr Table target = decltype(List)::target;
    static_assert(decltype(PtrRow)::target == target, "the Ptr table names rows of the list's table");

    void Build(const Tables& tables)
    {
        m_Tables = &tables;
        m_Ordered = NonDecreasing<List>(tables);
        m_Position.clear();
        if (tables.Rows(ptr) == 0)
            return;
        m_Position.assign(std::size_t{tables.Rows(target)} + 1, 0);
        for (std::uint32_t position = tables.Rows(ptr); position >= 1; --position) {
            std::uint32_t rid = Stored<PtrRow>(tables, position);
            if (rid >= 1 && rid < m_Position.size())
                m_Position[rid] = position;
        }
    }

    // Whether the column never runs backwards; where it does, runs cannot be told apart and neither the
    // runs nor the owners below may be asked for.
    bool Ordered() const noexcept { return m_Ordered; }

    // The run of an owner row; empty for a row that does not exist.
    Range Of(std::uint32_t row) const noexcept
    {
        if (!m_Tables->HasRow(owner, row))
            return {};
        const std::uint32_t listEnd = ListEnd();
        const std::uint32_t first = std::max(std::min(Stored<List>(*m_Tables, row), listEnd), 1u);
        const std::uint32_t end =
            row < m_Tables->Rows(owner) ? std::min(Stored<List>(*m_Tables, row + 1), listEnd) : listEnd;
        return {first, std::max(first, end)};
    }

    // The target row at a list position (through the Ptr table where that is in use).
    std::uint32_t RowAt(std::uint32_t position) const noexcept
    {
        return m_Tables->Rows(ptr) == 0 ? position : Stored<PtrRow>(*m_Tables, position);
    }

    // The owner row whose run holds the target row; 0 when none does.
    std::uint32_t OwnerOf(std::uint32_t row) const noexcept
    {
        std::uint32_t position = m_Position.empty() ? row : (row < m_Position.size() ? m_Position[row] : 0);
        if (position == 0)
            return 0;
        // The last owner row whose value is <= position: the answer + 1 lies in [low, high].
        std::uint32_t low = 1, high = m_Tables->Rows(owner) + 1;
        while (low < high) {
            std::uint32_t mid = low + (high - low) / 2;
            if (Stored<List>(*m_Tables, mid) <= position)
                low = mid + 1;
            else
                high = mid;
        }
        return low - 1;
    }

    std::size_t Footprint() const noexcept { return sizeof(std::uint32_t) * m_Position.capacity(); }

private:
    std::uint32_t ListEnd() const noexcept
    {
        return (m_Tables->Rows(ptr) ? m_Tables->Rows(ptr) : m_Tables->Rows(target)) + 1;
    }

    const Tables* m_Tables = nullptr;
    bool m_Ordered = true;
    // Where a Ptr table is in use: the list position of each target row (0: not listed).
    std::vector<std::uint32_t> m_Position;
};

using MethodList = ListColumn<TypeDefColumns::MethodList, MethodPtrColumns::Method>;
using FieldList = ListColumn<TypeDefColumns::FieldList, FieldPtrColumns::Field>;
using ParamList = ListColumn<MethodDefColumns::ParamList, ParamPtrColumns::Param>;
using PropertyList = ListColumn<PropertyMapColumns::PropertyList, PropertyPtrColumns::Property>;
using EventList = ListColumn<EventMapColumns::EventList, EventPtrColumns::Event>;

// The lookups from an owner to its rows and back, built once per image so that each costs O(log n).
class Indexes {
public:
    // CLDB_E_FILE_CORRUPT when the method or property list runs backwards, so that runs cannot be told
    // apart. The other lists are checked where they are used.
    HRESULT Build(const Tables& tables);

    // The attributes whose Parent is codedParent, as positions of the Parent-ordered view.
    Range CustomAttributesOf(std::uint32_t codedParent) const noexcept { return m_CustomAttributes.Of(codedParent); }
    Range AllCustomAttributes() const noexcept { return m_CustomAttributes.All(); }
    std::uint32_t CustomAttributeAt(std::uint32_t position) const noexcept { return m_CustomAttributes.RowAt(position); }

    // The members of a TypeDef or MethodDef row and back.
    const MethodList& Methods() const noexcept { return m_Methods; }
    const FieldList& Fields() const noexcept { return m_Fields; }
    const ParamList& Params() const noexcept { return m_Params; }

    // The properties and events typeDef declares, as positions of their list; empty when it has none.
    Range PropertiesOf(std::uint32_t typeDef) const noexcept;
    Range EventsOf(std::uint32_t typeDef) const noexcept;
    std::uint32_t PropertyAt(std::uint32_t position) const noexcept { return m_Properties.RowAt(position); }
    std::uint32_t EventAt(std::uint32_t position) const noexcept { return m_Events.RowAt(position); }
    bool EventsOrdered() const noexcept { return m_Events.Ordered(); }

    // The TypeDef row whose list holds the row; 0 when none does.
    std::uint32_t MethodOwner(std::uint32_t method) const noexcept { return m_Methods.OwnerOf(method); }
    std::uint32_t PropertyOwner(std::uint32_t property) const noexcept;
    std::uint32_t EventOwner(std::uint32_t event) const noexcept;

    // Rows by their key.
    const KeyedRows<InterfaceImplColumns::Class>& InterfaceImpls() const noexcept { return m_InterfaceImpls; }
    const KeyedRows<NestedClassColumns::NestedClass>& NestedClasses() const noexcept { return m_NestedClasses; }
    const KeyedRows<GenericParamColumns::Owner>& GenericParams() const noexcept { return m_GenericParams; }
    const KeyedRows<ConstantColumns::Parent>& Constants() const noexcept { return m_Constants; }
    const KeyedRows<MethodSemanticsColumns::Association>& Semantics() const noexcept { return m_Semantics; }

    // The bytes the indexes hold, for the memory figures of the benchmark.
    std::size_t Footprint() const noexcept;

private:
    const Tables* m_Tables = nullptr;
    KeyedRows<CustomAttributeColumns::Parent> m_CustomAttributes;
    KeyedRows<InterfaceImplColumns::Class> m_InterfaceImpls;
    KeyedRows<NestedClassColumns::NestedClass> m_NestedClasses;
    KeyedRows<GenericParamColumns::Owner> m_GenericParams;
    KeyedRows<ConstantColumns::Parent> m_Constants;
    KeyedRows<MethodSemanticsColumns::Association> m_Semantics;
    MethodList m_Methods;
    FieldList m_Fields;
    ParamList m_Params;
    PropertyList m_Properties;
    EventList m_Events;
    // The PropertyMap and EventMap row of each TypeDef row (0: none).
    std::vector<std::uint32_t> m_PropertyMapOf;
    std::vector<std::uint32_t> m_EventMapOf;
};

} // namespace Orvendal::Reader
