#pragma once

#include "Orvendal/metadata/reader/Tables.h"

#include <vector>

namespace Orvendal::Reader {

// Positions [first, end) in a list: a run of a list column, or of a key-ordered view.
struct Range {
    std::uint32_t first = 1;
    std::uint32_t end = 1;
};

// A table's rows in the order of one key column, so that the rows of a key are found by binary search:
// the table itself where the file keeps it in that order, else an order sorted once.
class KeyedRows {
public:
    void Build(const Tables& tables, Table table, std::uint32_t keyColumn);

    // The rows whose key is key, as positions of the ordered view.
    Range Of(std::uint32_t key) const noexcept;
    Range All() const noexcept { return {1, m_Tables->Rows(m_Table) + 1}; }
    std::uint32_t RowAt(std::uint32_t position) const noexcept
    {
        return m_Order.empty() ? position : m_Order[position - 1];
    }
    // The first row whose key is key; 0 when there is none.
    std::uint32_t FirstOf(std::uint32_t key) const noexcept;

    std::size_t Footprint() const noexcept { return sizeof(std::uint32_t) * m_Order.capacity(); }

private:
    std::uint32_t Key(std::uint32_t position) const noexcept;
    // The first position whose key is not below key (above: not at or below key).
    std::uint32_t Bound(std::uint32_t key, bool above) const noexcept;

    const Tables* m_Tables = nullptr;
    Table m_Table = Table::Module;
    std::uint32_t m_Column = 0;
    // Rows in key order; empty when the file's own order is already that.
    std::vector<std::uint32_t> m_Order;
};

// A list column (TypeDef.FieldList, MethodDef.ParamList, ...): each row of the owner table owns the run of
// list positions from its own value up to the next row's, and a position names a target row through the
// Ptr table where one is in use. Runs are clamped to the list, so that no value reads past it.
class ListColumn {
public:
    void Build(const Tables& tables, Table owner, std::uint32_t column, Table ptr, Table target);

    // Whether the column never runs backwards; where it does, runs cannot be told apart and neither the
    // runs nor the owners below may be asked for.
    bool Ordered() const noexcept { return m_Ordered; }

    // The run of an owner row; empty for a row that does not exist.
    Range Of(std::uint32_t owner) const noexcept;
    // The target row at a list position (through the Ptr table where that is in use).
    std::uint32_t RowAt(std::uint32_t position) const noexcept;
    // The owner row whose run holds the target row; 0 when none does.
    std::uint32_t OwnerOf(std::uint32_t row) const noexcept;

    std::size_t Footprint() const noexcept { return sizeof(std::uint32_t) * m_Position.capacity(); }

private:
    std::uint32_t ListEnd() const noexcept;

    const Tables* m_Tables = nullptr;
    Table m_Owner = Table::Module;
    std::uint32_t m_Column = 0;
    Table m_Ptr = Table::Module;
    Table m_Target = Table::Module;
    bool m_Ordered = true;
    // Where a Ptr table is in use: the list position of each target row (0: not listed).
    std::vector<std::uint32_t> m_Position;
};

// The lookups from an owner to its rows and back, built once per image so that each costs O(log n).
class Indexes {
public:
    // CLDB_E_FILE_CORRUPT when the method or property list runs backwards, so that runs cannot be told
    // apart. The other lists are checked where they are used.
    HRESULT Build(const Tables& tables);

    // The attributes whose Parent is codedParent, as positions of the Parent-ordered view.
    Range CustomAttributesOf(std::uint32_t codedParent) const noexcept { return m_CustomAttributes.Of(codedParent); }
    Range AllCustomAttributes() const noexcept { return m_CustomAttributes.All(); }
    std::uint32_t CustomAttributeAt(std::uint32_t position) const noexcept
    {
        return m_CustomAttributes.RowAt(position);
    }

    // The members of a TypeDef or MethodDef row and back: TypeDef.MethodList, TypeDef.FieldList,
    // MethodDef.ParamList.
    const ListColumn& Methods() const noexcept { return m_Methods; }
    const ListColumn& Fields() const noexcept { return m_Fields; }
    const ListColumn& Params() const noexcept { return m_Params; }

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

    // Rows by their key: InterfaceImpl by Class, NestedClass by NestedClass, GenericParam by Owner,
    // Constant by Parent, MethodSemantics by Association.
    const KeyedRows& InterfaceImpls() const noexcept { return m_InterfaceImpls; }
    const KeyedRows& NestedClasses() const noexcept { return m_NestedClasses; }
    const KeyedRows& GenericParams() const noexcept { return m_GenericParams; }
    const KeyedRows& Constants() const noexcept { return m_Constants; }
    const KeyedRows& Semantics() const noexcept { return m_Semantics; }

    // The bytes the indexes hold, for the memory figures of the benchmark.
    std::size_t Footprint() const noexcept;

private:
    const Tables* m_Tables = nullptr;
    KeyedRows m_CustomAttributes;
    KeyedRows m_InterfaceImpls;
    KeyedRows m_NestedClasses;
    KeyedRows m_GenericParams;
    KeyedRows m_Constants;
    KeyedRows m_Semantics;
    ListColumn m_Methods;
    ListColumn m_Fields;
    ListColumn m_Params;
    ListColumn m_Properties;
    ListColumn m_Events;
    // The PropertyMap and EventMap row of each TypeDef row (0: none).
    std::vector<std::uint32_t> m_PropertyMapOf;
    std::vector<std::uint32_t> m_EventMapOf;
};

} // namespace Orvendal::Reader
