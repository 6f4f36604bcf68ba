// Writes a sample image for looking at with other tools, or as a fuzzing seed:
//   orvendal_write_image OUT.dll [--types N] [--pe32plus] [--uncompressed] [--wide-heaps] [--reverse-members]
// --reverse-members adds the members of the last type first, so that the writer has to regroup them
// (and, with --uncompressed, lists them through Ptr tables in a non-identity order).
#include "testing/writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

struct Options {
    unsigned typeCount = 3;
    bool reverseMembers = false;
};

void AddSampleTypes(ImageWriter& w, const Options& options)
{
    const auto mscorlib = w.AssemblyRef("mscorlib", {4, 0, 0, 0}, {0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89});
    const auto object = w.TypeRef(mscorlib, "System", "Object");
    // Attribute classes the reference assembly really has, so that other tools can decode the values.
    const auto title = w.AttributeConstructor(mscorlib, "System.Reflection", "AssemblyTitleAttribute",
                                              {0x20, 0x01, 0x01, ELEMENT_TYPE_STRING});
    const auto defaultMember = w.AttributeConstructor(mscorlib, "System.Reflection", "DefaultMemberAttribute",
                                                      {0x20, 0x01, 0x01, ELEMENT_TYPE_STRING});
    const auto assembly = w.Assembly("Sample", {1, 2, 3, 4});
    w.CustomAttribute(assembly, title, {0x01, 0x00, 0x06, 'S', 'a', 'm', 'p', 'l', 'e', 0x00, 0x00});

    const auto handler = w.TypeRef(mscorlib, "System", "EventHandler");
    const auto notifying = w.TypeDef(0x000000A1, "Sample", "INotifying"); // public abstract interface
    std::vector<mdTypeDef> types;
    for (unsigned i = 0; i < options.typeCount; ++i)
        types.push_back(w.TypeDef(tdPublic, "Sample", "Type" + std::to_string(i), object));
    for (unsigned n = 0; n < options.typeCount; ++n) {
        const auto i = options.reverseMembers ? options.typeCount - 1 - n : n;
        const auto suffix = std::to_string(i);
        const auto text = w.Property(types[i], "Text" + suffix, {0x28, 0x00, ELEMENT_TYPE_STRING});
        w.Property(types[i], "Content" + suffix, {0x28, 0x00, ELEMENT_TYPE_OBJECT});
        w.Field(types[i], "m_text" + suffix, {0x06, ELEMENT_TYPE_STRING}, 0x0001);
        // public static literal, with its value in a Constant row
        const auto limit = w.Field(types[i], "Limit" + suffix, {0x06, ELEMENT_TYPE_I4}, 0x8051);
        w.Constant(limit, ELEMENT_TYPE_I4, {static_cast<std::uint8_t>(i), 0, 0, 0});
        // Abstract virtual special-name accessors, so that the methods need no body.
        const auto getter = w.MethodDef(types[i], "get_Text" + suffix, {0x20, 0x00, ELEMENT_TYPE_STRING}, 0x0DC6);
        w.MethodSemantics(0x02, getter, text);
        const auto changed = w.Event(types[i], "Changed" + suffix, handler);
        const std::vector<std::uint8_t> accessorSig = {0x20, 0x01, ELEMENT_TYPE_VOID, ELEMENT_TYPE_CLASS,
                                                       static_cast<std::uint8_t>(RidFromToken(handler) << 2 | 1)};
        for (const auto& [semantics, prefix] : {std::pair{0x08, "add_Changed"}, {0x10, "remove_Changed"}}) {
            const auto accessor = w.MethodDef(types[i], prefix + suffix, accessorSig, 0x0DC6);
            w.Param(accessor, 1, "value");
            w.MethodSemantics(static_cast<std::uint16_t>(semantics), accessor, changed);
        }
        w.InterfaceImpl(types[i], notifying);
        w.CustomAttribute(types[i], defaultMember, {0x01, 0x00, 0x04, 'T', 'e', 'x', 't', 0x00, 0x00});
    }
    const auto box = w.TypeDef(tdPublic, "Sample", "Box`1", object);
    w.GenericParam(box, 0, "T");
    w.ExportedType(0x00200000, "Sample", "Forwarded", mscorlib); // a type forwarder
}

} // namespace

int main(int argc, char** argv)
{
    // The output path comes first; an option there is a caller asking for help, not a file name.
    if (argc < 2 || argv[1][0] == '-') {
        std::cerr << "usage: orvendal_write_image OUT [--types N] [--pe32plus] [--uncompressed] [--wide-heaps]"
                     " [--reverse-members]\n";
        return 2;
    }
    try {
        ImageWriter w;
        Options options;
        for (int i = 2; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--types" && i + 1 < argc)
                options.typeCount = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            else if (arg == "--pe32plus")
                w.UsePe32Plus();
            else if (arg == "--uncompressed")
                w.UseUncompressedTables();
            else if (arg == "--wide-heaps")
                w.ForceHeapSizes(0x07);
            else if (arg == "--reverse-members")
                options.reverseMembers = true;
            else
                throw std::invalid_argument("unknown option " + std::string(arg));
        }
        w.ModuleName("Sample.dll");
        AddSampleTypes(w, options);
        w.Save(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "orvendal_write_image: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
