#include "Orvendal/model/MetaDataScope.h"

#include "Orvendal/blob/AttributeTypeName.h"
#include "Orvendal/blob/CustomAttributeParser.h"
#include "Orvendal/blob/Utf8ToString.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/model/TypeDef.h"
#include "Orvendal/support/Enumeration.h"
#include "Orvendal/support/HRX.h"
#include "Orvendal/support/SameText.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace Orvendal {
namespace {

bool IsPublicTopLevel(DWORD flags) noexcept
{
    return (flags & tdVisibilityMask) == tdPublic;
}

// The definition's two fixed arguments follow the prolog; named arguments after them are not read. Each
// is cut to the length of a name, which no real namespace comes near, so that a definition costs memory in
// proportion to a row whatever its blob says.
std::shared_ptr<XmlnsAttribute> XmlnsDefinition(const void* pBlob, ULONG cbBlob)
{
    CustomAttributeParser parser(pBlob, cbBlob);
    parser.SkipBytes(2);
    ULONG cbXml = 0;
    const char* pXml = parser.GetString(&cbXml);
    ULONG cbClr = 0;
    const char* pClr = parser.GetString(&cbClr);
    auto xml = Utf8ToString(pXml, cbXml, kMaxAttributeText);
    auto clr = Utf8ToString(pClr, cbClr, kMaxAttributeText);
    if (!xml || xml->empty() || !clr || clr->empty())
        return nullptr;
    return std::make_shared<XmlnsAttribute>(std::move(*xml), std::move(*clr));
}

} // namespace

std::shared_ptr<MetaDataScope> MetaDataScope::Create(std::u16string FileName, IMetaDataImport* pImport,
                                                     IMetaDataAssemblyImport* pAssemblyImport)
{
    if (pImport == nullptr || pAssemblyImport == nullptr)
        throw std::invalid_argument("MetaDataScope: both metadata interfaces are required");
    // Loading runs once the scope is owned, so that its types can point back at it; if it throws, the
    // last owner goes and the destructor releases both references.
    auto scope = std::make_shared<MetaDataScope>(ConstructionKey{}, std::move(FileName), pImport, pAssemblyImport);
    scope->Load();
    return scope;
}

MetaDataScope::MetaDataScope(ConstructionKey, std::u16string FileName, IMetaDataImport* pImport,
                             IMetaDataAssemblyImport* pAssemblyImport)
    : m_FileName(std::move(FileName)),
      m_pImport(pImport),
      m_pAssemblyImport(pAssemblyImport),
      m_pTypeDefs(std::make_shared<TypeDefCollection>())
{
    m_pImport->AddRef();
    m_pAssemblyImport->AddRef();
}

MetaDataScope::~MetaDataScope()
{
    DisposeOnce(false);
}

// The steps run in this order, so that of several failures the earliest is the one raised.
void MetaDataScope::Load()
{
    HRX hr;
    hr = m_pAssemblyImport->GetAssemblyFromScope(&m_AssemblyToken);
    InitAssemblyProperties();
    InitXmlAttributes();
    InitAssemblyRefs();
    InitTypeDefs();
    m_ConstructorKinds.Clear();
    m_ClassKinds.Clear();
    m_PropertyBlocks = {};
    m_TypePool.reset();
    m_pLastNamespace.reset();
}

AttributeKind MetaDataScope::AttributeKindOf(mdToken Constructor)
{
    if (const auto known = m_ConstructorKinds.Find(Constructor))
        return static_cast<AttributeKind>(*known);
    const mdToken attributeClass = AttributeClass(m_pImport, Constructor);
    auto kind = m_ClassKinds.Find(attributeClass);
    if (!kind) {
        ClassNameBuffer name;
        kind = static_cast<std::uint32_t>(KindOfAttributeClass(ClassName(m_pImport, attributeClass, name)));
        m_ClassKinds.Insert(attributeClass, *kind);
    }
    m_ConstructorKinds.Insert(Constructor, *kind);
    return static_cast<AttributeKind>(*kind);
}

std::shared_ptr<AssemblyRef> MetaDataScope::AssemblyRefOf(mdAssemblyRef Token) const
{
    const auto position = m_AssemblyRefPositions.Find(Token);
    return position ? m_AssemblyRefs[*position] : nullptr;
}

void MetaDataScope::InitAssemblyProperties()
{
    NameBuffer name;
    HRX hr;
    hr = m_pAssemblyImport->GetAssemblyProps(m_AssemblyToken, nullptr, nullptr, nullptr, name.Data(),
                                             NameBuffer::kLength, nullptr, nullptr, nullptr);
    m_Name = name.Text();
}

void MetaDataScope::InitXmlAttributes()
{
    // Definitions that share a blob share its record, so that many rows pointing at one blob cost one.
    std::map<std::pair<const void*, ULONG>, std::shared_ptr<XmlnsAttribute>> byBlob;
    EnumerateTokens(
        m_pImport,
        [this](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return m_pImport->EnumCustomAttributes(phEnum, m_AssemblyToken, 0, rTokens, cMax, pcTokens);
        },
        [&](mdCustomAttribute attribute) {
            mdToken constructor = 0;
            const void* pBlob = nullptr;
            ULONG cbBlob = 0;
            HRX hr;
            hr = m_pImport->GetCustomAttributeProps(attribute, nullptr, &constructor, &pBlob, &cbBlob);
            if (AttributeKindOf(constructor) != AttributeKind::XmlnsDefinition)
                return;
            auto [found, isNew] = byBlob.try_emplace({pBlob, cbBlob});
            if (isNew)
                found->second = XmlnsDefinition(pBlob, cbBlob);
            if (found->second)
                m_XmlnsAttributes.push_back(found->second);
        });
}

void MetaDataScope::InitAssemblyRefs()
{
    EnumerateTokens(
        m_pAssemblyImport,
        [this](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return m_pAssemblyImport->EnumAssemblyRefs(phEnum, rTokens, cMax, pcTokens);
        },
        [this](mdAssemblyRef assemblyRef) {
            NameBuffer name;
            HRX hr;
            hr = m_pAssemblyImport->GetAssemblyRefProps(assemblyRef, nullptr, nullptr, name.Data(), NameBuffer::kLength,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr);
            m_AssemblyRefs.push_back(std::make_shared<AssemblyRef>(name.Text(), assemblyRef));
            // A token given twice is answered with its first reference.
            if (!m_AssemblyRefPositions.Find(assemblyRef))
                m_AssemblyRefPositions.Insert(assemblyRef, static_cast<std::uint32_t>(m_AssemblyRefs.size() - 1));
        });
}

// Types of one namespace mostly come one after another: a type shares the string of the type before it
// when their namespaces are the same, which costs one comparison and, whatever the order, never more
// strings than types. The shared string is carved from the types' blocks.
std::shared_ptr<const std::optional<std::u16string>> MetaDataScope::SharedNamespace(std::u16string_view Namespace)
{
    if (!m_pLastNamespace || !SameText(**m_pLastNamespace, Namespace))
        m_pLastNamespace = std::allocate_shared<const std::optional<std::u16string>>(
            PoolAllocator<std::optional<std::u16string>>(*m_TypePool), std::u16string(Namespace));
    return m_pLastNamespace;
}

void MetaDataScope::InitTypeDefs()
{
    // A block holds some 220 types. glibc merges the small chunks freed so far whenever a free leaves a
    // chunk of 64 KB: a block that size, freed as its types go, has their names and property lists merged
    // every few hundred types, while they are still in the cache, instead of all together and cold when a
    // large scope's last large buffer is freed.
    m_TypePool.emplace(65536);
    EnumerateTokens(
        m_pImport,
        [this](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return m_pImport->EnumTypeDefs(phEnum, rTokens, cMax, pcTokens);
        },
        [this](mdTypeDef token) {
            NameBuffer name;
            DWORD flags = 0;
            mdToken extends = mdTokenNil;
            HRX hr;
            hr = m_pImport->GetTypeDefProps(token, name.Data(), NameBuffer::kLength, nullptr, &flags, &extends);
            // Nested and non-public types are not part of what markup can name.
            if (!IsPublicTopLevel(flags))
                return;
            // Split on the full name's text, so a '.' inside the type's own name counts as a separator. Each
            // string is made once from the buffer, with no copy between.
            const std::u16string_view fullName = name.View();
            const auto dot = fullName.rfind(u'.');
            const bool hasNamespace = dot != std::u16string_view::npos;
            auto pTypeDef = std::allocate_shared<TypeDef>(
                PoolAllocator<TypeDef>(*m_TypePool), std::u16string(hasNamespace ? fullName.substr(dot + 1) : fullName),
                SharedNamespace(hasNamespace ? fullName.substr(0, dot) : u""), std::u16string(fullName), m_pImport,
                token, extends, weak_from_this(), m_pTypeDefs, static_cast<Loading*>(this));
            m_pTypeDefs->AddUnderFullName(std::move(pTypeDef), token);
        });
}

void MetaDataScope::InternalDispose(bool /*Disposing*/)
{
    if (m_pImport != nullptr) {
        m_pImport->Release();
        m_pImport = nullptr;
    }
    if (m_pAssemblyImport != nullptr) {
        m_pAssemblyImport->Release();
        m_pAssemblyImport = nullptr;
    }
    m_XmlnsAttributes.clear();
    m_pTypeDefs->ClearCollection();
    m_AssemblyRefs.clear();
    m_AssemblyRefPositions.Clear();
}

} // namespace Orvendal
