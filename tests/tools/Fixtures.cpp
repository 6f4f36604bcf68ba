#include "Fixtures.h"

#include "Orvendal/metadata/CorElementType.h"

namespace Orvendal::Testing {
namespace {

void AppendSerString(Bytes& out, std::string_view text)
{
    // Fixture strings stay below 128 bytes, where the packed length is one byte.
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace

Bytes WpfContentBlob(std::string_view property)
{
    Bytes blob{0x01, 0x00};
    AppendSerString(blob, property);
    blob.insert(blob.end(), {0x00, 0x00});
    return blob;
}

Bytes WindowsContentBlob(std::string_view property)
{
    Bytes blob{0x01, 0x00, 0x01, 0x00, 0x53, ELEMENT_TYPE_STRING};
    AppendSerString(blob, "Name");
    AppendSerString(blob, property);
    return blob;
}

Bytes XmlnsBlob(std::string_view xmlNamespace, std::string_view clrNamespace)
{
    Bytes blob{0x01, 0x00};
    AppendSerString(blob, xmlNamespace);
    AppendSerString(blob, clrNamespace);
    blob.insert(blob.end(), {0x00, 0x00});
    return blob;
}

Bytes PropertyOf(std::uint8_t elementType) { return {0x28, 0x00, elementType}; }

Bytes PropertyOfClass(mdToken type)
{
    // A TypeDefOrRef coded index of one byte: the row, then 0 for TypeDef or 1 for TypeRef.
    const auto tag = TypeFromToken(type) == mdtTypeRef ? 1u : 0u;
    return {0x28, 0x00, ELEMENT_TYPE_CLASS, static_cast<std::uint8_t>((RidFromToken(type) << 2) | tag)};
}

AssemblyFixture::AssemblyFixture(std::string_view name) : m_Assembly(m_Writer.Assembly(name)) {}

mdAssemblyRef AssemblyFixture::Reference(std::string_view name)
{
    for (const auto& [known, token] : m_References)
        if (known == name)
            return token;
    const mdAssemblyRef token = m_Writer.AssemblyRef(name);
    m_References.emplace_back(name, token);
    return token;
}

mdTypeRef AssemblyFixture::TypeIn(std::string_view assembly, std::string_view ns, std::string_view name)
{
    return m_Writer.TypeRef(Reference(assembly), ns, name);
}

void AssemblyFixture::Xmlns(std::string_view xmlNamespace, std::string_view clrNamespace)
{
    if (!m_Xmlns)
        m_Xmlns = m_Writer.AttributeConstructor(Reference("System.Xaml"), "System.Windows.Markup",
                                                "XmlnsDefinitionAttribute", {0x20, 0x02, 0x01, 0x0E, 0x0E});
    m_Writer.CustomAttribute(m_Assembly, m_Xmlns, XmlnsBlob(xmlNamespace, clrNamespace));
}

void AssemblyFixture::WpfContent(mdTypeDef type, std::string_view property)
{
    if (!m_WpfContent)
        m_WpfContent = m_Writer.AttributeConstructor(Reference("System.Xaml"), "System.Windows.Markup",
                                                     "ContentPropertyAttribute", {0x20, 0x01, 0x01, 0x0E});
    m_Writer.CustomAttribute(type, m_WpfContent, WpfContentBlob(property));
}

void AssemblyFixture::WpfContentWithoutArgument(mdTypeDef type)
{
    if (!m_WpfContentWithoutArgument)
        m_WpfContentWithoutArgument = m_Writer.AttributeConstructor(Reference("System.Xaml"), "System.Windows.Markup",
                                                                    "ContentPropertyAttribute", {0x20, 0x00, 0x01});
    m_Writer.CustomAttribute(type, m_WpfContentWithoutArgument, {0x01, 0x00, 0x00, 0x00});
}

void AssemblyFixture::WindowsContent(mdTypeDef type, std::string_view property)
{
    if (!m_WindowsContent)
        m_WindowsContent = m_Writer.AttributeConstructor(Reference("Windows.UI.Xaml"), "Windows.UI.Xaml.Markup",
                                                         "ContentPropertyAttribute", {0x20, 0x00, 0x01});
    m_Writer.CustomAttribute(type, m_WindowsContent, WindowsContentBlob(property));
}

} // namespace Orvendal::Testing
