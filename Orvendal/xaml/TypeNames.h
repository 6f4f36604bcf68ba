#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/xaml/Signature.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Orvendal::Xaml {

class XamlAssembly;

// What the generic parameters of a signature print as: the argument at their position where the type is
// read through an instantiation, else their own name, else !N. A method's parameters print as !!N.
struct GenericContext {
    std::span<const std::string_view> arguments;
    std::span<const std::string> names;     // the type's own parameters, from the GenericParam table
    const std::uint32_t* numbers = nullptr; // their numbers there, one per name
};

// Appends the canonical text of a decoded signature type (all of `type` is one type) read in assembly's
// file: the type definitions' and references' full names (nested ones as Outer/Inner), element types by
// their System names, instantiations as Name`2<A,B>, arrays, pointers and by-references, modifiers dropped,
// a function pointer as "method". Fails with the HRESULT of a token that cannot be read; out is then incomplete.
HRESULT AppendTypeText(const XamlAssembly& assembly, std::span<const SigNode> type, const GenericContext& context,
                       std::string& out);

// The same for a TypeDef, TypeRef or TypeSpec token, as a base type or an interface row holds it.
HRESULT AppendTokenText(const XamlAssembly& assembly, mdToken token, const GenericContext& context, std::string& out);

// The text of a one-node type (an element type, a TypeDef or a TypeRef) where the file keeps it already,
// for the file's life; none for other forms and where it cannot be read (AppendTypeText tells why).
std::optional<std::string_view> KeptTypeText(const XamlAssembly& assembly, std::span<const SigNode> type);

} // namespace Orvendal::Xaml
