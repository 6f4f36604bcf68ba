#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/xaml/Signature.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Orvendal::Xaml {

class XamlAssembly;

// The canonical text of a type definition or reference: "Ns.Name", or "Name" without a namespace.
std::string TopLevelTypeName(std::string_view ns, std::string_view name);
// A nested type: the enclosing type's text, '/', its own name.
std::string NestedTypeName(std::string_view enclosingFullName, std::string_view name);

// A generic parameter of a type, by its number and its name from the GenericParam table.
struct GenericParameterName {
    std::uint32_t number = 0;
    std::string name;
};

// What the generic parameters of a signature print as: the argument at their position where the type is
// read through an instantiation, else their own name, else !N. A method's parameters print as !!N.
struct GenericContext {
    std::span<const std::string> arguments;
    std::span<const GenericParameterName> parameters;
};

// Appends the canonical text of a decoded signature type (all of `type` is one type) read in assembly's
// file. Fails with the HRESULT of a token that cannot be read; out is then incomplete.
HRESULT AppendTypeText(const XamlAssembly& assembly, std::span<const SigNode> type, const GenericContext& context,
                       std::string& out);

// The same for a TypeDef, TypeRef or TypeSpec token, as a base type or an interface row holds it.
HRESULT AppendTokenText(const XamlAssembly& assembly, mdToken token, const GenericContext& context,
                        std::string& out);

// The full name of a System element type ("System.Int32"); empty for a node of another kind.
std::string_view ElementTypeName(CorElementType type) noexcept;

} // namespace Orvendal::Xaml
