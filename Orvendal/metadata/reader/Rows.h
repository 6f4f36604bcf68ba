/*
 * Gives typed, read-only access to the rows of the metadata tables. A row class names its table
 * through RowView, which finds the row's bytes and the table's layout once; each accessor then
 * passes a column constant to Get, which calls Raw for the stored number and converts it by the
 * column's kind. Columns are checked against the table when compiling, while their offsets and
 * widths come from the image. No cell is cached, and the views only point at data they do not own.
 */
#pragma once

#include "Orvendal/metadata/reader/Tables.h"

namespace Orvendal::Reader {

// A row of table T: where its bytes are and how its table lays them out, resolved once when the view is
// made. Cells are read in place, only when asked for, and only through the columns of T; a row that does
// not exist reads as zeros. Every row the view can point at lies within its stream (Tables::Row), so a
// cell is read without a check of its own.
template <Table T>
class RowView {
public:
    // m_Row is computed from m_Layout, so m_Layout must stay declared first: members are
    // initialized in the order of their declaration, not of this list.
    RowView(const Tables& tables, std::uint32_t rid) noexcept
        : m_Layout(&tables.Layout(T)), m_Row(tables.Row(*m_Layout, rid))
    {
    }

    // The value a column stores: a number, an index, or a coded value as it is stored.
    template <std::uint8_t P, ColumnKind K, auto Target>
    std::uint32_t Raw(ColumnOf<T, P, K, Target>) const noexcept
    {
        // The first three kinds have a fixed width. Heap, row and coded indexes are 2 or 4 bytes
        // wide depending on the image, so their width is looked up in the layout: an index into a
        // table of 65535 rows takes 2 bytes, one into a table of 65536 takes 4.
        const std::uint8_t* cell = m_Row + m_Layout->columnOffset[P];
        if constexpr (K == ColumnKind::U8)
            return cell[0];
        else if constexpr (K == ColumnKind::U16)
            return Little16(cell);
        else if constexpr (K == ColumnKind::U32)
            return Little32(cell);
        else
            return m_Layout->columnWidth[P] == 2 ? Little16(cell) : Little32(cell);
    }

    // The value of a column as its kind reads: a heap index of its heap's type, a decoded token for a coded
    // index (none for a tag that names no table), a number otherwise.
    template <std::uint8_t P, ColumnKind K, auto Target>
    auto Get(ColumnOf<T, P, K, Target> column) const noexcept
    {
        // The kind is known when compiling, so each column gives its own return type. For a coded
        // index into TypeDef, TypeRef and TypeSpec with two tag bits, a raw 14 is row 3 with tag
        // 2, the TypeSpec token 0x1B000003. A Rows column falls to the last branch and stays a
        // bare row number.
        const std::uint32_t raw = Raw(column);
        if constexpr (K == ColumnKind::String)
            return StringIndex{raw};
        else if constexpr (K == ColumnKind::Guid)
            return GuidIndex{raw};
        else if constexpr (K == ColumnKind::Blob)
            return BlobIndex{raw};
        else if constexpr (K == ColumnKind::Coded)
            return Tables::Decode(Target, raw);
        else
            return raw;
    }

private:
    static std::uint32_t Little16(const std::uint8_t* cell) noexcept
    {
        // Built byte by byte, because cells need not be aligned and are little-endian whatever the
        // host: 0x34, 0x12 reads as 0x1234.
        return std::uint32_t{cell[0]} | std::uint32_t{cell[1]} << 8;
    }
    static std::uint32_t Little32(const std::uint8_t* cell) noexcept
    {
        // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        return std::uint32_t{cell[0]} | std::uint32_t{cell[1]} << 8 | std::uint32_t{cell[2]} << 16 |
               std::uint32_t{cell[3]} << 24;
    }

    // Views copy these two pointers, so the tables and the stream's bytes must outlive every copy.
    const TableLayout* m_Layout;
    const std::uint8_t* m_Row;
};

// The rows the reader reads, with one accessor per column it uses.

class TypeRefRow : public RowView<Table::TypeRef> {
public:
    using RowView::RowView;
    // All four values of the two-bit tag name a table here: Module, ModuleRef, AssemblyRef or
    // TypeRef, the last for a nested type.
    std::optional<mdToken> ResolutionScope() const noexcept { return Get(TypeRefColumns::ResolutionScope); }
    StringIndex Name() const noexcept { return Get(TypeRefColumns::TypeName); }
    StringIndex Namespace() const noexcept { return Get(TypeRefColumns::TypeNamespace); }
};

class TypeDefRow : public RowView<Table::TypeDef> {
public:
    using RowView::RowView;
    std::uint32_t Flags() const noexcept { return Get(TypeDefColumns::Flags); }
    StringIndex Name() const noexcept { return Get(TypeDefColumns::TypeName); }
    StringIndex Namespace() const noexcept { return Get(TypeDefColumns::TypeNamespace); }
    // Tag 3 names no table and gives none. A stored 0 has tag 0 and row 0, the nil TypeDef, as for
    // an interface, which extends nothing.
    std::optional<mdToken> Extends() const noexcept { return Get(TypeDefColumns::Extends); }
};

class FieldRow : public RowView<Table::Field> {
public:
    using RowView::RowView;
    // Two bytes in the file, widened to 32 bits here like the other small numbers.
    std::uint32_t Flags() const noexcept { return Get(FieldColumns::Flags); }
    StringIndex Name() const noexcept { return Get(FieldColumns::Name); }
    BlobIndex Signature() const noexcept { return Get(FieldColumns::Signature); }
};

class MethodDefRow : public RowView<Table::MethodDef> {
public:
    using RowView::RowView;
    // Zero for a method without a body in the image, such as an abstract one, so test it before
    // mapping it to bytes.
    std::uint32_t Rva() const noexcept { return Get(MethodDefColumns::RVA); }
    std::uint32_t ImplFlags() const noexcept { return Get(MethodDefColumns::ImplFlags); }
    std::uint32_t Flags() const noexcept { return Get(MethodDefColumns::Flags); }
    StringIndex Name() const noexcept { return Get(MethodDefColumns::Name); }
    BlobIndex Signature() const noexcept { return Get(MethodDefColumns::Signature); }
};

class ParamRow : public RowView<Table::Param> {
public:
    using RowView::RowView;
    std::uint32_t Flags() const noexcept { return Get(ParamColumns::Flags); }
    // 0 stands for the return value; the parameters themselves count from 1.
    std::uint32_t Sequence() const noexcept { return Get(ParamColumns::Sequence); }
    StringIndex Name() const noexcept { return Get(ParamColumns::Name); }
};

class InterfaceImplRow : public RowView<Table::InterfaceImpl> {
public:
    using RowView::RowView;
    // A bare TypeDef row number, unlike Interface below, which is a full token: 5 here means token
    // 0x02000005.
    std::uint32_t Class() const noexcept { return Get(InterfaceImplColumns::Class); }
    std::optional<mdToken> Interface() const noexcept { return Get(InterfaceImplColumns::Interface); }
};

class MemberRefRow : public RowView<Table::MemberRef> {
public:
    using RowView::RowView;
    // Three tag bits for five tables: tags 5 to 7 give none.
    std::optional<mdToken> Class() const noexcept { return Get(MemberRefColumns::Class); }
    StringIndex Name() const noexcept { return Get(MemberRefColumns::Name); }
    BlobIndex Signature() const noexcept { return Get(MemberRefColumns::Signature); }
};

class ConstantRow : public RowView<Table::Constant> {
public:
    using RowView::RowView;
    // The element type that tells how to read the bytes of Value; a null reference is stored as
    // the class type with a four-byte zero.
    std::uint32_t Type() const noexcept { return Get(ConstantColumns::Type); }
    BlobIndex Value() const noexcept { return Get(ConstantColumns::Value); }
};

class CustomAttributeRow : public RowView<Table::CustomAttribute> {
public:
    using RowView::RowView;
    // Five tag bits for 22 tables: tags 22 to 31 give none.
    std::optional<mdToken> Parent() const noexcept { return Get(CustomAttributeColumns::Parent); }
    // The attribute's constructor, not its class. Only tags 2 (MethodDef) and 3 (MemberRef) name a
    // table.
    std::optional<mdToken> Type() const noexcept { return Get(CustomAttributeColumns::Type); }
    BlobIndex Value() const noexcept { return Get(CustomAttributeColumns::Value); }
};

class EventRow : public RowView<Table::Event> {
public:
    using RowView::RowView;
    std::uint32_t Flags() const noexcept { return Get(EventColumns::EventFlags); }
    StringIndex Name() const noexcept { return Get(EventColumns::Name); }
    std::optional<mdToken> EventType() const noexcept { return Get(EventColumns::EventType); }
};

class PropertyRow : public RowView<Table::Property> {
public:
    using RowView::RowView;
    std::uint32_t Flags() const noexcept { return Get(PropertyColumns::Flags); }
    StringIndex Name() const noexcept { return Get(PropertyColumns::Name); }
    // Despite the name, a blob holding the property's signature, not a token of a type.
    BlobIndex Type() const noexcept { return Get(PropertyColumns::Type); }
};

class MethodSemanticsRow : public RowView<Table::MethodSemantics> {
public:
    using RowView::RowView;
    // A bit mask that tells a getter, a setter or an event's accessors apart.
    std::uint32_t Semantics() const noexcept { return Get(MethodSemanticsColumns::Semantics); }
    // A bare MethodDef row number, not a token.
    std::uint32_t Method() const noexcept { return Get(MethodSemanticsColumns::Method); }
};

class TypeSpecRow : public RowView<Table::TypeSpec> {
public:
    using RowView::RowView;
    BlobIndex Signature() const noexcept { return Get(TypeSpecColumns::Signature); }
};

class AssemblyRow : public RowView<Table::Assembly> {
public:
    using RowView::RowView;
    std::uint32_t HashAlgId() const noexcept { return Get(AssemblyColumns::HashAlgId); }
    std::uint32_t MajorVersion() const noexcept { return Get(AssemblyColumns::MajorVersion); }
    std::uint32_t MinorVersion() const noexcept { return Get(AssemblyColumns::MinorVersion); }
    std::uint32_t BuildNumber() const noexcept { return Get(AssemblyColumns::BuildNumber); }
    std::uint32_t RevisionNumber() const noexcept { return Get(AssemblyColumns::RevisionNumber); }
    std::uint32_t Flags() const noexcept { return Get(AssemblyColumns::Flags); }
    BlobIndex PublicKey() const noexcept { return Get(AssemblyColumns::PublicKey); }
    StringIndex Name() const noexcept { return Get(AssemblyColumns::Name); }
    StringIndex Culture() const noexcept { return Get(AssemblyColumns::Culture); }
};

class AssemblyRefRow : public RowView<Table::AssemblyRef> {
public:
    using RowView::RowView;
    std::uint32_t MajorVersion() const noexcept { return Get(AssemblyRefColumns::MajorVersion); }
    std::uint32_t MinorVersion() const noexcept { return Get(AssemblyRefColumns::MinorVersion); }
    std::uint32_t BuildNumber() const noexcept { return Get(AssemblyRefColumns::BuildNumber); }
    std::uint32_t RevisionNumber() const noexcept { return Get(AssemblyRefColumns::RevisionNumber); }
    std::uint32_t Flags() const noexcept { return Get(AssemblyRefColumns::Flags); }
    // A flag bit in Flags tells whether the blob is the full public key or its eight-byte token.
    BlobIndex PublicKeyOrToken() const noexcept { return Get(AssemblyRefColumns::PublicKeyOrToken); }
    StringIndex Name() const noexcept { return Get(AssemblyRefColumns::Name); }
    StringIndex Culture() const noexcept { return Get(AssemblyRefColumns::Culture); }
    BlobIndex HashValue() const noexcept { return Get(AssemblyRefColumns::HashValue); }
};

class ExportedTypeRow : public RowView<Table::ExportedType> {
public:
    using RowView::RowView;
    std::uint32_t Flags() const noexcept { return Get(ExportedTypeColumns::Flags); }
    // A hint about a row in another module's TypeDef table, so it must not be looked up in this
    // image.
    std::uint32_t TypeDefId() const noexcept { return Get(ExportedTypeColumns::TypeDefId); }
    StringIndex Name() const noexcept { return Get(ExportedTypeColumns::TypeName); }
    StringIndex Namespace() const noexcept { return Get(ExportedTypeColumns::TypeNamespace); }
    // Where the type is found: a file, another assembly, or the enclosing ExportedType for a
    // nested type. Tag 3 gives none.
    std::optional<mdToken> Implementation() const noexcept { return Get(ExportedTypeColumns::Implementation); }
};

class NestedClassRow : public RowView<Table::NestedClass> {
public:
    using RowView::RowView;
    // A bare TypeDef row number, not a token.
    std::uint32_t EnclosingClass() const noexcept { return Get(NestedClassColumns::EnclosingClass); }
};

class GenericParamRow : public RowView<Table::GenericParam> {
public:
    using RowView::RowView;
    // Counts from 0 within the owner, left to right.
    std::uint32_t Number() const noexcept { return Get(GenericParamColumns::Number); }
    std::uint32_t Flags() const noexcept { return Get(GenericParamColumns::Flags); }
    // One tag bit: a raw 7 is row 3 with tag 1, a MethodDef; a raw 6 is row 3 of TypeDef.
    std::optional<mdToken> Owner() const noexcept { return Get(GenericParamColumns::Owner); }
    StringIndex Name() const noexcept { return Get(GenericParamColumns::Name); }
};

} // namespace Orvendal::Reader
