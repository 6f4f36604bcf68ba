/*
 * Opens real metadata files from the corpus folder and compares the facts derived from them with
 * values written out by hand. Each test names the file it needs and is skipped when that file is
 * absent. It then looks types up by full name in a Workspace and asks them for chain, markup,
 * members, collection, enum or constructor facts. The types are used by reference, so the
 * workspace has to live until the end of the test.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/xaml/Workspace.h"
#include "Orvendal/xaml/XamlType.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;
using Xaml::Workspace;
using Xaml::XamlType;
using Strings = std::vector<std::string>;

const fs::path kCorpus = ORVENDAL_CORPUS_DIR;
// Where System.Object is, when the machine has Mono's class libraries; the chains end there.
const fs::path kMonoLibraries = "/usr/lib/mono/4.5";

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before the file is opened.
#define CORPUS_FILE(name)                                                                                              \
    if (!fs::exists(kCorpus / name))                                                                                   \
    GTEST_SKIP() << name << " is not in the corpus folder " << kCorpus

// Works for any member list whose elements have a name. The result points into the given vector,
// or is null when nothing matches, which is why callers assert on it before dereferencing.
template <class Member>
const Member* Named(const std::vector<Member>& members, std::string_view name)
{
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    return found == members.end() ? nullptr : &*found;
}

// An unknown name throws, which ends the test with a message instead of a null dereference. The
// reference is used after the local handle is gone, so it relies on the workspace keeping the
// type.
const XamlType& Find(const Workspace& workspace, std::string_view fullName)
{
    const auto type = workspace.FindType(fullName);
    if (!type)
        throw std::runtime_error("no type " + std::string(fullName));
    return *type;
}

// Facts of Windows.UI.Xaml.winmd checked by hand against the file's own rows (its methods, constants and
// interface implementations as a disassembler lists them), with the corpus as the search folder.
TEST(CorpusFacts, WindowsUiXaml)
{
    CORPUS_FILE("Windows.UI.Xaml.winmd");
    // The first list holds the files to open, the second the folders searched for what they
    // reference. Mono's folder is there for System.Object, which the corpus may not have.
    Workspace workspace({kCorpus / "Windows.UI.Xaml.winmd"}, {kCorpus, kMonoLibraries});

    const XamlType& canvas = Find(workspace, "Windows.UI.Xaml.Controls.Canvas");
    // The chain starts with the nearest base and leaves out Canvas itself. Its last name comes
    // from the reference, so System.Object is listed even when its file isn't found.
    EXPECT_EQ(canvas.Chain().types,
              (std::vector<std::string_view>{"Windows.UI.Xaml.Controls.Panel", "Windows.UI.Xaml.FrameworkElement",
                                             "Windows.UI.Xaml.UIElement", "Windows.UI.Xaml.DependencyObject",
                                             "System.Object"}));
    // Completeness depends on the machine: the chain is complete only if the file that defines
    // System.Object can be opened.
    EXPECT_EQ(canvas.Chain().complete, fs::exists(kMonoLibraries / "mscorlib.dll"));
    EXPECT_EQ(canvas.Markup().contentProperty, std::optional<std::string>("Children"));
    const std::vector<Xaml::XamlAttachedProperty> attached = {
        {"Left", "System.Double", "Windows.UI.Xaml.UIElement", true, true, true},
        {"Top", "System.Double", "Windows.UI.Xaml.UIElement", true, true, true},
        {"ZIndex", "System.Int32", "Windows.UI.Xaml.UIElement", true, true, true},
    };
    EXPECT_EQ(canvas.Members().attachedProperties, attached);

    const XamlType& textBlock = Find(workspace, "Windows.UI.Xaml.Controls.TextBlock");
    EXPECT_EQ(textBlock.Markup().contentProperty, std::optional<std::string>("Inlines"));
    const auto& properties = textBlock.Members().properties;
    ASSERT_NE(Named(properties, "Inlines"), nullptr);
    // Inlines has no setter and no InlinesProperty beside it, hence the two false flags. Text and
    // FontSize below have both.
    EXPECT_EQ(*Named(properties, "Inlines"),
              (Xaml::XamlProperty{"Inlines", "Windows.UI.Xaml.Documents.InlineCollection", true, false, false, {}}));
    ASSERT_NE(Named(properties, "Text"), nullptr);
    EXPECT_EQ(*Named(properties, "Text"), (Xaml::XamlProperty{"Text", "System.String", true, true, true, {}}));
    ASSERT_NE(Named(properties, "FontSize"), nullptr);
    EXPECT_EQ(*Named(properties, "FontSize"), (Xaml::XamlProperty{"FontSize", "System.Double", true, true, true, {}}));

    const XamlType& inlines = Find(workspace, "Windows.UI.Xaml.Documents.InlineCollection");
    // The order is compared too: IVector is expected ahead of IIterable. The item type below is
    // the type argument they share.
    EXPECT_EQ(inlines.Shape().interfaces,
              (Strings{"Windows.Foundation.Collections.IVector`1<Windows.UI.Xaml.Documents.Inline>",
                       "Windows.Foundation.Collections.IIterable`1<Windows.UI.Xaml.Documents.Inline>"}));
    EXPECT_EQ(inlines.Collection().kind, Xaml::CollectionKind::Collection);
    EXPECT_EQ(inlines.Collection().itemType, std::optional<std::string>("Windows.UI.Xaml.Documents.Inline"));

    const XamlType& buttonBase = Find(workspace, "Windows.UI.Xaml.Controls.Primitives.ButtonBase");
    ASSERT_NE(Named(buttonBase.Members().events, "Click"), nullptr);
    EXPECT_EQ(Named(buttonBase.Members().events, "Click")->type, "Windows.UI.Xaml.RoutedEventHandler");
    ASSERT_NE(Named(buttonBase.Members().properties, "ClickMode"), nullptr);
    EXPECT_EQ(Named(buttonBase.Members().properties, "ClickMode")->type, "Windows.UI.Xaml.Controls.ClickMode");
    const XamlType& button = Find(workspace, "Windows.UI.Xaml.Controls.Button");
    // Click is declared on ButtonBase, so Button's own list is empty: Members() doesn't repeat
    // inherited events. The content property differs in this and is found through the bases.
    EXPECT_TRUE(button.Members().events.empty());
    EXPECT_EQ(button.Markup().contentProperty, std::optional<std::string>("Content"));

    const XamlType& orientation = Find(workspace, "Windows.UI.Xaml.Controls.Orientation");
    EXPECT_EQ(orientation.Shape().kind, Xaml::TypeKind::Enum);
    // Enum values are kept as text and in declaration order, so "0" and "1" are strings here.
    EXPECT_EQ(orientation.Enum().values, (std::vector<Xaml::EnumValue>{{"Vertical", "0"}, {"Horizontal", "1"}}));
    EXPECT_FALSE(orientation.Enum().flags);

    // Errors are read last, after the questions above have been asked, so that a failure met while
    // answering them is seen.
    for (const XamlType* type : {&canvas, &textBlock, &inlines, &buttonBase, &button, &orientation})
        EXPECT_TRUE(type->Errors().empty()) << type->FullName();
}

TEST(CorpusFacts, SystemXamlMarkupExtensions)
{
    CORPUS_FILE("System.Xaml.dll");
    Workspace workspace({kCorpus / "System.Xaml.dll"}, {kCorpus});

    const XamlType& array = Find(workspace, "System.Windows.Markup.ArrayExtension");
    EXPECT_TRUE(array.IsMarkupExtension());
    // The return type is kept as written in the attribute, with its assembly name, version and key
    // token. The converter of TypeExtension further down is expected as a bare type name.
    EXPECT_EQ(array.Markup().markupExtensionReturnType,
              std::optional<std::string>(
                  "System.Array, mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089"));
    EXPECT_EQ(array.Markup().contentProperty, std::optional<std::string>("Items"));
    // The empty list is the constructor without parameters. The other two take one argument each,
    // and the order of the three is compared as well.
    EXPECT_EQ(array.Construction().constructors, (std::vector<Strings>{{}, {"System.Array"}, {"System.Type"}}));
    EXPECT_TRUE(array.Construction().constructible);

    const XamlType& type = Find(workspace, "System.Windows.Markup.TypeExtension");
    EXPECT_TRUE(type.IsMarkupExtension());
    EXPECT_EQ(type.Markup().typeConverter, std::optional<std::string>("System.Windows.Markup.TypeExtensionConverter"));
    EXPECT_EQ(type.Construction().constructors, (std::vector<Strings>{{}, {"System.String"}, {"System.Type"}}));
    // A type from the same file that merely deals with XAML must not be taken for a markup
    // extension.
    EXPECT_FALSE(Find(workspace, "System.Xaml.XamlType").IsMarkupExtension());
}

} // namespace
} // namespace Orvendal::Testing
