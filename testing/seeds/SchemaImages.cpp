/*
 * Builds two linked metadata images in memory: a small PresentationFramework and a Schema assembly
 * whose types derive from it. The local helpers turn one property, event or method into its
 * metadata rows, adding accessor methods and linking them to their property or event. Both
 * builders work top down on a single ImageWriter: references come first, then types, because each
 * signature, base and attribute needs a token that an earlier call returned. The two images meet
 * only by name and version, so a type renamed in one must be renamed in the other.
 */
#include "testing/seeds/SchemaImages.h"

#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

#include <string>

namespace Orvendal::Hardening {
namespace {

using namespace Orvendal::Testing;

// kPublic and kStatic are used for methods and fields alike, since both attribute sets give these
// bits the same value. kInitOnly, kLiteral and kHasDefault go on fields only, kSpecialName and
// kRuntimeSpecialName on methods only.
constexpr std::uint16_t kPublic = 0x0006, kStatic = 0x0010, kInitOnly = 0x0020, kLiteral = 0x0040,
                        kHasDefault = 0x8000, kSpecialName = 0x0800, kRuntimeSpecialName = 0x1000;
constexpr DWORD kNestedPublic = 0x2, kAbstract = 0x80, kSealed = 0x100;

const Bytes kVoid{ELEMENT_TYPE_VOID};

// Adds one public method to owner and returns its token, so that Property and Event can pass it
// straight on as an accessor. An instance method must be asked for with instance = true, because
// the signature and the static flag are both derived from that argument and have to agree.
mdMethodDef Method(ImageWriter& w, mdTypeDef owner, std::string_view name, bool instance, const Bytes& returnType,
                   const std::vector<Bytes>& parameters = {})
{
    // A leading dot marks a runtime name such as .ctor. An instance .ctor gets 0x0006 | 0x0800 |
    // 0x1000 = 0x1806, while the static GetRow gets 0x0016. The cast is needed because the
    // operands are promoted to int.
    const auto flags = static_cast<std::uint16_t>(kPublic | (instance ? 0 : kStatic) |
                                                  (name.starts_with(".") ? kSpecialName | kRuntimeSpecialName : 0));
    return w.MethodDef(owner, name, MethodSig(instance, returnType, parameters), flags);
}

// Writes the property row first, since the semantics rows that tie get_ and set_ to it need its
// token. The getter returns the property's type and the setter takes it as its one parameter. With
// writable false no setter row exists at all. Indexers do not fit here, because the signature is
// built without parameters.
void Property(ImageWriter& w, mdTypeDef owner, const std::string& name, const Bytes& type, bool writable = true)
{
    const mdProperty property = w.Property(owner, name, PropertySig(type));
    w.MethodSemantics(0x02, Method(w, owner, "get_" + name, true, type), property);
    if (writable)
        w.MethodSemantics(0x01, Method(w, owner, "set_" + name, true, kVoid, {type}), property);
}

// The handler token serves three times: as the event's type and as the single parameter of both
// accessors. It has to be a class, since Class() encodes it in their signatures.
void Event(ImageWriter& w, mdTypeDef owner, const std::string& name, mdToken handler)
{
    const mdToken event = w.Event(owner, name, handler);
    w.MethodSemantics(0x08, Method(w, owner, "add_" + name, true, kVoid, {Class(handler)}), event);
    w.MethodSemantics(0x10, Method(w, owner, "remove_" + name, true, kVoid, {Class(handler)}), event);
}

} // namespace

// Base types are added before the types that extend them, so their tokens are at hand. The
// assembly name and version have to stay equal to those in SchemaSeed's reference to this
// assembly.
ImageWriter IntactFramework()
{
    ImageWriter w;
    w.Assembly("PresentationFramework", {4, 0, 0, 0});
    const mdAssemblyRef mscorlib = w.AssemblyRef("mscorlib", {4, 0, 0, 0});
    const mdAssemblyRef windowsBase = w.AssemblyRef("WindowsBase", {4, 0, 0, 0});
    const mdAssemblyRef xaml = w.AssemblyRef("System.Xaml", {4, 0, 0, 0});
    const mdTypeRef object = w.TypeRef(mscorlib, "System", "Object");
    const mdTypeRef enumBase = w.TypeRef(mscorlib, "System", "Enum");
    const mdTypeRef list = w.TypeRef(mscorlib, "System.Collections", "IList");
    const mdTypeRef handler = w.TypeRef(mscorlib, "System", "EventHandler");
    const Bytes dependencyProperty = Class(w.TypeRef(windowsBase, "System.Windows", "DependencyProperty"));
    // One string parameter is declared here, so the blob attached to Control below has to carry
    // exactly one string.
    const mdMemberRef content = w.AttributeConstructor(xaml, "System.Windows.Markup", "ContentPropertyAttribute",
                                                       MethodSig(true, kVoid, {{ELEMENT_TYPE_STRING}}));

    const mdTypeDef dependencyObject = w.TypeDef(tdPublic, "System.Windows", "DependencyObject", object);
    Method(w, dependencyObject, ".ctor", true, kVoid);
    const mdTypeDef control = w.TypeDef(tdPublic, "System.Windows.Controls", "Control", dependencyObject);
    // The text must match the name of the property added two lines below. Types in SchemaSeed that
    // derive from Control without an attribute of their own, such as Item, inherit this content
    // property.
    w.CustomAttribute(control, content, AttributeBlob({StringArg("Content")}));
    Method(w, control, ".ctor", true, kVoid);
    Property(w, control, "Content", {ELEMENT_TYPE_OBJECT});
    // A dependency property is recognised by convention: a public static read-only field named
    // after the property with "Property" appended, here with flags 0x0036.
    w.Field(control, "ContentProperty", FieldSig(dependencyProperty), kPublic | kStatic | kInitOnly);
    Event(w, control, "Click", handler);
    // GetRow, SetRow and RowProperty together describe an attached property called Row. The getter
    // takes the target and returns an int, and the setter takes the target and the same int type.
    Method(w, control, "GetRow", false, {ELEMENT_TYPE_I4}, {Class(dependencyObject)});
    Method(w, control, "SetRow", false, kVoid, {Class(dependencyObject), {ELEMENT_TYPE_I4}});
    w.Field(control, "RowProperty", FieldSig(dependencyProperty), kPublic | kStatic | kInitOnly);

    w.TypeDef(tdPublic | kAbstract, "System.Windows.Markup", "MarkupExtension", object);

    // The `1 in the name, the parameter with index 0 and Var(0) in Add all describe the same
    // single T and have to change together. ItemList in SchemaSeed inherits IList and this Add
    // through an instantiation.
    const mdTypeDef collection = w.TypeDef(tdPublic, "System.Collections.ObjectModel", "Collection`1", object);
    w.GenericParam(collection, 0, "T");
    w.InterfaceImpl(collection, list);
    Method(w, collection, ".ctor", true, kVoid);
    Method(w, collection, "Add", true, kVoid, {Var(0)});

    const mdTypeDef visibility = w.TypeDef(tdPublic | kSealed, "System.Windows", "Visibility", enumBase);
    // The instance field value__ gives the enum its underlying type, so the constants below have
    // to be I4 as well.
    w.Field(visibility, "value__", FieldSig({ELEMENT_TYPE_I4}), kPublic | 0x0600);
    // The counter is a byte so that it can stand in the braced byte list below without a narrowing
    // conversion. Hidden has i = 1 and is stored as 01 00 00 00, the little-endian form of a
    // four-byte 1.
    for (std::uint8_t i = 0; i < 3; ++i) {
        const std::string names[] = {"Visible", "Hidden", "Collapsed"};
        const mdToken field = w.Field(visibility, names[i], FieldSig(ValueType(visibility)),
                                      kPublic | kStatic | kLiteral | kHasDefault);
        w.Constant(field, ELEMENT_TYPE_I4, {i, 0, 0, 0});
    }
    // ContentPropertyAttribute has no definition in this image. The row sends a lookup of that
    // name on to System.Xaml, the assembly its constructor reference above also points to.
    w.ExportedType(0x00200000, "System.Windows.Markup", "ContentPropertyAttribute", xaml);
    return w;
}

// Custom attributes are given both to the assembly and to types. Every type name here is distinct
// within its namespace, and Item has to precede ItemList, whose base mentions it.
ImageWriter SchemaSeed()
{
    ImageWriter w;
    const mdAssembly assembly = w.Assembly("Schema", {1, 2, 3, 4}, "en-US");
    const mdAssemblyRef framework = w.AssemblyRef("PresentationFramework", {4, 0, 0, 0});
    const mdAssemblyRef mscorlib = w.AssemblyRef("mscorlib", {4, 0, 0, 0});
    const mdAssemblyRef xaml = w.AssemblyRef("System.Xaml", {4, 0, 0, 0});
    const mdAssemblyRef system = w.AssemblyRef("System", {4, 0, 0, 0});
    const mdTypeRef control = w.TypeRef(framework, "System.Windows.Controls", "Control");
    const mdTypeRef extension = w.TypeRef(framework, "System.Windows.Markup", "MarkupExtension");
    const mdTypeRef collection = w.TypeRef(framework, "System.Collections.ObjectModel", "Collection`1");
    const mdTypeRef object = w.TypeRef(mscorlib, "System", "Object");
    const mdTypeRef enumBase = w.TypeRef(mscorlib, "System", "Enum");
    const mdTypeRef valueType = w.TypeRef(mscorlib, "System", "ValueType");
    const mdTypeRef enumerable = w.TypeRef(mscorlib, "System.Collections", "IEnumerable");
    const mdTypeRef handler = w.TypeRef(mscorlib, "System", "EventHandler");
    const mdTypeRef typeClass = w.TypeRef(mscorlib, "System", "Type");
    // Captures the writer by reference, so each call adds to this image. The parameter list given
    // here and the arguments in the matching AttributeBlob have to agree in number, order and
    // type.
    const auto markup = [&](std::string_view name, std::vector<Bytes> parameters) {
        return w.AttributeConstructor(xaml, "System.Windows.Markup", name, MethodSig(true, kVoid, parameters));
    };
    const mdMemberRef xmlns = markup("XmlnsDefinitionAttribute", {{ELEMENT_TYPE_STRING}, {ELEMENT_TYPE_STRING}});
    w.CustomAttribute(assembly, xmlns, AttributeBlob({StringArg("urn:schema"), StringArg("Schema")}));
    w.CustomAttribute(assembly, markup("XmlnsPrefixAttribute", {{ELEMENT_TYPE_STRING}, {ELEMENT_TYPE_STRING}}),
                      AttributeBlob({StringArg("urn:schema"), StringArg("s")}));
    w.CustomAttribute(assembly, markup("XmlnsCompatibleWithAttribute", {{ELEMENT_TYPE_STRING}, {ELEMENT_TYPE_STRING}}),
                      AttributeBlob({StringArg("urn:old"), StringArg("urn:schema")}));
    const mdMemberRef content = markup("ContentPropertyAttribute", {{ELEMENT_TYPE_STRING}});
    // A parameter of type System.Type is declared as a class in the signature, but its value is
    // stored in the blob as the type's name, which is why TypeArg takes text.
    const mdMemberRef returnType = markup("MarkupExtensionReturnTypeAttribute", {Class(typeClass)});
    const mdMemberRef converter = w.AttributeConstructor(system, "System.ComponentModel", "TypeConverterAttribute",
                                                         MethodSig(true, kVoid, {Class(typeClass)}));
    const mdMemberRef flags = w.AttributeConstructor(mscorlib, "System", "FlagsAttribute");

    const mdTypeDef item = w.TypeDef(tdPublic, "Schema", "Item", control);
    Method(w, item, ".ctor", true, kVoid);
    // Items : Collection`1<Schema.Item>, a collection of Item through the substituted Add(T).
    const mdToken items = w.TypeSpec(GenericInst(Class(collection), {Class(item)}));
    const mdTypeDef itemList = w.TypeDef(tdPublic, "Schema", "ItemList", items);
    Method(w, itemList, ".ctor", true, kVoid);

    const mdTypeDef panel = w.TypeDef(tdPublic, "Schema", "Panel", control);
    w.CustomAttribute(panel, content, AttributeBlob({StringArg("Children")}));
    Method(w, panel, ".ctor", true, kVoid);
    // Children has no setter, so content reaches it only through the collection it returns, whose
    // Add comes from Collection`1.
    Property(w, panel, "Children", Class(itemList), false);
    Property(w, panel, "Title", {ELEMENT_TYPE_STRING});
    // The index parameter has to appear both in the property's signature and in get_Item, so the
    // row is written by hand instead of through Property.
    const mdProperty indexer = w.Property(panel, "Item", PropertySig(true, {ELEMENT_TYPE_OBJECT}, {{ELEMENT_TYPE_I4}}));
    w.MethodSemantics(0x02, Method(w, panel, "get_Item", true, {ELEMENT_TYPE_OBJECT}, {{ELEMENT_TYPE_I4}}), indexer);
    // These pairs differ in shape. SetDock takes the target and one int, matching what GetDock
    // returns, whereas SetOnly takes two ints after the target and so is no counterpart to
    // GetOnly.
    Method(w, panel, "GetDock", false, {ELEMENT_TYPE_I4}, {Class(control)});
    Method(w, panel, "SetDock", false, kVoid, {Class(control), {ELEMENT_TYPE_I4}});
    Method(w, panel, "GetOnly", false, {ELEMENT_TYPE_STRING}, {Class(control)});
    Method(w, panel, "SetOnly", false, kVoid, {Class(control), {ELEMENT_TYPE_I4}, {ELEMENT_TYPE_I4}});
    Method(w, panel, "AddTapHandler", false, kVoid, {Class(control), Class(handler)});
    Event(w, panel, "Tapped", handler);

    const mdTypeDef dictionary = w.TypeDef(tdPublic, "Schema", "Resources", object);
    w.InterfaceImpl(dictionary, enumerable);
    Method(w, dictionary, ".ctor", true, kVoid);
    // An Add with a key and a value, together with IEnumerable on the type, gives Resources the
    // shape of a dictionary rather than a list.
    Method(w, dictionary, "Add", true, kVoid, {{ELEMENT_TYPE_STRING}, {ELEMENT_TYPE_OBJECT}});

    const mdTypeDef binding = w.TypeDef(tdPublic, "Schema", "BindingExtension", extension);
    w.CustomAttribute(binding, returnType, AttributeBlob({TypeArg("System.Object")}));
    Method(w, binding, ".ctor", true, kVoid);
    Method(w, binding, ".ctor", true, kVoid, {{ELEMENT_TYPE_STRING}});
    Property(w, binding, "Path", {ELEMENT_TYPE_STRING});

    const mdTypeDef size = w.TypeDef(tdPublic | kSealed | 0x08, "Schema", "Size", valueType);
    // The converter is named by text with its assembly, so the blob needs no token and no type of
    // that name has to exist in this image.
    w.CustomAttribute(size, converter, AttributeBlob({TypeArg("Schema.SizeConverter, Schema")}));

    // Enums of each constant width, a negative value and the largest UInt64.
    const struct {
        const char* name;
        std::uint8_t element;
        // Little-endian bytes, as many as the element type is wide. For example FE FF as I2 is
        // 0xFFFE, which is -2, and 80 as I1 is -128.
        Bytes value;
    } kWidths[] = {
        {"Bytes", ELEMENT_TYPE_U1, {0xFF}},
        {"SBytes", ELEMENT_TYPE_I1, {0x80}},
        {"Shorts", ELEMENT_TYPE_I2, {0xFE, 0xFF}},
        {"Chars", ELEMENT_TYPE_CHAR, {0x41, 0x00}},
        {"Bools", ELEMENT_TYPE_BOOLEAN, {0x01}},
        {"Longs", ELEMENT_TYPE_I8, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"ULongs", ELEMENT_TYPE_U8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& width : kWidths) {
        const mdTypeDef e = w.TypeDef(tdPublic | kSealed, "Schema", width.name, enumBase);
        if (width.element == ELEMENT_TYPE_U8)
            w.CustomAttribute(e, flags, AttributeBlob());
        // The underlying type and the constant below both come from width.element, which keeps the
        // two in step.
        w.Field(e, "value__", FieldSig({width.element}), kPublic | 0x0600);
        const mdToken field = w.Field(e, "Value", FieldSig(ValueType(e)), kPublic | kStatic | kLiteral | kHasDefault);
        w.Constant(field, width.element, width.value);
    }

    const mdTypeDef outer = w.TypeDef(tdPublic, "Schema", "Outer`1", object);
    w.GenericParam(outer, 0, "T");
    // A nested type carries an empty namespace and takes its place from the NestedClass row.
    // Var(0) in its property uses the index that T has on Outer`1.
    const mdTypeDef inner = w.TypeDef(kNestedPublic, "", "Inner", control);
    w.NestedClass(inner, outer);
    Property(w, inner, "Value", Var(0));
    return w;
}

} // namespace Orvendal::Hardening
