#include "Orvendal/model/MetaDataScope.h"

#include "Orvendal/blob/AttributeTypeName.h"
#include "Orvendal/blob/CustomAttributeParser.h"
#include "Orvendal/blob/Utf8ToString.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/model/Enumeration.h"
#include "Orvendal/model/NameBuffer.h"
#include "Orvendal/model/TypeDef.h"
#include "Orvendal/support/HRX.h"

#include <stdexcept>

namespace Orvendal {
namespace {

constexpr std::u16string_view kXmlnsDefinition = u"System.Windows.Markup.XmlnsDefinitionAttribute";

bool IsPublicTopLevel(DWORD flags) noexcept
{
    return (flags & tdVisibilityMask) == tdPublic;
}

// The definition's two fixed arguments follow the prolog; named arguments after them are not read.
std::shared_ptr<XmlnsAttribute> XmlnsDefinition(const void* pBlob, ULONG cbBlob)
{
    CustomAttributeParser parser(pBlob, cbBlob);
    parser.SkipBytes(2);
    ULONG cbXml = 0;
    const char* pXml = parser.GetString(&cbXml);
    ULONG cbClr = 0;
    const char* pClr = parser.GetString(&cbClr);
    auto xml = Utf8ToString(pXml, cbXml);
    auto clr = Utf8ToString(pClr, cbClr);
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
    m_AttributeTypeNames.clear();
}

const std::u16string& MetaDataScope::AttributeTypeNameOf(mdToken Constructor)
{
    auto found = m_AttributeTypeNames.find(Constructor);
    if (found == m_AttributeTypeNames.end())
        found = m_AttributeTypeNames.emplace(Constructor, AttributeTypeName(m_pImport, Constructor)).first;
    return found->second;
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
    EnumerateTokens(
        m_pImport,
        [this](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pcTokens) {
            return m_pImport->EnumCustomAttributes(phEnum, m_AssemblyToken, 0, rTokens, cMax, pcTokens);
        },
        [this](mdCustomAttribute attribute) {
            mdToken constructor = 0;
            const void* pBlob = nullptr;
            ULONG cbBlob = 0;
            HRX hr;
            hr = m_pImport->GetCustomAttributeProps(attribute, nullptr, &constructor, &pBlob, &cbBlob);
            if (AttributeTypeNameOf(constructor) != kXmlnsDefinition)
                return;
            if (auto definition = XmlnsDefinition(pBlob, cbBlob))
                m_XmlnsAttributes.push_back(std::move(definition));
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
        });
}

void MetaDataScope::InitTypeDefs()
{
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
            std::u16string fullName = name.Text();
            // Split on the full name's text, so a '.' inside the type's own name counts as a separator.
            const auto dot = fullName.rfind(u'.');
            std::u16string simpleName = dot == std::u16string::npos ? fullName : fullName.substr(dot + 1);
            std::u16string typeNamespace = dot == std::u16string::npos ? std::u16string() : fullName.substr(0, dot);
            auto pTypeDef = std::make_shared<TypeDef>(std::move(simpleName), std::move(typeNamespace), fullName,
                                                      m_pImport, token, extends, weak_from_this(), m_pTypeDefs);
            m_pTypeDefs->Add(std::move(pTypeDef), token, std::move(fullName));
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
}

} // namespace Orvendal
