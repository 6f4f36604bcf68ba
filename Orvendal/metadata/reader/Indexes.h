#pragma once

#include "Orvendal/metadata/reader/Rows.h"

#include <algorithm>
#include <atomic>
#include <mutex>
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

// The values of one column by row number, for the loops and searches that read one column of many rows:
// where the column lies and how wide it is are resolved once. A row that does not exist reads as 0; every
// other lies within the stream, as Tables::Row promises.
template <auto Column>
class ColumnValues {
public:
    static constexpr Table table = decltype(Column)::table;

    ColumnValues() = default;
    explicit ColumnValues(const Tables& tables) noexcept
    {
        const TableLayout& layout = tables.Layout(table);
        m_Rows = layout.rows;
        m_RowSize = layout.rowSize;
        m_Width = layout.columnWidth[decltype(Column)::position];
        m_First = tables.Row(layout, 1) + layout.columnOffset[decltype(Column)::position];
    }

    std::uint32_t At(std::uint32_t rid) const noexcept
    {
        // rid 0 wraps past every row.
        if (rid - 1 >= m_Rows)
            return 0;
        const std::uint8_t* cell = m_First + std::size_t{rid - 1} * m_RowSize;
        if (m_Width == 1)
            return cell[0];
        if (m_Width == 2)
            return std::uint32_t{cell[0]} | std::uint32_t{cell[1]} << 8;
        return std::uint32_t{cell[0]} | std::uint32_t{cell[1]} << 8 | std::uint32_t{cell[2]} << 16 |
               std::uint32_t{cell[3]} << 24;
    }

private:
    const std::uint8_t* m_First = nullptr;
    std::uint32_t m_Rows = 0;
    std::uint32_t m_RowSize = 0;
    std::uint32_t m_Width = 0;
};

// Bounds in a non-decreasing sequence of keys at positions [1, count]. The first position of every block of
// 2^shift key values is kept, so that a search covers only the positions of its key's block: a few steps
// for keys spread as files spread them, however long the sequence, and never more than a binary search.
// Keys above maxKey (which no caller asks for) all fall in the last block.
class BlockIndex {
public:
    // Whether the keys never decrease, which the bounds need: where they do, the index is left empty.
    template <typename KeyAt>
    bool Build(std::uint32_t count, std::uint64_t maxKey, unsigned shift, KeyAt&& keyAt)
    {
        m_Count = count;
        m_Shift = shift;
        m_Starts.assign(static_cast<std::size_t>(maxKey >> shift) + 2, count + 1);
        std::size_t block = 0;
        std::uint64_t last = 0;
        for (std::uint32_t position = 1; position <= count; ++position) {
            const std::uint64_t key = keyAt(position);
            if (key < last) {
                m_Starts.clear();
                return false;
            }
            last = key;
            // Each block this key reaches, and no earlier position did, starts here.
            while (block < m_Starts.size() && (std::uint64_t{block} << shift) <= key)
                m_Starts[block++] = position;
        }
        // Blocks above the last key keep their start past the end.
        return true;
    }

    // The first position whose key is not below key; count + 1 when there is none.
    template <typename KeyAt>
    std::uint32_t LowerBound(std::uint64_t key, KeyAt&& keyAt) const noexcept
    {
        if (m_Starts.empty())
            return m_Count + 1;
        const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(key >> m_Shift, m_Starts.size() - 1));
        std::uint32_t low = block == 0 ? 1 : m_Starts[block];
        std::uint32_t high = block + 1 < m_Starts.size() ? m_Starts[block + 1] : m_Count + 1;
        // The answer lies in [low, high].
        while (low < high) {
            std::uint32_t mid = low + (high - low) / 2;
            if (keyAt(mid) < key)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }

    std::size_t Footprint() const noexcept { return sizeof(std::uint32_t) * m_Starts.capacity(); }

private:
    std::uint32_t m_Count = 0;
    unsigned m_Shift = 0;
    std::vector<std::uint32_t> m_Starts;
};

// The largest key a column can hold that names a row: the row count of its table, or for a coded index the
// largest row of its tables with the largest tag.
std::uint64_t LargestKey(const Tables& tables, ColumnKind kind, std::uint8_t target) noexcept;

// Blocks as narrow as there are rows to fill them: a search in one then takes a step or two, and the index
// holds no more blocks than rows.
constexpr unsigned BlockShift(std::uint64_t largestKey, std::uint32_t rows) noexcept
{
    unsigned shift = 0;
    while ((largestKey >> shift) + 1 > std::max<std::uint64_t>(rows, 1))
        ++shift;
    return shift;
}

// A table's rows in the order of one key column, so that the rows of a key are found by a search within
// its block: the table itself where the file keeps it in that order, else an order sorted once.
template <auto Key>
class KeyedRows {
public:
    static constexpr Table table = decltype(Key)::table;

    void Build(const Tables& tables)
    {
        m_Tables = &tables;
        m_Keys = ColumnValues<Key>(tables);
        m_Order.clear();
        constexpr auto kind = decltype(Key)::kind;
        constexpr auto target = static_cast<std::uint8_t>(decltype(Key)::target);
        const std::uint32_t rows = tables.Rows(table);
        const std::uint64_t largest = LargestKey(tables, kind, target);
        const auto keyAt = [this](std::uint32_t position) { return KeyAt(position); };
        // Files mostly keep the table in key order: blocks built over it show whether they do.
        if (m_Blocks.Build(rows, largest, BlockShift(largest, rows), keyAt))
            return;
        m_Order.resize(rows);
        std::iota(m_Order.begin(), m_Order.end(), 1u);
        std::stable_sort(m_Order.begin(), m_Order.end(),
                         [this](std::uint32_t a, std::uint32_t b) { return m_Keys.At(a) < m_Keys.At(b); });
        m_Blocks.Build(rows, largest, BlockShift(largest, rows), keyAt);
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

    std::size_t Footprint() const noexcept
    {
        return sizeof(std::uint32_t) * m_Order.capacity() + m_Blocks.Footprint();
    }

private:
    std::uint32_t KeyAt(std::uint32_t position) const noexcept { return m_Keys.At(RowAt(position)); }

    // The first position whose key is not below key (above: not at or below key).
    std::uint32_t Bound(std::uint32_t key, bool above) const noexcept
    {
        return m_Blocks.LowerBound(std::uint64_t{key} + (above ? 1 : 0),
                                   [this](std::uint32_t position) { return KeyAt(position); });
    }

    const Tables* m_Tables = nullptr;
    ColumnValues<Key> m_Keys;
    // Rows in key order; empty when the file's own order is already that.
    std::vector<std::uint32_t> m_Order;
    BlockIndex m_Blocks;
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
        m_Values = ColumnValues<List>(tables);
        m_Rows = ColumnValues<PtrRow>(tables);
        m_Position.clear();
        if (tables.Rows(ptr) != 0) {
            m_Position.assign(std::size_t{tables.Rows(target)} + 1, 0);
            for (std::uint32_t position = tables.Rows(ptr); position >= 1; --position) {
                std::uint32_t rid = m_Rows.At(position);
                if (rid >= 1 && rid < m_Position.size())
                    m_Position[rid] = position;
            }
        }
        // The owners are found by their list values, which only an ordered column can give.
        m_Ordered = m_Blocks.Build(tables.Rows(owner), ListEnd(), 5,
                                   [this](std::uint32_t at) { return m_Values.At(at); });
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
        const std::uint32_t first = std::max(std::min(m_Values.At(row), listEnd), 1u);
        const std::uint32_t end = row < m_Tables->Rows(owner) ? std::min(m_Values.At(row + 1), listEnd) : listEnd;
        return {first, std::max(first, end)};
    }

    // The target row at a list position (through the Ptr table where that is in use).
    std::uint32_t RowAt(std::uint32_t position) const noexcept
    {
        return m_Tables->Rows(ptr) == 0 ? position : m_Rows.At(position);
    }

    // The owner row whose run holds the target row; 0 when none does.
    std::uint32_t OwnerOf(std::uint32_t row) const noexcept
    {
        std::uint32_t position = m_Position.empty() ? row : (row < m_Position.size() ? m_Position[row] : 0);
        if (position == 0 || !m_Ordered)
            return 0;
        // The last owner row whose value is <= position.
        return m_Blocks.LowerBound(std::uint64_t{position} + 1, [this](std::uint32_t at) { return m_Values.At(at); }) - 1;
    }

    std::size_t Footprint() const noexcept
    {
        return sizeof(std::uint32_t) * m_Position.capacity() + m_Blocks.Footprint();
    }

private:
    std::uint32_t ListEnd() const noexcept
    {
        return (m_Tables->Rows(ptr) ? m_Tables->Rows(ptr) : m_Tables->Rows(target)) + 1;
    }

    const Tables* m_Tables = nullptr;
    ColumnValues<List> m_Values;
    ColumnValues<PtrRow> m_Rows;
    bool m_Ordered = true;
    // Where a Ptr table is in use: the list position of each target row (0: not listed).
    std::vector<std::uint32_t> m_Position;
    BlockIndex m_Blocks;
};

using MethodList = ListColumn<TypeDefColumns::MethodList, MethodPtrColumns::Method>;
using FieldList = ListColumn<TypeDefColumns::FieldList, FieldPtrColumns::Field>;
using ParamList = ListColumn<MethodDefColumns::ParamList, ParamPtrColumns::Param>;
using PropertyList = ListColumn<PropertyMapColumns::PropertyList, PropertyPtrColumns::Property>;
using EventList = ListColumn<EventMapColumns::EventList, EventPtrColumns::Event>;

// An index built on its first use, by whichever thread asks first while the others wait: a load that
// never asks (the model reads no fields, parameters, constants or accessors) never pays for it. Building
// may run out of memory; the next use tries again.
template <typename Index>
class Lazy {
public:
    const Index& Get(const Tables& tables) const
    {
        std::call_once(m_Once, [&] {
            m_Index.Build(tables);
            m_Built = true;
        });
        return m_Index;
    }

    std::size_t Footprint() const noexcept { return m_Built ? m_Index.Footprint() : 0; }

private:
    mutable std::once_flag m_Once;
    mutable Index m_Index;
    mutable std::atomic<bool> m_Built{false};
};

// The lookups from an owner to its rows and back, built once per image so that each costs O(log n): those
// a load of the model uses when the image opens, the others when first asked for.
class Indexes {
public:
    // CLDB_E_FILE_CORRUPT when the method or property list runs backwards, so that runs cannot be told
    // apart. The other lists are checked where they are used.
    HRESULT Build(const Tables& tables);

    // The attributes whose Parent is codedParent, as positions of the Parent-ordered view.
    Range CustomAttributesOf(std::uint32_t codedParent) const noexcept { return m_CustomAttributes.Of(codedParent); }
    Range AllCustomAttributes() const noexcept { return m_CustomAttributes.All(); }
    const KeyedRows<CustomAttributeColumns::Parent>& CustomAttributes() const noexcept { return m_CustomAttributes; }

    // The members of a TypeDef or MethodDef row and back.
    const MethodList& Methods() const noexcept { return m_Methods; }
    const FieldList& Fields() const { return m_Fields.Get(*m_Tables); }
    const ParamList& Params() const { return m_Params.Get(*m_Tables); }

    // The properties and events typeDef declares, as positions of their list; empty when it has none.
    Range PropertiesOf(std::uint32_t typeDef) const noexcept;
    Range EventsOf(std::uint32_t typeDef) const noexcept;
    const PropertyList& Properties() const noexcept { return m_Properties; }
    const EventList& Events() const noexcept { return m_Events; }
    bool EventsOrdered() const noexcept { return m_Events.Ordered(); }

    // The TypeDef row whose list holds the row; 0 when none does.
    std::uint32_t MethodOwner(std::uint32_t method) const noexcept { return m_Methods.OwnerOf(method); }
    std::uint32_t PropertyOwner(std::uint32_t property) const noexcept;
    std::uint32_t EventOwner(std::uint32_t event) const noexcept;

    // Rows by their key.
    const KeyedRows<InterfaceImplColumns::Class>& InterfaceImpls() const { return m_InterfaceImpls.Get(*m_Tables); }
    const KeyedRows<NestedClassColumns::NestedClass>& NestedClasses() const { return m_NestedClasses.Get(*m_Tables); }
    const KeyedRows<GenericParamColumns::Owner>& GenericParams() const { return m_GenericParams.Get(*m_Tables); }
    const KeyedRows<ConstantColumns::Parent>& Constants() const { return m_Constants.Get(*m_Tables); }
    const KeyedRows<MethodSemanticsColumns::Association>& Semantics() const { return m_Semantics.Get(*m_Tables); }

    // The bytes the indexes hold, for the memory figures of the benchmark.
    std::size_t Footprint() const noexcept;

private:
    const Tables* m_Tables = nullptr;
    KeyedRows<CustomAttributeColumns::Parent> m_CustomAttributes;
    Lazy<KeyedRows<InterfaceImplColumns::Class>> m_InterfaceImpls;
    Lazy<KeyedRows<NestedClassColumns::NestedClass>> m_NestedClasses;
    Lazy<KeyedRows<GenericParamColumns::Owner>> m_GenericParams;
    Lazy<KeyedRows<ConstantColumns::Parent>> m_Constants;
    Lazy<KeyedRows<MethodSemanticsColumns::Association>> m_Semantics;
    MethodList m_Methods;
    Lazy<FieldList> m_Fields;
    Lazy<ParamList> m_Params;
    PropertyList m_Properties;
    EventList m_Events;
    // The PropertyMap and EventMap row of each TypeDef row (0: none).
    std::vector<std::uint32_t> m_PropertyMapOf;
    std::vector<std::uint32_t> m_EventMapOf;
};

} // namespace Orvendal::Reader
