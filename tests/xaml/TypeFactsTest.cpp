#include "tests/xaml/TypeFixture.h"

#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Xaml::TypeKind;
using Xaml::XamlType;
using Strings = std::vector<std::string>;

struct KindCase {
    const char* name;
    TypeKind kind;
    bool isAbstract;
    bool isSealed;
    std::optional<std::string> base;
};

TEST(TypeShape, KindFlagsBaseAndInterfaces)
{
    TypeScene scene;
    TestLibrary lib("Shapes");
    ImageWriter& w = lib.Writer();
    const mdTypeRef valueType = lib.Core("System", "ValueType");
    lib.Class("N", "IThing", mdTokenNil, kInterfaceType);
    lib.Class("N", "Color", lib.Core("System", "Enum"), kSealedType);
    lib.Class("N", "Point", valueType, kSealedType);
    lib.Class("N", "Handler", lib.Core("System", "MulticastDelegate"), kSealedType);
    const mdTypeDef shapeClass = lib.Class("N", "Shape", lib.Core("System", "Object"), kAbstractType);
    // Only the name decides: a file's own System.Enum is a class, though its base is ValueType.
    lib.Class("System", "Enum", valueType, kAbstractType);
    lib.Class("N", "Rootless", mdTokenNil);
    const mdTypeDef square = lib.Class("N", "Square`1", shapeClass);
    w.GenericParam(square, 0, "TUnit");
    w.InterfaceImpl(square, lib.Core("System.Collections", "IEnumerable"));
    w.InterfaceImpl(square, lib.Instantiation(lib.Core("System.Collections.Generic", "IList`1"), {Var(0)}));
    scene.Save(lib, "Shapes.dll");
    scene.Open({"Shapes.dll"});

    const std::vector<KindCase> cases = {
        {"N.IThing", TypeKind::Interface, true, false, std::nullopt},
        {"N.Color", TypeKind::Enum, false, true, "System.Enum"},
        {"N.Point", TypeKind::Struct, false, true, "System.ValueType"},
        {"N.Handler", TypeKind::Delegate, false, true, "System.MulticastDelegate"},
        {"N.Shape", TypeKind::Class, true, false, "System.Object"},
        {"System.Enum", TypeKind::Class, true, false, "System.ValueType"},
        {"N.Rootless", TypeKind::Class, false, false, std::nullopt},
        {"N.Square`1", TypeKind::Class, false, false, "N.Shape"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Xaml::TypeShape& shape = scene.Type(c.name).Shape();
        EXPECT_EQ(shape.kind, c.kind);
        EXPECT_EQ(Xaml::ToString(shape.kind), Xaml::ToString(c.kind));
        EXPECT_EQ(shape.isAbstract, c.isAbstract);
        EXPECT_EQ(shape.isSealed, c.isSealed);
        EXPECT_EQ(shape.base, c.base);
    }
    const Xaml::TypeShape& squareShape = scene.Type("N.Square`1").Shape();
    EXPECT_EQ(squareShape.genericParameters, Strings{"TUnit"});
    EXPECT_EQ(squareShape.interfaces,
              (Strings{"System.Collections.IEnumerable", "System.Collections.Generic.IList`1<TUnit>"}));
    EXPECT_EQ(squareShape.declaringType, std::nullopt);
    EXPECT_EQ(Xaml::ToString(TypeKind::Delegate), "delegate");
}

struct ChainCase {
    const char* type;
    std::vector<std::string_view> chain;
    bool complete;
};

// Chains across three files: App.dll derives from Lib.dll, which derives from the core and from a file
// that is not there; and two cycles a damaged file can hold.
TEST(BaseChain, EndsAtTheRootAtAMissingBaseOrBeforeARepeat)
{
    TypeScene scene;
    TestLibrary lib("Lib");
    const mdTypeDef root = lib.ObjectClass("Lib", "Root");
    lib.Class("Lib", "Middle", root);
    lib.Class("Lib", "Stranded", lib.Ref(lib.Writer().AssemblyRef("Gone"), "Gone", "Base"));
    scene.Save(lib, "Lib.dll");

    TestLibrary app("App");
    const mdAssemblyRef libScope = app.Writer().AssemblyRef("Lib");
    app.Class("App", "Leaf", app.Ref(libScope, "Lib", "Middle"));
    app.Class("App", "OnStranded", app.Ref(libScope, "Lib", "Stranded"));
    app.Class("App", "OnMissingType", app.Ref(libScope, "Lib", "NotThere"));
    // Rows 5 and 6 of TypeDef: each the other's base.
    app.Class("App", "PingPong", TokenFromRid(6, mdtTypeDef));
    app.Class("App", "PongPing", TokenFromRid(5, mdtTypeDef));
    app.Class("App", "Itself", TokenFromRid(7, mdtTypeDef));
    app.Class("App", "IFace", mdTokenNil, kInterfaceType);
    // Rows 9 to 11: a cycle through a generic type, which App.IntoLoop reaches through an instantiation and
    // App.OnPingPong reaches as a plain type.
    const mdTypeDef generic = app.Class("App", "Gen`1", TokenFromRid(10, mdtTypeDef));
    app.Writer().GenericParam(generic, 0, "T");
    app.Class("App", "Loop1", TokenFromRid(11, mdtTypeDef));
    app.Class("App", "Loop2", app.Instantiation(generic, {{ELEMENT_TYPE_I4}}));
    app.Class("App", "IntoLoop", app.Instantiation(generic, {{ELEMENT_TYPE_STRING}}));
    app.Class("App", "OnPingPong", TokenFromRid(5, mdtTypeDef));
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    const std::vector<ChainCase> cases = {
        {"App.Leaf", {"Lib.Middle", "Lib.Root", "System.Object"}, true},
        {"App.OnStranded", {"Lib.Stranded", "Gone.Base"}, false},
        {"App.OnMissingType", {"Lib.NotThere"}, false},
        {"App.PingPong", {"App.PongPing"}, false},
        {"App.Itself", {}, false},
        {"App.IFace", {}, true},
        {"App.IntoLoop", {"App.Gen`1<System.String>", "App.Loop1", "App.Loop2"}, false},
        {"App.Loop1", {"App.Loop2", "App.Gen`1<System.Int32>"}, false},
        {"App.OnPingPong", {"App.PingPong", "App.PongPing"}, false},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.type);
        const XamlType& type = scene.Type(c.type);
        EXPECT_EQ(type.Chain().types, c.chain);
        EXPECT_EQ(type.Chain().complete, c.complete);
        // Every other fact is still answered on a broken chain, from what can be found.
        type.Errors();
    }
}

// Where a base is an instantiation, the generic type's parameters stand for its arguments in what is read
// through it.
TEST(BaseChain, SubstitutesTypeArgumentsThroughGenericBases)
{
    TypeScene scene;
    TestLibrary app("App");
    const mdTypeDef item = app.ObjectClass("App", "Item");
    const mdToken collectionOfItem =
        app.Instantiation(app.Core("System.Collections.ObjectModel", "Collection`1"), {Class(item)});
    const mdTypeDef items = app.Class("App", "Items", collectionOfItem);
    app.Class("App", "MoreItems", items);
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    const XamlType& more = scene.Type("App.MoreItems");
    EXPECT_EQ(more.Chain().types,
              (std::vector<std::string_view>{"App.Items", "System.Collections.ObjectModel.Collection`1<App.Item>",
                                             "System.Object"}));
    EXPECT_TRUE(more.Chain().complete);
    EXPECT_EQ(more.Collection().kind, Xaml::CollectionKind::Collection);
    EXPECT_EQ(more.Collection().itemType, std::optional<std::string>("App.Item"));
    EXPECT_TRUE(more.Errors().empty());
}

// A chain far longer than real ones, as a crafted file may hold: the bases' facts a type shares are made
// from the farthest on, so that no computation recurses down the chain, and the last type answers as a
// type of a short chain does.
TEST(BaseChain, AVeryLongChainIsAnsweredWithoutRecursingDownIt)
{
    constexpr int kLength = 30000;
    TypeScene scene;
    TestLibrary app("App");
    mdTypeDef previous = app.ObjectClass("App", "T0");
    app.Writer().InterfaceImpl(previous, app.Core("System.Collections", "IEnumerable"));
    app.InstanceMethod(previous, "Add", {ELEMENT_TYPE_VOID}, {{ELEMENT_TYPE_OBJECT}});
    for (int i = 1; i < kLength; ++i)
        previous = app.Class("App", "T" + std::to_string(i), previous);
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    const XamlType& last = scene.Type("App.T" + std::to_string(kLength - 1));
    ASSERT_EQ(last.Chain().types.size(), std::size_t{kLength});
    EXPECT_EQ(last.Chain().types.front(), "App.T" + std::to_string(kLength - 2));
    EXPECT_EQ(last.Chain().types.back(), "System.Object");
    EXPECT_TRUE(last.Chain().complete);
    EXPECT_EQ(last.Collection().kind, Xaml::CollectionKind::Collection);
    EXPECT_EQ(last.Collection().itemType, std::optional<std::string>("System.Object"));
    EXPECT_FALSE(last.IsMarkupExtension());
    EXPECT_EQ(last.Markup().contentProperty, std::nullopt);
    EXPECT_TRUE(last.Errors().empty());
}

// A base or an interface whose row is not there: the fact is left empty and the type says why; the chain
// built on it is not a definite answer.
TEST(TypeShape, UnreadableBaseAndInterfaceAreErrors)
{
    TypeScene scene;
    TestLibrary lib("Broken");
    const mdTypeDef broken = lib.Class("N", "Broken", TokenFromRid(99, mdtTypeSpec));
    lib.Writer().InterfaceImpl(broken, TokenFromRid(77, mdtTypeRef));
    lib.Writer().InterfaceImpl(broken, lib.Core("System.Collections", "IEnumerable"));
    scene.Save(lib, "Broken.dll");
    scene.Open({"Broken.dll"});

    const XamlType& type = scene.Type("N.Broken");
    EXPECT_EQ(type.Shape().base, std::nullopt);
    EXPECT_EQ(type.Shape().interfaces, Strings{"System.Collections.IEnumerable"});
    EXPECT_TRUE(type.Chain().types.empty());
    EXPECT_FALSE(type.Chain().complete);
    const auto errors = type.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(FAILED(errors[0].hresult));
    EXPECT_NE(errors[0].message.find("base"), std::string::npos);
    EXPECT_NE(errors[1].message.find("interface"), std::string::npos);
}

} // namespace
} // namespace Orvendal::Testing
