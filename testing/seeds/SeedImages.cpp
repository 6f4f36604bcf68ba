/*
 * Produces a list of named metadata images that cover ordinary, unusual and malformed input for a
 * metadata reader. Each Add function writes one theme into an ImageWriter, and the small encoders
 * at the top build signatures and attribute blobs byte by byte, so that broken ones can be written
 * as easily as valid ones. SeedImages first wraps each theme in an image of its own, then puts
 * them all into one image that it repeats in several file layouts. Input that stops a whole image
 * from loading is kept out of the shared image and marked with false.
 */
#include "testing/seeds/SeedImages.h"

#include "testing/seeds/SchemaImages.h"

#include "Orvendal/metadata/CorElementType.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace Orvendal::Hardening {
namespace {

using Testing::ImageWriter;
using Testing::Table;
using Testing::TokenOf;
using Bytes = std::vector<std::uint8_t>;

// Concatenates the parts in the order given, and an empty part adds nothing. No lengths or
// separators are inserted, so the caller supplies every count and prefix.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Writes an unsigned number in the compressed form of signatures and blobs, using the fewest
// bytes: 0x7F becomes 7F, 0x80 becomes 80 80 and 0x4000 becomes C0 00 40 00. Values must stay
// below 0x20000000, because higher bits would run into the length marker in the first byte. This
// is not checked.
Bytes Compressed(std::uint32_t value)
{
    if (value < 0x80)
        return {static_cast<std::uint8_t>(value)};
    // The high byte comes first, unlike the little-endian numbers elsewhere in metadata: 0x1234
    // becomes 92 34.
    if (value < 0x4000)
        return {static_cast<std::uint8_t>(0x80 | (value >> 8)), static_cast<std::uint8_t>(value)};
    return {static_cast<std::uint8_t>(0xC0 | (value >> 24)), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// A TypeDefOrRef token as a signature encodes it.
Bytes Encoded(mdToken type)
{
    // The low two bits name the table and the rest is the row. TypeRef row 5 gives (5 << 2) | 1 =
    // 21, the byte 15. A token of any table other than TypeDef and TypeRef is taken for a
    // TypeSpec.
    const std::uint32_t tag = TypeFromToken(type) == mdtTypeDef ? 0 : TypeFromToken(type) == mdtTypeRef ? 1 : 2;
    return Compressed((RidFromToken(type) << 2) | tag);
}

// The prefix counts bytes, not characters, and the text is copied without checking its encoding,
// so invalid UTF-8 can be passed in. Empty text gives the single byte 00. A null string is a
// different value, FF, which callers write by hand.
Bytes SerString(std::string_view text)
{
    Bytes bytes = Compressed(static_cast<std::uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// An instance property without parameters, of the given type bytes.
Bytes Property(Bytes type)
{
    // The type bytes follow the calling convention and a parameter count of zero. A string
    // property, for instance, becomes 28 00 0E.
    return Join({{0x28, 0x00}, type});
}

// Type attributes beyond those the library itself looks at.
constexpr DWORD tdNestedPublic = 0x2;
constexpr DWORD tdNestedFamORAssem = 0x7;
constexpr DWORD tdAbstract = 0x80;
constexpr DWORD tdSealed = 0x100;

// The two bytes that open every custom attribute value. A blob made of these alone has its
// constructor arguments missing.
const Bytes kProlog = {0x01, 0x00};
// The count of named arguments as a two-byte number, here zero. Several blobs below leave it out
// on purpose, so that they end right after the constructor's arguments.
const Bytes kNoNamedArguments = {0x00, 0x00};

// The coded Extends value of a TypeDef row, for bases the writer cannot name while the row is being made.
std::uint32_t ExtendsTypeDef(mdTypeDef type) { return RidFromToken(type) << 2; }

// Attaches many variants of one assembly attribute, from well formed to cut short. The constructor
// signature used throughout declares an instance method returning void with two strings, the XML
// namespace and then the CLR namespace. The URN in a blob names its case, so a result can be
// traced back to its line.
void AddXmlnsDefinitions(ImageWriter& w, mdAssembly assembly)
{
    const mdAssemblyRef xaml = w.AssemblyRef("System.Xaml");
    const mdMemberRef xmlns = w.AttributeConstructor(xaml, "System.Windows.Markup", "XmlnsDefinitionAttribute",
                                                     {0x20, 0x02, 0x01, 0x0E, 0x0E});
    // Owner and constructor are parameters because the last cases change them, while most calls
    // vary only the blob.
    const auto define = [&](mdToken owner, mdToken constructor, Bytes value) {
        w.CustomAttribute(owner, constructor, std::move(value));
    };
    const std::string_view ui = "http://schemas.example.org/ui";
    // The next lines map one XML namespace to several CLR namespaces, so a reader has to keep a
    // list for each key instead of overwriting the earlier entry.
    define(assembly, xmlns, Join({kProlog, SerString(ui), SerString("Example.Controls"), kNoNamedArguments}));
    define(assembly, xmlns, Join({kProlog, SerString(ui), SerString("Example.Controls.Primitives"), kNoNamedArguments}));
    // An empty string is present but has length zero, first as the CLR namespace and then as the
    // XML namespace. The null cases further down differ from it in their bytes.
    define(assembly, xmlns, Join({kProlog, SerString(ui), SerString(""), kNoNamedArguments}));
    define(assembly, xmlns, Join({kProlog, SerString(""), SerString("Example.Empty"), kNoNamedArguments}));
    // The count 01 00 announces one named argument, 54 marks it as a property and 0E gives its
    // type as string. Its name and its value follow, each with its own length.
    define(assembly, xmlns,
           Join({kProlog, SerString("urn:named"), SerString("Example.Named"), {0x01, 0x00, 0x54, 0x0E},
                 SerString("AssemblyName"), SerString("Example")}));
    define(assembly, xmlns, kProlog);
    define(assembly, xmlns, Join({kProlog, SerString("urn:blank"), SerString(" "), kNoNamedArguments}));
    // FF in place of a length means a null string and has no text after it, so the next argument
    // starts at the following byte.
    define(assembly, xmlns, Join({kProlog, {0xFF}, SerString("Example.NullXml"), kNoNamedArguments}));
    define(assembly, xmlns, Join({kProlog, SerString("urn:null-clr"), {0xFF}, kNoNamedArguments}));
    // Three kinds of invalid UTF-8 in one string: C3 without a continuation byte, FF, which never
    // occurs in UTF-8, and ED A0 80, an encoded surrogate. The length prefix is correct, so only
    // the text is at fault.
    define(assembly, xmlns, Join({kProlog, SerString("urn:bad-utf8"), SerString("Bad\xC3\x28\xFF\xED\xA0\x80"), kNoNamedArguments}));
    // The length byte promises 16 bytes, but only three follow before the blob ends.
    define(assembly, xmlns, Join({kProlog, SerString("urn:cut"), {0x10, 'C', 'u', 't'}}));
    // A length of 200 no longer fits the one-byte form and is written as 80 C8.
    define(assembly, xmlns, Join({kProlog, SerString(std::string(200, 'x')), SerString("Example.Long")}));
    // The length 5 is spelled out in the four-byte form, although one byte would do. Compressed
    // never produces this, so the bytes are given directly.
    define(assembly, xmlns, Join({kProlog, {0xC0, 0x00, 0x00, 0x05, 'u', 'r', 'n', ':', 'w'}, SerString("Example.Wide")}));
    for (int i = 0; i < 4; ++i)
        define(assembly, xmlns, Join({kProlog, SerString("urn:batch"), SerString("Example.Batch" + std::to_string(i))}));

    // The same blob under another class, on the module rather than the assembly, and through a constructor
    // this module defines.
    const mdMemberRef prefix = w.AttributeConstructor(xaml, "System.Windows.Markup", "XmlnsPrefixAttribute",
                                                      {0x20, 0x02, 0x01, 0x0E, 0x0E});
    // The blob has the same layout as a definition, two strings, so only the class behind the
    // constructor shows that it means something else.
    define(assembly, prefix, Join({kProlog, SerString(ui), SerString("ui")}));
    define(mdModuleSelf, xmlns, Join({kProlog, SerString("urn:module"), SerString("Example.Module")}));
    // The type has the namespace and name of the referenced attribute but is defined in this
    // module, so the constructor token below is a MethodDef instead of a MemberRef.
    const mdTypeDef local = w.TypeDef(tdPublic, "System.Windows.Markup", "XmlnsDefinitionAttribute");
    const mdMethodDef localCtor = w.MethodDef(local, ".ctor", {0x20, 0x02, 0x01, 0x0E, 0x0E});
    define(assembly, localCtor, Join({kProlog, SerString("urn:local"), SerString("Example.Local")}));
}

// Varies how a type states its content property: by the constructor's argument, by a named field,
// by both, or by attributes whose constructor belongs to something unexpected. Each case is a type
// of its own in the namespace Content, named after what it tries.
void AddContentProperties(ImageWriter& w)
{
    const mdAssemblyRef framework = w.AssemblyRef("PresentationFramework");
    const mdAssemblyRef contract = w.AssemblyRef("Windows.Foundation.UniversalApiContract");
    // Kept as a token of its own because two constructors and a generic instantiation below are
    // built on it.
    const mdTypeRef wpfType = w.TypeRef(framework, "System.Windows.Markup", "ContentPropertyAttribute");
    const mdMemberRef wpf = w.MemberRef(wpfType, ".ctor", {0x20, 0x01, 0x01, 0x0E});
    const mdMemberRef wpfBare = w.MemberRef(wpfType, ".ctor", {0x20, 0x00, 0x01});
    // This constructor takes no parameters, so the property name can only arrive as a named
    // argument. The other form carries it as the constructor's first argument.
    const mdMemberRef winRt = w.AttributeConstructor(contract, "Windows.UI.Xaml.Markup", "ContentPropertyAttribute",
                                                     {0x20, 0x00, 0x01});
    // Only the namespace differs from the attribute above, so a comparison by class name alone
    // would take one for the other.
    const mdMemberRef elsewhere = w.AttributeConstructor(framework, "Other.Markup", "ContentPropertyAttribute",
                                                         {0x20, 0x01, 0x01, 0x0E});
    const Bytes child = Join({kProlog, SerString("Child"), kNoNamedArguments});
    // One named argument, marked 53 for a field and 0E for a string: the field Name with the value
    // Content.
    const Bytes content = Join({kProlog, {0x01, 0x00, 0x53, 0x0E}, SerString("Name"), SerString("Content")});

    // Owners of attribute constructors other than a plain type reference.
    const mdTypeDef localType = w.TypeDef(tdPublic, "System.Windows.Markup", "ContentPropertyAttribute");
    const mdMethodDef localCtor = w.MethodDef(localType, ".ctor", {0x20, 0x01, 0x01, 0x0E});
    // A generic instantiation of the attribute class with one string argument. A member on it has
    // a TypeSpec as parent, which carries no name in its row and has to be read through its
    // signature.
    const mdToken typeSpec = w.TypeSpec(Join({{ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS}, Encoded(wpfType), {0x01, 0x0E}}));
    const mdMemberRef onSpec = w.MemberRef(typeSpec, ".ctor", {0x20, 0x01, 0x01, 0x0E});
    // The parent of a MemberRef may also be a module, a method or a type definition. These lines
    // cover each of them, and a reader that expects a TypeRef there would look in the wrong table.
    const mdMemberRef onModuleRef = w.MemberRef(w.ModuleRef("native.dll"), ".ctor", {0x20, 0x01, 0x01, 0x0E});
    const mdMemberRef onMethod = w.MemberRef(localCtor, ".ctor", {0x20, 0x01, 0x01, 0x0E});
    const mdMemberRef onTypeDef = w.MemberRef(localType, ".ctor", {0x20, 0x01, 0x01, 0x0E});
    const mdTypeRef outer = w.TypeRef(framework, "System.Windows.Markup", "Outer");
    // The scope of this reference is another TypeRef and its namespace is empty, so the full name
    // includes Outer and does not equal the plain attribute's name.
    const mdMemberRef onNested = w.MemberRef(w.TypeRef(outer, "", "ContentPropertyAttribute"), ".ctor",
                                             {0x20, 0x01, 0x01, 0x0E});

    // Adds one public type with an object property Child and then its attributes in list order.
    // That order matters to the cases with two attributes. The token is returned so that a caller
    // can attach more.
    const auto type = [&](std::string_view name, std::initializer_list<std::pair<mdToken, Bytes>> attributes) {
        const mdTypeDef t = w.TypeDef(tdPublic, "Content", name);
        w.Property(t, "Child", Property({ELEMENT_TYPE_OBJECT}));
        for (const auto& [constructor, value] : attributes)
            w.CustomAttribute(t, constructor, value);
        return t;
    };
    type("Wpf", {{wpf, child}});
    type("WpfWithoutArgument", {{wpfBare, {0x01, 0x00, 0x00, 0x00}}});
    type("WpfPrologOnly", {{wpf, kProlog}});
    type("WpfNullString", {{wpf, {0x01, 0x00, 0xFF, 0x00, 0x00}}});
    // The length byte 20 asks for 32 bytes, and two are there.
    type("WpfStringPastEnd", {{wpf, {0x01, 0x00, 0x20, 'C', 'h'}}});
    // F0 9F 98 is a four-byte UTF-8 sequence without its last byte. The terminating zero count
    // follows at once and must not be swallowed as part of the text.
    type("WpfBadUtf8", {{wpf, Join({kProlog, SerString("C\xF0\x9F\x98"), kNoNamedArguments})}});
    type("WinRt", {{winRt, content}});
    type("WinRtWithoutArgument", {{winRt, {0x01, 0x00, 0x00, 0x00}}});
    // The named argument has its kind, type and name, but the blob ends where its value should
    // begin.
    type("WinRtFirstStringOnly", {{winRt, Join({kProlog, {0x01, 0x00, 0x54, 0x0E}, SerString("Name")})}});
    // This type and the next carry the same two attributes in opposite order, so a result that
    // depends on which one comes first shows up as a difference.
    type("WpfThenWinRt", {{wpf, child}, {winRt, content}});
    type("WinRtThenWpf", {{winRt, content}, {wpf, child}});
    type("OtherNamespace", {{elsewhere, child}});
    type("LocalConstructor", {{localCtor, child}});
    type("SpecConstructor", {{onSpec, child}});
    type("ModuleRefConstructor", {{onModuleRef, child}});
    type("MethodConstructor", {{onMethod, child}});
    type("TypeDefConstructor", {{onTypeDef, child}});
    type("NestedConstructor", {{onNested, child}});
    // Starts with no attributes and gets twelve in the loop, alternating between the two forms:
    // P0, W1, P2 and so on up to W11. Each names a different property, which shows which one was
    // picked.
    const mdTypeDef many = type("ManyAttributes", {});
    for (int i = 0; i < 12; ++i)
        w.CustomAttribute(many, i % 2 ? winRt : wpf,
                          i % 2 ? Join({kProlog, {0x01, 0x00, 0x53, 0x0E}, SerString("Name"), SerString("W" + std::to_string(i))})
                                : Join({kProlog, SerString("P" + std::to_string(i)), kNoNamedArguments}));
    // Attributes elsewhere than on types are not the model's, but the reader meets them.
    const mdProperty onProperty = w.Property(many, "Attributed", Property({ELEMENT_TYPE_STRING}));
    w.CustomAttribute(onProperty, wpf, child);
}

// Gives one host type a long list of properties, each with a different signature. Several types
// share the simple name InlineCollection and differ only in namespace, scope, nesting or
// visibility, so a match on the simple name alone is not enough. The broken signatures sit beside
// valid ones in the same image.
void AddPropertySignatures(ImageWriter& w)
{
    const mdAssemblyRef documents = w.AssemblyRef("PresentationFramework.Documents");
    const mdTypeRef inlines = w.TypeRef(documents, "System.Windows.Documents", "InlineCollection");
    const mdTypeRef bareInlines = w.TypeRef(documents, "", "InlineCollection");
    // The inner call creates the enclosing Outer.Host reference, which then serves as the scope of
    // the nested one.
    const mdTypeRef nestedInlines = w.TypeRef(w.TypeRef(documents, "Outer", "Host"), "", "InlineCollection");
    const mdTypeRef uri = w.TypeRef(documents, "System", "Uri");
    const mdTypeDef host = w.TypeDef(tdPublic, "Props", "Host");
    const mdTypeDef batch = w.TypeDef(tdPublic, "Props", "Batch");
    // Declared after the type whose properties name them.
    const mdTypeDef localInlines = w.TypeDef(tdPublic, "Props", "InlineCollection");
    const mdTypeDef internalInlines = w.TypeDef(tdNotPublic, "Props.Internal", "InlineCollection");
    const mdTypeDef nestedLocal = w.TypeDef(tdNestedPublic, "", "InlineCollection");
    // Makes the type a member of the same Host that carries the properties.
    w.NestedClass(nestedLocal, host);
    // Instantiates the Uri reference with one string argument. SpecClass then names the resulting
    // TypeSpec after a CLASS byte, where a TypeDef or TypeRef is the usual choice.
    const mdToken listOfString = w.TypeSpec(Join({{ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS}, Encoded(uri), {0x01, 0x0E}}));

    // Entries that bypass Property() need a parameter, another calling convention or broken bytes.
    // CutInToken starts a four-byte number and stops after two, BadCount uses E0, which no
    // compressed number starts with, and BadTag's 07 is row 1 with the unassigned tag 3. WideToken
    // spells a small token in four bytes and takes only the first byte of Encoded(inlines), so
    // inlines has to stay at row 31 or below. Text occurs twice with different types, and text
    // differs from it only in case.
    const std::pair<const char*, Bytes> kProperties[] = {
        {"Text", Property({ELEMENT_TYPE_STRING})},
        {"Value", Property({ELEMENT_TYPE_OBJECT})},
        {"Inlines", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(inlines)}))},
        {"BareInlines", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(bareInlines)}))},
        {"NestedInlines", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(nestedInlines)}))},
        {"LocalInlines", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(localInlines)}))},
        {"InternalInlines", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(internalInlines)}))},
        {"NestedLocalInlines", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(nestedLocal)}))},
        {"StructInlines", Property(Join({{ELEMENT_TYPE_VALUETYPE}, Encoded(inlines)}))},
        {"ByRefInlines", Property(Join({{ELEMENT_TYPE_BYREF, ELEMENT_TYPE_CLASS}, Encoded(inlines)}))},
        {"ByRefString", Property({ELEMENT_TYPE_BYREF, ELEMENT_TYPE_STRING})},
        {"RequiredString", Property(Join({{ELEMENT_TYPE_CMOD_REQD}, Encoded(uri), {ELEMENT_TYPE_STRING}}))},
        {"OptionalObject", Property(Join({{ELEMENT_TYPE_CMOD_OPT}, Encoded(uri), {ELEMENT_TYPE_OBJECT}}))},
        {"TwoModifiers", Property(Join({{ELEMENT_TYPE_CMOD_OPT}, Encoded(uri), {ELEMENT_TYPE_CMOD_REQD}, Encoded(uri),
                                        {ELEMENT_TYPE_CLASS}, Encoded(inlines)}))},
        {"Strings", Property({ELEMENT_TYPE_SZARRAY, ELEMENT_TYPE_STRING})},
        {"Matrix", Property({ELEMENT_TYPE_ARRAY, ELEMENT_TYPE_STRING, 0x02, 0x00, 0x00})},
        {"Generic", Property(Join({{ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS}, Encoded(uri), {0x01, ELEMENT_TYPE_STRING}}))},
        {"SpecClass", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(listOfString)}))},
        {"Pointer", Property({ELEMENT_TYPE_PTR, ELEMENT_TYPE_I4})},
        {"FunctionPointer", Property({ELEMENT_TYPE_FNPTR, 0x00, 0x00, ELEMENT_TYPE_VOID})},
        {"TypeVariable", Property({ELEMENT_TYPE_VAR, 0x00})},
        {"MethodVariable", Property({ELEMENT_TYPE_MVAR, 0x00})},
        {"TypedByRef", Property({ELEMENT_TYPE_TYPEDBYREF})},
        {"Flag", Property({ELEMENT_TYPE_BOOLEAN})},
        {"Number", Property({ELEMENT_TYPE_I4})},
        {"Item", {0x28, 0x01, ELEMENT_TYPE_STRING, ELEMENT_TYPE_I4}},
        {"StaticText", {0x08, 0x00, ELEMENT_TYPE_STRING}},
        {"Empty", {}},
        {"CutAfterKind", {0x28}},
        {"CutAfterClass", {0x28, 0x00, ELEMENT_TYPE_CLASS}},
        {"CutInToken", {0x28, 0x00, ELEMENT_TYPE_CLASS, 0xC0, 0x00}},
        {"BadCount", {0x28, 0xE0, ELEMENT_TYPE_STRING}},
        {"BadTag", {0x28, 0x00, ELEMENT_TYPE_CLASS, 0x07}},
        {"MissingTypeRef", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(TokenFromRid(0x3000, mdtTypeRef))}))},
        {"MissingTypeDef", Property(Join({{ELEMENT_TYPE_CLASS}, Encoded(TokenFromRid(0x1FFFFF, mdtTypeDef))}))},
        {"WideToken", Property(Join({{ELEMENT_TYPE_CLASS, 0xC0, 0x00, 0x00}, {static_cast<std::uint8_t>(Encoded(inlines)[0])}}))},
        {"Text", Property({ELEMENT_TYPE_OBJECT})},
        {"text", Property({ELEMENT_TYPE_STRING})},
    };
    // Interleaved with another type's, so that #- images get Ptr tables out of row order.
    int i = 0;
    for (const auto& [name, signature] : kProperties) {
        w.Property(host, name, signature);
        // The counter is raised in the condition, before the name is built, so the batch runs from
        // B1 to B12. Host's remaining properties then follow without interruption.
        if (i++ < 12)
            w.Property(batch, "B" + std::to_string(i), Property({ELEMENT_TYPE_STRING}));
    }
}

// Covers the ways a type can name its base: a definition in this module, a reference through each
// kind of scope, a generic instantiation, or none. Where a base is defined here it is created
// first, because TypeDef takes its token.
void AddBaseTypes(ImageWriter& w)
{
    const mdAssemblyRef runtime = w.AssemblyRef("System.Runtime");
    const mdAssemblyRef controls = w.AssemblyRef("Other.Controls");
    const mdTypeRef object = w.TypeRef(runtime, "System", "Object");
    const mdTypeDef root = w.TypeDef(tdPublic, "Bases", "Root", object);
    const mdTypeDef derived = w.TypeDef(tdPublic, "Bases", "Derived", root);
    w.TypeDef(tdPublic, "Bases", "Deeper", derived);
    const mdTypeDef hidden = w.TypeDef(tdNotPublic, "Bases", "Hidden", object);
    // A public type on top of a non-public one, so a walk that visits only public types still has
    // to pass through Hidden.
    w.TypeDef(tdPublic, "Bases", "FromHidden", hidden);
    // Root is both the base of this type and, through the next line, its encloser.
    const mdTypeDef nested = w.TypeDef(tdNestedPublic, "", "Nested", root);
    w.NestedClass(nested, root);
    w.TypeDef(tdPublic, "Bases", "FromNested", nested);

    // The scope is the module itself, so the reference has to be resolved by name to a definition
    // in this image. The two lines after it try a name that is defined nowhere and one that
    // belongs to a non-public type.
    w.TypeDef(tdPublic, "Bases", "BySelfReference", w.TypeRef(mdModuleSelf, "Bases", "Root"));
    w.TypeDef(tdPublic, "Bases", "BySelfReferenceToNothing", w.TypeRef(mdModuleSelf, "Bases", "Absent"));
    w.TypeDef(tdPublic, "Bases", "BySelfReferenceToHidden", w.TypeRef(mdModuleSelf, "Bases", "Hidden"));
    w.TypeDef(tdPublic, "Bases", "FromOtherAssembly", w.TypeRef(controls, "Other.Controls", "Control"));
    // Row 40 lies well past the assembly references these functions add, so the scope is a token
    // without a row behind it.
    w.TypeDef(tdPublic, "Bases", "FromUnlistedAssembly", w.TypeRef(TokenFromRid(40, mdtAssemblyRef), "Gone", "Base"));
    w.TypeDef(tdPublic, "Bases", "FromModuleRef", w.TypeRef(w.ModuleRef("other.netmodule"), "Bases", "Remote"));
    w.TypeDef(tdPublic, "Bases", "FromNestedReference",
              w.TypeRef(w.TypeRef(controls, "Other.Controls", "Outer"), "", "Inner"));
    // A nil scope leaves only the namespace and name, with nothing that says where to look.
    w.TypeDef(tdPublic, "Bases", "FromNoScope", w.TypeRef(mdTokenNil, "Bases", "Nowhere"));
    const mdTypeRef list = w.TypeRef(runtime, "System.Collections.Generic", "List`1");
    w.TypeDef(tdPublic, "Bases", "FromGeneric",
              w.TypeSpec(Join({{ELEMENT_TYPE_GENERICINST, ELEMENT_TYPE_CLASS}, Encoded(list), {0x01, ELEMENT_TYPE_STRING}})));
    w.TypeDef(tdPublic | tdInterface | tdAbstract, "Bases", "IThing");

    // Bases no compiler writes: the type itself, a cycle of two, <Module>.
    const mdTypeDef loop = w.TypeDef(tdPublic, "Bases", "Loop");
    // The token of a row is known only after the row is made, so a type that extends itself has to
    // be patched afterwards. A walk up the bases has to stop by itself here, or it never ends.
    w.SetColumn(loop, "Extends", ExtendsTypeDef(loop));
    const mdTypeDef first = w.TypeDef(tdPublic, "Bases", "CycleFirst");
    const mdTypeDef second = w.TypeDef(tdPublic, "Bases", "CycleSecond", first);
    // CycleSecond already extends CycleFirst, and this closes the ring. Checking a type only
    // against its direct base would miss it, as neither type names itself.
    w.SetColumn(first, "Extends", ExtendsTypeDef(second));
    // Row 1 of the TypeDef table is the <Module> pseudo-type, which exists in every module.
    w.TypeDef(tdPublic, "Bases", "FromModuleType", TokenFromRid(1, mdtTypeDef));
}

// A base the reader refuses when it meets it: each gets an image of its own, so that the others load.
void AddMalformedBase(ImageWriter& w, std::uint32_t extends)
{
    // Root is a valid neighbour, so the image also holds a type that can be read. The value goes
    // into the column as it is, which permits rows and tags that no token could express.
    w.TypeDef(tdPublic, "Bases", "Root");
    w.SetColumn(w.TypeDef(tdPublic, "Bases", "Malformed"), "Extends", extends);
}

// Covers names that are awkward to split, join, store or convert. Since a full name joins
// namespace and name with a dot, several cases put dots where the split is no longer obvious.
void AddTypeNames(ImageWriter& w)
{
    w.TypeDef(tdPublic, "", "Global");
    // The joined name is Names.Dotted.Inner, which looks the same as a type Inner in the namespace
    // Names.Dotted.
    w.TypeDef(tdPublic, "Names", "Dotted.Inner");
    w.TypeDef(tdPublic, "Names.Generic", "List`1");
    // A name of 1100 characters is longer than a fixed buffer of 1024 would hold, so the caller
    // has to deal with the full length.
    w.TypeDef(tdPublic, "Names", std::string(1100, 'L'));
    w.TypeDef(tdPublic, "Names", "Bad\xC3\x28Name\xFF");
    // Here and on the next two lines the name is empty, the namespace ends in a dot, or the name
    // starts with one. Joining the parts must not depend on either of them being regular text.
    w.TypeDef(tdPublic, "Names.Empty", "");
    w.TypeDef(tdPublic, "Names.Trailing.", "");
    w.TypeDef(tdPublic, "", ".Leading");
    w.TypeDef(tdNotPublic, "Names", "Internal");
    w.TypeDef(tdPublic | tdSealed, "Names", "Sealed");
    const mdTypeDef outer = w.TypeDef(tdPublic, "Names", "Outer");
    // Runs through the nested visibilities 2 to 7 and puts the number into the name, giving
    // Nested2 to Nested7 inside Outer.
    for (DWORD visibility = tdNestedPublic; visibility <= tdNestedFamORAssem; ++visibility)
        w.NestedClass(w.TypeDef(visibility, "", "Nested" + std::to_string(visibility)), outer);
    for (int i = 0; i < 12; ++i)
        w.TypeDef(tdPublic, "Names.Batch", "T" + std::to_string(i));
}

// Puts all themes into one image. The themes use different namespaces and type names, and this has
// to stay so: two types with the same full name stop an image from loading, as the duplicate-type
// seed records. Each call builds a fresh writer, so a caller can change the layout of its copy.
ImageWriter Everything()
{
    ImageWriter w;
    AddXmlnsDefinitions(w, w.Assembly("Everything"));
    AddContentProperties(w);
    AddPropertySignatures(w);
    AddBaseTypes(w);
    AddTypeNames(w);
    return w;
}

// Wraps one theme in an image that has nothing else but its assembly row.
template <class Add>
ImageWriter Alone(std::string_view assemblyName, Add add)
{
    ImageWriter w;
    const mdAssembly assembly = w.Assembly(assemblyName);
    // Only AddXmlnsDefinitions wants the assembly token, as its attributes hang on it. The choice
    // is made at compile time because the branch not taken would not compile for the given Add.
    if constexpr (std::is_invocable_v<Add, ImageWriter&, mdAssembly>)
        add(w, assembly);
    else
        add(w);
    return w;
}

} // namespace

std::vector<SeedImage> SeedImages()
{
    std::vector<SeedImage> seeds;
    seeds.push_back({"xmlns-definitions", Alone("Xmlns", AddXmlnsDefinitions)});
    seeds.push_back({"content-properties", Alone("Content", AddContentProperties)});
    seeds.push_back({"property-signatures", Alone("Properties", AddPropertySignatures)});
    seeds.push_back({"base-types", Alone("Bases", AddBaseTypes)});
    seeds.push_back({"type-names", Alone("Names", AddTypeNames)});
    // A base type naming a missing row is met only when asked for; a tag naming no table, at the load.
    const struct {
        const char* name;
        // The finished coded value, row and tag together. The first two are 0xFFFC and 0xFFFD: row
        // 0x3FFF is the highest that still fits a two-byte column beside the two tag bits. The
        // third is 7, row 1 with tag 3.
        std::uint32_t extends;
        bool loads;
    } kMalformedBases[] = {
        {"base-missing-typedef", ExtendsTypeDef(TokenFromRid(0x3FFF, mdtTypeDef)), true},
        {"base-missing-typeref", (0x3FFFu << 2) | 1, true},
        {"base-bad-tag", (1u << 2) | 3, false},
    };
    // The lambda copies only the extends value and takes just the writer, so Alone calls it
    // without the assembly token.
    for (const auto& malformed : kMalformedBases)
        seeds.push_back({malformed.name,
                         Alone("Malformed", [extends = malformed.extends](ImageWriter& w) { AddMalformedBase(w, extends); }),
                         malformed.loads});
    seeds.push_back({"everything", Everything()});

    // Each variant below has the same content as the seed above and differs only in how the file
    // is laid out, so reading any of them should give the same facts. The switch is applied to
    // seeds.back() and has to follow its own push_back directly, or it would change a different
    // seed.
    seeds.push_back({"everything-uncompressed", Everything()});
    seeds.back().writer.UseUncompressedTables();
    seeds.push_back({"everything-pe32plus", Everything()});
    seeds.back().writer.UsePe32Plus();
    seeds.push_back({"everything-wide-heaps", Everything()});
    seeds.back().writer.ForceHeapSizes(0x07); // #Strings, #GUID and #Blob indexes all four bytes wide
    seeds.push_back({"everything-attributes-unsorted", Everything()});
    // Leaves the attribute rows in the order they were added, so a binary search by parent cannot
    // be relied on for this image.
    seeds.back().writer.KeepCustomAttributeOrder();

    // Its base types live in the PresentationFramework image, so its inherited facts can be found
    // only with IntactFramework at hand.
    seeds.push_back({"schema", SchemaSeed()});
    seeds.push_back({"assembly-only", Alone("Only", [](ImageWriter&) {})});
    // Built without Alone, which writes an assembly row every time. The theme itself is ordinary,
    // so the missing row is the only reason for the false.
    ImageWriter withoutAssembly;
    AddPropertySignatures(withoutAssembly);
    seeds.push_back({"no-assembly", std::move(withoutAssembly), false});
    // Both types are valid on their own, and the clash lies only in the repeated namespace and
    // name.
    seeds.push_back({"duplicate-type", Alone("Duplicate", [](ImageWriter& w) {
                         w.TypeDef(tdPublic, "Dup", "Same");
                         w.TypeDef(tdPublic, "Dup", "Same");
                     }),
                     false});
    return seeds;
}

} // namespace Orvendal::Hardening
