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

const CodedIndexSchema& Schema(CodedIndex index) noexcept;

enum class ColumnKind : std::uint8_t { U8, U16, U32, String, Guid, Blob, Rows, Coded };

struct Column {
    ColumnKind kind;
    std::uint8_t target; // the Table of Rows, the CodedIndex of Coded
};

constexpr std::size_t kMaxColumns = 9;

// The columns of a table in their order in a row.
std::span<const Column> Columns(Table table) noexcept;

// The names of the columns the reader reads, as positions in their table's row.
namespace Col {
constexpr std::uint32_t TypeRef_ResolutionScope = 0, TypeRef_Name = 1, TypeRef_Namespace = 2;
constexpr std::uint32_t TypeDef_Flags = 0, TypeDef_Name = 1, TypeDef_Namespace = 2, TypeDef_Extends = 3,
                        TypeDef_FieldList = 4, TypeDef_MethodList = 5;
constexpr std::uint32_t Ptr_Row = 0; // the one column of FieldPtr, MethodPtr, ParamPtr, EventPtr, PropertyPtr
constexpr std::uint32_t Field_Flags = 0, Field_Name = 1, Field_Signature = 2;
constexpr std::uint32_t MethodDef_RVA = 0, MethodDef_ImplFlags = 1, MethodDef_Flags = 2, MethodDef_Name = 3,
                        MethodDef_Signature = 4, MethodDef_ParamList = 5;
constexpr std::uint32_t Param_Flags = 0, Param_Sequence = 1, Param_Name = 2;
constexpr std::uint32_t InterfaceImpl_Class = 0, InterfaceImpl_Interface = 1;
constexpr std::uint32_t MemberRef_Class = 0, MemberRef_Name = 1, MemberRef_Signature = 2;
constexpr std::uint32_t Constant_Type = 0, Constant_Parent = 2, Constant_Value = 3;
constexpr std::uint32_t CustomAttribute_Parent = 0, CustomAttribute_Type = 1, CustomAttribute_Value = 2;
constexpr std::uint32_t EventMap_Parent = 0, EventMap_EventList = 1;
constexpr std::uint32_t Event_Flags = 0, Event_Name = 1, Event_Type = 2;
constexpr std::uint32_t PropertyMap_Parent = 0, PropertyMap_PropertyList = 1;
constexpr std::uint32_t Property_Flags = 0, Property_Name = 1, Property_Type = 2;
constexpr std::uint32_t MethodSemantics_Semantics = 0, MethodSemantics_Method = 1, MethodSemantics_Association = 2;
constexpr std::uint32_t TypeSpec_Signature = 0;
constexpr std::uint32_t Assembly_HashAlgId = 0, Assembly_MajorVersion = 1, Assembly_Flags = 5, Assembly_PublicKey = 6,
                        Assembly_Name = 7, Assembly_Culture = 8;
constexpr std::uint32_t AssemblyRef_MajorVersion = 0, AssemblyRef_Flags = 4, AssemblyRef_PublicKeyOrToken = 5,
                        AssemblyRef_Name = 6, AssemblyRef_Culture = 7, AssemblyRef_HashValue = 8;
constexpr std::uint32_t ExportedType_Flags = 0, ExportedType_TypeDefId = 1, ExportedType_Name = 2,
                        ExportedType_Namespace = 3, ExportedType_Implementation = 4;
constexpr std::uint32_t NestedClass_NestedClass = 0, NestedClass_EnclosingClass = 1;
constexpr std::uint32_t GenericParam_Number = 0, GenericParam_Flags = 1, GenericParam_Owner = 2, GenericParam_Name = 3;
} // namespace Col

} // namespace Orvendal::Reader
