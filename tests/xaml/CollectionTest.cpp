/*
 * Builds one class for each collection rule, saves them in a single library, and checks the kind,
 * item type and key type that Collection() derives for them. Classes differ in their interfaces,
 * their Add overloads, the return type of GetEnumerator, or their base. A table then pairs class
 * names with expected results, so a new case needs both a class made before the library is saved
 * and a row in the table.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

namespace Orvendal::Testing {
namespace {

using Xaml::CollectionKind;
using Xaml::XamlType;

// An empty item or key means that no type is expected, either because the class is no collection
// or because its interfaces disagree on the type.
struct CollectionCase {
    const char* type;
    CollectionKind kind;
    std::optional<std::string> item;
    std::optional<std::string> key;
};

// The rules in their order, each case a class of App.dll over the core library; the Windows Runtime
// interfaces are named through a file that is not there, which their names are enough for.
TEST(Collections, KindItemAndKeyByTheRulesInOrder)
{
    TypeScene scene;
    TestLibrary app("App");
    ImageWriter& w = app.Writer();
    const Bytes item = Class(app.ObjectClass("App", "Item"));
    // CancellationToken is a struct, so the signature has to mark it as a value type and not as a
    // class.
    const Bytes token = ValueType(app.Core("System.Threading", "CancellationToken"));
    const Bytes string{ELEMENT_TYPE_STRING}, int32{ELEMENT_TYPE_I4}, object{ELEMENT_TYPE_OBJECT},
        none{ELEMENT_TYPE_VOID};
    const mdTypeRef enumerable = app.Core("System.Collections", "IEnumerable");
    const mdTypeRef list = app.Core("System.Collections", "IList");
    const mdTypeRef dictionary = app.Core("System.Collections", "IDictionary");
    const mdTypeRef enumerator = app.Core("System.Collections", "IEnumerator");
    const std::string_view generic = "System.Collections.Generic";
    const mdTypeRef listOfT = app.Core(generic, "IList`1");
    const mdTypeRef dictionaryOfT = app.Core(generic, "IDictionary`2");
    const mdTypeRef enumeratorOfT = app.Core(generic, "IEnumerator`1");
    const mdAssemblyRef windows = w.AssemblyRef("Windows.Foundation");
    const std::string_view winrt = "Windows.Foundation.Collections";
    const mdTypeRef iterable = app.Ref(windows, winrt, "IIterable`1");
    const mdTypeRef vector = app.Ref(windows, winrt, "IVector`1");
    const mdTypeRef map = app.Ref(windows, winrt, "IMap`2");

    // Each inner list of adds holds the parameters of one Add overload: {{item}, {item, token}}
    // gives two methods, while {{string, item}} gives one with two parameters. The overloads are
    // public instance methods that return void. Without a base the class derives from
    // System.Object.
    const auto make = [&](std::string_view name, std::vector<mdToken> interfaces, std::vector<std::vector<Bytes>> adds,
                          mdToken base = mdTokenNil) {
        const mdTypeDef type = app.Class("App", name, base == mdTokenNil ? app.Core("System", "Object") : base);
        for (const mdToken iface : interfaces)
            w.InterfaceImpl(type, iface);
        for (const auto& parameters : adds)
            app.InstanceMethod(type, "Add", none, parameters);
        return type;
    };
    // An interface such as IList of Item is named by an instantiation token, which InterfaceImpl
    // takes like a plain reference.
    const auto over = [&](mdTypeRef genericType, std::vector<Bytes> arguments) {
        return app.Instantiation(genericType, arguments);
    };

    make("Plain", {}, {});
    // Add alone isn't enough: without an enumerable interface or a fitting GetEnumerator the class
    // stays a plain type.
    make("AddWithoutEnumerable", {}, {{item}});
    make("EnumerableWithoutAdd", {enumerable}, {});
    make("EnumerableWithAdd", {enumerable}, {{item}});
    // With two parameters the first is the key and the second the item, so this is a dictionary
    // from String to Item.
    make("EnumerableWithPairAdd", {enumerable}, {{string, item}});
    // The overload with two parameters outranks the one with a single parameter, even though it
    // was meant for cancellation: the key becomes Item and the item CancellationToken.
    make("AddAndCancellableAdd", {enumerable}, {{item}, {item, token}});
    // Two overloads with one parameter each leave the item type open, and without a list interface
    // the class is then no collection.
    make("TwoSingleAdds", {enumerable}, {{string}, {int32}});
    make("NonGenericList", {list}, {});
    // The list interface settles the kind, and the single Add narrows the item from Object to
    // Item.
    make("ListWithAdd", {list}, {{item}});
    make("GenericList", {over(listOfT, {item})}, {});
    // The kind is still certain when two list interfaces disagree, so only the item type is left
    // empty.
    make("TwoGenericLists", {over(listOfT, {item}), over(listOfT, {string})}, {});
    make("NonGenericDictionary", {dictionary}, {});
    make("GenericDictionary", {over(dictionaryOfT, {string, item})}, {});
    make("TwoGenericDictionaries", {over(dictionaryOfT, {string, int32}), over(dictionaryOfT, {int32, string})}, {});
    // The interfaces disagree, but Add(Object, Object) settles key and item as Object. The String
    // overload beside it must not make the answer ambiguous again.
    make("TwoDictionariesAndObjectAdd", {over(dictionaryOfT, {string, int32}), over(dictionaryOfT, {int32, string})},
         {{object, object}, {string, string}});
    // The dictionary interface wins although the list comes first, and the Add with one parameter
    // has no say in its item type.
    make("DictionaryOverList", {list, dictionary}, {{item}});
    // The Windows Runtime interfaces take the part of their .NET counterparts: IVector that of a
    // list, IMap that of a dictionary, and IIterable that of an enumerable.
    make("WindowsVector", {over(iterable, {item}), over(vector, {item})}, {});
    make("WindowsMap", {over(iterable, {item}), over(map, {string, item})}, {});
    make("IterableWithAdd", {over(iterable, {item})}, {{item}});
    make("ObjectAdd", {enumerable}, {{object}});

    // These four classes implement no interface, so GetEnumerator decides. It counts when it takes
    // no parameters and returns IEnumerator or its generic form; a String result or an Int32
    // parameter disqualifies it.
    const mdTypeDef byEnumerator = make("ByEnumerator", {}, {{item}});
    app.InstanceMethod(byEnumerator, "GetEnumerator", Class(enumerator));
    const mdTypeDef byGenericEnumerator = make("ByGenericEnumerator", {}, {{item}});
    app.InstanceMethod(byGenericEnumerator, "GetEnumerator", GenericInst(Class(enumeratorOfT), {item}));
    const mdTypeDef byOtherEnumerator = make("ByOtherEnumerator", {}, {{item}});
    app.InstanceMethod(byOtherEnumerator, "GetEnumerator", string);
    const mdTypeDef byEnumeratorWithParameter = make("ByEnumeratorWithParameter", {}, {{item}});
    app.InstanceMethod(byEnumeratorWithParameter, "GetEnumerator", Class(enumerator), {int32});

    // The class is enumerable, but its Add methods are static, generic and private in turn, so
    // none of them may supply an item type.
    const mdTypeDef staticAdd = make("StaticAndGenericAdds", {enumerable}, {});
    app.StaticMethod(staticAdd, "Add", none, {item});
    app.Method(staticAdd, "Add", MethodSig(true, none, {MVar(0)}, 1));
    app.Method(staticAdd, "Add", MethodSig(true, none, {string}), kPrivateMember);

    const mdTypeDef base = make("BaseWithAdd", {enumerable}, {{item}});
    // Both the enumerable interface and Add(Item) have to be found on the base for this class to
    // be a collection.
    make("DerivedFromAdd", {}, {}, base);
    // The same signature on derived and base class must count once; counted twice, it would look
    // like two competing overloads and give None.
    make("OverridesAdd", {}, {{item}}, base);
    // Add(String) here and the inherited Add(Item) are two different single overloads, so the
    // result is None, as for TwoSingleAdds.
    make("AddsAnother", {}, {{string}}, base);
    scene.Save(app, "App.dll");
    scene.Open({"App.dll"});

    // The trailing underscore keeps this name apart from the signature bytes called object above.
    const std::string object_ = "System.Object";
    // Rows give the item before the key, the reverse of the order in Add and in the dictionary
    // arguments: {string, item} above becomes "App.Item", "System.String" here.
    const std::vector<CollectionCase> cases = {
        {"App.Plain", CollectionKind::None, {}, {}},
        {"App.AddWithoutEnumerable", CollectionKind::None, {}, {}},
        {"App.EnumerableWithoutAdd", CollectionKind::None, {}, {}},
        {"App.EnumerableWithAdd", CollectionKind::Collection, "App.Item", {}},
        {"App.EnumerableWithPairAdd", CollectionKind::Dictionary, "App.Item", "System.String"},
        {"App.AddAndCancellableAdd", CollectionKind::Dictionary, "System.Threading.CancellationToken", "App.Item"},
        {"App.TwoSingleAdds", CollectionKind::None, {}, {}},
        {"App.NonGenericList", CollectionKind::Collection, object_, {}},
        {"App.ListWithAdd", CollectionKind::Collection, "App.Item", {}},
        {"App.GenericList", CollectionKind::Collection, "App.Item", {}},
        {"App.TwoGenericLists", CollectionKind::Collection, {}, {}},
        {"App.NonGenericDictionary", CollectionKind::Dictionary, object_, object_},
        {"App.GenericDictionary", CollectionKind::Dictionary, "App.Item", "System.String"},
        {"App.TwoGenericDictionaries", CollectionKind::Dictionary, {}, {}},
        {"App.TwoDictionariesAndObjectAdd", CollectionKind::Dictionary, object_, object_},
        {"App.DictionaryOverList", CollectionKind::Dictionary, object_, object_},
        {"App.WindowsVector", CollectionKind::Collection, "App.Item", {}},
        {"App.WindowsMap", CollectionKind::Dictionary, "App.Item", "System.String"},
        {"App.IterableWithAdd", CollectionKind::Collection, "App.Item", {}},
        {"App.ObjectAdd", CollectionKind::Collection, object_, {}},
        {"App.ByEnumerator", CollectionKind::Collection, "App.Item", {}},
        {"App.ByGenericEnumerator", CollectionKind::Collection, "App.Item", {}},
        {"App.ByOtherEnumerator", CollectionKind::None, {}, {}},
        {"App.ByEnumeratorWithParameter", CollectionKind::None, {}, {}},
        {"App.StaticAndGenericAdds", CollectionKind::None, {}, {}},
        {"App.DerivedFromAdd", CollectionKind::Collection, "App.Item", {}},
        {"App.OverridesAdd", CollectionKind::Collection, "App.Item", {}},
        {"App.AddsAnother", CollectionKind::None, {}, {}},
    };
    for (const CollectionCase& c : cases) {
        // The loop shares its checks between rows, so the class name is attached to any failure
        // message.
        SCOPED_TRACE(c.type);
        const XamlType& type = scene.Type(c.type);
        EXPECT_EQ(type.Collection().kind, c.kind);
        EXPECT_EQ(type.Collection().itemType, c.item);
        EXPECT_EQ(type.Collection().keyType, c.key);
        // An ambiguous or unresolved item type is a normal answer and must not be listed as an
        // error of the type.
        EXPECT_TRUE(type.Errors().empty());
    }
    EXPECT_EQ(Xaml::ToString(CollectionKind::Dictionary), "dictionary");
}

} // namespace
} // namespace Orvendal::Testing
