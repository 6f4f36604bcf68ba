/*
 * Tells which role, if any, a class name plays in a XAML dialect. All the knowledge sits in one
 * constant table; an index of pointers to its rows, sorted by name, is built at the first lookup
 * and only read afterwards. DialectRoleOf refuses a name whose length no row has, then searches
 * the index for an exact match. DialectRows gives out the table itself, whose order the index
 * leaves alone.
 */
#include "Orvendal/xaml/Dialects.h"

#include <algorithm>
#include <array>

namespace Orvendal::Xaml {
namespace {

using enum DialectRole;

// These labels fill the dialect column only; a lookup goes by the full name and does not tell
// which dialect matched.
constexpr std::string_view kWpf = "WPF and .NET XAML";
constexpr std::string_view kUwp = "Windows Runtime (UWP)";
constexpr std::string_view kWinUi = "WinUI 3";
constexpr std::string_view kMaui = ".NET MAUI";
constexpr std::string_view kXamarin = "Xamarin.Forms";
constexpr std::string_view kAvalonia = "Avalonia";

// A name may stand in several rows, as System.ComponentModel.TypeConverterAttribute does in four
// dialects, but must have the same role in each, because a lookup returns just one row's role.
// Matching is exact, so a generic type and its plain namesake, such as IMarkupExtension`1 and
// IMarkupExtension, need a row each.
constexpr DialectRow kRows[] = {
    {kWpf, ContentProperty, "System.Windows.Markup.ContentPropertyAttribute"},
    {kWpf, RuntimeNameProperty, "System.Windows.Markup.RuntimeNamePropertyAttribute"},
    {kWpf, XmlLangProperty, "System.Windows.Markup.XmlLangPropertyAttribute"},
    {kWpf, UidProperty, "System.Windows.Markup.UidPropertyAttribute"},
    {kWpf, DictionaryKeyProperty, "System.Windows.Markup.DictionaryKeyPropertyAttribute"},
    {kWpf, TypeConverter, "System.ComponentModel.TypeConverterAttribute"},
    {kWpf, ValueSerializer, "System.Windows.Markup.ValueSerializerAttribute"},
    {kWpf, MarkupExtensionReturnType, "System.Windows.Markup.MarkupExtensionReturnTypeAttribute"},
    {kWpf, WhitespaceSignificantCollection, "System.Windows.Markup.WhitespaceSignificantCollectionAttribute"},
    {kWpf, TrimSurroundingWhitespace, "System.Windows.Markup.TrimSurroundingWhitespaceAttribute"},
    {kWpf, UsableDuringInitialization, "System.Windows.Markup.UsableDuringInitializationAttribute"},
    {kWpf, ContentWrapper, "System.Windows.Markup.ContentWrapperAttribute"},
    {kWpf, XmlnsDefinition, "System.Windows.Markup.XmlnsDefinitionAttribute"},
    {kWpf, XmlnsPrefix, "System.Windows.Markup.XmlnsPrefixAttribute"},
    {kWpf, XmlnsCompatibleWith, "System.Windows.Markup.XmlnsCompatibleWithAttribute"},
    {kWpf, MarkupExtensionBase, "System.Windows.Markup.MarkupExtension"},
    {kWpf, DependencyPropertyType, "System.Windows.DependencyProperty"},

    {kUwp, ContentProperty, "Windows.UI.Xaml.Markup.ContentPropertyAttribute"},
    {kUwp, MarkupExtensionReturnType, "Windows.UI.Xaml.Markup.MarkupExtensionReturnTypeAttribute"},
    {kUwp, CreateFromString, "Windows.Foundation.Metadata.CreateFromStringAttribute"},
    {kUwp, MarkupExtensionBase, "Windows.UI.Xaml.Markup.MarkupExtension"},
    {kUwp, DependencyPropertyType, "Windows.UI.Xaml.DependencyProperty"},

    {kWinUi, ContentProperty, "Microsoft.UI.Xaml.Markup.ContentPropertyAttribute"},
    {kWinUi, MarkupExtensionReturnType, "Microsoft.UI.Xaml.Markup.MarkupExtensionReturnTypeAttribute"},
    {kWinUi, CreateFromString, "Windows.Foundation.Metadata.CreateFromStringAttribute"},
    {kWinUi, MarkupExtensionBase, "Microsoft.UI.Xaml.Markup.MarkupExtension"},
    {kWinUi, DependencyPropertyType, "Microsoft.UI.Xaml.DependencyProperty"},

    {kMaui, ContentProperty, "Microsoft.Maui.Controls.ContentPropertyAttribute"},
    {kMaui, TypeConverter, "System.ComponentModel.TypeConverterAttribute"},
    {kMaui, XmlnsDefinition, "Microsoft.Maui.Controls.XmlnsDefinitionAttribute"},
    {kMaui, XmlnsPrefix, "Microsoft.Maui.Controls.XmlnsPrefixAttribute"},
    {kMaui, MarkupExtensionInterface, "Microsoft.Maui.Controls.Xaml.IMarkupExtension"},
    {kMaui, MarkupExtensionInterface, "Microsoft.Maui.Controls.Xaml.IMarkupExtension`1"},
    {kMaui, DependencyPropertyType, "Microsoft.Maui.Controls.BindableProperty"},

    {kXamarin, ContentProperty, "Xamarin.Forms.ContentPropertyAttribute"},
    {kXamarin, TypeConverter, "System.ComponentModel.TypeConverterAttribute"},
    {kXamarin, XmlnsDefinition, "Xamarin.Forms.XmlnsDefinitionAttribute"},
    {kXamarin, XmlnsPrefix, "Xamarin.Forms.XmlnsPrefixAttribute"},
    {kXamarin, MarkupExtensionInterface, "Xamarin.Forms.Xaml.IMarkupExtension"},
    {kXamarin, MarkupExtensionInterface, "Xamarin.Forms.Xaml.IMarkupExtension`1"},
    {kXamarin, DependencyPropertyType, "Xamarin.Forms.BindableProperty"},

    {kAvalonia, ContentOnProperty, "Avalonia.Metadata.ContentAttribute"},
    {kAvalonia, TypeConverter, "System.ComponentModel.TypeConverterAttribute"},
    {kAvalonia, WhitespaceSignificantCollection, "Avalonia.Metadata.WhitespaceSignificantCollectionAttribute"},
    {kAvalonia, TrimSurroundingWhitespace, "Avalonia.Metadata.TrimSurroundingWhitespaceAttribute"},
    {kAvalonia, UsableDuringInitialization, "Avalonia.Metadata.UsableDuringInitializationAttribute"},
    {kAvalonia, XmlnsDefinition, "Avalonia.Metadata.XmlnsDefinitionAttribute"},
    {kAvalonia, XmlnsPrefix, "Avalonia.Metadata.XmlnsPrefixAttribute"},
    {kAvalonia, MarkupExtensionBase, "Avalonia.Markup.Xaml.MarkupExtension"},
    // The property system's identifiers: the base class and each generic kind a field may be declared as.
    {kAvalonia, DependencyPropertyType, "Avalonia.AvaloniaProperty"},
    {kAvalonia, DependencyPropertyType, "Avalonia.AvaloniaProperty`1"},
    {kAvalonia, DependencyPropertyType, "Avalonia.StyledPropertyBase`1"},
    {kAvalonia, DependencyPropertyType, "Avalonia.StyledProperty`1"},
    {kAvalonia, DependencyPropertyType, "Avalonia.AttachedProperty`1"},
    {kAvalonia, DependencyPropertyType, "Avalonia.DirectPropertyBase`1"},
    {kAvalonia, DependencyPropertyType, "Avalonia.DirectProperty`2"},
};

// Sizes the index, so a new row needs no other change.
constexpr std::size_t kRowCount = std::size(kRows);

// Names ordered by length first, then text: a search for a name mostly compares lengths, and only text of
// its own length. Lookups happen for every attribute, field and reached base or interface read.
bool NameBefore(std::string_view a, std::string_view b) noexcept
{
    // System.Windows.DependencyProperty, with 33 characters, thus comes before
    // Avalonia.Metadata.ContentAttribute, with 34, although S follows A. The sort and the search
    // must both use this order, or the binary search would miss names.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Holds pointers, not copies; they stay valid because the table has static storage.
struct RowIndex {
    // Exclusive bound: lengthUsed is indexed by the length itself, so names of 0 to 127 characters
    // have a slot.
    static constexpr std::size_t kLengthLimit = 128;
    std::array<const DialectRow*, kRowCount> rows{};
    std::array<bool, kLengthLimit> lengthUsed{}; // whether some row's name has this length

    RowIndex() noexcept
    {
        for (std::size_t i = 0; i < kRowCount; ++i) {
            rows[i] = &kRows[i];
            lengthUsed[kRows[i].fullName.size()] = true;
        }
        // Stable, so rows with equal names keep their table order and a search lands on the
        // earliest; for TypeConverterAttribute that is the WPF row.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const DialectRow* a, const DialectRow* b) { return NameBefore(a->fullName, b->fullName); });
    }
};

// The constructor writes lengthUsed without a bounds check. A new row with a name of 128
// characters or more therefore stops the build here instead of writing past the array.
static_assert(std::all_of(std::begin(kRows), std::end(kRows),
                          [](const DialectRow& row) { return row.fullName.size() < RowIndex::kLengthLimit; }));

} // namespace

std::span<const DialectRow> DialectRows() noexcept
{
    // The span refers to the constant table, so callers may keep it as long as the program runs.
    return kRows;
}

std::optional<DialectRole> DialectRoleOf(std::string_view fullName) noexcept
{
    // The language lets one thread build a local static while others wait, and nothing changes the
    // index later, so concurrent lookups need no lock.
    static const RowIndex index;
    // The bound must be tested before the array is indexed: a name of 200 characters stops at the
    // first test. An empty name stops at the second, since no row is empty.
    if (fullName.size() >= RowIndex::kLengthLimit || !index.lengthUsed[fullName.size()])
        return std::nullopt;
    const auto found =
        std::lower_bound(index.rows.begin(), index.rows.end(), fullName,
                         [](const DialectRow* row, std::string_view name) { return NameBefore(row->fullName, name); });
    // The search yields the first row not ordered before the name, which may be a different name
    // or the end, so equality still has to be checked.
    if (found == index.rows.end() || (*found)->fullName != fullName)
        return std::nullopt;
    return (*found)->role;
}

} // namespace Orvendal::Xaml
