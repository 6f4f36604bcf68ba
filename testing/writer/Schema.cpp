/*
 * Describes the metadata tables as constant data: the columns of each table in file order, and the
 * tables each coded index can name in tag order. Both lookup arrays are indexed by enumerator
 * value, so their order has to follow the enums. Column widths are not stored, since they depend
 * on the row counts and heap sizes of one particular image; ColumnWidth derives them on request.
 * EncodeCoded uses the same tag lists to turn a token into a cell value, so widths and values
 * agree on the number of tag bits.
 */
#include "testing/writer/Schema.h"

#include <stdexcept>
#include <string>

namespace Orvendal::Testing {
namespace {

// Fixed-width and heap columns have no target; the zero is a filler that ColumnWidth does not read
// for these kinds.
constexpr Column U8(const char* name) { return {name, ColumnKind::U8, 0}; }
constexpr Column U16(const char* name) { return {name, ColumnKind::U16, 0}; }
constexpr Column U32(const char* name) { return {name, ColumnKind::U32, 0}; }
constexpr Column Str(const char* name) { return {name, ColumnKind::String, 0}; }
constexpr Column Guid(const char* name) { return {name, ColumnKind::Guid, 0}; }
constexpr Column Blob(const char* name) { return {name, ColumnKind::Blob, 0}; }
// The target is the table's number, which ColumnWidth uses as an index into the row counts.
constexpr Column Rows(const char* name, Table table)
{
    return {name, ColumnKind::Rows, static_cast<std::uint8_t>(table)};
}
// Here the target is a position in kCodedIndexes, not a table number, so it has meaning only
// together with the Coded kind.
constexpr Column Coded(const char* name, CodedIndex index)
{
    return {name, ColumnKind::Coded, static_cast<std::uint8_t>(index)};
}

using enum Table;
using CI = CodedIndex;

// The order within each array is the order of the bytes in a row and of the values given for it.
// With narrow heaps a Module row is five two-byte columns, 10 bytes.
constexpr Column kModule[] = {U16("Generation"), Str("Name"), Guid("Mvid"), Guid("EncId"), Guid("EncBaseId")};
constexpr Column kTypeRef[] = {Coded("ResolutionScope", CI::ResolutionScope), Str("TypeName"), Str("TypeNamespace")};
constexpr Column kTypeDef[] = {U32("Flags"), Str("TypeName"), Str("TypeNamespace"),
    Coded("Extends", CI::TypeDefOrRef), Rows("FieldList", Field), Rows("MethodList", MethodDef)};
// The width of this single column follows the row count of Field, not that of FieldPtr itself.
constexpr Column kFieldPtr[] = {Rows("Field", Field)};
constexpr Column kField[] = {U16("Flags"), Str("Name"), Blob("Signature")};
constexpr Column kMethodPtr[] = {Rows("Method", MethodDef)};
constexpr Column kMethodDef[] = {U32("RVA"), U16("ImplFlags"), U16("Flags"), Str("Name"), Blob("Signature"),
    Rows("ParamList", Param)};
constexpr Column kParamPtr[] = {Rows("Param", Param)};
constexpr Column kParam[] = {U16("Flags"), U16("Sequence"), Str("Name")};
constexpr Column kInterfaceImpl[] = {Rows("Class", TypeDef), Coded("Interface", CI::TypeDefOrRef)};
constexpr Column kMemberRef[] = {Coded("Class", CI::MemberRefParent), Str("Name"), Blob("Signature")};
// Padding is a column of its own, so a Constant row takes four values and Parent starts at byte 2.
constexpr Column kConstant[] = {U8("Type"), U8("Padding"), Coded("Parent", CI::HasConstant), Blob("Value")};
constexpr Column kCustomAttribute[] = {Coded("Parent", CI::HasCustomAttribute),
    Coded("Type", CI::CustomAttributeType), Blob("Value")};
constexpr Column kFieldMarshal[] = {Coded("Parent", CI::HasFieldMarshal), Blob("NativeType")};
constexpr Column kDeclSecurity[] = {U16("Action"), Coded("Parent", CI::HasDeclSecurity), Blob("PermissionSet")};
constexpr Column kClassLayout[] = {U16("PackingSize"), U32("ClassSize"), Rows("Parent", TypeDef)};
constexpr Column kFieldLayout[] = {U32("Offset"), Rows("Field", Field)};
constexpr Column kStandAloneSig[] = {Blob("Signature")};
constexpr Column kEventMap[] = {Rows("Parent", TypeDef), Rows("EventList", Event)};
constexpr Column kEventPtr[] = {Rows("Event", Event)};
constexpr Column kEvent[] = {U16("EventFlags"), Str("Name"), Coded("EventType", CI::TypeDefOrRef)};
constexpr Column kPropertyMap[] = {Rows("Parent", TypeDef), Rows("PropertyList", Property)};
constexpr Column kPropertyPtr[] = {Rows("Property", Property)};
constexpr Column kProperty[] = {U16("Flags"), Str("Name"), Blob("Type")};
constexpr Column kMethodSemantics[] = {U16("Semantics"), Rows("Method", MethodDef),
    Coded("Association", CI::HasSemantics)};
constexpr Column kMethodImpl[] = {Rows("Class", TypeDef), Coded("MethodBody", CI::MethodDefOrRef),
    Coded("MethodDeclaration", CI::MethodDefOrRef)};
constexpr Column kModuleRef[] = {Str("Name")};
constexpr Column kTypeSpec[] = {Blob("Signature")};
constexpr Column kImplMap[] = {U16("MappingFlags"), Coded("MemberForwarded", CI::MemberForwarded),
    Str("ImportName"), Rows("ImportScope", ModuleRef)};
constexpr Column kFieldRVA[] = {U32("RVA"), Rows("Field", Field)};
// Tokens are stored whole here, so these columns stay four bytes wide whatever the row counts are.
constexpr Column kEncLog[] = {U32("Token"), U32("FuncCode")};
constexpr Column kEncMap[] = {U32("Token")};
constexpr Column kAssembly[] = {U32("HashAlgId"), U16("MajorVersion"), U16("MinorVersion"), U16("BuildNumber"),
    U16("RevisionNumber"), U32("Flags"), Blob("PublicKey"), Str("Name"), Str("Culture")};
constexpr Column kAssemblyProcessor[] = {U32("Processor")};
constexpr Column kAssemblyOS[] = {U32("OSPlatformID"), U32("OSMajorVersion"), U32("OSMinorVersion")};
constexpr Column kAssemblyRef[] = {U16("MajorVersion"), U16("MinorVersion"), U16("BuildNumber"),
    U16("RevisionNumber"), U32("Flags"), Blob("PublicKeyOrToken"), Str("Name"), Str("Culture"), Blob("HashValue")};
constexpr Column kAssemblyRefProcessor[] = {U32("Processor"), Rows("AssemblyRef", AssemblyRef)};
// The first name is spelled "OSPlatformId", whereas AssemblyOS has "OSPlatformID"; ColumnIndex
// compares case, so the two are not interchangeable.
constexpr Column kAssemblyRefOS[] = {U32("OSPlatformId"), U32("OSMajorVersion"), U32("OSMinorVersion"),
    Rows("AssemblyRef", AssemblyRef)};
constexpr Column kFile[] = {U32("Flags"), Str("Name"), Blob("HashValue")};
// TypeDefId is a plain four-byte number rather than a Rows column, so the size of the TypeDef
// table does not affect its width.
constexpr Column kExportedType[] = {U32("Flags"), U32("TypeDefId"), Str("TypeName"), Str("TypeNamespace"),
    Coded("Implementation", CI::Implementation)};
constexpr Column kManifestResource[] = {U32("Offset"), U32("Flags"), Str("Name"),
    Coded("Implementation", CI::Implementation)};
constexpr Column kNestedClass[] = {Rows("NestedClass", TypeDef), Rows("EnclosingClass", TypeDef)};
constexpr Column kGenericParam[] = {U16("Number"), U16("Flags"), Coded("Owner", CI::TypeOrMethodDef), Str("Name")};
constexpr Column kMethodSpec[] = {Coded("Method", CI::MethodDefOrRef), Blob("Instantiation")};
constexpr Column kGenericParamConstraint[] = {Rows("Owner", GenericParam), Coded("Constraint", CI::TypeDefOrRef)};

// An entry's position must equal its Table value, because SchemaOf indexes this array directly. An
// entry out of place would give two tables each other's columns.
constexpr TableSchema kTables[kTableCount] = {
    {"Module", kModule}, {"TypeRef", kTypeRef}, {"TypeDef", kTypeDef}, {"FieldPtr", kFieldPtr},
    {"Field", kField}, {"MethodPtr", kMethodPtr}, {"MethodDef", kMethodDef}, {"ParamPtr", kParamPtr},
    {"Param", kParam}, {"InterfaceImpl", kInterfaceImpl}, {"MemberRef", kMemberRef}, {"Constant", kConstant},
    {"CustomAttribute", kCustomAttribute}, {"FieldMarshal", kFieldMarshal}, {"DeclSecurity", kDeclSecurity},
    {"ClassLayout", kClassLayout}, {"FieldLayout", kFieldLayout}, {"StandAloneSig", kStandAloneSig},
    {"EventMap", kEventMap}, {"EventPtr", kEventPtr}, {"Event", kEvent}, {"PropertyMap", kPropertyMap},
    {"PropertyPtr", kPropertyPtr}, {"Property", kProperty}, {"MethodSemantics", kMethodSemantics},
    {"MethodImpl", kMethodImpl}, {"ModuleRef", kModuleRef}, {"TypeSpec", kTypeSpec}, {"ImplMap", kImplMap},
    {"FieldRVA", kFieldRVA}, {"EncLog", kEncLog}, {"EncMap", kEncMap}, {"Assembly", kAssembly},
    {"AssemblyProcessor", kAssemblyProcessor}, {"AssemblyOS", kAssemblyOS}, {"AssemblyRef", kAssemblyRef},
    {"AssemblyRefProcessor", kAssemblyRefProcessor}, {"AssemblyRefOS", kAssemblyRefOS}, {"File", kFile},
    {"ExportedType", kExportedType}, {"ManifestResource", kManifestResource}, {"NestedClass", kNestedClass},
    {"GenericParam", kGenericParam}, {"MethodSpec", kMethodSpec},
    {"GenericParamConstraint", kGenericParamConstraint},
};

constexpr std::uint8_t kUnused = kUnusedTag;
constexpr std::uint8_t T(Table table) { return static_cast<std::uint8_t>(table); }

// The position of a table in these lists is its tag, which is unrelated to its table number:
// TypeDef is table 2 but has tag 0, and TypeRef is table 1 with tag 1.
constexpr std::uint8_t kTypeDefOrRef[] = {T(TypeDef), T(TypeRef), T(TypeSpec)};
constexpr std::uint8_t kHasConstant[] = {T(Field), T(Param), T(Property)};
// The 22 entries need five tag bits, which leaves 11 bits for the row in a two-byte cell.
constexpr std::uint8_t kHasCustomAttribute[] = {T(MethodDef), T(Field), T(TypeRef), T(TypeDef), T(Param),
    T(InterfaceImpl), T(MemberRef), T(Module), T(DeclSecurity), T(Property), T(Event), T(StandAloneSig),
    T(ModuleRef), T(TypeSpec), T(Assembly), T(AssemblyRef), T(File), T(ExportedType), T(ManifestResource),
    T(GenericParam), T(GenericParamConstraint), T(MethodSpec)};
constexpr std::uint8_t kHasFieldMarshal[] = {T(Field), T(Param)};
constexpr std::uint8_t kHasDeclSecurity[] = {T(TypeDef), T(MethodDef), T(Assembly)};
constexpr std::uint8_t kMemberRefParent[] = {T(TypeDef), T(TypeRef), T(ModuleRef), T(MethodDef), T(TypeSpec)};
constexpr std::uint8_t kHasSemantics[] = {T(Event), T(Property)};
constexpr std::uint8_t kMethodDefOrRef[] = {T(MethodDef), T(MemberRef)};
constexpr std::uint8_t kMemberForwarded[] = {T(Field), T(MethodDef)};
constexpr std::uint8_t kImplementation[] = {T(File), T(AssemblyRef), T(ExportedType)};
// The unused entries keep MethodDef at tag 2 and MemberRef at tag 3. Dropping them would shift
// both tags. MethodDef row 5 encodes as (5 << 3) | 2 = 42.
constexpr std::uint8_t kCustomAttributeType[] = {kUnused, kUnused, T(MethodDef), T(MemberRef), kUnused};
constexpr std::uint8_t kResolutionScope[] = {T(Module), T(ModuleRef), T(AssemblyRef), T(TypeRef)};
constexpr std::uint8_t kTypeOrMethodDef[] = {T(TypeDef), T(MethodDef)};

// Ordered as the CodedIndex enumerators. Each bit count is the smallest that can number every tag
// in its list, unused ones included, which is why five tags take three bits.
constexpr CodedIndexSchema kCodedIndexes[] = {
    {2, kTypeDefOrRef}, {2, kHasConstant}, {5, kHasCustomAttribute}, {1, kHasFieldMarshal},
    {2, kHasDeclSecurity}, {3, kMemberRefParent}, {1, kHasSemantics}, {1, kMethodDefOrRef},
    {1, kMemberForwarded}, {2, kImplementation}, {3, kCustomAttributeType}, {2, kResolutionScope},
    {1, kTypeOrMethodDef},
};

} // namespace

// A Table value can come from the top byte of an arbitrary token, so the range is checked before
// indexing. The first number rejected is 45.
const TableSchema& SchemaOf(Table table)
{
    if (TableNumber(table) >= kTableCount)
        throw std::invalid_argument("no table numbered " + std::to_string(TableNumber(table)));
    return kTables[TableNumber(table)];
}

// The index must be one of the enumerators, as its value is used directly as the position.
const CodedIndexSchema& SchemaOf(CodedIndex index)
{
    return kCodedIndexes[static_cast<unsigned>(index)];
}

// Compares the text of the names exactly, case included. An unknown column gives -1, but a table
// number out of range still throws from SchemaOf.
int ColumnIndex(Table table, std::string_view columnName)
{
    const auto columns = SchemaOf(table).columns;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == columnName)
            return static_cast<int>(i);
    return -1;
}

unsigned ColumnWidth(const Column& column, const RowCounts& rows, std::uint8_t heapSizes)
{
    switch (column.kind) {
    case ColumnKind::U8: return 1;
    case ColumnKind::U16: return 2;
    case ColumnKind::U32: return 4;
    case ColumnKind::String: return (heapSizes & kWideStrings) ? 4 : 2;
    case ColumnKind::Guid: return (heapSizes & kWideGuids) ? 4 : 2;
    case ColumnKind::Blob: return (heapSizes & kWideBlobs) ? 4 : 2;
    // Row numbers start at 1, so a table of 0xFFFF rows still fits two bytes and one more row
    // makes the column four bytes wide.
    case ColumnKind::Rows: return rows[column.target] < 0x10000 ? 2 : 4;
    case ColumnKind::Coded: {
        const auto& coded = kCodedIndexes[column.target];
        // The tag takes its bits from the sixteen. With two tag bits the limit is 16384: row 16383
        // with tag 3 gives exactly 65535, and row 16384 would no longer fit.
        const std::uint32_t limit = 1u << (16 - coded.tagBits);
        for (const auto table : coded.tables)
            if (table != kUnused && rows[table] >= limit)
                return 4;
        return 2;
    }
    }
    throw std::logic_error("unknown column kind");
}

std::uint32_t EncodeCoded(CodedIndex index, mdToken token)
{
    // Nil has table byte 0, the number of Module. Without this return HasCustomAttribute would
    // encode it as tag 7, and indexes that do not list Module would throw.
    if (token == mdTokenNil)
        return 0;
    const auto& coded = kCodedIndexes[static_cast<unsigned>(index)];
    const auto table = static_cast<std::uint8_t>(token >> 24);
    for (std::uint32_t tag = 0; tag < coded.tables.size(); ++tag)
        if (coded.tables[tag] == table)
            return (RidFromToken(token) << coded.tagBits) | tag;
    throw std::invalid_argument("token of a table this coded index cannot name");
}

} // namespace Orvendal::Testing
