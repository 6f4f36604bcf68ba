#include "Orvendal/model/TypeDef.h"

#include "Orvendal/blob/AttributeTypeName.h"
#include "Orvendal/blob/CustomAttributeParser.h"
#include "Orvendal/blob/PropertySignature.h"
#include "Orvendal/blob/Utf8ToString.h"
#include "Orvendal/model/MetaDataScope.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/model/PropertyDef.h"
#include "Orvendal/model/TypeDefCollection.h"
#include "Orvendal/support/Enumeration.h"
#include "Orvendal/support/HRX.h"
#include "Orvendal/support/PositionIndex.h"
#include "Orvendal/support/SameText.h"
#include "Orvendal/support/SharedBlocks.h"

#include <algorithm>
#include <functional>

namespace Orvendal {
namespace {

// The WPF attribute names the property in its first fixed argument, right after the prolog. With the
// parameterless constructor the byte there is the low byte of the named-argument count, which reads as an
// empty string.
std::optional<std::u16string> WpfContentProperty(const void* pBlob, ULONG cbBlob)
{
    CustomAttributeParser parser(pBlob, cbBlob);
    parser.SkipBytes(2);
    ULONG cbString = 0;
    const char* pString = parser.GetString(&cbString);
    return Utf8ToString(pString, cbString, kMaxAttributeText);
}

// The Windows Runtime attribute names the property in a named argument: after the prolog, the count, the
// argument's kind and type come its name and then its value, the second string from offset 6.
std::optional<std::u16string> WinRtContentProperty(const void* pBlob, ULONG cbBlob)
{
    CustomAttributeParser parser(pBlob, cbBlob);
    parser.SkipBytes(6);
    ULONG cbString = 0;
    parser.GetString(&cbString);
    const char* pString = parser.GetString(&cbString);
    return Utf8ToString(pString, cbString, kMaxAttributeText);
}

// What a disposed type answers for its namespace.
const std::optional<std::u16string> kNoNamespace;

} // namespace

TypeDef::TypeDef(std::u16string Name, std::u16string Namespace, std::u16string FullName, IMetaDataImport* pImport,
                 mdTypeDef token, mdToken extends, std::weak_ptr<MetaDataScope> pMetaDataScope,
                 std::weak_ptr<TypeDefCollection> pTypeDefs, Loading* pLoading)
    : TypeDef(std::move(Name), std::make_shared<const std::optional<std::u16string>>(std::move(Namespace)),
              std::move(FullName), pImport, token, extends, std::move(pMetaDataScope), std::move(pTypeDefs), pLoading)
{
}

TypeDef::TypeDef(std::u16string Name, std::shared_ptr<const std::optional<std::u16string>> pNamespace,
                 std::u16string FullName, IMetaDataImport* pImport, mdTypeDef token, mdToken extends,
                 std::weak_ptr<MetaDataScope> pMetaDataScope, std::weak_ptr<TypeDefCollection> pTypeDefs,
                 Loading* pLoading)
    : m_FullName(std::move(FullName)),
      m_Name(std::move(Name)),
      m_pNamespace(std::move(pNamespace)),
      m_Token(token),
      m_Extends(extends),
      m_pMetaDataScope(std::move(pMetaDataScope)),
      m_pTypeDefs(std::move(pTypeDefs)),
      m_pImport(pImport)
{
    InitProperties(pLoading);
    InitCustomAttributes(pLoading);
}

TypeDef::~TypeDef()
{
    DisposeOnce(false);
}

// The shared string stays with the type until it is destroyed, so that an answer taken before disposal
// never dangles, however many other types of its namespace are gone.
const std::optional<std::u16string>& TypeDef::Namespace() const noexcept
{
    return m_IsDisposed || !m_pNamespace ? kNoNamespace : *m_pNamespace;
}

void TypeDef::InitProperties(Loading* pLoading)
{
    Loading::PropertyBlocks ownBlocks;
    Loading::PropertyBlocks& blocks = pLoading ? pLoading->Properties() : ownBlocks;
    EnumerateBatches(
        m_pImport,
        [this](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return m_pImport->EnumProperties(phEnum, m_Token, rTokens, cMax, pcTokens);
        },
        [&](std::span<const mdProperty> batch) {
            // Room for the whole batch, growing geometrically so that a type of many properties stays linear.
            const std::size_t needed = m_PropertyDefs.size() + batch.size();
            if (needed > m_PropertyDefs.capacity())
                m_PropertyDefs.reserve(std::max(needed, 2 * m_PropertyDefs.capacity()));
            for (const mdProperty property : batch) {
                NameBuffer name;
                PCCOR_SIGNATURE pbSigBlob = nullptr;
                ULONG ulSigBlob = 0;
                HRX hr;
                hr = m_pImport->GetPropertyProps(property, nullptr, name.Data(), NameBuffer::kLength, nullptr, nullptr,
                                                 &pbSigBlob, &ulSigBlob, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, 0, nullptr);
                ULONG returnElementType = 0;
                mdToken returnType = 0;
                GetReturnType(pbSigBlob, ulSigBlob, returnElementType, returnType);
                m_PropertyDefs.push_back(blocks.Make(name.Text(), m_pImport, returnElementType, returnType, m_pTypeDefs));
            }
        });
}

// The last content-property attribute in metadata order that yields a string wins.
void TypeDef::InitCustomAttributes(Loading* pLoading)
{
    EnumerateTokens(
        m_pImport,
        [this](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return m_pImport->EnumCustomAttributes(phEnum, m_Token, 0, rTokens, cMax, pcTokens);
        },
        [&](mdCustomAttribute attribute) {
            mdToken constructor = 0;
            const void* pBlob = nullptr;
            ULONG cbBlob = 0;
            HRX hr;
            hr = m_pImport->GetCustomAttributeProps(attribute, nullptr, &constructor, &pBlob, &cbBlob);
            const AttributeKind kind = pLoading ? pLoading->AttributeKindOf(constructor)
                                                : KindOfAttributeClass(AttributeTypeName(m_pImport, constructor));
            std::optional<std::u16string> contentProperty;
            if (kind == AttributeKind::WpfContentProperty)
                contentProperty = WpfContentProperty(pBlob, cbBlob);
            else if (kind == AttributeKind::WinRtContentProperty)
                contentProperty = WinRtContentProperty(pBlob, cbBlob);
            if (contentProperty)
                m_ContentProperty = std::move(contentProperty);
        });
}

// A few properties are searched in turn; a type of many gets an index on its first lookup, so that asking
// for each of its properties stays linear in their number.
std::shared_ptr<PropertyDef> TypeDef::GetProperty(std::optional<std::u16string_view> PropertyName) const
{
    constexpr std::size_t kSearchedInTurn = 32;
    if (!PropertyName)
        return nullptr;
    if (m_PropertyDefs.size() <= kSearchedInTurn) {
        for (const auto& pProperty : m_PropertyDefs)
            if (pProperty && SameText(pProperty->Name(), *PropertyName))
                return pProperty;
        return nullptr;
    }
    const auto isNamed = [this](std::u16string_view name) {
        return [this, name](std::uint32_t position) { return SameText(m_PropertyDefs[position]->Name(), name); };
    };
    if (!m_pPropertyIndex) {
        // Made aside, so that a failing allocation leaves no half an index behind.
        auto pIndex = std::make_unique<PositionIndex>();
        PositionIndex& index = *pIndex;
        for (std::uint32_t position = 0; position < m_PropertyDefs.size(); ++position) {
            const auto& pProperty = m_PropertyDefs[position];
            if (!pProperty)
                continue;
            // The first property of a name is the one filed.
            const std::size_t hash = std::hash<std::u16string_view>{}(pProperty->Name());
            if (!index.Find(hash, isNamed(pProperty->Name()))) {
                index.Reserve();
                index.Insert(hash, position);
            }
        }
        m_pPropertyIndex = std::move(pIndex);
    }
    const auto position =
        m_pPropertyIndex->Find(std::hash<std::u16string_view>{}(*PropertyName), isNamed(*PropertyName));
    return position ? m_PropertyDefs[*position] : nullptr;
}

void TypeDef::InternalDispose(bool /*Disposing*/)
{
    m_pPropertyIndex.reset();
    while (!m_PropertyDefs.empty()) {
        const auto pProperty = std::move(m_PropertyDefs.back());
        m_PropertyDefs.pop_back();
        if (pProperty)
            pProperty->Dispose();
    }
    // A type disposed on its own stays in its collection under its full name.
    if (m_FullName)
        if (const auto pTypeDefs = m_pTypeDefs.lock())
            pTypeDefs->KeepName(this, *m_FullName);
    m_FullName.reset();
    m_Name.reset();
    m_ContentProperty.reset();
    m_pMetaDataScope.reset();
    m_pTypeDefs.reset();
    m_Parent.reset();
    m_pImport = nullptr;
}

} // namespace Orvendal
