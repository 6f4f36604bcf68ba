#pragma once

#include "testing/writer/Table.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Orvendal::Testing {

enum class ColumnKind : std::uint8_t { U8, U16, U32, String, Guid, Blob, Rows, Coded };

enum class CodedIndex : std::uint8_t {
    TypeDefOrRef, HasConstant, HasCustomAttribute, HasFieldMarshal, HasDeclSecurity, MemberRefParent,
    HasSemantics, MethodDefOrRef, MemberForwarded, Implementation, CustomAttributeType, ResolutionScope,
    TypeOrMethodDef,
};

struct Column {
    const char* name;
    ColumnKind kind;
    std::uint8_t target; // the table of a Rows column, the CodedIndex of a Coded column
};

struct TableSchema {
    const char* name;
    std::span<const Column> columns;
};

using RowCounts = std::array<std::uint32_t, kTableCount>;

// The tables a coded index can name, by tag; kUnusedTag marks a tag the format leaves unused.
struct CodedIndexSchema {
    unsigned tagBits;
    std::span<const std::uint8_t> tables;
};

constexpr std::uint8_t kUnusedTag = 0xFF;

// The metadata root starts with this signature ("BSJB"); the tables stream starts with a header of this many
// bytes before its row counts.
constexpr std::uint32_t kMetadataSignature = 0x424A5342;
constexpr std::uint32_t kTablesHeaderSize = 24;

// HeapSizes bits: which heap indexes are four bytes wide, and whether four extra bytes follow the row counts.
constexpr std::uint8_t kWideStrings = 0x01;
constexpr std::uint8_t kWideGuids = 0x02;
constexpr std::uint8_t kWideBlobs = 0x04;
constexpr std::uint8_t kExtraData = 0x40;

const TableSchema& SchemaOf(Table table);
const CodedIndexSchema& SchemaOf(CodedIndex index);

// The column's position in its table, or -1 when the table has no column of that name.
int ColumnIndex(Table table, std::string_view columnName);

unsigned ColumnWidth(const Column& column, const RowCounts& rows, std::uint8_t heapSizes);

// The coded-index value for a token; nil stays 0. Throws std::invalid_argument for a token of a
// table the coded index cannot name.
std::uint32_t EncodeCoded(CodedIndex index, mdToken token);

} // namespace Orvendal::Testing
