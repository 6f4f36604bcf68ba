/*
 * Checks how types in signatures are turned into text, and what happens when a signature cannot be
 * read. Both tests give one class a property for each signature of interest, save and open the
 * file, and compare the properties read back with those written. The first expects a text for
 * every property and no errors; the second expects the damaged ones to be left out and reported
 * while their neighbours remain.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Xaml::XamlType;

// One property to write and the text expected for its type. The type is held as raw signature
// bytes, so a case can hold forms that no core type stands for.
struct NameCase {
    const char* property;
    Bytes type;
    const char* text;
};

// Every form a signature type takes, as the property types of one generic class N.Host`1<T>, whose
// signatures name a nested type of this file, a nested reference into another and the core's types.
TEST(TypeNames, WriteEverySignatureTypeInOneCanonicalText)
{
    TypeScene scene;
    TestLibrary lib("Names");
    ImageWriter& w = lib.Writer();
    const mdTypeDef host = lib.ObjectClass("N", "Host`1");
    w.GenericParam(host, 0, "T");
    const mdTypeDef outer = lib.ObjectClass("N", "Outer");
    const mdTypeDef inner = NestedClass(w, outer, "Inner");
    const mdTypeDef plain = lib.ObjectClass("", "Plain");
    // No file of this name is saved, so the names in it have to come from the reference rows
    // alone.
    const mdAssemblyRef other = w.AssemblyRef("Other");
    const mdTypeRef otherOuter = lib.Ref(other, "Ext", "Outer");
    // The scope of a nested reference is the outer type's reference, not an assembly, and its own
    // namespace is empty. The expected Ext.Outer/Inner takes its namespace from the outer row.
    const mdTypeRef otherInner = lib.Ref(otherOuter, "", "Inner");
    const mdTypeRef dictionary = lib.Core("System.Collections.Generic", "IDictionary`2");
    const mdTypeRef list = lib.Core("System.Collections.Generic", "IList`1");
    const mdTypeRef type = lib.Core("System", "Type");
    // The core library of the scene does not define this type. The Modifiers case expects plain
    // System.Int32, so modifiers leave no trace in the text.
    const mdTypeRef modifier = lib.Core("System.Runtime.CompilerServices", "IsVolatile");
    const Bytes i4{ELEMENT_TYPE_I4};

    // Some forms share a text on purpose: a vector and an array of rank one both give [], and
    // sizes and lower bounds are dropped, so rank three gives [,,] whatever its bounds. The host
    // has a single parameter row, number 0: Var(0) is written by its name T, while Var(5) finds no
    // row and falls back to !5.
    const std::vector<NameCase> cases = {
        {"Boolean", {ELEMENT_TYPE_BOOLEAN}, "System.Boolean"},
        {"Char", {ELEMENT_TYPE_CHAR}, "System.Char"},
        {"SByte", {ELEMENT_TYPE_I1}, "System.SByte"},
        {"Byte", {ELEMENT_TYPE_U1}, "System.Byte"},
        {"Int16", {ELEMENT_TYPE_I2}, "System.Int16"},
        {"UInt16", {ELEMENT_TYPE_U2}, "System.UInt16"},
        {"Int32", i4, "System.Int32"},
        {"UInt32", {ELEMENT_TYPE_U4}, "System.UInt32"},
        {"Int64", {ELEMENT_TYPE_I8}, "System.Int64"},
        {"UInt64", {ELEMENT_TYPE_U8}, "System.UInt64"},
        {"Single", {ELEMENT_TYPE_R4}, "System.Single"},
        {"Double", {ELEMENT_TYPE_R8}, "System.Double"},
        {"String", {ELEMENT_TYPE_STRING}, "System.String"},
        {"Object", {ELEMENT_TYPE_OBJECT}, "System.Object"},
        {"IntPtr", {ELEMENT_TYPE_I}, "System.IntPtr"},
        {"UIntPtr", {ELEMENT_TYPE_U}, "System.UIntPtr"},
        {"TypedReference", {ELEMENT_TYPE_TYPEDBYREF}, "System.TypedReference"},
        {"Reference", Class(type), "System.Type"},
        {"NoNamespace", Class(plain), "Plain"},
        {"NestedDefinition", Class(inner), "N.Outer/Inner"},
        {"NestedReference", ValueType(otherInner), "Ext.Outer/Inner"},
        {"Instantiation", GenericInst(Class(dictionary), {{ELEMENT_TYPE_STRING}, i4}),
         "System.Collections.Generic.IDictionary`2<System.String,System.Int32>"},
        {"NestedInstantiation", SzArray(GenericInst(Class(list), {SzArray({ELEMENT_TYPE_STRING})})),
         "System.Collections.Generic.IList`1<System.String[]>[]"},
        {"Vector", SzArray(i4), "System.Int32[]"},
        {"RankOne", Array(i4, 1), "System.Int32[]"},
        {"RankTwo", Array(i4, 2), "System.Int32[,]"},
        {"RankThreeWithBounds", Array(i4, 3, {2, 3}, {0, -1}), "System.Int32[,,]"},
        {"Pointer", Ptr(i4), "System.Int32*"},
        {"ByReference", ByRef(i4), "System.Int32&"},
        {"Modifiers", CModReqd(modifier, CModOpt(modifier, i4)), "System.Int32"},
        {"FunctionPointer", Join({{ELEMENT_TYPE_FNPTR}, MethodSig(false, i4, {{ELEMENT_TYPE_STRING}})}), "method"},
        {"OwnParameter", Var(0), "T"},
        {"ParameterWithoutRow", Var(5), "!5"},
        {"MethodParameter", MVar(1), "!!1"},
        {"ParameterInInstantiation", GenericInst(Class(list), {Var(0)}), "System.Collections.Generic.IList`1<T>"},
    };
    // Properties are added in the order of the cases, which lets the check below pair them by
    // index.
    for (const NameCase& c : cases)
        lib.Property(host, c.property, c.type);
    scene.Save(lib, "Names.dll");
    scene.Open({"Names.dll"});

    const XamlType& hostType = scene.Type("N.Host`1");
    EXPECT_EQ(hostType.Shape().genericParameters, std::vector<std::string>{"T"});
    const auto& properties = hostType.Members().properties;
    // This has to stop the test on a mismatch, because the loop indexes properties by the position
    // of the case.
    ASSERT_EQ(properties.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].property);
        EXPECT_EQ(properties[i].name, cases[i].property);
        EXPECT_EQ(properties[i].type, cases[i].text);
    }
    EXPECT_TRUE(hostType.Errors().empty());
    EXPECT_EQ(scene.Type("N.Outer/Inner").Shape().declaringType, std::optional<std::string>("N.Outer"));
}

// A signature that cannot be read leaves its member out and says so; the type's other facts stay.
TEST(TypeNames, DamagedSignatureIsAnErrorOfItsType)
{
    TypeScene scene;
    TestLibrary lib("Damaged");
    const mdTypeDef host = lib.ObjectClass("N", "Host");
    lib.Property(host, "Before", {ELEMENT_TYPE_STRING});
    // A class element must be followed by the token of the class, and here the signature ends
    // first.
    lib.Property(host, "CutShort", {ELEMENT_TYPE_CLASS});
    lib.Property(host, "UnknownElement", {0x42});
    // This signature is well formed but names row 40 of TypeDef, which the file does not have.
    // That is why its error is a record not found rather than a corrupt file.
    lib.Property(host, "MissingRow", Class(TokenFromRid(40, mdtTypeDef)));
    lib.Property(host, "After", {ELEMENT_TYPE_I4});
    scene.Save(lib, "Damaged.dll");
    scene.Open({"Damaged.dll"});

    const XamlType& type = scene.Type("N.Host");
    std::vector<std::string> names;
    for (const auto& property : type.Members().properties)
        names.push_back(property.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Before", "After"}));
    const auto errors = type.Errors();
    // Property also writes a getter and a setter with the same damaged type, so three errors for
    // three properties means that the accessors add none of their own.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].hresult, CLDB_E_FILE_CORRUPT);
    EXPECT_EQ(errors[1].hresult, CLDB_E_FILE_CORRUPT);
    EXPECT_EQ(errors[2].hresult, CLDB_E_RECORD_NOTFOUND);
    EXPECT_NE(errors[2].message.find("MissingRow"), std::string::npos);
    EXPECT_EQ(type.Chain().types, std::vector<std::string_view>{"System.Object"});
}

} // namespace
} // namespace Orvendal::Testing
