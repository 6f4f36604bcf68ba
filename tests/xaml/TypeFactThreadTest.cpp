/*
 * Checks that facts worked out per type, such as base chain, collection kind, content property,
 * members and errors, come out the same when eight threads ask for them at once. SetUp writes
 * Lib.dll with a chain of bases and App.dll with 120 types that share them, and Facts renders the
 * facts of each App type as one line of text. The test compares the lines from a workspace used by
 * one thread with those from a workspace the threads share, then pins a few lines to exact
 * expectations.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace Orvendal::Testing {
namespace {

constexpr int kBases = 10;
constexpr int kTypes = 120;
constexpr int kThreads = 8;

// Lib.dll holds a chain of ten bases, each with an identifier field and a property, the fourth naming a
// content property and the sixth a collection; App.dll's types derive from them, from Collection`1 of
// each other, or from each other in a cycle, so that threads meet on the same bases' facts from many
// types at once.
class TypeFactThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLibrary lib("Lib");
        const mdTypeRef dependencyProperty =
            lib.Ref(lib.Writer().AssemblyRef("WindowsBase"), "System.Windows", "DependencyProperty");
        // Each pass derives from the type of the pass before, so Base9 ends up nine steps above
        // Base0, which extends System.Object.
        mdToken base = lib.Core("System", "Object");
        for (int k = 0; k < kBases; ++k) {
            const std::string name = "P" + std::to_string(k);
            const mdTypeDef type = lib.Class("Lib", "Base" + std::to_string(k), base);
            lib.Property(type, name, {ELEMENT_TYPE_STRING});
            // The field is named after the property plus "Property", which pairs the two and makes
            // the property show as "+dp" in Facts.
            lib.Field(type, name + "Property", Class(dependencyProperty));
            if (k == 3)
                lib.Attribute(type, lib.CoreScope(), "System.Windows.Markup", "ContentPropertyAttribute",
                              {{ELEMENT_TYPE_STRING}}, AttributeBlob({StringArg(name)}));
            // Base5 implements IList of Int32, so Base5 to Base9 and the types deriving from them
            // are collections of Int32.
            if (k == 5)
                lib.Writer().InterfaceImpl(
                    type, lib.Instantiation(lib.Core("System.Collections.Generic", "IList`1"), {{ELEMENT_TYPE_I4}}));
            base = type;
        }
        scene.Save(lib, "Lib.dll");

        TestLibrary app("App");
        ImageWriter& w = app.Writer();
        const mdAssemblyRef libScope = w.AssemblyRef("Lib");
        const mdTypeRef collection = app.Core("System.Collections.ObjectModel", "Collection`1");
        mdTypeDef previous = mdTokenNil;
        for (int i = 0; i < kTypes; ++i) {
            mdToken extends = app.Ref(libScope, "Lib", "Base" + std::to_string(i % kBases));
            // From i = 7 on, every seventh type extends Collection`1 of the type before it: T14
            // extends Collection`1 of T13.
            if (i % 7 == 0 && previous != mdTokenNil)
                extends = app.Instantiation(collection, {Class(previous)});
            // Rows 2 and 3 of TypeDef are each the other's base.
            if (i < 2)
                extends = TokenFromRid(3 - static_cast<std::uint32_t>(i), mdtTypeDef);
            const mdTypeDef type = app.Class("App", "T" + std::to_string(i), extends);
            app.Property(type, "P" + std::to_string(i % kBases), {ELEMENT_TYPE_R8});
            // A static Get and Set pair with matching types is what makes Dock an attached
            // property; its target is the first parameter, the type itself.
            app.StaticMethod(type, "GetDock", {ELEMENT_TYPE_I4}, {Class(type)});
            app.StaticMethod(type, "SetDock", {ELEMENT_TYPE_VOID}, {Class(type), {ELEMENT_TYPE_I4}});
            previous = type;
        }
        appPath = scene.Save(app, "App.dll");
    }

    // Every fact of every type of App.dll as text, asked starting at another type each time.
    static std::map<std::string, std::string> Facts(const Xaml::Workspace& workspace, std::size_t start)
    {
        std::map<std::string, std::string> facts;
        const auto& types = workspace.GivenAssembly(0)->Types();
        for (std::size_t k = 0; k < types.size(); ++k) {
            // Wraps round from the start index, so each type is visited once whatever the start.
            const Xaml::XamlType& type = *types[(k + start) % types.size()];
            std::string text;
            for (const std::string_view base : type.Chain().types) {
                text += base;
                text += '>';
            }
            // The chain leaves out the type itself. It is "broken" when the walk could not reach
            // the root, as in the cycle of T0 and T1.
            text += type.Chain().complete ? " whole " : " broken ";
            text +=
                std::string(Xaml::ToString(type.Collection().kind)) + ":" + type.Collection().itemType.value_or("-");
            text += " content:" + type.Markup().contentProperty.value_or("-");
            for (const auto& property : type.Members().properties)
                text += " " + property.name + (property.dependencyProperty ? "+dp" : "");
            for (const auto& attached : type.Members().attachedProperties)
                text += " attached:" + attached.name + ":" + attached.targetType;
            text += " errors:" + std::to_string(type.Errors().size());
            facts[type.FullName()] = std::move(text);
        }
        return facts;
    }

    TypeScene scene;
    std::filesystem::path appPath;
};

TEST_F(TypeFactThreads, ConcurrentQueriesGiveTheAnswersOfOneThread)
{
    const auto expected = Facts(Xaml::Workspace({appPath}), 0);
    Xaml::Workspace shared({appPath});
    std::vector<std::map<std::string, std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    // Spreads the starts evenly: t * 120 / 8 gives 0, 15, 30 and so on to 105. The threads thus
    // reach the shared bases from different types.
    for (std::size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { answers[t] = Facts(shared, t * kTypes / kThreads); });
    for (auto& thread : threads)
        thread.join();

    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kTypes));
    // T13 derives from Base3, since 13 % 10 is 3, and inherits its content property. Only its own
    // P3 is listed, and it is marked "+dp" although the identifier field is declared on Base3.
    EXPECT_EQ(expected.at("App.T13"), "Lib.Base3>Lib.Base2>Lib.Base1>Lib.Base0>System.Object> whole none:- "
                                      "content:P3 P3+dp attached:Dock:App.T13 errors:0");
    // The chain stops when it comes back to T0, so it holds T1 alone. P0 has no "+dp" because
    // Base0, with its field, is not in this chain.
    EXPECT_EQ(expected.at("App.T0"), "App.T1> broken none:- content:- P0 attached:Dock:App.T0 errors:0");
    // The first eleven characters are enough to show that T15 starts at Base5.
    EXPECT_EQ(expected.at("App.T15").substr(0, 11), "Lib.Base5>L");
    EXPECT_NE(expected.at("App.T15").find("collection:System.Int32"), std::string::npos);
    // Of the two closing brackets after App.T13, the first ends the type argument and the second
    // is the separator Facts adds.
    EXPECT_NE(expected.at("App.T14").find("Collection`1<App.T13>>System.Object> whole collection:App.T13"),
              std::string::npos);
    for (const auto& got : answers)
        EXPECT_TRUE(got == expected);
}

} // namespace
} // namespace Orvendal::Testing
