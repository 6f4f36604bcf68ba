/*
 * Checks how type rows become TypeDef records and how TypeDefCollection files them by full name
 * and by token. The first tests load whole images and look at name splitting, visibility, order
 * and duplicates. The Collection fixture then loads two types and uses them as values in
 * collections filled by hand. Two rules run through these tests: both maps change together or not
 * at all, and the key a type is filed under belongs to the collection, so it outlasts the type's
 * own name.
 */
#include "tests/model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

// The namespace column does not decide the split. The row with namespace X and name B.C is joined
// to X.B.C and then cut at the last dot, giving X.B and C. A name without a dot has an empty
// namespace, not a null one, and the backtick suffix of a generic type stays in the simple name.
TEST(TypeDef, SplitsTheFullNameAtItsLastDot)
{
    const struct {
        const char* ns;
        const char* name;
        std::u16string fullName, typeNamespace, simpleName;
    } cases[] = {
        {"", "Plain", u"Plain", u"", u"Plain"},
        {"A.B", "C", u"A.B.C", u"A.B", u"C"},
        {"Deep.Er.Nested.Namespace", "T", u"Deep.Er.Nested.Namespace.T", u"Deep.Er.Nested.Namespace", u"T"},
        {"X", "B.C", u"X.B.C", u"X.B", u"C"},
        {"", "Dotted.Name", u"Dotted.Name", u"Dotted", u"Name"},
        {"Generic", "List`1", u"Generic.List`1", u"Generic", u"List`1"},
        {"Generic", "Map`2", u"Generic.Map`2", u"Generic", u"Map`2"},
    };
    ImageWriter writer;
    writer.Assembly("Names");
    for (const auto& c : cases)
        writer.TypeDef(tdPublic, c.ns, c.name);
    const auto scope = OpenWritten(writer);
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.fullName));
        const auto type = scope->TypeDefs().GetByName(c.fullName);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->FullName(), c.fullName);
        EXPECT_EQ(type->Namespace(), c.typeNamespace);
        EXPECT_EQ(type->Name(), c.simpleName);
        // These types carry no attributes and no properties: the missing content property is null,
        // while the property list is simply empty.
        EXPECT_EQ(type->ContentProperty(), std::nullopt);
        EXPECT_TRUE(type->PropertyDefs().empty());
    }
}

// A type is kept for its visibility, not for flags equal to tdPublic: PublicInterface and
// SealedPublic carry further bits and stay. NestedPublic is left out although it is public within
// its outer type. LastPublic follows the hidden rows to show that they are skipped and do not end
// the reading.
TEST(TypeDef, OnlyPublicTopLevelTypesAppearInMetadataOrder)
{
    const struct {
        const char* name;
        DWORD flags;
        bool nested;
        bool kept;
    } cases[] = {
        {"Public", tdPublic, false, true},
        {"Internal", tdNotPublic, false, false},
        {"PublicInterface", tdPublic | tdInterface | 0x80, false, true},
        {"SealedPublic", tdPublic | 0x100, false, true},
        {"NestedPublic", 0x2, true, false},
        {"NestedPrivate", 0x3, true, false},
        {"NestedFamily", 0x4, true, false},
        {"NestedAssembly", 0x5, true, false},
        {"NestedFamAndAssem", 0x6, true, false},
        {"NestedFamOrAssem", 0x7, true, false},
        {"LastPublic", tdPublic, false, true},
    };
    ImageWriter writer;
    writer.Assembly("Visibility");
    const mdTypeDef outer = writer.TypeDef(tdPublic, "V", "Outer");
    std::vector<mdTypeDef> tokens;
    for (const auto& c : cases) {
        tokens.push_back(writer.TypeDef(c.flags, "V", c.name));
        if (c.nested)
            writer.NestedClass(tokens.back(), outer);
    }
    const auto scope = OpenWritten(writer);
    // Outer is written before the table's rows, so it leads the expected order. The loop appends
    // the kept ones, which gives Outer, Public, PublicInterface, SealedPublic and LastPublic.
    std::vector<std::u16string> expectedOrder = {u"V.Outer"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::u16string fullName = u"V." + U16(c.name);
        EXPECT_EQ(scope->TypeDefs().Contains(fullName), c.kept);
        EXPECT_EQ(scope->TypeDefs().GetByToken(tokens[i]) != nullptr, c.kept);
        if (c.kept) {
            // Both lookups must lead to the same object, not to two records of one row.
            EXPECT_EQ(scope->TypeDefs().GetByToken(tokens[i]), scope->TypeDefs().GetByName(fullName));
            expectedOrder.push_back(fullName);
        }
    }
    // Keys and values are walked separately and compared with one list, so the name at a position
    // always belongs to the type at that position.
    const auto keys = scope->TypeDefs().Keys();
    EXPECT_EQ(std::vector<std::u16string>(keys.begin(), keys.end()), expectedOrder);
    std::vector<std::u16string> values;
    for (const auto& type : scope->TypeDefValues())
        values.push_back(*type->FullName());
    EXPECT_EQ(values, expectedOrder);
}

// A hidden type is not an error for the caller: both lookups answer null, just as they do for a
// type that does not exist.
TEST(TypeDef, AnAssemblyOfOnlyHiddenTypesHasAnEmptyCollection)
{
    ImageWriter writer;
    writer.Assembly("Hidden");
    const mdTypeDef internal = writer.TypeDef(tdNotPublic, "H", "Internal");
    writer.NestedClass(writer.TypeDef(0x2, "", "Nested"), internal);
    const auto scope = OpenWritten(writer);
    EXPECT_EQ(scope->TypeDefs().size(), 0u);
    EXPECT_TRUE(scope->TypeDefValues().empty());
    EXPECT_EQ(scope->TypeDefs().GetByToken(internal), nullptr);
    EXPECT_EQ(scope->TypeDefs().GetByName(u"H.Internal"), nullptr);
}

// One repeated name fails the whole open instead of dropping a row. The exception is of the same
// kind that Add throws for a name already filed.
TEST(TypeDef, ADuplicateFullNameAbortsTheLoad)
{
    ImageWriter writer;
    writer.Assembly("Duplicates");
    writer.TypeDef(tdPublic, "D", "Twice");
    writer.TypeDef(tdPublic, "D", "Twice");
    EXPECT_THROW(OpenWritten(writer), std::invalid_argument);
}

class Collection : public ::testing::Test {
protected:
    // Fills the members from a fresh image, so a test may call it again to replace a scope and
    // types it has already disposed. The types are fetched by token, which leaves the name lookups
    // to the tests.
    void SetUp() override
    {
        ImageWriter writer;
        writer.Assembly("Collection");
        m_FirstToken = writer.TypeDef(tdPublic, "C", "First");
        m_SecondToken = writer.TypeDef(tdPublic, "C", "Second");
        m_Scope = OpenWritten(writer);
        m_First = m_Scope->TypeDefs().GetByToken(m_FirstToken);
        m_Second = m_Scope->TypeDefs().GetByToken(m_SecondToken);
        ASSERT_NE(m_First, nullptr);
        ASSERT_NE(m_Second, nullptr);
    }

    mdTypeDef m_FirstToken = 0, m_SecondToken = 0;
    std::shared_ptr<MetaDataScope> m_Scope;
    // These pointers keep the types alive after a collection or scope has let go of them, so tests
    // can still ask a disposed type for its names.
    std::shared_ptr<TypeDef> m_First, m_Second;
};

// Add must check both keys before it stores either. With a used name and a new token, a token
// stored too early would be found by the last expectation; with a new name and a used token, the
// name Other would be found. The entry that was there first has to survive each refusal.
TEST_F(Collection, RefusesADuplicateNameOrTokenAndKeepsBothMaps)
{
    const struct {
        const char* what;
        mdTypeDef token;
        std::u16string name;
    } cases[] = {
        {"same name, new token", m_SecondToken, u"First"},
        {"new name, same token", m_FirstToken, u"Other"},
        {"both the same", m_FirstToken, u"First"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypeDefCollection collection;
        collection.Add(m_First, m_FirstToken, u"First");
        EXPECT_THROW(collection.Add(m_Second, c.token, c.name), std::invalid_argument);
        EXPECT_EQ(collection.size(), 1u);
        EXPECT_EQ(collection.GetByName(u"First"), m_First);
        EXPECT_EQ(collection.GetByToken(m_FirstToken), m_First);
        EXPECT_EQ(collection.GetByName(u"Other"), nullptr);
        EXPECT_EQ(collection.GetByToken(m_SecondToken), nullptr);
    }
}

// For a name that is not filed, at throws out_of_range while GetByName answers null. A null name
// is a caller's mistake and throws invalid_argument from all three. Names are compared with case,
// so c.first does not find C.First.
TEST_F(Collection, LookupsAnswerNullThrowOrRefuseANullName)
{
    const TypeDefCollection& collection = m_Scope->TypeDefs();
    EXPECT_EQ(collection.at(u"C.First"), m_First);
    EXPECT_THROW(collection.at(u"C.Missing"), std::out_of_range);
    EXPECT_EQ(collection.GetByName(u"C.Missing"), nullptr);
    EXPECT_EQ(collection.GetByName(u"c.first"), nullptr);
    EXPECT_EQ(collection.GetByToken(0x02000099), nullptr);
    EXPECT_THROW(collection.GetByName(std::nullopt), std::invalid_argument);
    EXPECT_THROW(collection.Contains(std::nullopt), std::invalid_argument);
    EXPECT_THROW(collection.at(std::nullopt), std::invalid_argument);

    std::vector<std::pair<std::u16string, std::shared_ptr<TypeDef>>> pairs(collection.begin(), collection.end());
    const decltype(pairs) expected = {{u"C.First", m_First}, {u"C.Second", m_Second}};
    EXPECT_EQ(pairs, expected);
}

// The same two types are filed under thousands of names and tokens, since only the keys have to be
// unique. Index 3 is filed as m_First under N.T3 and row 21, index 4 as m_Second under N.T4 and
// row 28.
TEST_F(Collection, KeepsBothMapsInStepAsTheyGrow)
{
    TypeDefCollection collection;
    constexpr mdTypeDef kCount = 5000;
    const auto typeOf = [&](mdTypeDef i) { return i % 3 == 0 ? m_First : m_Second; };
    const auto nameOf = [](mdTypeDef i) { return u"N.T" + U16(std::to_string(i)); };
    for (mdTypeDef i = 0; i < kCount; ++i)
        collection.Add(typeOf(i), 0x02000000 | (i * 7), nameOf(i));
    ASSERT_EQ(collection.size(), kCount);
    // Wrong answers are summed, so a broken map gives one count rather than up to 15000 separate
    // failures.
    std::size_t misplaced = 0;
    for (mdTypeDef i = 0; i < kCount; ++i) {
        misplaced += collection.GetByName(nameOf(i)) != typeOf(i);
        misplaced += collection.GetByToken(0x02000000 | (i * 7)) != typeOf(i);
        // Filed rows are multiples of seven, so the row after each one is never filed and must
        // give null.
        misplaced += collection.GetByToken(0x02000000 | (i * 7 + 1)) != nullptr;
    }
    EXPECT_EQ(misplaced, 0u);
    EXPECT_EQ(*collection.Keys().begin(), u"N.T0");
    // A token of another table with the row of a filed type is another token.
    EXPECT_EQ(collection.GetByToken(0x01000000 | 7), nullptr);
    // Table 1 row 7 and table 2 row 7 now stand side by side, so the lookup has to compare the
    // whole token. Row 7 of table 2 came from index 1, which is why it still gives m_Second.
    collection.Add(m_First, 0x01000000 | 7, u"N.Ref");
    EXPECT_EQ(collection.GetByToken(0x01000000 | 7), m_First);
    EXPECT_EQ(collection.GetByToken(0x02000000 | 7), typeOf(1));
    // The token is taken while the name is new, so after growth too a refused Add must not leave
    // its name behind.
    EXPECT_THROW(collection.Add(m_First, 0x02000000 | 7, u"N.New"), std::invalid_argument);
    EXPECT_FALSE(collection.Contains(u"N.New"));
}

// A copy, or a collection moved out of its scope, still files a type disposed later under its name.
TEST_F(Collection, ACopyOrAMoveKeepsTheNamesOfTypesDisposedLater)
{
    // Disposing a type clears its own full name. These lookups can succeed only if the collection
    // holds the text of its keys and does not read it from the type.
    const auto expectFiled = [&](const TypeDefCollection& collection) {
        EXPECT_EQ(collection.GetByName(u"C.First"), m_First);
        const auto keys = collection.Keys();
        EXPECT_EQ(std::vector<std::u16string>(keys.begin(), keys.end()),
                  (std::vector<std::u16string>{u"C.First", u"C.Second"}));
    };
    {
        const TypeDefCollection moved = std::move(m_Scope->TypeDefs());
        m_First->Dispose();
        expectFiled(moved);
    }
    // The first half disposed m_First, so the scope and both types are built anew. The lambda
    // captures by reference and compares with the new m_First from here on.
    SetUp();
    const TypeDefCollection copy = m_Scope->TypeDefs();
    m_First->Dispose();
    // Copy and original point at the same disposed object, and each must still find it by name.
    expectFiled(copy);
    expectFiled(m_Scope->TypeDefs());
}

TEST_F(Collection, ClearCollectionDisposesEveryTypeAndEmptiesBothMaps)
{
    TypeDefCollection collection;
    collection.Add(m_First, m_FirstToken, u"First");
    // A null type may be filed, so clearing has to step over it instead of disposing it.
    collection.Add(nullptr, 0x02000050, u"Null");
    collection.ClearCollection();
    EXPECT_EQ(collection.size(), 0u);
    EXPECT_EQ(collection.GetByToken(m_FirstToken), nullptr);
    EXPECT_FALSE(collection.Contains(u"First"));
    // Clearing disposes the type itself, which is visible through the fixture's pointer. m_Second
    // was not filed here and keeps its name.
    EXPECT_EQ(m_First->FullName(), std::nullopt);
    EXPECT_EQ(m_Second->FullName(), u"C.Second");
}

TEST_F(Collection, ATypeDisposedDirectlyStaysFiledUnderNameAndToken)
{
    m_First->Dispose();
    EXPECT_EQ(m_Scope->TypeDefs().GetByName(u"C.First"), m_First);
    EXPECT_EQ(m_Scope->TypeDefs().GetByToken(m_FirstToken), m_First);
    EXPECT_EQ(m_First->FullName(), std::nullopt);
    EXPECT_EQ(m_First->Name(), std::nullopt);
    EXPECT_EQ(m_First->Namespace(), std::nullopt);
    // The scope disposes m_First a second time, which must do no harm, and m_Second for the first
    // time.
    m_Scope->Dispose();
    EXPECT_EQ(m_First->FullName(), std::nullopt);
    EXPECT_EQ(m_Second->FullName(), std::nullopt);
}

} // namespace
} // namespace Orvendal::Testing
