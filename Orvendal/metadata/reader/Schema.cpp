/*
 * Lists, for each kind of coded index, how many low bits hold the tag and which table each tag
 * value names.
 */
#include "Orvendal/metadata/reader/Schema.h"

namespace Orvendal::Reader {
namespace {

using T = Table;

constexpr std::optional<Table> kNone = std::nullopt;

// The position in a list is the tag, so entries must not be reordered: a stored 9 is 2 * 4 + 1,
// row 2 of TypeRef.
constexpr std::optional<Table> kTypeDefOrRef[] = {T::TypeDef, T::TypeRef, T::TypeSpec};
constexpr std::optional<Table> kHasConstant[] = {T::Field, T::Param, T::Property};
// 22 tables need five tag bits, which leaves 11 for the row in a two-byte cell: once one of them
// has 2048 rows, the cell takes four bytes.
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
// Tags 0, 1 and 4 are unused; their empty entries keep MethodDef at 2 and MemberRef at 3.
constexpr std::optional<Table> kCustomAttributeType[] = {kNone, kNone, T::MethodDef, T::MemberRef, kNone};
constexpr std::optional<Table> kResolutionScope[] = {T::Module, T::ModuleRef, T::AssemblyRef, T::TypeRef};
constexpr std::optional<Table> kTypeOrMethodDef[] = {T::TypeDef, T::MethodDef};

// Looked up by the enum's value, so the entries must keep the order of CodedIndex.
const CodedIndexSchema kCodedIndexes[] = {
    {2, kTypeDefOrRef}, {2, kHasConstant}, {5, kHasCustomAttribute}, {1, kHasFieldMarshal}, {2, kHasDeclSecurity},
    {3, kMemberRefParent}, {1, kHasSemantics}, {1, kMethodDefOrRef}, {1, kMemberForwarded}, {2, kImplementation},
    {3, kCustomAttributeType}, {2, kResolutionScope}, {1, kTypeOrMethodDef},
};

} // namespace

const CodedIndexSchema& Schema(CodedIndex index) noexcept { return kCodedIndexes[static_cast<std::size_t>(index)]; }

} // namespace Orvendal::Reader
