/*
 * Builds a synthetic control library in memory, row by row, and saves it as one file at the end.
 * The references to the framework assembly are made first, since the signatures, bases and
 * attributes of every type use their tokens. Each type then gets the same set of members, and only
 * its name and its base depend on its number.
 */
#include "bench/xaml/ControlLibrary.h"

#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

namespace Orvendal::Bench {
namespace {

using namespace Orvendal::Testing;

// Shared by methods and fields, but not every bit means the same on both: kInitOnly belongs on
// fields, kSpecialName and kRuntimeSpecialName as valued here on methods.
constexpr std::uint16_t kPublic = 0x0006, kStatic = 0x0010, kSpecialName = 0x0800, kRuntimeSpecialName = 0x1000,
                        kInitOnly = 0x0020;

} // namespace

void WriteControlLibrary(const std::filesystem::path& file, const std::string& name, int types)
{
    ImageWriter w;
    w.Assembly(name);
    const mdAssemblyRef framework = w.AssemblyRef("Framework");
    const mdTypeRef object = w.TypeRef(framework, "System", "Object");
    const mdTypeRef dependencyProperty = w.TypeRef(framework, "System.Windows", "DependencyProperty");
    const mdTypeRef handler = w.TypeRef(framework, "System", "EventHandler");
    const mdMemberRef content = w.AttributeConstructor(framework, "System.Windows.Markup", "ContentPropertyAttribute",
                                                       MethodSig(true, {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_STRING}}));
    const Bytes voidType{ELEMENT_TYPE_VOID};
    const Bytes stringType{ELEMENT_TYPE_STRING};
    const Bytes objectType{ELEMENT_TYPE_OBJECT};
    mdTypeDef previous = mdTokenNil;
    for (int i = 0; i < types; ++i) {
        // Every tenth type starts a new chain at Object: Control0 to Control9 derive one from the
        // next, and Control10 starts again. SchemaBenchmark asks for indexes ending in 9 to get
        // the longest chain, so the ten must change in both.
        const mdTypeDef type = w.TypeDef(tdPublic, name + ".Controls", "Control" + std::to_string(i),
                                         i % 10 == 0 ? object : previous);
        previous = type;
        w.CustomAttribute(type, content, AttributeBlob({StringArg("Text")}));
        w.MethodDef(type, ".ctor", MethodSig(true, voidType), kPublic | kSpecialName | kRuntimeSpecialName);
        for (const auto& [property, valueType] : {std::pair{"Text", stringType}, std::pair{"Tag", objectType}}) {
            const mdProperty row = w.Property(type, property, PropertySig(valueType));
            const std::string getter = std::string("get_") + property, setter = std::string("set_") + property;
            w.MethodSemantics(0x02, w.MethodDef(type, getter, MethodSig(true, valueType), kPublic | kSpecialName), row);
            w.MethodSemantics(0x01, w.MethodDef(type, setter, MethodSig(true, voidType, {valueType}), kPublic | kSpecialName),
                              row);
        }
        // Named after the property Text plus "Property", which makes Text the dependency property;
        // Tag has no such field.
        w.Field(type, "TextProperty", FieldSig(Class(dependencyProperty)), kPublic | kStatic | kInitOnly);
        // GetRow and SetRow are a static pair with no property row, which is how an attached
        // property named Row appears in metadata.
        w.MethodDef(type, "GetRow", MethodSig(false, {ELEMENT_TYPE_I4}, {Class(object)}), kPublic | kStatic);
        w.MethodDef(type, "SetRow", MethodSig(false, voidType, {Class(object), {ELEMENT_TYPE_I4}}), kPublic | kStatic);
        const mdToken event = w.Event(type, "Changed", handler);
        w.MethodSemantics(0x08, w.MethodDef(type, "add_Changed", MethodSig(true, voidType, {Class(handler)}),
                                            kPublic | kSpecialName),
                          event);
    }
    w.Save(file);
}

} // namespace Orvendal::Bench
