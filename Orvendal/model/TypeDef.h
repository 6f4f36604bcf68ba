#pragma once

#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Disposable.h"
#include "Orvendal/support/Export.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal {

class AssemblyRef;
class MetaDataScope;
class PositionIndex;
class PropertyDef;
class TypeDefCollection;
template <class T, std::size_t BlockSize>
class SharedBlocks;
enum class AttributeKind : unsigned char;

// A public top-level type of a scope: its names, its properties, its content property and its base type.
// The constructor loads the type completely; failing metadata calls throw their HRESULT.
class ORVENDAL_API TypeDef final : public Disposable {
public:
    // What a scope lends the types it loads: the blocks their properties are made in, and what it knows of
    // attribute classes by constructor. A type made without one allocates and asks metadata on its own.
    class Loading {
    public:
        using PropertyBlocks = SharedBlocks<PropertyDef, 64>;

        virtual PropertyBlocks& Properties() noexcept = 0;
        virtual AttributeKind AttributeKindOf(mdToken Constructor) = 0;

    protected:
        Loading() = default;
        Loading(const Loading&) = default;
        Loading& operator=(const Loading&) = default;
        ~Loading() = default;
    };

    // pImport is the scope's interface, used without a reference of its own; pMetaDataScope and pTypeDefs
    // are back-references.
    TypeDef(std::u16string Name, std::u16string Namespace, std::u16string FullName, IMetaDataImport* pImport,
            mdTypeDef token, mdToken extends, std::weak_ptr<MetaDataScope> pMetaDataScope,
            std::weak_ptr<TypeDefCollection> pTypeDefs, Loading* pLoading = nullptr);
    // The same with a namespace that other types may share, as those of one scope do: one string per
    // namespace, kept alive by the types that refer to it.
    TypeDef(std::u16string Name, std::shared_ptr<const std::optional<std::u16string>> pNamespace,
            std::u16string FullName, IMetaDataImport* pImport, mdTypeDef token, mdToken extends,
            std::weak_ptr<MetaDataScope> pMetaDataScope, std::weak_ptr<TypeDefCollection> pTypeDefs,
            Loading* pLoading = nullptr);
    ~TypeDef();

    // Null once disposed. Namespace is "" for a type without one; ContentProperty is null when no
    // content-property attribute named one and "" when one named an empty string.
    const std::optional<std::u16string>& FullName() const noexcept { return m_FullName; }
    const std::optional<std::u16string>& Name() const noexcept { return m_Name; }
    const std::optional<std::u16string>& Namespace() const noexcept;
    const std::optional<std::u16string>& ContentProperty() const noexcept { return m_ContentProperty; }

    const std::vector<std::shared_ptr<PropertyDef>>& PropertyDefs() const noexcept { return m_PropertyDefs; }
    // The first of the type's own properties with exactly that name; null if none has it.
    std::shared_ptr<PropertyDef> GetProperty(std::optional<std::u16string_view> PropertyName) const;

    // The base type when it is a public top-level type of this scope, or the one set from outside; null
    // otherwise. A found or set parent is kept as a back-reference: once it is gone, the next read looks
    // again. Never throws for metadata reasons; a disposed type has no parent.
    std::shared_ptr<TypeDef> Parent();
    void Parent(std::shared_ptr<TypeDef> newVal);

    // The base type's name and, when it lives in another assembly, that assembly's reference; both null
    // when the base type is no type reference (and on a disposed type). Throws the HRESULT of a failing
    // read, with both outputs already null.
    void ExternalParent(std::optional<std::u16string>& Name, std::shared_ptr<AssemblyRef>& AssemblyRef);

protected:
    void InternalDispose(bool Disposing) override;

private:
    void InitProperties(Loading* pLoading);
    void InitCustomAttributes(Loading* pLoading);
    std::shared_ptr<TypeDef> FindParent() const;

    std::optional<std::u16string> m_FullName;
    std::optional<std::u16string> m_Name;
    // Shared with the other types of its namespace; answered as null once disposed.
    std::shared_ptr<const std::optional<std::u16string>> m_pNamespace;
    std::optional<std::u16string> m_ContentProperty;
    mdTypeDef m_Token;
    mdToken m_Extends;
    std::vector<std::shared_ptr<PropertyDef>> m_PropertyDefs;
    // Property names, for the lookups of a type of many properties; made on the first of them.
    mutable std::unique_ptr<PositionIndex> m_pPropertyIndex;
    std::weak_ptr<MetaDataScope> m_pMetaDataScope;
    std::weak_ptr<TypeDefCollection> m_pTypeDefs;
    IMetaDataImport* m_pImport;
    std::weak_ptr<TypeDef> m_Parent;
};

} // namespace Orvendal
