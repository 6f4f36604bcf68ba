/*
 * Writes the --schema tree of one assembly, and the --xmlns tree of one XML namespace, onto the
 * end of a string the caller owns and prints. AppendSchemaTree writes the assembly's own tables,
 * then hands each type to AppendType, which passes one Block on to AppendMarkup,
 * AppendConstruction and AppendMembers, so that their rows share an indent and a label width. Text
 * from metadata goes through Printable or Shown on its way into a cell. A type with errors does
 * not stop the output: they become rows, and AppendSchemaTree returns how many types had some.
 */
#include "SchemaFormat.h"

#include <algorithm>

#include "Orvendal/metadata/HResultText.h"
#include "Text.h"
#include "TreeLayout.h"

namespace Orvendal::Dump {
namespace {

using namespace Orvendal::Xaml;

// Fits "attached properties", the longest label at 19 characters, with two to spare. The helpers
// write into the same Block, so a longer label in one of them needs a larger value here.
constexpr std::size_t kTypeLabelWidth = 21;

// The separator goes in only once something has been written: {"T", "U"} with ", " gives "T, U",
// and an empty range gives an empty string.
template <class Texts>
std::string Joined(const Texts& texts, std::string_view separator)
{
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty())
            joined += separator;
        joined += Printable(text);
    }
    return joined;
}

// Appended rather than concatenated: g++ 12 at -O3 warns wrongly about a short literal + std::string.
std::string Enclosed(char open, const std::string& text, char close)
{
    // The parentheses matter: with braces, the count 1 and the character would become a list of
    // two characters.
    std::string enclosed(1, open);
    enclosed += text;
    enclosed += close;
    return enclosed;
}

std::vector<std::string> EachPrintable(const std::vector<std::string>& texts)
{
    std::vector<std::string> lines;
    lines.reserve(texts.size());
    for (const auto& text : texts)
        lines.push_back(Printable(text));
    return lines;
}

// "abstract class Ns.Name", "flags enum Ns.Name", "sealed class Ns.Outer/Inner<T>".
std::string Heading(const XamlType& type)
{
    const TypeShape& shape = type.Shape();
    std::string heading;
    // Only classes carry these words, since metadata also marks interfaces abstract and structs
    // and enums sealed. Both flags together are how a static class is stored, so that pair is
    // tested first; later it would be called abstract.
    if (shape.kind == TypeKind::Class) {
        if (shape.isAbstract && shape.isSealed)
            heading += "static ";
        else if (shape.isAbstract)
            heading += "abstract ";
        else if (shape.isSealed)
            heading += "sealed ";
    }
    if (shape.kind == TypeKind::Enum && type.Enum().flags)
        heading += "flags ";
    heading += ToString(shape.kind);
    heading += ' ';
    heading += Printable(type.FullName());
    if (!shape.genericParameters.empty())
        heading += Enclosed('<', Joined(shape.genericParameters, ", "), '>');
    return heading;
}

// Where an incomplete chain stops: at a base no assembly of the workspace has, or before a type repeats.
std::string ChainBreak(const BaseChain& chain, const XamlType& type, const Workspace& workspace)
{
    // The last name in the chain decides the reason, or the type itself if no base was recorded.
    // With bases Ns.A, Ns.B and no Ns.B in the workspace, the result is "(incomplete: Ns.B is not
    // found)"; if Ns.B is there, the break is taken for a loop.
    const std::string_view last = chain.types.empty() ? type.FullName() : chain.types.back();
    if (workspace.FindType(last))
        return "(incomplete: the chain loops back after " + Printable(last) + ")";
    return "(incomplete: " + Printable(last) + " is not found)";
}

// AppendMarkup calls this for kinds other than None, and whatever is not a dictionary reads as a
// collection. A missing key type gives "dictionary of (unknown) -> Ns.Item".
std::string CollectionText(const CollectionFacts& collection)
{
    auto typeText = [](const std::optional<std::string>& text) { return text ? Printable(*text) : "(unknown)"; };
    if (collection.kind == CollectionKind::Dictionary)
        return "dictionary of " + typeText(collection.keyType) + " -> " + typeText(collection.itemType);
    return "collection of " + typeText(collection.itemType);
}

std::string Notes(const std::vector<std::string>& notes) { return Joined(notes, ", "); }

// Notes what departs from a plain readable and writable property, which gets an empty list. A
// dependency property with canWrite false ends up as "read-only, dependency property" after Notes.
std::vector<std::string> Access(bool canRead, bool canWrite, bool dependencyProperty)
{
    std::vector<std::string> notes;
    if (!canWrite)
        notes.emplace_back("read-only");
    if (!canRead)
        notes.emplace_back("write-only");
    if (dependencyProperty)
        notes.emplace_back("dependency property");
    return notes;
}

// The tables share one rows vector, so it is cleared before each refill; without that, the
// properties would turn up again among the events.
void AppendMembers(Block& block, const MemberLists& members)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& property : members.properties) {
        auto notes = Access(property.canRead, property.canWrite, property.dependencyProperty);
        if (property.typeConverter)
            notes.push_back("converter " + Shown(property.typeConverter));
        rows.push_back({Printable(property.name), Printable(property.type), Notes(notes)});
    }
    block.RowsIfAny("properties", Columns(rows, "  "));

    rows.clear();
    for (const auto& event : members.events)
        rows.push_back({Printable(event.name), Printable(event.type)});
    block.RowsIfAny("events", Columns(rows, "  "));

    rows.clear();
    for (const auto& property : members.attachedProperties)
        rows.push_back({Printable(property.name), Printable(property.type), "on " + Printable(property.targetType),
                        Notes(Access(property.canRead, property.canWrite, property.dependencyProperty))});
    block.RowsIfAny("attached properties", Columns(rows, "  "));

    rows.clear();
    for (const auto& event : members.attachedEvents)
        rows.push_back({Printable(event.name), Printable(event.handlerType), "on " + Printable(event.targetType)});
    block.RowsIfAny("attached events", Columns(rows, "  "));
}

void AppendMarkup(Block& block, const XamlType& type)
{
    const MarkupAttributes& markup = type.Markup();
    if (markup.contentProperty)
        block.Row("content", Shown(markup.contentProperty));
    if (type.Collection().kind != CollectionKind::None)
        block.Row("items", CollectionText(type.Collection()));
    // A return type can also be declared on a type that is not a markup extension. It then gets a
    // different label, so that the declaration is shown without calling the type an extension.
    if (type.IsMarkupExtension())
        block.Row("markup extension", markup.markupExtensionReturnType
                                          ? "returns " + Shown(markup.markupExtensionReturnType)
                                          : "return type not declared");
    else if (markup.markupExtensionReturnType)
        block.Row("extension returns", Shown(markup.markupExtensionReturnType));

    // Pointers to the optionals in markup, so that no string is copied for the table. The order
    // here is the order of the rows.
    const std::pair<const char*, const std::optional<std::string>*> named[] = {
        {"type converter", &markup.typeConverter},
        {"value serializer", &markup.valueSerializer},
        {"create from string", &markup.createFromString},
        {"runtime name", &markup.runtimeNameProperty},
        {"xml:lang", &markup.xmlLangProperty},
        {"x:Uid", &markup.uidProperty},
        {"dictionary key", &markup.dictionaryKeyProperty},
    };
    for (const auto& [label, value] : named)
        if (*value)
            block.Row(label, Shown(*value));

    std::vector<std::string> behaviour;
    if (markup.whitespaceSignificantCollection)
        behaviour.emplace_back("whitespace-significant collection");
    if (markup.trimSurroundingWhitespace)
        behaviour.emplace_back("trims surrounding whitespace");
    if (markup.usableDuringInitialization)
        behaviour.emplace_back("usable during initialization");
    if (!behaviour.empty())
        block.Row("markup", Notes(behaviour));

    std::vector<std::string> wrappers;
    for (const auto& wrapper : markup.contentWrappers)
        wrappers.push_back(Shown(wrapper));
    block.RowsIfAny("content wrappers", wrappers);
}

void AppendConstruction(Block& block, const XamlType& type)
{
    const TypeKind kind = type.Shape().kind;
    if (kind != TypeKind::Class && kind != TypeKind::Struct)
        return;
    // Whether <Type/> may be written: said only where it may not.
    const ConstructionFacts& construction = type.Construction();
    // Being abstract is given as the reason even if a public parameterless constructor is missing
    // too. The constructors below are listed whether or not the type is constructible.
    if (!construction.constructible)
        block.Row("constructible", type.Shape().isAbstract ? "no (abstract)" : "no (no public .ctor())");
    // An empty parameter list joins to an empty string, so a parameterless constructor reads "()"
    // and one with two parameters "(System.String, System.Int32)".
    std::vector<std::string> constructors;
    for (const auto& parameters : construction.constructors)
        constructors.push_back(Enclosed('(', Joined(parameters, ", "), ')'));
    block.RowsIfAny("constructors", constructors);
}

// The heading goes straight to out and the rows follow through a Block over the same string, so
// the order of the calls is the order of the text. Returns true if the type has errors.
bool AppendType(std::string& out, const XamlType& type, const Workspace& workspace)
{
    out += "  ";
    out += Heading(type);
    out += '\n';
    Block block(out, 4, kTypeLabelWidth);
    const TypeShape& shape = type.Shape();
    const BaseChain& chain = type.Chain();
    if (!chain.types.empty())
        block.Row("base chain", Joined(chain.types, " > "));
    // The empty label continues the base chain row above. With no bases there is no such row, so
    // this one takes the label itself.
    if (!chain.complete)
        block.Row(chain.types.empty() ? "base chain" : "", ChainBreak(chain, type, workspace));
    block.RowsIfAny("interfaces", EachPrintable(shape.interfaces));
    AppendMarkup(block, type);
    AppendConstruction(block, type);

    std::vector<std::vector<std::string>> values;
    for (const auto& value : type.Enum().values)
        values.push_back({Printable(value.name), Printable(value.value)});
    block.RowsIfAny("values", Columns(values, "  "));
    AppendMembers(block, type.Members());

    const std::vector<TypeError> errors = type.Errors();
    std::vector<std::string> lines;
    lines.reserve(errors.size());
    for (const auto& error : errors)
        lines.push_back(FormatHResult(error.hresult) + "  " + Printable(error.message));
    block.RowsIfAny("errors", lines);
    return !errors.empty();
}

} // namespace

// Appends piece by piece, so an exception leaves half a tree in out; RunSchema discards that
// output when memory runs out.
std::size_t AppendSchemaTree(std::string& out, const std::string& file, const XamlAssembly& assembly,
                             const Workspace& workspace)
{
    out += Printable(file);
    out.push_back('\n');
    Block block(out, 2, 12);
    block.Row("assembly", Printable(assembly.Name()) + " " + Printable(assembly.Version()));
    if (assembly.Culture())
        block.Row("culture", Shown(assembly.Culture()));

    std::vector<std::vector<std::string>> rows;
    for (const auto& reference : assembly.AssemblyRefs())
        rows.push_back({Printable(reference.name), Printable(reference.version),
                        reference.resolved ? Printable(*reference.resolved) : "(not found)"});
    block.RowsIfAny("references", Columns(rows, "  "));

    // A definition without an assembly name still gets a fourth, empty cell, so that the rows have
    // equal length.
    rows.clear();
    for (const auto& definition : assembly.XmlnsDefinitions())
        rows.push_back({Printable(definition.xmlNamespace), "->", Printable(definition.clrNamespace),
                        definition.assemblyName ? "in " + Shown(definition.assemblyName) : ""});
    block.RowsIfAny("xmlns", Columns(rows, "  "));

    rows.clear();
    for (const auto& prefix : assembly.XmlnsPrefixes())
        rows.push_back({Printable(prefix.xmlNamespace), "->", Shown(prefix.prefix)});
    block.RowsIfAny("prefixes", Columns(rows, "  "));

    rows.clear();
    for (const auto& compatibility : assembly.XmlnsCompatibleWith())
        rows.push_back({Printable(compatibility.oldNamespace), "->", Printable(compatibility.newNamespace)});
    block.RowsIfAny("compatible", Columns(rows, "  "));

    rows.clear();
    for (const auto& forwarded : assembly.ForwardedTypes())
        rows.push_back({Printable(forwarded.fullName), "->", Printable(forwarded.assembly)});
    block.RowsIfAny("forwarded", Columns(rows, "  "));

    const auto& types = assembly.Types();
    block.Row("types", std::to_string(types.size()));
    // Counts types, not errors: a type with three errors adds one. RunSchema marks the file as
    // failed if the count is not zero.
    std::size_t typesWithErrors = 0;
    for (const XamlType* type : types) {
        out.push_back('\n');
        if (AppendType(out, *type, workspace))
            ++typesWithErrors;
    }
    out.push_back('\n');
    return typesWithErrors;
}

// Ends with a blank line, so RunSchema can append entry after entry and write them all at once.
// The width of 16 fits "compatible with", which has 15 characters.
void AppendXmlnsTree(std::string& out, const XmlNamespaceEntry& entry)
{
    out += Printable(entry.xmlNamespace);
    out.push_back('\n');
    Block block(out, 2, 16);
    block.RowsIfAny("prefixes", EachPrintable(entry.prefixes));
    block.RowsIfAny("compatible with", EachPrintable(entry.compatibleWith));
    std::vector<std::vector<std::string>> rows;
    for (const auto& clr : entry.clrNamespaces)
        rows.push_back({Printable(clr.clrNamespace), "in " + Printable(clr.assembly)});
    block.RowsIfAny("clr namespaces", Columns(rows, "  "));
    block.Rows("types", EachPrintable(entry.types));
    out.push_back('\n');
}

} // namespace Orvendal::Dump
