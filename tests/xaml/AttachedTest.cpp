/*
 * Writes an App library with static accessor methods, opens it through a scene, and compares the
 * attached properties and events that Members() derives with expected lists. SetUp gives the same
 * methods to two classes, one small and one that starts with many filler setters, so that both
 * must yield the same pairs. The lists are compared in order, which makes the order of the calls
 * in SetUp part of what is tested.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Xaml::XamlAttachedEvent;
using Xaml::XamlAttachedProperty;

// App.Layout's static methods, in table order; App.Target is what they attach to.
class Attached : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLibrary app("App");
        ImageWriter& w = app.Writer();
        const mdTypeRef multicast = app.Core("System", "MulticastDelegate");
        const Bytes target = Class(app.ObjectClass("App", "Target"));
        const Bytes tap = Class(app.Class("App", "TapHandler", multicast, kSealedType));
        // The metadata name carries the arity after a backtick, and the parameter row must exist
        // for the instantiation used by AddHoldHandler below.
        const mdTypeDef genericHandler = app.Class("App", "Handler`1", multicast, kSealedType);
        w.GenericParam(genericHandler, 0, "TArgs");
        const Bytes notDelegate = Class(app.ObjectClass("App", "NotADelegate"));
        // Gone is referenced but no such file is written, so this handler type can't be resolved
        // to see whether it is a delegate.
        const Bytes missing = Class(app.Ref(w.AssemblyRef("Gone"), "Gone", "Handler"));
        const Bytes none{ELEMENT_TYPE_VOID}, r8{ELEMENT_TYPE_R8}, i4{ELEMENT_TYPE_I4}, string{ELEMENT_TYPE_STRING},
            object{ELEMENT_TYPE_OBJECT};
        const mdTypeRef dependencyProperty = app.Ref(w.AssemblyRef("Windows"), "Windows.UI.Xaml", "DependencyProperty");
        // Captures the signatures above by reference, so it may run only inside SetUp while they
        // live.
        const auto addMethods = [&](mdTypeDef layout) {
            // Order of first appearance: ZIndex, Left, Top, Row, Span.
            app.StaticMethod(layout, "SetZIndex", none, {target, i4});
            app.StaticMethod(layout, "GetLeft", r8, {target});
            app.StaticMethod(layout, "GetTop", r8, {target});
            // Left was already placed by GetLeft, so this setter completes that entry and doesn't
            // move it behind Top.
            app.StaticMethod(layout, "SetLeft", none, {target, r8});
            // Overloads: the first setter that a getter agrees with, setters outer, getters inner.
            app.StaticMethod(layout, "SetRow", none, {target, string});
            app.StaticMethod(layout, "GetRow", i4, {object});
            app.StaticMethod(layout, "SetRow", none, {target, i4});
            // SetRow(Target, String) agrees with neither getter. SetRow(Target, Int32) fails
            // against the getter taking Object, then matches this one, so Row becomes Int32 on
            // Target.
            app.StaticMethod(layout, "GetRow", i4, {target});
            // No getter agrees: the first setter alone.
            app.StaticMethod(layout, "GetSpan", i4, {target});
            app.StaticMethod(layout, "SetSpan", none, {target, string});
            // The getter returns Int32, which matches neither String nor Object. Span therefore
            // takes its type from the String setter and is expected to have no getter.
            app.StaticMethod(layout, "SetSpan", none, {object, object});
            // Not getters or setters.
            app.InstanceMethod(layout, "GetWidth", r8, {target});
            app.Method(layout, "GetHeight", MethodSig(false, r8, {target}), kPrivateMember | kStaticMember);
            // The last argument makes the method generic with one type parameter, which rules it
            // out although it is public and static.
            app.Method(layout, "GetDepth", MethodSig(false, r8, {target}, 1), kPublicStatic);
            // Nothing follows the prefix here or in Set, so there is no property name to use.
            app.StaticMethod(layout, "Get", r8, {target});
            app.StaticMethod(layout, "Set", none, {target, r8});
            app.StaticMethod(layout, "GetNothing", none, {target});
            app.StaticMethod(layout, "GetPair", r8, {target, target});
            app.StaticMethod(layout, "SetAlone", none, {target});
            // A field named after the property sets the last flag of the expected entry. Top, Row
            // and Span have no such field and expect false.
            app.Field(layout, "LeftProperty", Class(dependencyProperty));
            app.Field(layout, "ZIndexProperty", Class(dependencyProperty));

            app.StaticMethod(layout, "AddTapHandler", none, {target, tap});
            // The second overload must not add another Tap event; the expected target stays
            // Target, from the first.
            app.StaticMethod(layout, "AddTapHandler", none, {object, tap});
            app.StaticMethod(layout, "AddHoldHandler", none, {target, notDelegate});
            // The overload before this one is passed over because its second parameter is no
            // delegate, so Hold gets its type from here.
            app.StaticMethod(layout, "AddHoldHandler", none, {target, GenericInst(Class(genericHandler), {string})});
            app.StaticMethod(layout, "AddGoneHandler", none, {target, missing});
            // Between Add and Handler no event name is left. The next two fail for other reasons:
            // one parameter too few, and not static.
            app.StaticMethod(layout, "AddHandler", none, {target, tap});
            app.StaticMethod(layout, "AddOneHandler", none, {tap});
            app.InstanceMethod(layout, "AddInstanceHandler", none, {target, tap});
        };
        addMethods(app.ObjectClass("App", "Layout"));
        // The same after more accessors than a type usually has, whose names are matched another way.
        const mdTypeDef crowded = app.ObjectClass("App", "Crowded");
        // The fillers come first, so their properties also lead the expected list, ahead of
        // ZIndex.
        for (int i = 0; i < kFillers; ++i)
            app.StaticMethod(crowded, "SetFiller" + std::to_string(i), none, {target, i4});
        addMethods(crowded);
        scene.Save(app, "App.dll");
        scene.Open({"App.dll"});
    }

    static constexpr int kFillers = 70;
    // The flags stand for getter, setter and the matching Property field, in that order. ZIndex
    // has a setter and a field but no getter, hence false, true, true.
    const std::vector<XamlAttachedProperty> layoutProperties = {
        {"ZIndex", "System.Int32", "App.Target", false, true, true},
        {"Left", "System.Double", "App.Target", true, true, true},
        {"Top", "System.Double", "App.Target", true, false, false},
        {"Row", "System.Int32", "App.Target", true, true, false},
        {"Span", "System.String", "App.Target", false, true, false},
    };
    TypeScene scene;
};

TEST_F(Attached, PropertiesPairGettersAndSettersAsTheRulesSay)
{
    const Xaml::XamlType& layout = scene.Type("App.Layout");
    EXPECT_EQ(layout.Members().attachedProperties, layoutProperties);
    EXPECT_TRUE(layout.Errors().empty());
}

TEST_F(Attached, ManyAccessorsPairAsAFewDo)
{
    std::vector<XamlAttachedProperty> expected;
    // A filler has a lone setter and no field, so only the middle flag is true.
    for (int i = 0; i < kFillers; ++i)
        expected.push_back({"Filler" + std::to_string(i), "System.Int32", "App.Target", false, true, false});
    expected.insert(expected.end(), layoutProperties.begin(), layoutProperties.end());
    const Xaml::XamlType& crowded = scene.Type("App.Crowded");
    EXPECT_EQ(crowded.Members().attachedProperties, expected);
    EXPECT_TRUE(crowded.Errors().empty());
}

TEST_F(Attached, EventsByAStaticAddHandlerMethodWhoseHandlerIsADelegate)
{
    // Gone, One, Instance and the nameless AddHandler must be absent; an extra entry would fail
    // the comparison as much as a missing one.
    const std::vector<XamlAttachedEvent> expected = {
        {"Tap", "App.TapHandler", "App.Target"},
        {"Hold", "App.Handler`1<System.String>", "App.Target"},
    };
    EXPECT_EQ(scene.Type("App.Layout").Members().attachedEvents, expected);
}

} // namespace
} // namespace Orvendal::Testing
