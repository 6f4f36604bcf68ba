#pragma once

#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/model/AssemblyRef.h"
#include "Orvendal/model/AttributeKind.h"
#include "Orvendal/model/PropertyDef.h"
#include "Orvendal/model/TypeDef.h"
#include "Orvendal/model/TypeDefCollection.h"
#include "Orvendal/model/XmlnsAttribute.h"
#include "Orvendal/support/BlockPool.h"
#include "Orvendal/support/Disposable.h"
#include "Orvendal/support/Export.h"
#include "Orvendal/support/SharedBlocks.h"
#include "Orvendal/support/TokenMap.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal {

// The model of one opened file: the assembly's name and references, its XML namespace definitions and its
// public types. It is the only object that holds interface references; Dispose releases them and disposes
// every type.
class ORVENDAL_API MetaDataScope final : public Disposable,
                                          public std::enable_shared_from_this<MetaDataScope>,
                                          private TypeDef::Loading {
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    // Takes a reference on both interfaces (neither may be null) and loads everything. A failing metadata
    // call throws its HRESULT, and the scope under construction releases what it took. The types point
    // back at their scope, so a scope exists only inside a std::shared_ptr: this is how one is made.
    static std::shared_ptr<MetaDataScope> Create(std::u16string FileName, IMetaDataImport* pImport,
                                                 IMetaDataAssemblyImport* pAssemblyImport);

    // For std::make_shared inside Create only: the key cannot be made elsewhere.
    MetaDataScope(ConstructionKey, std::u16string FileName, IMetaDataImport* pImport,
                  IMetaDataAssemblyImport* pAssemblyImport);
    ~MetaDataScope();

    // The path the scope was opened from.
    const std::u16string& FileName() const noexcept { return m_FileName; }
    // The assembly's simple name; kept after disposal.
    const std::u16string& Name() const noexcept { return m_Name; }
    const std::vector<std::shared_ptr<XmlnsAttribute>>& XmlnsAttributes() const noexcept { return m_XmlnsAttributes; }
    TypeDefCollection& TypeDefs() noexcept { return *m_pTypeDefs; }
    const TypeDefCollection& TypeDefs() const noexcept { return *m_pTypeDefs; }
    // A live view of the types, in metadata order.
    TypeDefCollection::ValueView TypeDefValues() const noexcept { return m_pTypeDefs->Values(); }
    const std::vector<std::shared_ptr<AssemblyRef>>& AssemblyRefs() const noexcept { return m_AssemblyRefs; }
    // The first reference of that token; null if none has it.
    std::shared_ptr<AssemblyRef> AssemblyRefOf(mdAssemblyRef Token) const;
    // The scope's interface, without a new reference; null once disposed.
    IMetaDataImport* Import() const noexcept { return m_pImport; }
    IMetaDataAssemblyImport* AssemblyImport() const noexcept { return m_pAssemblyImport; }

protected:
    void InternalDispose(bool Disposing) override;

private:
    void Load();
    void InitAssemblyProperties();
    void InitXmlAttributes();
    void InitAssemblyRefs();
    void InitTypeDefs();
    // The one string of a namespace that the scope's types share.
    std::shared_ptr<const std::optional<std::u16string>> SharedNamespace(std::u16string_view Namespace);
    // What an attribute's class is to the model, by its constructor, remembered while loading: per
    // constructor, since a compiler applies an attribute through one constructor many times over, and per
    // class, since another emits a constructor reference for every use.
    AttributeKind AttributeKindOf(mdToken Constructor) override;
    // Properties are made in shared blocks while loading. The scope lends both to the types it loads.
    PropertyBlocks& Properties() noexcept override { return m_PropertyBlocks; }

    std::u16string m_FileName;
    IMetaDataImport* m_pImport;
    IMetaDataAssemblyImport* m_pAssemblyImport;
    mdAssembly m_AssemblyToken = mdTokenNil;
    std::u16string m_Name;
    std::vector<std::shared_ptr<XmlnsAttribute>> m_XmlnsAttributes;
    // Held in a std::shared_ptr so that types and properties can point back at it weakly.
    std::shared_ptr<TypeDefCollection> m_pTypeDefs;
    std::vector<std::shared_ptr<AssemblyRef>> m_AssemblyRefs;
    TokenMap m_ConstructorKinds;
    TokenMap m_ClassKinds;
    PropertyBlocks m_PropertyBlocks;
    // While loading: the blocks types are made in, and the namespace of the type made last.
    std::optional<BlockPool> m_TypePool;
    std::shared_ptr<const std::optional<std::u16string>> m_pLastNamespace;
    // AssemblyRefs by token, for a base type's reference.
    TokenMap m_AssemblyRefPositions;
};

} // namespace Orvendal
