#include "Orvendal/model/AssemblyRef.h"
#include "Orvendal/model/MetaDataScope.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/model/TypeDef.h"
#include "Orvendal/model/TypeDefCollection.h"
#include "Orvendal/support/HRX.h"

namespace Orvendal {

std::shared_ptr<TypeDef> TypeDef::Parent()
{
    // Disposal cleared every back-reference; the interface the scope lent may be released.
    if (m_IsDisposed)
        return nullptr;
    if (auto parent = m_Parent.lock())
        return parent;
    auto parent = FindParent();
    m_Parent = parent;
    return parent;
}

void TypeDef::Parent(std::shared_ptr<TypeDef> newVal)
{
    m_Parent = newVal;
}

// Only a base type that is a public top-level type of this scope is found: by token when it is defined
// here, or by name when a type reference names this very module.
std::shared_ptr<TypeDef> TypeDef::FindParent() const
{
    const auto pTypeDefs = m_pTypeDefs.lock();
    if (!pTypeDefs)
        return nullptr;
    if (TypeFromToken(m_Extends) == mdtTypeDef)
        return pTypeDefs->GetByToken(m_Extends);
    if (TypeFromToken(m_Extends) != mdtTypeRef || m_pImport == nullptr)
        return nullptr;

    // A failing read means no parent rather than an error: Parent is a question, not a load. The scope is
    // read first and alone, since nearly every base type lies in another assembly and its name is not needed.
    mdToken resolutionScope = mdTokenNil;
    if (FAILED(m_pImport->GetTypeRefProps(m_Extends, &resolutionScope, nullptr, 0, nullptr)) ||
        resolutionScope != mdModuleSelf)
        return nullptr;
    NameBuffer name;
    if (FAILED(m_pImport->GetTypeRefProps(m_Extends, nullptr, name.Data(), NameBuffer::kLength, nullptr)))
        return nullptr;
    return pTypeDefs->GetByName(name.View());
}

void TypeDef::ExternalParent(std::optional<std::u16string>& Name, std::shared_ptr<AssemblyRef>& AssemblyRef)
{
    Name.reset();
    AssemblyRef.reset();
    if (TypeFromToken(m_Extends) != mdtTypeRef)
        return;
    const auto pScope = m_pMetaDataScope.lock();
    if (m_IsDisposed || !pScope || pScope->Import() == nullptr)
        return;

    mdToken resolutionScope = mdTokenNil;
    NameBuffer name;
    HRX hr;
    hr = pScope->Import()->GetTypeRefProps(m_Extends, &resolutionScope, name.Data(), NameBuffer::kLength, nullptr);
    Name = name.Text();
    if (TypeFromToken(resolutionScope) == mdtAssemblyRef)
        AssemblyRef = pScope->AssemblyRefOf(resolutionScope);
}

} // namespace Orvendal
