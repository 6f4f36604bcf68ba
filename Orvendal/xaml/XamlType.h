#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Export.h"
#include "Orvendal/xaml/Diagnostic.h"
#include "Orvendal/xaml/XamlMember.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Xaml {

class XamlAssembly;

enum class TypeKind : std::uint8_t { Class, Struct, Enum, Interface, Delegate };
enum class CollectionKind : std::uint8_t { None, Collection, Dictionary };

// "class", "struct", "enum", "interface", "delegate"; "none", "collection", "dictionary".
ORVENDAL_API std::string_view ToString(TypeKind kind) noexcept;
ORVENDAL_API std::string_view ToString(CollectionKind kind) noexcept;

// What a TypeDef row says of itself, as its assembly read it when it made the type.
struct XamlTypeRow {
    mdTypeDef token = mdTokenNil;
    DWORD flags = 0;
    mdToken extends = mdTokenNil;
    mdTypeDef enclosing = mdTokenNil;
    // The row's namespace ("" for most nested types): one text per namespace of the file, which its rows share.
    const std::string* ns = nullptr;
    std::string fullName; // canonical: Ns.Name, Ns.Outer/Inner
    // Where the row's own name starts in fullName: kept as a position, so that a copy of the row stays whole.
    std::uint32_t nameStart = 0;
    bool visible = false; // public, and every enclosing type public too

    // The row's name, arity suffix included: the end of its full name.
    std::string_view Name() const noexcept { return std::string_view(fullName).substr(nameStart); }
};

// The type's own facts: nothing here depends on another type.
struct TypeShape {
    TypeKind kind = TypeKind::Class;
    bool isAbstract = false;
    bool isSealed = false;
    std::vector<std::string> genericParameters;
    std::optional<std::string> declaringType;
    std::optional<std::string> base;
    std::vector<std::string> interfaces;
};

// The base, its base and so on. Incomplete where a base cannot be found (it is still listed) or where a
// type would repeat: an answer built on an incomplete chain is not a definite one. The texts are shared by
// the types of a chain and live as long as the type.
struct BaseChain {
    std::vector<std::string_view> types;
    bool complete = true;
};

// The attributes that shape markup, each inherited along the chain.
struct MarkupAttributes {
    std::optional<std::string> contentProperty;
    std::optional<std::string> runtimeNameProperty;
    std::optional<std::string> xmlLangProperty;
    std::optional<std::string> uidProperty;
    std::optional<std::string> dictionaryKeyProperty;
    std::optional<std::string> typeConverter;
    std::optional<std::string> valueSerializer;
    std::optional<std::string> createFromString;
    std::optional<std::string> markupExtensionReturnType;
    bool whitespaceSignificantCollection = false;
    bool trimSurroundingWhitespace = false;
    bool usableDuringInitialization = false;
    std::vector<std::optional<std::string>> contentWrappers; // nearest first; a null argument stays null
};

struct CollectionFacts {
    CollectionKind kind = CollectionKind::None;
    std::optional<std::string> itemType;
    std::optional<std::string> keyType;
};

struct ConstructionFacts {
    bool constructible = false;
    std::vector<std::vector<std::string>> constructors; // parameter types of each public instance .ctor
};

struct EnumValue {
    std::string name;
    std::string value; // decimal, read by the constant's element type

    friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

struct EnumFacts {
    std::vector<EnumValue> values;
    bool flags = false;
};

// Declared on this type only, in table order; inherited members are found by walking the chain.
struct MemberLists {
    std::vector<XamlProperty> properties;
    std::vector<XamlEvent> events;
    std::vector<XamlAttachedProperty> attachedProperties;
    std::vector<XamlAttachedEvent> attachedEvents;
};

// One type definition of an assembly in a workspace. Each group of facts is computed on first use, from any
// thread, and kept; a fact that cannot be read is left empty and listed by Errors(). Lives as long as its
// assembly. Every row of a file has one, and most are never asked: the facts' state is made at the first
// question.
class ORVENDAL_API XamlType {
public:
    // The row is its assembly's, kept where it is for the assembly's life.
    XamlType(const XamlAssembly& assembly, const XamlTypeRow& row);
    ~XamlType();
    XamlType(const XamlType&) = delete;
    XamlType& operator=(const XamlType&) = delete;

    const XamlAssembly& Assembly() const noexcept { return *m_pAssembly; }
    const XamlTypeRow& Row() const noexcept { return *m_pRow; }
    mdTypeDef Token() const noexcept { return m_pRow->token; }
    const std::string& FullName() const noexcept { return m_pRow->fullName; }
    const std::string& Namespace() const noexcept { return *m_pRow->ns; }
    std::string_view Name() const noexcept { return m_pRow->Name(); }
    bool IsVisible() const noexcept { return m_pRow->visible; }

    const TypeShape& Shape() const;
    const BaseChain& Chain() const;
    const MarkupAttributes& Markup() const;
    bool IsMarkupExtension() const;
    const CollectionFacts& Collection() const;
    const ConstructionFacts& Construction() const;
    const EnumFacts& Enum() const;
    const MemberLists& Members() const;

    // Computes every group, then lists what could not be read: group by group in a fixed order, within a group
    // in the order met, so that the list is the same whichever query or thread came first.
    std::vector<TypeError> Errors() const;

private:
    // Computes the groups of facts and reads those of other types.
    friend struct TypeFacts;
    struct State;

    // The facts' state, made on first use (and by one thread only, the others taking the one it made).
    State& Facts() const;

    const XamlAssembly* m_pAssembly;
    const XamlTypeRow* m_pRow;
    mutable std::atomic<State*> m_pState{nullptr};
};

} // namespace Orvendal::Xaml
