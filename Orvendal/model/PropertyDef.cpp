#include "Orvendal/model/PropertyDef.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/model/TypeDef.h"
#include "Orvendal/model/TypeDefCollection.h"
#include "Orvendal/support/HRX.h"

#include <string_view>

namespace Orvendal {
namespace {

constexpr std::u16string_view kInlineCollection = u"InlineCollection";

// The result views the argument's own characters, so it must not outlive them:
// u"A.B.InlineCollection" gives u"InlineCollection", and a name without a dot comes back whole.
std::u16string_view SimpleName(std::u16string_view fullName)
{
    const auto dot = fullName.rfind(u'.');
    return dot == std::u16string_view::npos ? fullName : fullName.substr(dot + 1);
}

} // namespace

PropertyDef::PropertyDef(std::u16string Name, IMetaDataImport* pImport, ULONG ReturnElementType, mdToken ReturnType,
                         std::weak_ptr<TypeDefCollection> pTypeDefs)
    : m_ReturnKind(KindOf(ReturnElementType)),
      m_ReturnType(ReturnType),
      m_Name(std::move(Name)),
      m_pTypeDefs(std::move(pTypeDefs)),
      m_pImport(pImport)
{
}

PropertyDef::~PropertyDef()
{
    DisposeOnce(false);
}

PropertyDef::ReturnKind PropertyDef::KindOf(ULONG ReturnElementType) noexcept
{
    switch (ReturnElementType) {
    case ELEMENT_TYPE_STRING: return ReturnKind::String;
    case ELEMENT_TYPE_OBJECT: return ReturnKind::Object;
    case ELEMENT_TYPE_CLASS: return ReturnKind::Class;
    default: return ReturnKind::Other;
    }
}

bool PropertyDef::IsInlineCollection() const
{
    if (m_ReturnKind != ReturnKind::Class)
        return false;

    if (TypeFromToken(m_ReturnType) == mdtTypeDef) {
        const auto pTypeDefs = m_pTypeDefs.lock();
        const auto pClass = pTypeDefs ? pTypeDefs->GetByToken(m_ReturnType) : nullptr;
        return pClass && pClass->Name() == kInlineCollection;
    }

    if (TypeFromToken(m_ReturnType) == mdtTypeRef) {
        // Disposal cleared the interface: the scope may have released it, so a disposed property no longer
        // asks metadata and answers false.
        if (m_pImport == nullptr)
            return false;
        const auto pTypeDefs = m_pTypeDefs.lock();
        if (pTypeDefs)
            if (const auto known = pTypeDefs->m_InlineCollectionRefs.Find(m_ReturnType))
                return *known != 0;
        NameBuffer name;
        HRX hr;
        hr = m_pImport->GetTypeRefProps(m_ReturnType, nullptr, name.Data(), NameBuffer::kLength, nullptr);
        const bool isInlineCollection = SimpleName(name.View()) == kInlineCollection;
        if (pTypeDefs)
            pTypeDefs->m_InlineCollectionRefs.Insert(m_ReturnType, isInlineCollection ? 1 : 0);
        return isInlineCollection;
    }

    return false;
}

// Names and classification stay; only the borrowed interface goes, since the scope that lent it may be
// gone.
void PropertyDef::InternalDispose(bool /*Disposing*/)
{
    m_pImport = nullptr;
}

} // namespace Orvendal
