// Writes a sample image for looking at with other tools, or as a fuzzing seed:
//   orvendal_write_image OUT.dll [--types N] [--pe32plus] [--uncompressed] [--wide-heaps]
#include "writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// Adds the references first, because later calls need the tokens they return. With a count of zero
// the assembly and its attribute are still written, and only the loop's types are left out.
void AddSampleTypes(ImageWriter& w, unsigned typeCount)
{
    const auto mscorlib = w.AssemblyRef("mscorlib", {4, 0, 0, 0}, {0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89});
    const auto object = w.TypeRef(mscorlib, "System", "Object");
    // The signature reads as instance, two parameters, void return, string, string. The attribute
    // values written later must supply arguments in this same shape.
    const auto xmlns = w.AttributeConstructor(mscorlib, "System.Windows.Markup", "XmlnsDefinitionAttribute",
                                              {0x20, 0x02, 0x01, 0x0E, 0x0E});
    const auto contentProperty = w.AttributeConstructor(mscorlib, "System.Windows.Markup", "ContentPropertyAttribute",
                                                        {0x20, 0x01, 0x01, 0x0E});
    const auto assembly = w.Assembly("Sample", {1, 2, 3, 4});
    // Each string's length byte must change along with its text: 0x05 covers "urn:s" and 0x06
    // covers "Sample", the namespace used for the types below. The last two bytes say there are no
    // named arguments.
    w.CustomAttribute(assembly, xmlns, {0x01, 0x00, 0x05, 'u', 'r', 'n', ':', 's', 0x06, 'S', 'a', 'm', 'p', 'l', 'e',
                                        0x00, 0x00});
    for (unsigned i = 0; i < typeCount; ++i) {
        const auto name = "Type" + std::to_string(i);
        const auto type = w.TypeDef(tdPublic, "Sample", name, object);
        w.Property(type, "Text", {0x28, 0x00, ELEMENT_TYPE_STRING});
        w.Property(type, "Content", {0x28, 0x00, ELEMENT_TYPE_OBJECT});
        w.Field(type, "m_text", {0x06, ELEMENT_TYPE_STRING}, 0x0001);
        // Abstract virtual, so that the method needs no body.
        w.MethodDef(type, "get_Text", {0x20, 0x00, ELEMENT_TYPE_STRING}, 0x05C6);
        // Picks "Text" by name, so this string must match the property added above, even though a
        // property called "Content" exists too.
        w.CustomAttribute(type, contentProperty, {0x01, 0x00, 0x04, 'T', 'e', 'x', 't', 0x00, 0x00});
    }
}

} // namespace

// Returns 2 when no output path is given, 1 when an exception is caught and 0 on success.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: orvendal_write_image OUT [--types N] [--pe32plus] [--uncompressed] [--wide-heaps]\n";
        return 2;
    }
    try {
        ImageWriter w;
        unsigned typeCount = 3;
        // Options start after the output path. They are all read before Save is called, so an
        // unknown one ends the run without reaching it.
        for (int i = 2; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // The bound check keeps argv[++i] on a real argument. A trailing --types with no value
            // fails it and falls through to the unknown option error.
            if (arg == "--types" && i + 1 < argc)
                typeCount = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            else if (arg == "--pe32plus")
                w.UsePe32Plus();
            else if (arg == "--uncompressed")
                w.UseUncompressedTables();
            else if (arg == "--wide-heaps")
                w.ForceHeapSizes(0x07);
            else
                throw std::invalid_argument("unknown option " + std::string(arg));
        }
        w.ModuleName("Sample.dll");
        AddSampleTypes(w, typeCount);
        w.Save(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "orvendal_write_image: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
