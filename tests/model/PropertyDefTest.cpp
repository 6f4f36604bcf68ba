/*
 * Writes images with known property signatures, loads them and compares what the model says about
 * each property. The main fixture keeps its table of cases after writing it, and a case's index is
 * also its index in PropertyDefs, so the two must stay in the same order. The remaining checks
 * cover lookup by name, a type without properties, and a derived type, which lists its own
 * properties but not those of its base.
 */
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

constexpr std::uint8_t kString = 0x0E, kObject = 0x1C, kInt32 = 0x08, kPtr = 0x0F, kByRef = 0x10,
                       kValueType = 0x11, kClass = 0x12, kGenericInst = 0x15, kSzArray = 0x1D, kCmodReqd = 0x1F,
                       kCmodOpt = 0x20;

// The three answers as one value, so a case fails when any of them is wrong, not just the one it
// is about.
struct Classification {
    bool isString, isObject, isInlineCollection;
    friend bool operator==(const Classification&, const Classification&) = default;
};

// GoogleTest finds this through the type's namespace and uses it to print both sides when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Classification& c)
{
    return out << "{string " << c.isString << ", object " << c.isObject << ", inline " << c.isInlineCollection << '}';
}

Classification Classify(const PropertyDef& property)
{
    return {property.IsString(), property.IsObject(), property.IsInlineCollection()};
}

// One type, Host, whose properties cover every classification; the classes they name are declared around
// it, one of them after it.
class Properties : public ::testing::Test {
protected:
    // The signature is the complete blob: PropertySig supplies the usual leading bytes, and cases
    // that need others spell them out.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> signature;
        Classification expected;
    };

    void SetUp() override
    {
        ImageWriter writer;
        writer.Assembly("Properties");
        const mdAssemblyRef other = writer.AssemblyRef("Other");
        const mdTypeRef remoteInlines = writer.TypeRef(other, "Remote.Documents", "InlineCollection");
        // One letter longer than InlineCollection, so a comparison by prefix would wrongly accept
        // it.
        const mdTypeRef remoteOther = writer.TypeRef(other, "Remote", "InlineCollections");
        // A nested class has no namespace of its own; its scope is the TypeRef of Outer.
        const mdTypeRef nestedInlines = writer.TypeRef(writer.TypeRef(other, "Remote", "Outer"), "", "InlineCollection");
        const mdTypeRef modifier = writer.TypeRef(other, "System.Runtime.CompilerServices", "IsVolatile");
        const mdTypeRef list = writer.TypeRef(other, "System.Collections.Generic", "List`1");
        // Has the right name but is not public, and the case InternalInlines expects false for it,
        // unlike the public class in Local.
        const mdTypeDef internalInlines = writer.TypeDef(tdNotPublic, "Hidden", "InlineCollection");
        const mdTypeDef host = writer.TypeDef(tdPublic, "P", "Host");
        // Declared after the type whose property names it.
        const mdTypeDef localInlines = writer.TypeDef(tdPublic, "Local", "InlineCollection");
        const mdTypeDef plain = writer.TypeDef(tdPublic, "Local", "Plain");

        // By-references and pointers are looked through, so ByRefString counts as a string.
        // Arrays, generic instances and custom modifiers are not: StringArray and
        // RequiredModifierOnString contain kString and still expect false three times.
        // RemoteValueType names the same type as RemoteInlines, but under kValueType it does not
        // count. The last two signatures, one of another kind and one that ends early, must give
        // false and not an error.
        m_Cases = {
            {"String", PropertySig({kString}), {true, false, false}},
            {"Object", PropertySig({kObject}), {false, true, false}},
            {"Int32", PropertySig({kInt32}), {false, false, false}},
            {"StaticString", {0x08, 0x00, kString}, {true, false, false}},
            {"Indexer", {0x28, 0x01, kString, kInt32}, {true, false, false}},
            {"ByRefString", PropertySig({kByRef, kString}), {true, false, false}},
            {"PointerToObject", PropertySig({kPtr, kObject}), {false, true, false}},
            {"StringArray", PropertySig({kSzArray, kString}), {false, false, false}},
            {"GenericOverString", Join({{0x28, 0x00, kGenericInst, kClass}, EncodedType(list), {0x01, kString}}),
             {false, false, false}},
            {"RequiredModifierOnString", Join({{0x28, 0x00, kCmodReqd}, EncodedType(modifier), {kString}}),
             {false, false, false}},
            {"OptionalModifierOnObject", Join({{0x28, 0x00, kCmodOpt}, EncodedType(modifier), {kObject}}),
             {false, false, false}},
            {"RemoteInlines", PropertySig(kClass, remoteInlines), {false, false, true}},
            {"NestedRemoteInlines", PropertySig(kClass, nestedInlines), {false, false, true}},
            {"ByRefRemoteInlines", Join({{0x28, 0x00, kByRef, kClass}, EncodedType(remoteInlines)}), {false, false, true}},
            {"RemoteSimilarName", PropertySig(kClass, remoteOther), {false, false, false}},
            {"RemoteValueType", PropertySig(kValueType, remoteInlines), {false, false, false}},
            {"LocalInlines", PropertySig(kClass, localInlines), {false, false, true}},
            {"ByRefLocalInlines", Join({{0x28, 0x00, kByRef, kClass}, EncodedType(localInlines)}), {false, false, true}},
            {"InternalInlines", PropertySig(kClass, internalInlines), {false, false, false}},
            {"LocalPlain", PropertySig(kClass, plain), {false, false, false}},
            {"FieldSignature", {0x06, kString}, {false, false, false}},
            {"Truncated", {0x28, 0x00}, {false, false, false}},
        };
        // Written in table order and ahead of the two extra properties, so case i becomes property
        // i.
        for (const auto& c : m_Cases)
            writer.Property(host, c.name, c.signature);
        // Two properties of one name: the first in metadata order is the one found.
        writer.Property(host, "Twice", PropertySig({kString}));
        // Differs in type from the first, so that IsString tells which of the two was found.
        writer.Property(host, "Twice", PropertySig({kObject}));
        writer.TypeDef(tdPublic, "P", "Empty");

        m_Scope = OpenWritten(writer);
        m_Host = m_Scope->TypeDefs().GetByName(u"P.Host");
        // A fatal failure here keeps the test bodies from running with a null host.
        ASSERT_NE(m_Host, nullptr);
    }

    std::vector<Case> m_Cases;
    std::shared_ptr<MetaDataScope> m_Scope;
    std::shared_ptr<TypeDef> m_Host;
};

TEST_F(Properties, ClassifiesEachPropertyType)
{
    // The 2 are the properties named Twice: 22 cases give 24 properties. Being fatal, the check
    // also keeps the index below inside the list.
    ASSERT_EQ(m_Host->PropertyDefs().size(), m_Cases.size() + 2);
    for (std::size_t i = 0; i < m_Cases.size(); ++i) {
        const auto& c = m_Cases[i];
        SCOPED_TRACE(c.name);
        const auto& property = m_Host->PropertyDefs()[i];
        EXPECT_EQ(property->Name(), U16(c.name)) << "metadata order";
        EXPECT_EQ(Classify(*property), c.expected);
    }
}

TEST_F(Properties, GetPropertyFindsTheFirstOfExactlyThatName)
{
    EXPECT_EQ(m_Host->GetProperty(u"String"), m_Host->PropertyDefs()[0]);
    EXPECT_EQ(m_Host->GetProperty(u"string"), nullptr);
    EXPECT_EQ(m_Host->GetProperty(u"Missing"), nullptr);
    EXPECT_EQ(m_Host->GetProperty(std::nullopt), nullptr);
    const auto twice = m_Host->GetProperty(u"Twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_TRUE(twice->IsString());
    // The first Twice follows the last case, so its index is the number of cases, 22; the second
    // is at 23.
    EXPECT_EQ(twice, m_Host->PropertyDefs()[m_Cases.size()]);
}

TEST_F(Properties, ATypeWithoutPropertiesHasNone)
{
    EXPECT_TRUE(m_Scope->TypeDefs().at(u"P.Empty")->PropertyDefs().empty());
}

TEST(PropertyDef, InheritedPropertiesStayWithTheBaseType)
{
    ImageWriter writer;
    writer.Assembly("Inherited");
    const mdTypeDef base = writer.TypeDef(tdPublic, "I", "Base");
    writer.Property(base, "FromBase", PropertySig({kString}));
    // Base is given as the parent here, so FromBase is absent because inherited properties are not
    // listed, not for want of a base type.
    const mdTypeDef derived = writer.TypeDef(tdPublic, "I", "Derived", base);
    writer.Property(derived, "Own", PropertySig({kString}));
    const auto scope = OpenWritten(writer);
    const auto type = scope->TypeDefs().at(u"I.Derived");
    ASSERT_EQ(type->PropertyDefs().size(), 1u);
    EXPECT_EQ(type->PropertyDefs()[0]->Name(), u"Own");
    EXPECT_EQ(type->GetProperty(u"FromBase"), nullptr);
}

} // namespace
} // namespace Orvendal::Testing
