#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Orvendal/metadata/Types.h"
#include "testing/writer/ImageWriter.h"

namespace Orvendal::Testing {

using Bytes = std::vector<std::uint8_t>;

// Attribute value blobs, as compilers write them.
Bytes WpfContentBlob(std::string_view property);       // ContentPropertyAttribute(string)
Bytes WindowsContentBlob(std::string_view property);   // ContentPropertyAttribute { Name = property }
Bytes XmlnsBlob(std::string_view xmlNamespace, std::string_view clrNamespace);

// Property signatures: an element type of its own, or a class given by TypeDef or TypeRef token.
Bytes PropertyOf(std::uint8_t elementType);
Bytes PropertyOfClass(mdToken type);

// An assembly with the markup attribute classes at hand, for fixtures that need a few of them.
class AssemblyFixture {
public:
    explicit AssemblyFixture(std::string_view name);

    ImageWriter& Writer() { return m_Writer; }
    mdAssemblyRef Reference(std::string_view name);  // one AssemblyRef per name
    mdTypeRef TypeIn(std::string_view assembly, std::string_view ns, std::string_view name);
    mdTypeRef Object() { return TypeIn("mscorlib", "System", "Object"); }

    void Xmlns(std::string_view xmlNamespace, std::string_view clrNamespace);
    void WpfContent(mdTypeDef type, std::string_view property);
    void WpfContentWithoutArgument(mdTypeDef type);
    void WindowsContent(mdTypeDef type, std::string_view property);

    void Save(const std::filesystem::path& file) const { m_Writer.Save(file); }

private:
    ImageWriter m_Writer;
    mdAssembly m_Assembly;
    std::vector<std::pair<std::string, mdAssemblyRef>> m_References;
    mdMemberRef m_WpfContent = mdTokenNil;
    mdMemberRef m_WpfContentWithoutArgument = mdTokenNil;
    mdMemberRef m_WindowsContent = mdTokenNil;
    mdMemberRef m_Xmlns = mdTokenNil;
};

} // namespace Orvendal::Testing
