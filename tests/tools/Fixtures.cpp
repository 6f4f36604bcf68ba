/*
 * Builds small assemblies for tests, with markup attributes attached to the assembly or to chosen
 * types. Free functions encode attribute values and property signatures, and the fixture passes
 * these blobs with tokens to one ImageWriter. Assembly references and attribute constructors are
 * created on first use and then reused. Save comes last, after the calls whose results the file
 * should hold.
 */
#include "tests/tools/Fixtures.h"

#include "testing/writer/Signatures.h"

namespace Orvendal::Testing {

Bytes WpfContentBlob(std::string_view property) { return AttributeBlob({StringArg(property)}); }

Bytes WindowsContentBlob(std::string_view property)
{
    // The name travels as a named field with no positional arguments, so this blob pairs with a
    // constructor without parameters.
    return AttributeBlob({}, {NamedField("Name", StringArg(property))});
}

Bytes XmlnsBlob(std::string_view xmlNamespace, std::string_view clrNamespace)
{
    return AttributeBlob({StringArg(xmlNamespace), StringArg(clrNamespace)});
}

Bytes PropertyOf(std::uint8_t elementType) { return PropertySig({elementType}); }

Bytes PropertyOfClass(mdToken type) { return PropertySig(Class(type)); }

// m_Writer must stay declared before m_Assembly: members are built in declaration order, and the
// token comes from the writer.
AssemblyFixture::AssemblyFixture(std::string_view name) : m_Assembly(m_Writer.Assembly(name)) {}

mdAssemblyRef AssemblyFixture::Reference(std::string_view name)
{
    for (const auto& [known, token] : m_References)
        if (known == name)
            return token;
    // Reached only for a new name; the list stores its own std::string, so later lookups don't
    // depend on the caller's buffer.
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
    // A nil token is zero, so only the first call adds the constructor.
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
    // Cached apart from m_WpfContent because a blob must match its constructor's signature, and
    // this one carries no property name.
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
