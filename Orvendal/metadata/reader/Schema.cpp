#include "Orvendal/metadata/reader/Schema.h"

namespace Orvendal::Reader {
namespace {

using T = Table;
using C = CodedIndex;

constexpr Column U8{ColumnKind::U8, 0};
constexpr Column U16{ColumnKind::U16, 0};
constexpr Column U32{ColumnKind::U32, 0};
constexpr Column Str{ColumnKind::String, 0};
constexpr Column Guid{ColumnKind::Guid, 0};
constexpr Column Blob{ColumnKind::Blob, 0};
constexpr Column Rows(Table t) { return {ColumnKind::Rows, static_cast<std::uint8_t>(t)}; }
constexpr Column Coded(CodedIndex c) { return {ColumnKind::Coded, static_cast<std::uint8_t>(c)}; }

constexpr Column kModule[] = {U16 /*Generation*/, Str /*Name*/, Guid /*Mvid*/, Guid /*EncId*/, Guid /*EncBaseId*/};
constexpr Column kTypeRef[] = {Coded(C::ResolutionScope), Str /*TypeName*/, Str /*TypeNamespace*/};
constexpr Column kTypeDef[] = {U32 /*Flags*/, Str /*TypeName*/, Str /*TypeNamespace*/, Coded(C::TypeDefOrRef) /*Extends*/,
                               Rows(T::Field) /*FieldList*/, Rows(T::MethodDef) /*MethodList*/};
constexpr Column kFieldPtr[] = {Rows(T::Field)};
constexpr Column kField[] = {U16 /*Flags*/, Str /*Name*/, Blob /*Signature*/};
constexpr Column kMethodPtr[] = {Rows(T::MethodDef)};
constexpr Column kMethodDef[] = {U32 /*RVA*/, U16 /*ImplFlags*/, U16 /*Flags*/, Str /*Name*/, Blob /*Signature*/,
                                 Rows(T::Param) /*ParamList*/};
constexpr Column kParamPtr[] = {Rows(T::Param)};
constexpr Column kParam[] = {U16 /*Flags*/, U16 /*Sequence*/, Str /*Name*/};
constexpr Column kInterfaceImpl[] = {Rows(T::TypeDef) /*Class*/, Coded(C::TypeDefOrRef) /*Interface*/};
constexpr Column kMemberRef[] = {Coded(C::MemberRefParent) /*Class*/, Str /*Name*/, Blob /*Signature*/};
constexpr Column kConstant[] = {U8 /*Type*/, U8 /*Padding*/, Coded(C::HasConstant) /*Parent*/, Blob /*Value*/};
constexpr Column kCustomAttribute[] = {Coded(C::HasCustomAttribute) /*Parent*/, Coded(C::CustomAttributeType) /*Type*/,
                                       Blob /*Value*/};
constexpr Column kFieldMarshal[] = {Coded(C::HasFieldMarshal) /*Parent*/, Blob /*NativeType*/};
constexpr Column kDeclSecurity[] = {U16 /*Action*/, Coded(C::HasDeclSecurity) /*Parent*/, Blob /*PermissionSet*/};
constexpr Column kClassLayout[] = {U16 /*PackingSize*/, U32 /*ClassSize*/, Rows(T::TypeDef) /*Parent*/};
constexpr Column kFieldLayout[] = {U32 /*Offset*/, Rows(T::Field) /*Field*/};
constexpr Column kStandAloneSig[] = {Blob /*Signature*/};
constexpr Column kEventMap[] = {Rows(T::TypeDef) /*Parent*/, Rows(T::Event) /*EventList*/};
constexpr Column kEventPtr[] = {Rows(T::Event)};
constexpr Column kEvent[] = {U16 /*EventFlags*/, Str /*Name*/, Coded(C::TypeDefOrRef) /*EventType*/};
constexpr Column kPropertyMap[] = {Rows(T::TypeDef) /*Parent*/, Rows(T::Property) /*PropertyList*/};
constexpr Column kPropertyPtr[] = {Rows(T::Property)};
constexpr Column kProperty[] = {U16 /*Flags*/, Str /*Name*/, Blob /*Type*/};
constexpr Column kMethodSemantics[] = {U16 /*Semantics*/, Rows(T::MethodDef) /*Method*/,
                                       Coded(C::HasSemantics) /*Association*/};
constexpr Column kMethodImpl[] = {Rows(T::TypeDef) /*Class*/, Coded(C::MethodDefOrRef) /*MethodBody*/,
                                  Coded(C::MethodDefOrRef) /*MethodDeclaration*/};
constexpr Column kModuleRef[] = {Str /*Name*/};
constexpr Column kTypeSpec[] = {Blob /*Signature*/};
constexpr Column kImplMap[] = {U16 /*MappingFlags*/, Coded(C::MemberForwarded) /*MemberForwarded*/,
                               Str /*ImportName*/, Rows(T::ModuleRef) /*ImportScope*/};
constexpr Column kFieldRVA[] = {U32 /*RVA*/, Rows(T::Field) /*Field*/};
constexpr Column kEncLog[] = {U32 /*Token*/, U32 /*FuncCode*/};
constexpr Column kEncMap[] = {U32 /*Token*/};
constexpr Column kAssembly[] = {U32 /*HashAlgId*/, U16 /*MajorVersion*/, U16 /*MinorVersion*/, U16 /*BuildNumber*/,
                                U16 /*RevisionNumber*/, U32 /*Flags*/, Blob /*PublicKey*/, Str /*Name*/,
                                Str /*Culture*/};
constexpr Column kAssemblyProcessor[] = {U32 /*Processor*/};
constexpr Column kAssemblyOS[] = {U32 /*OSPlatformID*/, U32 /*OSMajorVersion*/, U32 /*OSMinorVersion*/};
constexpr Column kAssemblyRef[] = {U16 /*MajorVersion*/, U16 /*MinorVersion*/, U16 /*BuildNumber*/,
                                   U16 /*RevisionNumber*/, U32 /*Flags*/, Blob /*PublicKeyOrToken*/, Str /*Name*/,
                                   Str /*Culture*/, Blob /*HashValue*/};
constexpr Column kAssemblyRefProcessor[] = {U32 /*Processor*/, Rows(T::AssemblyRef) /*AssemblyRef*/};
constexpr Column kAssemblyRefOS[] = {U32 /*OSPlatformId*/, U32 /*OSMajorVersion*/, U32 /*OSMinorVersion*/,
                                     Rows(T::AssemblyRef) /*AssemblyRef*/};
constexpr Column kFile[] = {U32 /*Flags*/, Str /*Name*/, Blob /*HashValue*/};
constexpr Column kExportedType[] = {U32 /*Flags*/, U32 /*TypeDefId*/, Str /*TypeName*/, Str /*TypeNamespace*/,
                                    Coded(C::Implementation) /*Implementation*/};
constexpr Column kManifestResource[] = {U32 /*Offset*/, U32 /*Flags*/, Str /*Name*/,
                                        Coded(C::Implementation) /*Implementation*/};
constexpr Column kNestedClass[] = {Rows(T::TypeDef) /*NestedClass*/, Rows(T::TypeDef) /*EnclosingClass*/};
constexpr Column kGenericParam[] = {U16 /*Number*/, U16 /*Flags*/, Coded(C::TypeOrMethodDef) /*Owner*/, Str /*Name*/};
constexpr Column kMethodSpec[] = {Coded(C::MethodDefOrRef) /*Method*/, Blob /*Instantiation*/};
constexpr Column kGenericParamConstraint[] = {Rows(T::GenericParam) /*Owner*/, Coded(C::TypeDefOrRef) /*Constraint*/};

constexpr std::span<const Column> kTables[kTableCount] = {
    kModule, kTypeRef, kTypeDef, kFieldPtr, kField, kMethodPtr, kMethodDef, kParamPtr, kParam, kInterfaceImpl,
    kMemberRef, kConstant, kCustomAttribute, kFieldMarshal, kDeclSecurity, kClassLayout, kFieldLayout,
    kStandAloneSig, kEventMap, kEventPtr, kEvent, kPropertyMap, kPropertyPtr, kProperty, kMethodSemantics,
    kMethodImpl, kModuleRef, kTypeSpec, kImplMap, kFieldRVA, kEncLog, kEncMap, kAssembly, kAssemblyProcessor,
    kAssemblyOS, kAssemblyRef, kAssemblyRefProcessor, kAssemblyRefOS, kFile, kExportedType, kManifestResource,
    kNestedClass, kGenericParam, kMethodSpec, kGenericParamConstraint,
};

constexpr std::optional<Table> kNone = std::nullopt;

constexpr std::optional<Table> kTypeDefOrRef[] = {T::TypeDef, T::TypeRef, T::TypeSpec};
constexpr std::optional<Table> kHasConstant[] = {T::Field, T::Param, T::Property};
constexpr std::optional<Table> kHasCustomAttribute[] = {
    T::MethodDef, T::Field, T::TypeRef, T::TypeDef, T::Param, T::InterfaceImpl, T::MemberRef, T::Module,
    T::DeclSecurity, T::Property, T::Event, T::StandAloneSig, T::ModuleRef, T::TypeSpec, T::Assembly,
    T::AssemblyRef, T::File, T::ExportedType, T::ManifestResource, T::GenericParam, T::GenericParamConstraint,
    T::MethodSpec};
constexpr std::optional<Table> kHasFieldMarshal[] = {T::Field, T::Param};
constexpr std::optional<Table> kHasDeclSecurity[] = {T::TypeDef, T::MethodDef, T::Assembly};
constexpr std::optional<Table> kMemberRefParent[] = {T::TypeDef, T::TypeRef, T::ModuleRef, T::MethodDef, T::TypeSpec};
constexpr std::optional<Table> kHasSemantics[] = {T::Event, T::Property};
constexpr std::optional<Table> kMethodDefOrRef[] = {T::MethodDef, T::MemberRef};
constexpr std::optional<Table> kMemberForwarded[] = {T::Field, T::MethodDef};
constexpr std::optional<Table> kImplementation[] = {T::File, T::AssemblyRef, T::ExportedType};
constexpr std::optional<Table> kCustomAttributeType[] = {kNone, kNone, T::MethodDef, T::MemberRef, kNone};
constexpr std::optional<Table> kResolutionScope[] = {T::Module, T::ModuleRef, T::AssemblyRef, T::TypeRef};
constexpr std::optional<Table> kTypeOrMethodDef[] = {T::TypeDef, T::MethodDef};

const CodedIndexSchema kCodedIndexes[] = {
    {2, kTypeDefOrRef}, {2, kHasConstant}, {5, kHasCustomAttribute}, {1, kHasFieldMarshal}, {2, kHasDeclSecurity},
    {3, kMemberRefParent}, {1, kHasSemantics}, {1, kMethodDefOrRef}, {1, kMemberForwarded}, {2, kImplementation},
    {3, kCustomAttributeType}, {2, kResolutionScope}, {1, kTypeOrMethodDef},
};

} // namespace

const CodedIndexSchema& Schema(CodedIndex index) noexcept { return kCodedIndexes[static_cast<std::size_t>(index)]; }

std::span<const Column> Columns(Table table) noexcept { return kTables[static_cast<std::size_t>(table)]; }

} // namespace Orvendal::Reader
