/*
 * Describes at compile time how the rows of the CLI metadata tables are laid out. Each struct
 * binds its columns to one table and to a position in the row, then gathers them in an array of
 * plain Column values. Code that knows its table can name a typed column directly, while code
 * holding just a table number gets the same columns as a span through Columns. Both views come
 * from the same declarations, and LayoutsAgree compares them on every compile, so moving a column
 * means changing its position and its place in the array together.
 */
#pragma once

#include "Orvendal/metadata/reader/Schema.h"

namespace Orvendal::Reader {

// The columns of every table, in the order of their row, each named once. The row layouts below are made
// of these declarations, and are checked when this header compiles: a column declared at one position
// and listed at another, or listed under another table, does not build.

struct ModuleColumns {
    // The table constant comes first because it is a template argument of the columns declared
    // after it.
    static constexpr Table table = Table::Module;
    static constexpr U16Column<table, 0> Generation{};
    static constexpr StringColumn<table, 1> Name{};
    // A GUID column stores a 1-based index into the GUID heap, with 0 for none, rather than the
    // sixteen bytes themselves.
    static constexpr GuidColumn<table, 2> Mvid{};
    static constexpr GuidColumn<table, 3> EncId{};
    static constexpr GuidColumn<table, 4> EncBaseId{};
    // The array has to follow the columns, since an in-class initializer sees just the members
    // already declared. Each typed column becomes a plain Column here and keeps the table and
    // position that LayoutsAgree reads. The array has static storage, so a span over it stays
    // valid for the whole program.
    static constexpr Column layout[] = {Generation, Name, Mvid, EncId, EncBaseId};
};

struct TypeRefColumns {
    static constexpr Table table = Table::TypeRef;
    // A coded index keeps a choice of table in its low bits and the row above them.
    // ResolutionScope chooses among four tables and so takes two tag bits: a stored 0x0E is tag 2,
    // AssemblyRef, and row 3. The column is two bytes wide while the rows of the largest of those
    // tables fit in the other 14 bits, and four bytes otherwise.
    static constexpr CodedColumn<table, 0, CodedIndex::ResolutionScope> ResolutionScope{};
    static constexpr StringColumn<table, 1> TypeName{};
    static constexpr StringColumn<table, 2> TypeNamespace{};
    static constexpr Column layout[] = {ResolutionScope, TypeName, TypeNamespace};
};

// Flags alone has a fixed width here. The other columns are two or four bytes depending on heap
// sizes and row counts, so TypeName starts at byte 4 but the offsets after it differ from image to
// image.
struct TypeDefColumns {
    static constexpr Table table = Table::TypeDef;
    static constexpr U32Column<table, 0> Flags{};
    static constexpr StringColumn<table, 1> TypeName{};
    static constexpr StringColumn<table, 2> TypeNamespace{};
    static constexpr CodedColumn<table, 3, CodedIndex::TypeDefOrRef> Extends{};
    // Holds the first row of the type's run of fields; the run ends where the next type's begins,
    // or at the end of the table for the last type. With 4 here and 7 in the next row, the type
    // owns fields 4, 5 and 6, and equal values mean that it owns none.
    static constexpr RowsColumn<table, 4, Table::Field> FieldList{};
    static constexpr RowsColumn<table, 5, Table::MethodDef> MethodList{};
    static constexpr Column layout[] = {Flags, TypeName, TypeNamespace, Extends, FieldList, MethodList};
};

// An indirection for images whose fields do not lie in run order: the runs then count rows of this
// table, and each row names the real Field row.
struct FieldPtrColumns {
    static constexpr Table table = Table::FieldPtr;
    static constexpr RowsColumn<table, 0, Table::Field> Field{};
    static constexpr Column layout[] = {Field};
};

// Flags is two bytes here but four in TypeDef, so columns that share a name across structs are not
// interchangeable.
struct FieldColumns {
    static constexpr Table table = Table::Field;
    static constexpr U16Column<table, 0> Flags{};
    static constexpr StringColumn<table, 1> Name{};
    static constexpr BlobColumn<table, 2> Signature{};
    static constexpr Column layout[] = {Flags, Name, Signature};
};

// The same indirection as FieldPtr, for the runs that MethodList starts.
struct MethodPtrColumns {
    static constexpr Table table = Table::MethodPtr;
    static constexpr RowsColumn<table, 0, Table::MethodDef> Method{};
    static constexpr Column layout[] = {Method};
};

// The fixed part is 4 + 2 + 2 bytes, so Name starts at byte 8. ImplFlags comes before Flags and
// has the same width: exchanging their declarations would leave the row size right and read the
// wrong bits.
struct MethodDefColumns {
    static constexpr Table table = Table::MethodDef;
    static constexpr U32Column<table, 0> RVA{};
    static constexpr U16Column<table, 1> ImplFlags{};
    static constexpr U16Column<table, 2> Flags{};
    static constexpr StringColumn<table, 3> Name{};
    static constexpr BlobColumn<table, 4> Signature{};
    // Starts a run of Param rows, bounded by the next method's value in the same way as the runs
    // of TypeDef.
    static constexpr RowsColumn<table, 5, Table::Param> ParamList{};
    static constexpr Column layout[] = {RVA, ImplFlags, Flags, Name, Signature, ParamList};
};

struct ParamPtrColumns {
    static constexpr Table table = Table::ParamPtr;
    static constexpr RowsColumn<table, 0, Table::Param> Param{};
    static constexpr Column layout[] = {Param};
};

struct ParamColumns {
    static constexpr Table table = Table::Param;
    static constexpr U16Column<table, 0> Flags{};
    // Sequence 0 stands for the return value and 1 for the first parameter. A parameter may have
    // no row, so this number identifies it and its place in the run does not.
    static constexpr U16Column<table, 1> Sequence{};
    static constexpr StringColumn<table, 2> Name{};
    static constexpr Column layout[] = {Flags, Sequence, Name};
};

// Class is a plain TypeDef row, while Interface is coded because the interface may be defined
// here, referenced or constructed. A type with three interfaces has three rows.
struct InterfaceImplColumns {
    static constexpr Table table = Table::InterfaceImpl;
    static constexpr RowsColumn<table, 0, Table::TypeDef> Class{};
    static constexpr CodedColumn<table, 1, CodedIndex::TypeDefOrRef> Interface{};
    static constexpr Column layout[] = {Class, Interface};
};

// Class is coded here, unlike the plain row of the same name in InterfaceImpl, so its value must
// be split into tag and row before use.
struct MemberRefColumns {
    static constexpr Table table = Table::MemberRef;
    static constexpr CodedColumn<table, 0, CodedIndex::MemberRefParent> Class{};
    static constexpr StringColumn<table, 1> Name{};
    static constexpr BlobColumn<table, 2> Signature{};
    static constexpr Column layout[] = {Class, Name, Signature};
};

struct ConstantColumns {
    static constexpr Table table = Table::Constant;
    static constexpr U8Column<table, 0> Type{};
    // Takes up the byte after the one-byte Type. Without it Parent would be read from byte 1
    // instead of byte 2, and every later column would shift as well.
    static constexpr U8Column<table, 1> Padding{};
    static constexpr CodedColumn<table, 2, CodedIndex::HasConstant> Parent{};
    static constexpr BlobColumn<table, 3> Value{};
    static constexpr Column layout[] = {Type, Padding, Parent, Value};
};

struct CustomAttributeColumns {
    static constexpr Table table = Table::CustomAttribute;
    static constexpr CodedColumn<table, 0, CodedIndex::HasCustomAttribute> Parent{};
    // Names the attribute's constructor, a method definition or a member reference, and not the
    // attribute class; the class is found through that method's parent.
    static constexpr CodedColumn<table, 1, CodedIndex::CustomAttributeType> Type{};
    static constexpr BlobColumn<table, 2> Value{};
    static constexpr Column layout[] = {Parent, Type, Value};
};

// Parent is coded because marshalling information can belong to a field or to a parameter.
struct FieldMarshalColumns {
    static constexpr Table table = Table::FieldMarshal;
    static constexpr CodedColumn<table, 0, CodedIndex::HasFieldMarshal> Parent{};
    static constexpr BlobColumn<table, 1> NativeType{};
    static constexpr Column layout[] = {Parent, NativeType};
};

// Action is two bytes, so the coded Parent starts at byte 2.
struct DeclSecurityColumns {
    static constexpr Table table = Table::DeclSecurity;
    static constexpr U16Column<table, 0> Action{};
    static constexpr CodedColumn<table, 1, CodedIndex::HasDeclSecurity> Parent{};
    static constexpr BlobColumn<table, 2> PermissionSet{};
    static constexpr Column layout[] = {Action, Parent, PermissionSet};
};

// The row starts with 2 + 4 bytes, so Parent lies at byte 6, an unaligned place for a four-byte
// index.
struct ClassLayoutColumns {
    static constexpr Table table = Table::ClassLayout;
    static constexpr U16Column<table, 0> PackingSize{};
    static constexpr U32Column<table, 1> ClassSize{};
    static constexpr RowsColumn<table, 2, Table::TypeDef> Parent{};
    static constexpr Column layout[] = {PackingSize, ClassSize, Parent};
};

// The owner comes last: the field described is named by the second column, after the four-byte
// Offset.
struct FieldLayoutColumns {
    static constexpr Table table = Table::FieldLayout;
    static constexpr U32Column<table, 0> Offset{};
    static constexpr RowsColumn<table, 1, Table::Field> Field{};
    static constexpr Column layout[] = {Offset, Field};
};

// A row has no owner column; whoever uses the signature refers to the row by its token, whose high
// byte is 0x11.
struct StandAloneSigColumns {
    static constexpr Table table = Table::StandAloneSig;
    static constexpr BlobColumn<table, 0> Signature{};
    static constexpr Column layout[] = {Signature};
};

// Links a type to its run of events, in a table apart because few types have events. EventList is
// bounded by the next row of this table, not by the next TypeDef row.
struct EventMapColumns {
    static constexpr Table table = Table::EventMap;
    static constexpr RowsColumn<table, 0, Table::TypeDef> Parent{};
    static constexpr RowsColumn<table, 1, Table::Event> EventList{};
    static constexpr Column layout[] = {Parent, EventList};
};

// The indirection for the runs that EventList starts.
struct EventPtrColumns {
    static constexpr Table table = Table::EventPtr;
    static constexpr RowsColumn<table, 0, Table::Event> Event{};
    static constexpr Column layout[] = {Event};
};

// EventType is a coded type reference, whereas the column named Type in PropertyColumns is a
// signature blob.
struct EventColumns {
    static constexpr Table table = Table::Event;
    static constexpr U16Column<table, 0> EventFlags{};
    static constexpr StringColumn<table, 1> Name{};
    static constexpr CodedColumn<table, 2, CodedIndex::TypeDefOrRef> EventType{};
    static constexpr Column layout[] = {EventFlags, Name, EventType};
};

// Built like EventMap, with runs of Property rows.
struct PropertyMapColumns {
    static constexpr Table table = Table::PropertyMap;
    static constexpr RowsColumn<table, 0, Table::TypeDef> Parent{};
    static constexpr RowsColumn<table, 1, Table::Property> PropertyList{};
    static constexpr Column layout[] = {Parent, PropertyList};
};

// The indirection for the runs that PropertyList starts.
struct PropertyPtrColumns {
    static constexpr Table table = Table::PropertyPtr;
    static constexpr RowsColumn<table, 0, Table::Property> Property{};
    static constexpr Column layout[] = {Property};
};

struct PropertyColumns {
    static constexpr Table table = Table::Property;
    static constexpr U16Column<table, 0> Flags{};
    static constexpr StringColumn<table, 1> Name{};
    static constexpr BlobColumn<table, 2> Type{};
    static constexpr Column layout[] = {Flags, Name, Type};
};

// Ties an accessor method to its event or property. Association is coded because either table can
// own the accessor, and Semantics tells which role the method plays.
struct MethodSemanticsColumns {
    static constexpr Table table = Table::MethodSemantics;
    static constexpr U16Column<table, 0> Semantics{};
    static constexpr RowsColumn<table, 1, Table::MethodDef> Method{};
    static constexpr CodedColumn<table, 2, CodedIndex::HasSemantics> Association{};
    static constexpr Column layout[] = {Semantics, Method, Association};
};

// MethodBody and MethodDeclaration have the same coded kind and width, so their position alone
// tells the implementing method from the one it overrides.
struct MethodImplColumns {
    static constexpr Table table = Table::MethodImpl;
    static constexpr RowsColumn<table, 0, Table::TypeDef> Class{};
    static constexpr CodedColumn<table, 1, CodedIndex::MethodDefOrRef> MethodBody{};
    static constexpr CodedColumn<table, 2, CodedIndex::MethodDefOrRef> MethodDeclaration{};
    static constexpr Column layout[] = {Class, MethodBody, MethodDeclaration};
};

// The single column is an index into the string heap, which makes a row two or four bytes long.
struct ModuleRefColumns {
    static constexpr Table table = Table::ModuleRef;
    static constexpr StringColumn<table, 0> Name{};
    static constexpr Column layout[] = {Name};
};

struct TypeSpecColumns {
    static constexpr Table table = Table::TypeSpec;
    static constexpr BlobColumn<table, 0> Signature{};
    static constexpr Column layout[] = {Signature};
};

// ImportScope is a plain ModuleRef row, while MemberForwarded is coded and must be decoded before
// it can be compared with a row number.
struct ImplMapColumns {
    static constexpr Table table = Table::ImplMap;
    static constexpr U16Column<table, 0> MappingFlags{};
    static constexpr CodedColumn<table, 1, CodedIndex::MemberForwarded> MemberForwarded{};
    static constexpr StringColumn<table, 2> ImportName{};
    static constexpr RowsColumn<table, 3, Table::ModuleRef> ImportScope{};
    static constexpr Column layout[] = {MappingFlags, MemberForwarded, ImportName, ImportScope};
};

// Has the shape of FieldLayout, but the first four bytes are an address within the image rather
// than an offset within the type.
struct FieldRVAColumns {
    static constexpr Table table = Table::FieldRVA;
    static constexpr U32Column<table, 0> RVA{};
    static constexpr RowsColumn<table, 1, Table::Field> Field{};
    static constexpr Column layout[] = {RVA, Field};
};

// Token is a whole token with its table in the high byte, not a row index of varying width:
// 0x06000003 is row 3 of MethodDef. A row is therefore 8 bytes in every image.
struct EncLogColumns {
    static constexpr Table table = Table::EncLog;
    static constexpr U32Column<table, 0> Token{};
    static constexpr U32Column<table, 1> FuncCode{};
    static constexpr Column layout[] = {Token, FuncCode};
};

struct EncMapColumns {
    static constexpr Table table = Table::EncMap;
    static constexpr U32Column<table, 0> Token{};
    static constexpr Column layout[] = {Token};
};

// HashAlgId and the four version parts take 4 + 4 * 2 bytes, so Flags starts at byte 12 and
// PublicKey at byte 16. With nine columns this is, together with AssemblyRef, the widest layout,
// so kMaxColumns cannot be less than 9.
struct AssemblyColumns {
    static constexpr Table table = Table::Assembly;
    static constexpr U32Column<table, 0> HashAlgId{};
    static constexpr U16Column<table, 1> MajorVersion{};
    static constexpr U16Column<table, 2> MinorVersion{};
    static constexpr U16Column<table, 3> BuildNumber{};
    static constexpr U16Column<table, 4> RevisionNumber{};
    static constexpr U32Column<table, 5> Flags{};
    static constexpr BlobColumn<table, 6> PublicKey{};
    static constexpr StringColumn<table, 7> Name{};
    static constexpr StringColumn<table, 8> Culture{};
    static constexpr Column layout[] = {HashAlgId, MajorVersion, MinorVersion, BuildNumber, RevisionNumber,
                                        Flags, PublicKey, Name, Culture};
};

struct AssemblyProcessorColumns {
    static constexpr Table table = Table::AssemblyProcessor;
    static constexpr U32Column<table, 0> Processor{};
    static constexpr Column layout[] = {Processor};
};

// Three four-byte columns give a fixed row of 12 bytes.
struct AssemblyOSColumns {
    static constexpr Table table = Table::AssemblyOS;
    static constexpr U32Column<table, 0> OSPlatformId{};
    static constexpr U32Column<table, 1> OSMajorVersion{};
    static constexpr U32Column<table, 2> OSMinorVersion{};
    static constexpr Column layout[] = {OSPlatformId, OSMajorVersion, OSMinorVersion};
};

// The version parts come first here, at positions 0 to 3, but at 1 to 4 in Assembly, so a position
// taken from one struct must not be used with the other. Flags starts at byte 8 and
// PublicKeyOrToken at byte 12.
struct AssemblyRefColumns {
    static constexpr Table table = Table::AssemblyRef;
    static constexpr U16Column<table, 0> MajorVersion{};
    static constexpr U16Column<table, 1> MinorVersion{};
    static constexpr U16Column<table, 2> BuildNumber{};
    static constexpr U16Column<table, 3> RevisionNumber{};
    static constexpr U32Column<table, 4> Flags{};
    static constexpr BlobColumn<table, 5> PublicKeyOrToken{};
    static constexpr StringColumn<table, 6> Name{};
    static constexpr StringColumn<table, 7> Culture{};
    static constexpr BlobColumn<table, 8> HashValue{};
    static constexpr Column layout[] = {MajorVersion, MinorVersion, BuildNumber, RevisionNumber, Flags,
                                        PublicKeyOrToken, Name, Culture, HashValue};
};

// Adds to the AssemblyProcessor column the reference that the row belongs to, since an image can
// have many references.
struct AssemblyRefProcessorColumns {
    static constexpr Table table = Table::AssemblyRefProcessor;
    static constexpr U32Column<table, 0> Processor{};
    static constexpr RowsColumn<table, 1, Table::AssemblyRef> AssemblyRef{};
    static constexpr Column layout[] = {Processor, AssemblyRef};
};

// The AssemblyOS columns with their reference appended, which therefore starts at byte 12.
struct AssemblyRefOSColumns {
    static constexpr Table table = Table::AssemblyRefOS;
    static constexpr U32Column<table, 0> OSPlatformId{};
    static constexpr U32Column<table, 1> OSMajorVersion{};
    static constexpr U32Column<table, 2> OSMinorVersion{};
    static constexpr RowsColumn<table, 3, Table::AssemblyRef> AssemblyRef{};
    static constexpr Column layout[] = {OSPlatformId, OSMajorVersion, OSMinorVersion, AssemblyRef};
};

struct FileColumns {
    static constexpr Table table = Table::File;
    static constexpr U32Column<table, 0> Flags{};
    static constexpr StringColumn<table, 1> Name{};
    static constexpr BlobColumn<table, 2> HashValue{};
    static constexpr Column layout[] = {Flags, Name, HashValue};
};

struct ExportedTypeColumns {
    static constexpr Table table = Table::ExportedType;
    static constexpr U32Column<table, 0> Flags{};
    // Held as a plain four-byte number because it refers to a TypeDef of another module; this
    // image's TypeDef row count has no bearing on its width.
    static constexpr U32Column<table, 1> TypeDefId{};
    static constexpr StringColumn<table, 2> TypeName{};
    static constexpr StringColumn<table, 3> TypeNamespace{};
    static constexpr CodedColumn<table, 4, CodedIndex::Implementation> Implementation{};
    static constexpr Column layout[] = {Flags, TypeDefId, TypeName, TypeNamespace, Implementation};
};

// A nil Implementation means that the resource lies in this same file, at Offset within its
// resource data.
struct ManifestResourceColumns {
    static constexpr Table table = Table::ManifestResource;
    static constexpr U32Column<table, 0> Offset{};
    static constexpr U32Column<table, 1> Flags{};
    static constexpr StringColumn<table, 2> Name{};
    static constexpr CodedColumn<table, 3, CodedIndex::Implementation> Implementation{};
    static constexpr Column layout[] = {Offset, Flags, Name, Implementation};
};

// Both columns are TypeDef rows of equal width, so their order alone tells the nested type from
// the one around it.
struct NestedClassColumns {
    static constexpr Table table = Table::NestedClass;
    static constexpr RowsColumn<table, 0, Table::TypeDef> NestedClass{};
    static constexpr RowsColumn<table, 1, Table::TypeDef> EnclosingClass{};
    static constexpr Column layout[] = {NestedClass, EnclosingClass};
};

struct GenericParamColumns {
    static constexpr Table table = Table::GenericParam;
    // Counts from 0 within the owner, so the second parameter of a type has Number 1.
    static constexpr U16Column<table, 0> Number{};
    static constexpr U16Column<table, 1> Flags{};
    static constexpr CodedColumn<table, 2, CodedIndex::TypeOrMethodDef> Owner{};
    static constexpr StringColumn<table, 3> Name{};
    static constexpr Column layout[] = {Number, Flags, Owner, Name};
};

// Method is the generic method, and Instantiation the blob with its type arguments.
struct MethodSpecColumns {
    static constexpr Table table = Table::MethodSpec;
    static constexpr CodedColumn<table, 0, CodedIndex::MethodDefOrRef> Method{};
    static constexpr BlobColumn<table, 1> Instantiation{};
    static constexpr Column layout[] = {Method, Instantiation};
};

// One row for each constraint, so a parameter with two constraints has two rows with the same
// Owner.
struct GenericParamConstraintColumns {
    static constexpr Table table = Table::GenericParamConstraint;
    static constexpr RowsColumn<table, 0, Table::GenericParam> Owner{};
    static constexpr CodedColumn<table, 1, CodedIndex::TypeDefOrRef> Constraint{};
    static constexpr Column layout[] = {Owner, Constraint};
};

// The layout of each table by its number.
inline constexpr std::span<const Column> kLayouts[kTableCount] = {
    ModuleColumns::layout, TypeRefColumns::layout, TypeDefColumns::layout, FieldPtrColumns::layout,
    FieldColumns::layout, MethodPtrColumns::layout, MethodDefColumns::layout, ParamPtrColumns::layout,
    ParamColumns::layout, InterfaceImplColumns::layout, MemberRefColumns::layout, ConstantColumns::layout,
    CustomAttributeColumns::layout, FieldMarshalColumns::layout, DeclSecurityColumns::layout,
    ClassLayoutColumns::layout, FieldLayoutColumns::layout, StandAloneSigColumns::layout, EventMapColumns::layout,
    EventPtrColumns::layout, EventColumns::layout, PropertyMapColumns::layout, PropertyPtrColumns::layout,
    PropertyColumns::layout, MethodSemanticsColumns::layout, MethodImplColumns::layout, ModuleRefColumns::layout,
    TypeSpecColumns::layout, ImplMapColumns::layout, FieldRVAColumns::layout, EncLogColumns::layout,
    EncMapColumns::layout, AssemblyColumns::layout, AssemblyProcessorColumns::layout, AssemblyOSColumns::layout,
    AssemblyRefColumns::layout, AssemblyRefProcessorColumns::layout, AssemblyRefOSColumns::layout,
    FileColumns::layout, ExportedTypeColumns::layout, ManifestResourceColumns::layout, NestedClassColumns::layout,
    GenericParamColumns::layout, MethodSpecColumns::layout, GenericParamConstraintColumns::layout,
};

// The columns of a table in their order in a row.
constexpr std::span<const Column> Columns(Table table) noexcept { return kLayouts[static_cast<std::size_t>(table)]; }

// Every layout lists its own table's columns, each at the position it was declared with.
constexpr bool LayoutsAgree() noexcept
{
    // The index is the table number itself, so this also checks the order of kLayouts: index 20,
    // or 0x14, must hold the Event columns, matching the high byte of mdtEvent.
    for (std::size_t t = 0; t < kTableCount; ++t) {
        const auto layout = kLayouts[t];
        // A list in kLayouts that is too short still compiles and leaves empty spans at its end;
        // the test for empty finds them. The upper bound keeps each layout within kMaxColumns.
        if (layout.empty() || layout.size() > kMaxColumns)
            return false;
        // Compares where a column stands with what its declaration says. Listing Flags second in
        // MethodDef would give position 2 at index 1 and fail. Widths and kinds are not compared,
        // so a changed column type has to be checked against the metadata format by hand.
        for (std::size_t c = 0; c < layout.size(); ++c)
            if (static_cast<std::size_t>(layout[c].table) != t || layout[c].position != c)
                return false;
    }
    return true;
}
// Evaluated by the compiler, so it costs nothing at run time, and Columns can index kLayouts by
// table number without testing the layouts again.
static_assert(LayoutsAgree(), "a column is listed out of its place or under another table");

} // namespace Orvendal::Reader
