/*
 * Writes small assemblies, reopens them and checks how a type finds its base: Parent for a base
 * among the scope's own types, ExternalParent for the name and assembly of one reached through a
 * reference. The table test covers the kinds of base, from a plain type to an unscoped reference.
 * The fixture tests count metadata calls through a shared FaultPlan to tell a kept link from a
 * fresh lookup, and check that a link does not own its target. The last test joins both methods
 * into a walk across two files.
 */
#include "tests/model/ModelTestSupport.h"

#include "testing/faults/Wrappers.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

// Both results of ExternalParent as plain values, so a case can state them and compare them with
// one ==. A null assemblyRef beside a name means that the base is referenced, but not directly in
// another assembly.
struct External {
    std::optional<std::u16string> name;
    std::optional<std::u16string> assemblyRef;
    friend bool operator==(const External&, const External&) = default;
};

// Lets a failed comparison print readable text, such as {Lib.Base, Lib} or {Far.Away, null}.
std::ostream& operator<<(std::ostream& out, const External& e)
{
    return out << '{' << (e.name ? Utf16ToUtf8(*e.name) : "null") << ", "
               << (e.assemblyRef ? Utf16ToUtf8(*e.assemblyRef) : "null") << '}';
}

External ExternalOf(TypeDef& type)
{
    std::optional<std::u16string> name;
    std::shared_ptr<AssemblyRef> assemblyRef;
    type.ExternalParent(name, assemblyRef);
    return {name, assemblyRef ? std::optional(assemblyRef->Name()) : std::nullopt};
}

TEST(BaseType, ParentAndExternalParentOfEachKindOfBase)
{
    ImageWriter writer;
    writer.Assembly("Bases");
    const mdAssemblyRef other = writer.AssemblyRef("Other");
    const mdTypeDef base = writer.TypeDef(tdPublic, "B", "Base");
    const mdTypeDef internalBase = writer.TypeDef(tdNotPublic, "B", "InternalBase");
    const mdTypeDef outer = writer.TypeDef(tdPublic, "B", "Outer");
    const mdTypeDef nestedBase = writer.TypeDef(0x2, "", "NestedBase");
    // The nesting is recorded apart from the type itself, so without this call NestedBase would be
    // a top-level type and its case would test nothing new.
    writer.NestedClass(nestedBase, outer);
    const mdToken genericBase =
        writer.TypeSpec(Join({{0x15, 0x12}, EncodedType(writer.TypeRef(other, "G", "Box`1")), {0x01, 0x0E}}));
    const mdToken moduleRef = writer.ModuleRef("part.netmodule");

    // parent is the full name expected from Parent, external the pair expected from
    // ExternalParent; {} means that both of its values are null. ModuleScoped fills both, since
    // its reference leads back to the public B.Base. ModuleScopedInternal has the external name
    // alone, because InternalBase is not public. NestedReference gives just Inner and no assembly,
    // as its scope is another TypeRef.
    const struct {
        const char* name;
        DWORD flags;
        mdToken extends;
        std::optional<std::u16string> parent;
        External external;
    } cases[] = {
        {"SameAssembly", tdPublic, base, u"B.Base", {}},
        {"OtherAssembly", tdPublic, writer.TypeRef(other, "Far", "Away"), std::nullopt, {u"Far.Away", u"Other"}},
        {"Internal", tdPublic, internalBase, std::nullopt, {}},
        {"Nested", tdPublic, nestedBase, std::nullopt, {}},
        {"Generic", tdPublic, genericBase, std::nullopt, {}},
        {"Interface", tdPublic | tdInterface | 0x80, mdTokenNil, std::nullopt, {}},
        {"ModuleScoped", tdPublic, writer.TypeRef(mdModuleSelf, "B", "Base"), u"B.Base", {u"B.Base", std::nullopt}},
        {"ModuleScopedMissing", tdPublic, writer.TypeRef(mdModuleSelf, "B", "Missing"), std::nullopt,
         {u"B.Missing", std::nullopt}},
        {"ModuleScopedInternal", tdPublic, writer.TypeRef(mdModuleSelf, "B", "InternalBase"), std::nullopt,
         {u"B.InternalBase", std::nullopt}},
        {"ModuleRefScoped", tdPublic, writer.TypeRef(moduleRef, "M", "Part"), std::nullopt, {u"M.Part", std::nullopt}},
        {"NestedReference", tdPublic, writer.TypeRef(writer.TypeRef(other, "Far", "Outer"), "", "Inner"), std::nullopt,
         {u"Inner", std::nullopt}},
        {"Unscoped", tdPublic, writer.TypeRef(mdTokenNil, "U", "Nowhere"), std::nullopt, {u"U.Nowhere", std::nullopt}},
    };
    // The bases and references were written above, while the table was built, so the tokens in
    // extends exist by now.
    for (const auto& c : cases)
        writer.TypeDef(c.flags, "Cases", c.name, c.extends);

    const auto scope = OpenWritten(writer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto type = scope->TypeDefs().at(u"Cases." + U16(c.name));
        const auto parent = type->Parent();
        EXPECT_EQ(parent ? parent->FullName() : std::nullopt, c.parent);
        EXPECT_EQ(ExternalOf(*type), c.external);
        // A found parent is the collection's own object, and is kept.
        if (c.parent) {
            // Comparing shared pointers compares addresses: a second TypeDef made for the same
            // token would fail here, even with equal names.
            EXPECT_EQ(parent, scope->TypeDefs().GetByName(*c.parent));
            EXPECT_EQ(type->Parent(), parent);
        }
    }
}

// App.Derived has its base in Lib, which App can name but not resolve, so its Parent is null until
// a test sets one. App.FromLocal has a base in App itself and needs no setter.
class ParentLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageWriter writer;
        writer.Assembly("App");
        const mdAssemblyRef lib = writer.AssemblyRef("Lib");
        writer.TypeDef(tdPublic, "App", "Derived", writer.TypeRef(lib, "Lib", "Base"));
        writer.TypeDef(tdPublic, "App", "Local");
        writer.TypeDef(tdPublic, "App", "FromLocal", writer.TypeRef(mdModuleSelf, "App", "Local"));
        // This scope is opened through m_Plan, so the tests can count the metadata calls made for
        // it. OpenLib does not pass the plan, which keeps work on Lib out of the counts.
        m_App = OpenWritten(writer, WrappedMetaData(m_Plan));
        m_Derived = m_App->TypeDefs().at(u"App.Derived");
    }

    // A scope of its own with the type App.Derived's base names.
    static std::shared_ptr<MetaDataScope> OpenLib()
    {
        ImageWriter writer;
        writer.Assembly("Lib");
        writer.TypeDef(tdPublic, "Lib", "Base", writer.TypeRef(writer.AssemblyRef("mscorlib"), "System", "Object"));
        return OpenWritten(writer);
    }

    std::shared_ptr<FaultPlan> m_Plan = std::make_shared<FaultPlan>();
    std::shared_ptr<MetaDataScope> m_App;
    std::shared_ptr<TypeDef> m_Derived;
};

TEST_F(ParentLinks, ASetParentIsReturnedWithoutMetadata)
{
    const auto lib = OpenLib();
    const auto base = lib->TypeDefs().at(u"Lib.Base");
    m_Derived->Parent(base);
    // Taken after the setter, so the comparison below measures the getter alone.
    const std::size_t calls = m_Plan->Calls();
    EXPECT_EQ(m_Derived->Parent(), base);
    EXPECT_EQ(m_Plan->Calls(), calls);
    // ExternalParent neither looks at nor changes what was set.
    EXPECT_EQ(ExternalOf(*m_Derived), (External{u"Lib.Base", u"Lib"}));
    EXPECT_EQ(m_Derived->Parent(), base);

    // Null clears the link. The getter then answers from the metadata again, and finds no parent
    // because Lib.Base is not a type of App.
    m_Derived->Parent(nullptr);
    EXPECT_EQ(m_Derived->Parent(), nullptr);
    EXPECT_GT(m_Plan->CallsOf("GetTypeRefProps"), 0u);
}

TEST_F(ParentLinks, AParentOfAScopeThatIsGoneIsLookedUpAgain)
{
    {
        // The block ends the life of lib and of the temporary from at(), the two owners of the
        // type that the link points to.
        const auto lib = OpenLib();
        m_Derived->Parent(lib->TypeDefs().at(u"Lib.Base"));
        EXPECT_NE(m_Derived->Parent(), nullptr);
    }
    // The scope and the caller's last reference are gone: the link does not keep them alive.
    const std::size_t lookups = m_Plan->CallsOf("GetTypeRefProps");
    // The expired link falls back to the lookup, which reads the one base reference once, hence
    // exactly one more call.
    EXPECT_EQ(m_Derived->Parent(), nullptr);
    EXPECT_EQ(m_Plan->CallsOf("GetTypeRefProps"), lookups + 1);
}

TEST_F(ParentLinks, AParentOfADisposedScopeThatTheCallerKeepsIsStillReturned)
{
    const auto lib = OpenLib();
    const auto base = lib->TypeDefs().at(u"Lib.Base");
    m_Derived->Parent(base);
    lib->Dispose();
    // Disposing the scope does not break the link, since base still owns the object. What is lost
    // is the content: its FullName is null afterwards.
    EXPECT_EQ(m_Derived->Parent(), base);
    EXPECT_EQ(base->FullName(), std::nullopt);
}

TEST_F(ParentLinks, ADisposedTypeTouchesNoMetadata)
{
    // This base lies in App and would be found if the type were live, so a null Parent below comes
    // from the disposal and not from a base in another file.
    const auto fromLocal = m_App->TypeDefs().at(u"App.FromLocal");
    m_Derived->Dispose();
    fromLocal->Dispose();
    const std::size_t calls = m_Plan->Calls();
    EXPECT_EQ(m_Derived->Parent(), nullptr);
    EXPECT_EQ(fromLocal->Parent(), nullptr);
    // Both outputs start with a value, to show that a disposed type clears them rather than
    // leaving the caller with old ones.
    std::optional<std::u16string> name = u"stale";
    auto assemblyRef = m_App->AssemblyRefs().at(0);
    m_Derived->ExternalParent(name, assemblyRef);
    EXPECT_EQ(name, std::nullopt);
    EXPECT_EQ(assemblyRef, nullptr);
    EXPECT_EQ(m_Plan->Calls(), calls);

    // Also once the scope has released its interfaces.
    m_App->Dispose();
    // Disposing the scope must let go of the counted interfaces even though the test still holds
    // the scope and two of its types.
    EXPECT_EQ(m_Plan->References(), 0);
    EXPECT_EQ(m_Derived->Parent(), nullptr);
    EXPECT_EQ(ExternalOf(*m_Derived), External{});
}

// What a caller does to follow a chain across files: open the assembly ExternalParent names, find the type
// by name, set Parent.
TEST(BaseType, LinksAChainAcrossTwoWrittenScopes)
{
    ImageWriter libWriter;
    libWriter.Assembly("Lib");
    const mdAssemblyRef mscorlib = libWriter.AssemblyRef("mscorlib");
    const mdTypeDef root = libWriter.TypeDef(tdPublic, "Lib", "Root", libWriter.TypeRef(mscorlib, "System", "Object"));
    libWriter.TypeDef(tdPublic, "Lib", "Middle", root);
    const WrittenFile libFile(libWriter);

    ImageWriter appWriter;
    appWriter.Assembly("App");
    const mdTypeDef leafBase =
        appWriter.TypeDef(tdPublic, "App", "Control", appWriter.TypeRef(appWriter.AssemblyRef("Lib"), "Lib", "Middle"));
    appWriter.TypeDef(tdPublic, "App", "Leaf", leafBase);
    const auto app = OpenWritten(appWriter);

    const MetaData metaData;
    // Keeps the opened scopes by assembly name. They must outlive the walk: a parent link does not
    // keep its target alive, and the last check follows one.
    std::map<std::u16string, std::shared_ptr<MetaDataScope>> opened = {{u"App", app}};
    std::vector<std::u16string> chain;
    // Leaf finds Control through Parent. Control has no parent in App, so ExternalParent names
    // Lib.Middle, which is looked up in Lib and linked. Middle finds Root by itself, and Root's
    // external base is in mscorlib, so parent stays null and the walk ends.
    for (auto type = app->TypeDefs().at(u"App.Leaf"); type;) {
        chain.push_back(*type->FullName());
        auto parent = type->Parent();
        if (!parent) {
            std::optional<std::u16string> name;
            std::shared_ptr<AssemblyRef> assemblyRef;
            type->ExternalParent(name, assemblyRef);
            if (assemblyRef && assemblyRef->Name() == u"Lib") {
                // The subscript adds a null entry the first time Lib is asked for, so the file is
                // opened once and reused after that.
                auto& lib = opened[u"Lib"];
                if (!lib)
                    lib = metaData.OpenScope(libFile.Path());
                parent = lib->TypeDefs().GetByName(name);
                type->Parent(parent);
            }
        }
        type = parent;
    }
    const std::vector<std::u16string> expected = {u"App.Leaf", u"App.Control", u"Lib.Middle", u"Lib.Root"};
    EXPECT_EQ(chain, expected);
    // The link set during the walk is still there on a fresh lookup of App.Control, because the
    // collection hands out the same object.
    EXPECT_EQ(app->TypeDefs().at(u"App.Control")->Parent(), opened[u"Lib"]->TypeDefs().at(u"Lib.Middle"));
}

} // namespace
} // namespace Orvendal::Testing
