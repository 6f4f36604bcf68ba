// What an editor offers inside and on an element: for an XML namespace and an element name, the type it
// means, what may go inside it, and which attributes, events and attached properties it takes.
//   orvendal_completion [--reference DIR]... XML-NAMESPACE ELEMENT FILE...
// The files form one workspace, the first being the project's own assembly.
#include "Orvendal/xaml/Workspace.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using namespace Orvendal::Xaml;

namespace {

// The type and then each base the workspace can find, nearest first. A base is looked for where the
// type's own row says it lives, else (a generic instantiation) by its generic type's name; kept holds
// what the latter found.
std::vector<const XamlType*> TypeAndBases(const Workspace& workspace, const XamlType& type,
                                          std::vector<std::shared_ptr<const XamlType>>& kept)
{
    // The chain is never empty and its front is the element's own type; PrintInside relies on
    // both.
    std::vector<const XamlType*> chain{&type};
    for (const std::string_view base : type.Chain().types) {
        // A generic base is looked up without its arguments: "N.List<N.Item>" gives "N.List". With
        // no '<', find returns npos and substr keeps the whole name.
        const std::string_view name = base.substr(0, base.find('<'));
        const XamlType* current = chain.back();
        // The extends value belongs to the row of the type reached so far, so that type's own
        // assembly resolves it, not the assembly of the type the walk began with.
        const XamlType* next = current->Assembly().ResolveType(current->Row().extends);
        if (!next) {
            // The chain holds plain pointers, so the shared pointer is stored in kept to keep the
            // type alive. Growth of kept moves the shared pointers but not the types they own.
            kept.push_back(workspace.FindType(name));
            next = kept.back().get();
        }
        // A missing base, or one whose name differs from the listed name, ends the walk. Going on
        // would resolve the next extends value against the wrong type.
        if (!next || next->FullName() != name)
            break;
        chain.push_back(next);
    }
    return chain;
}

// The values markup may write for a property of this type, when it has a fixed set.
std::string ValuesOf(const Workspace& workspace, const std::string& type)
{
    // Boolean is no enum, so the kind test below would give it no values.
    if (type == "System.Boolean")
        return "True, False";
    const auto found = workspace.FindType(type);
    // An empty result means there is no fixed set, and PrintMembers then leaves out the
    // parentheses. Enum() is read only once the kind is known to be Enum.
    if (!found || found->Shape().kind != TypeKind::Enum)
        return {};
    std::string values;
    // The first value gets no separator; later ones get " | " for a flags enum, whose values
    // combine, and ", " otherwise: "A | B" against "A, B".
    for (const auto& value : found->Enum().values)
        values += (values.empty() ? "" : found->Enum().flags ? " | " : ", ") + value.name;
    return values;
}

// A type can be a collection and also name a content property, in which case both lines are
// printed, the collection first.
void PrintInside(const Workspace& workspace, const std::vector<const XamlType*>& chain)
{
    const XamlType& type = *chain.front();
    if (type.Collection().kind == CollectionKind::Collection)
        std::cout << "inside:      items of " << type.Collection().itemType.value_or("(unknown type)") << "\n";
    if (type.Collection().kind == CollectionKind::Dictionary)
        std::cout << "inside:      entries of " << type.Collection().itemType.value_or("(unknown type)") << " with x:Key of "
                  << type.Collection().keyType.value_or("(unknown type)") << "\n";

    const auto& content = type.Markup().contentProperty;
    // Without a content property, a collection or dictionary has already had its line above, so
    // only a type that is neither gets this message.
    if (!content) {
        if (type.Collection().kind == CollectionKind::None)
            std::cout << "inside:      no content property: property elements only\n";
        return;
    }
    // The type names its content property, but a base may declare it, so the whole chain is
    // searched. The nearest declaration wins.
    for (const XamlType* owner : chain)
        for (const auto& property : owner->Members().properties) {
            if (property.name != *content)
                continue;
            std::cout << "inside:      " << property.type << ", the content property " << property.name;
            if (owner != &type)
                std::cout << " (from " << owner->FullName() << ")";
            std::cout << "\n";
            // A property type the workspace cannot find just gets no second line.
            if (const auto propertyType = workspace.FindType(property.type);
                propertyType && propertyType->Collection().kind == CollectionKind::Collection)
                std::cout << "             a collection: any number of "
                          << propertyType->Collection().itemType.value_or("(unknown type)") << "\n";
            return;
        }
    // Also reached when the chain stopped early, before the base that declares the property.
    std::cout << "inside:      the content property " << *content << ", which no type of the chain declares\n";
}

// Lines of a section, names padded to one column; "(none)" when there is nothing.
void PrintSection(const char* title, const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::cout << title << ":" << (rows.empty() ? " (none)" : "") << "\n";
    // With the names "Row" and "Column" the width is 6, so "Row" is followed by 6 - 3 + 2 = 5
    // spaces. The width is the longest size, so the subtraction cannot wrap below zero.
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    for (const auto& [name, rest] : rows)
        std::cout << "  " << name << std::string(width - name.size() + 2, ' ') << rest << "\n";
}

void PrintMembers(const Workspace& workspace, const std::vector<const XamlType*>& chain)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const XamlType* owner : chain)
        for (const auto& property : owner->Members().properties) {
            // An attribute assigns a value, so a property that cannot be written is not offered.
            if (!property.canWrite)
                continue;
            std::string rest = property.type;
            if (const std::string values = ValuesOf(workspace, property.type); !values.empty())
                rest += "  (" + values + ")";
            rows.emplace_back(property.name, rest + "  from " + owner->FullName());
        }
    PrintSection("attributes", rows);

    rows.clear();
    for (const XamlType* owner : chain)
        for (const auto& event : owner->Members().events)
            rows.emplace_back(event.name, event.type + "  from " + owner->FullName());
    PrintSection("events", rows);

    // Attached properties and events of every given assembly's types whose target this element is.
    std::vector<std::string> targets;
    // Targets are compared by full name, so a property aimed at any base in the chain also fits
    // the element.
    targets.reserve(chain.size());
    for (const XamlType* type : chain)
        targets.push_back(type->FullName());
    auto isTarget = [&](const std::string& target) {
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    };
    rows.clear();
    for (std::size_t i = 0; i < workspace.Files().size(); ++i) {
        const auto assembly = workspace.GivenAssembly(i);
        if (!assembly)
            continue;
        for (const XamlType* owner : assembly->Types()) {
            // Markup writes an attached member with its owner's simple name, as in Grid.Row, so
            // the owner goes into the name column instead of a "from" note.
            for (const auto& property : owner->Members().attachedProperties)
                if (property.canWrite && isTarget(property.targetType))
                    rows.emplace_back(std::string(owner->Name()) + "." + property.name, property.type);
            for (const auto& event : owner->Members().attachedEvents)
                if (isTarget(event.targetType))
                    rows.emplace_back(std::string(owner->Name()) + "." + event.name, event.handlerType + "  (event)");
        }
    }
    PrintSection("attached", rows);
}

} // namespace

// Exits with 2 for too few arguments, 1 when the name resolves to no type and 0 after printing.
int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> references;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        // The option takes the next argument as its folder and may stand anywhere. As the last
        // argument it has no folder and is kept as an ordinary word.
        if ((std::strcmp(argv[i], "--reference") == 0 || std::strcmp(argv[i], "-r") == 0) && i + 1 < argc)
            references.emplace_back(argv[++i]);
        else
            words.emplace_back(argv[i]);
    }
    // Three words are the namespace, the element and at least one file, so the range from the
    // third word on is never empty.
    if (words.size() < 3) {
        std::cerr << "usage: orvendal_completion [--reference DIR]... XML-NAMESPACE ELEMENT FILE...\n";
        return 2;
    }
    const std::vector<std::filesystem::path> files(words.begin() + 2, words.end());
    const Workspace workspace(files, references);

    const XamlNameResolution resolution = workspace.ResolveXamlName(words[0], words[1]);
    if (!resolution.type) {
        std::cout << words[1] << ": no type of that name in " << words[0] << "\n";
        for (const auto& diagnostic : workspace.Diagnostics())
            std::cout << "  (" << diagnostic.path << ": " << diagnostic.message << ")\n";
        return 1;
    }
    const XamlType& type = *resolution.type;
    std::cout << words[1] << " is " << type.FullName() << " of " << type.Assembly().Name() << ", by "
              << ToString(resolution.rule) << (resolution.extensionSuffix ? " (as " + words[1] + "Extension)" : "")
              << "\n";
    for (const auto& other : resolution.otherCandidates)
        std::cout << "  also matched: " << other->FullName() << " of " << other->Assembly().Name() << "\n";
    // Names the last base known, or the type itself when not even its direct base is listed.
    if (!type.Chain().complete)
        std::cout << "  (its base chain is incomplete: what is inherited beyond "
                  << (type.Chain().types.empty() ? type.FullName() : type.Chain().types.back()) << " is not known)\n";

    // Must outlive chain, which may point to types that only kept holds, so it is declared here
    // and not inside TypeAndBases.
    std::vector<std::shared_ptr<const XamlType>> kept;
    const auto chain = TypeAndBases(workspace, type, kept);
    PrintInside(workspace, chain);
    PrintMembers(workspace, chain);
    return 0;
}
