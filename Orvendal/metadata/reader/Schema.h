#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace Orvendal::Reader {

// The tables of the metadata, by their numbers.
enum class Table : std::uint8_t {
    Module = 0x00, TypeRef = 0x01, TypeDef = 0x02, FieldPtr = 0x03, Field = 0x04, MethodPtr = 0x05,
    MethodDef = 0x06, ParamPtr = 0x07, Param = 0x08, InterfaceImpl = 0x09, MemberRef = 0x0A, Constant = 0x0B,
    CustomAttribute = 0x0C, FieldMarshal = 0x0D, DeclSecurity = 0x0E, ClassLayout = 0x0F, FieldLayout = 0x10,
    StandAloneSig = 0x11, EventMap = 0x12, EventPtr = 0x13, Event = 0x14, PropertyMap = 0x15,
    PropertyPtr = 0x16, Property = 0x17, MethodSemantics = 0x18, MethodImpl = 0x19, ModuleRef = 0x1A,
    TypeSpec = 0x1B, ImplMap = 0x1C, FieldRVA = 0x1D, EncLog = 0x1E, EncMap = 0x1F, Assembly = 0x20,
    AssemblyProcessor = 0x21, AssemblyOS = 0x22, AssemblyRef = 0x23, AssemblyRefProcessor = 0x24,
    AssemblyRefOS = 0x25, File = 0x26, ExportedType = 0x27, ManifestResource = 0x28, NestedClass = 0x29,
    GenericParam = 0x2A, MethodSpec = 0x2B, GenericParamConstraint = 0x2C,
};

constexpr std::size_t kTableCount = 0x2D;

enum class CodedIndex : std::uint8_t {
    TypeDefOrRef, HasConstant, HasCustomAttribute, HasFieldMarshal, HasDeclSecurity, MemberRefParent,
    HasSemantics, MethodDefOrRef, MemberForwarded, Implementation, CustomAttributeType, ResolutionScope,
    TypeOrMethodDef,
};

// A coded index's tables in tag order; a tag with no table (unused, or past the list) names nothing.
struct CodedIndexSchema {
    std::uint8_t tagBits;
    std::span<const std::optional<Table>> tables;
};

namespace CodedTables {
using T = Table;
inline constexpr std::optional<Table> kNone = std::nullopt;
inline constexpr std::optional<Table> kTypeDefOrRef[] = {T::TypeDef, T::TypeRef, T::TypeSpec};
inline constexpr std::optional<Table> kHasConstant[] = {T::Field, T::Param, T::Property};
inline constexpr std::optional<Table> kHasCustomAttribute[] = {
    T::MethodDef, T::Field, T::TypeRef, T::TypeDef, T::Param, T::InterfaceImpl, T::MemberRef, T::Module,
    T::DeclSecurity, T::Property, T::Event, T::StandAloneSig, T::ModuleRef, T::TypeSpec, T::Assembly,
    T::AssemblyRef, T::File, T::ExportedType, T::ManifestResource, T::GenericParam, T::GenericParamConstraint,
    T::MethodSpec};
inline constexpr std::optional<Table> kHasFieldMarshal[] = {T::Field, T::Param};
inline constexpr std::optional<Table> kHasDeclSecurity[] = {T::TypeDef, T::MethodDef, T::Assembly};
inline constexpr std::optional<Table> kMemberRefParent[] = {T::TypeDef, T::TypeRef, T::ModuleRef, T::MethodDef,
                                                           T::TypeSpec};
inline constexpr std::optional<Table> kHasSemantics[] = {T::Event, T::Property};
inline constexpr std::optional<Table> kMethodDefOrRef[] = {T::MethodDef, T::MemberRef};
inline constexpr std::optional<Table> kMemberForwarded[] = {T::Field, T::MethodDef};
inline constexpr std::optional<Table> kImplementation[] = {T::File, T::AssemblyRef, T::ExportedType};
inline constexpr std::optional<Table> kCustomAttributeType[] = {kNone, kNone, T::MethodDef, T::MemberRef, kNone};
inline constexpr std::optional<Table> kResolutionScope[] = {T::Module, T::ModuleRef, T::AssemblyRef, T::TypeRef};
inline constexpr std::optional<Table> kTypeOrMethodDef[] = {T::TypeDef, T::MethodDef};

// By CodedIndex, in its order.
inline constexpr CodedIndexSchema kSchemas[] = {
    {2, kTypeDefOrRef}, {2, kHasConstant}, {5, kHasCustomAttribute}, {1, kHasFieldMarshal}, {2, kHasDeclSecurity},
    {3, kMemberRefParent}, {1, kHasSemantics}, {1, kMethodDefOrRef}, {1, kMemberForwarded}, {2, kImplementation},
    {3, kCustomAttributeType}, {2, kResolutionScope}, {1, kTypeOrMethodDef},
};
} // namespace CodedTables

// Known when the reader compiles, so that a cell of a coded column decodes with its tag width and tables
// folded in.
constexpr const CodedIndexSchema& Schema(CodedIndex index) noexcept
{
    return CodedTables::kSchemas[static_cast<std::size_t>(index)];
}

enum class ColumnKind : std::uint8_t { U8, U16, U32, String, Guid, Blob, Rows, Coded };

// Indexes into the heaps, each of its own type, so that an index cannot be looked up in another heap.
struct StringIndex {
    std::uint32_t value;
};
struct GuidIndex {
    std::uint32_t value;
};
struct BlobIndex {
    std::uint32_t value;
};

// A column as the row layout needs it: its table, its position in the row, its kind, and the Table of a
// Rows column or the CodedIndex of a Coded one.
struct Column {
    Table table;
    std::uint8_t position;
    ColumnKind kind;
    std::uint8_t target;
};

// One column of one table, its table, position and kind carried in its type: a row view reads only the
// columns of its own table, and each column knows at compile time how it is decoded.
template <Table T, std::uint8_t Position, ColumnKind Kind, auto Target = std::uint8_t{0}>
struct ColumnOf {
    static constexpr Table table = T;
    static constexpr std::uint8_t position = Position;
    static constexpr ColumnKind kind = Kind;
    static constexpr auto target = Target;

    constexpr operator Column() const noexcept { return {T, Position, Kind, static_cast<std::uint8_t>(Target)}; }
};

template <Table T, std::uint8_t P>
using U8Column = ColumnOf<T, P, ColumnKind::U8>;
template <Table T, std::uint8_t P>
using U16Column = ColumnOf<T, P, ColumnKind::U16>;
template <Table T, std::uint8_t P>
using U32Column = ColumnOf<T, P, ColumnKind::U32>;
template <Table T, std::uint8_t P>
using StringColumn = ColumnOf<T, P, ColumnKind::String>;
template <Table T, std::uint8_t P>
using GuidColumn = ColumnOf<T, P, ColumnKind::Guid>;
template <Table T, std::uint8_t P>
using BlobColumn = ColumnOf<T, P, ColumnKind::Blob>;
// A row number of table To (a simple index, or the start of a list).
template <Table T, std::uint8_t P, Table To>
using RowsColumn = ColumnOf<T, P, ColumnKind::Rows, To>;
template <Table T, std::uint8_t P, CodedIndex C>
using CodedColumn = ColumnOf<T, P, ColumnKind::Coded, C>;

constexpr std::size_t kMaxColumns = 9;

} // namespace Orvendal::Reader
