#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstdint>

namespace Orvendal::Testing {

// The metadata tables, numbered as in the file's Valid mask.
enum class Table : std::uint8_t {
    Module, TypeRef, TypeDef, FieldPtr, Field, MethodPtr, MethodDef, ParamPtr, Param, InterfaceImpl,
    MemberRef, Constant, CustomAttribute, FieldMarshal, DeclSecurity, ClassLayout, FieldLayout,
    StandAloneSig, EventMap, EventPtr, Event, PropertyMap, PropertyPtr, Property, MethodSemantics,
    MethodImpl, ModuleRef, TypeSpec, ImplMap, FieldRVA, EncLog, EncMap, Assembly, AssemblyProcessor,
    AssemblyOS, AssemblyRef, AssemblyRefProcessor, AssemblyRefOS, File, ExportedType, ManifestResource,
    NestedClass, GenericParam, MethodSpec, GenericParamConstraint,
};

constexpr unsigned kTableCount = 0x2D;

constexpr unsigned TableNumber(Table table) noexcept { return static_cast<unsigned>(table); }

// Every table's rows have tokens of this shape, including tables the token kinds do not name.
constexpr mdToken TokenOf(Table table, std::uint32_t row) noexcept
{
    return (static_cast<mdToken>(table) << 24) | row;
}

constexpr Table TableOf(mdToken token) noexcept { return static_cast<Table>(token >> 24); }

} // namespace Orvendal::Testing
