/*
 * Maps XML namespaces to CLR namespaces from the attributes of a generation's given assemblies,
 * and resolves markup names to types. A lookup first turns the XML namespace into an ordered list
 * of assembly and CLR namespace pairs, then tries the local name in each, and only then the name
 * with "Extension" added. The table relies on two rules: entries are sorted by XML namespace,
 * which the binary search in IndexOf needs, and holders runs parallel to entries and to each
 * entry's clrNamespaces, so both must change together.
 */
#include "Orvendal/xaml/XmlNamespaceTable.h"

#include "Orvendal/xaml/Generation.h"
#include "Orvendal/xaml/OpenAhead.h"
#include "Orvendal/xaml/XamlAssembly.h"
#include "Orvendal/xaml/XamlType.h"

#include <algorithm>
#include <map>

namespace Orvendal::Xaml {
namespace {

constexpr std::string_view kClrNamespacePrefix = "clr-namespace:";
constexpr std::string_view kUsingPrefix = "using:";
constexpr std::string_view kAssemblyPrefix = "assembly=";

// Keeps the order of first appearance, which later decides the order of lookups. The search is
// linear.
template <class T>
void AddOnce(std::vector<T>& list, T value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(std::move(value));
}

// Strips spaces and tabs only; blank text gives an empty view. In "  A.B " the first kept
// character is at 2 and the last at 4, so the length is 4 - 2 + 1 = 3.
std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == text.npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An AssemblyName may be a full display name: the simple name is what comes before its first comma.
std::string SimpleNameOf(std::string_view assemblyName)
{
    return std::string(Trimmed(assemblyName.substr(0, assemblyName.find(','))));
}

// The assembly is not owned and is never null: CandidatesOf leaves out what it could not find. The
// order of candidates is their order of preference.
struct Candidate {
    XamlAssembly* assembly;
    std::string clrNamespace;
    XamlNameRule rule;
};

// The canonical name localName has in a CLR namespace.
std::string FullNameIn(const std::string& clrNamespace, std::string_view localName)
{
    std::string fullName = clrNamespace;
    // A type in the global namespace has no leading dot: "" and "Button" give "Button".
    if (!fullName.empty())
        fullName += '.';
    fullName += localName;
    return fullName;
}

// The names a lookup of localName in a CLR namespace may try: its own, then its markup-extension form.
std::vector<std::string> NamesTried(const std::string& clrNamespace, std::string_view localName)
{
    // These must stay the same names that ResolveXamlName looks up, because the visit of reachable
    // assemblies is given this list.
    std::vector<std::string> names{FullNameIn(clrNamespace, localName)};
    if (!localName.empty())
        names.push_back(names.front() + "Extension");
    return names;
}

// The form of the XML namespace picks the source of candidates. The two prefixed forms are matched
// with exact case and return without looking at the table; anything else is looked up in it.
std::vector<Candidate> CandidatesOf(Generation& generation, std::string_view xmlNamespace, std::string_view localName)
{
    std::vector<Candidate> candidates;
    if (xmlNamespace.starts_with(kClrNamespacePrefix)) {
        std::string_view rest = xmlNamespace.substr(kClrNamespacePrefix.size());
        // "clr-namespace:App.Views;assembly=Lib" gives "App.Views" and "Lib". Without a semicolon
        // the whole rest is the CLR namespace. An option that does not start with "assembly=" is
        // ignored, and the lookup then uses the first given assembly.
        const auto semicolon = rest.find(';');
        const std::string_view clrNamespace = Trimmed(rest.substr(0, semicolon));
        std::string_view assemblyName;
        if (semicolon != rest.npos) {
            const std::string_view option = Trimmed(rest.substr(semicolon + 1));
            if (option.starts_with(kAssemblyPrefix))
                assemblyName = Trimmed(option.substr(kAssemblyPrefix.size()));
        }
        // The assembly named is one the project's own assembly refers to.
        XamlAssembly* own = generation.Given(0);
        XamlAssembly* assembly = assemblyName.empty() ? own : generation.FindAssembly(SimpleNameOf(assemblyName), own);
        if (assembly != nullptr)
            candidates.push_back({assembly, std::string(clrNamespace), XamlNameRule::ClrNamespace});
        return candidates;
    }
    if (xmlNamespace.starts_with(kUsingPrefix)) {
        const std::string clrNamespace(Trimmed(xmlNamespace.substr(kUsingPrefix.size())));
        // Each assembly visited becomes a candidate, so the order of the visit decides which match
        // wins.
        generation.VisitReachable(
            [&](XamlAssembly& assembly) {
                candidates.push_back({&assembly, clrNamespace, XamlNameRule::UsingNamespace});
                return false;
            },
            NamesTried(clrNamespace, localName));
        return candidates;
    }

    // The namespace's own definitions, then those of the namespaces it is compatible with, in the table's
    // order, each namespace once (compatibility may chain, or loop).
    const XmlNamespaceTable& table = generation.XmlNamespaceMapping();
    // A breadth-first walk over a list that grows while it is read, hence the index instead of
    // iterators. If A is compatible with B and B with A, pending becomes A, B, A; the third is
    // already in seen and the walk ends.
    std::vector<std::string> pending{std::string(xmlNamespace)};
    std::vector<std::string> seen;
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const std::string current = pending[next];
        if (std::find(seen.begin(), seen.end(), current) != seen.end())
            continue;
        seen.push_back(current);
        const std::size_t index = table.IndexOf(current);
        if (index == table.entries.size())
            continue;
        const XmlNamespaceEntry& entry = table.entries[index];
        // Only the namespace asked for is at position 0; whatever comes later was reached through
        // compatibility, and the match reports that.
        const XamlNameRule rule = next == 0 ? XamlNameRule::XmlnsDefinition : XamlNameRule::XmlnsCompatibleWith;
        // A null holder is a definition whose assembly was not found; it gives no candidate.
        for (std::size_t i = 0; i < entry.clrNamespaces.size(); ++i)
            if (XamlAssembly* holder = table.holders[index][i])
                candidates.push_back({holder, entry.clrNamespaces[i].clrNamespace, rule});
        pending.insert(pending.end(), entry.compatibleWith.begin(), entry.compatibleWith.end());
    }
    return candidates;
}

// The first type found wins and supplies the rule; other distinct types are listed as
// alternatives. Candidates may lead to the same type, so pointers are compared: hits T1, T2, T1
// give T1 with T2 as the only alternative.
XamlNameMatch MatchName(const std::vector<Candidate>& candidates, std::string_view localName)
{
    XamlNameMatch match;
    for (const Candidate& candidate : candidates) {
        const XamlType* type = candidate.assembly->FindType(FullNameIn(candidate.clrNamespace, localName));
        if (type == nullptr || type == match.type ||
            std::find(match.otherCandidates.begin(), match.otherCandidates.end(), type) != match.otherCandidates.end())
            continue;
        if (match.type == nullptr) {
            match.type = type;
            match.rule = candidate.rule;
        } else {
            match.otherCandidates.push_back(type);
        }
    }
    return match;
}

} // namespace

// An absent namespace gives entries.size(), which callers must test before using the result as an
// index.
std::size_t XmlNamespaceTable::IndexOf(std::string_view xmlNamespace) const
{
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), xmlNamespace,
                         [](const XmlNamespaceEntry& entry, std::string_view key) { return entry.xmlNamespace < key; });
    if (found == entries.end() || found->xmlNamespace != xmlNamespace)
        return entries.size();
    return static_cast<std::size_t>(found - entries.begin());
}

XmlNamespaceTable BuildXmlNamespaceTable(Generation& generation)
{
    struct Building {
        XmlNamespaceEntry entry;
        std::vector<XamlAssembly*> holders;
    };
    std::map<std::string, Building, std::less<>> byNamespace;
    const auto entryOf = [&](const std::string& xmlNamespace) -> Building& {
        Building& building = byNamespace[xmlNamespace];
        building.entry.xmlNamespace = xmlNamespace;
        return building;
    };

    OpenAhead ahead(generation, OpenAhead::Reads::FilesAndXmlns);
    for (std::size_t i = 0; i < generation.GivenCount(); ++i) {
        XamlAssembly* assembly = ahead.Given(i);
        if (assembly == nullptr)
            continue;
        for (const XmlnsDefinition& definition : assembly->XmlnsDefinitions()) {
            Building& building = entryOf(definition.xmlNamespace);
            // A definition without an assembly name refers to the assembly that declares it.
            XmlNamespaceEntry::ClrNamespace pair{definition.assemblyName ? SimpleNameOf(*definition.assemblyName)
                                                                         : assembly->Name(),
                                                 definition.clrNamespace};
            // A repeated pair is skipped before either list grows, which keeps clrNamespaces and
            // holders the same length.
            if (std::find(building.entry.clrNamespaces.begin(), building.entry.clrNamespaces.end(), pair) !=
                building.entry.clrNamespaces.end())
                continue;
            // Must come before the pair is moved into the list, since the lookup reads its
            // assembly name. A null holder is still pushed, to keep the positions aligned.
            XamlAssembly* holder =
                definition.assemblyName ? generation.FindReference(assembly, pair.assembly, nullptr) : assembly;
            building.entry.clrNamespaces.push_back(std::move(pair));
            building.holders.push_back(holder);
        }
        for (const XmlnsPrefix& prefix : assembly->XmlnsPrefixes())
            AddOnce(entryOf(prefix.xmlNamespace).entry.prefixes, prefix.prefix);
        for (const XmlnsCompatibility& compatibility : assembly->XmlnsCompatibleWith()) {
            AddOnce(entryOf(compatibility.oldNamespace).entry.compatibleWith, compatibility.newNamespace);
            // Gives the newer namespace an entry even if no assembly defines anything in it.
            entryOf(compatibility.newNamespace);
        }
    }

    XmlNamespaceTable table;
    // The map iterates in ascending key order, which gives IndexOf its sorted entries without a
    // separate sort.
    for (auto& [xmlNamespace, building] : byNamespace) {
        table.entries.push_back(std::move(building.entry));
        table.holders.push_back(std::move(building.holders));
    }
    return table;
}

// Works on a copy, so the table itself stays without type lists.
std::vector<XmlNamespaceEntry> EntriesWithTypes(const XmlNamespaceTable& table)
{
    std::vector<XmlNamespaceEntry> entries = table.entries;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        XmlNamespaceEntry& entry = entries[index];
        for (std::size_t i = 0; i < entry.clrNamespaces.size(); ++i) {
            const XamlAssembly* holder = table.holders[index][i];
            if (holder == nullptr)
                continue;
            for (const XamlType* type : holder->Types())
                if (Generation::OuterNamespaceOf(*type) == entry.clrNamespaces[i].clrNamespace)
                    entry.types.push_back(type->FullName());
        }
        // Sorting comes first because unique removes only neighbouring duplicates. The same full
        // name found in two assemblies is listed once.
        std::sort(entry.types.begin(), entry.types.end());
        entry.types.erase(std::unique(entry.types.begin(), entry.types.end()), entry.types.end());
    }
    return entries;
}

// The plain name is tried in every candidate before the suffixed one, so Binding in the last
// candidate beats BindingExtension in the first. extensionSuffix is set only when the second pass
// found something, and an empty name skips that pass.
XamlNameMatch ResolveXamlName(Generation& generation, std::string_view xmlNamespace, std::string_view localName)
{
    const std::vector<Candidate> candidates = CandidatesOf(generation, xmlNamespace, localName);
    XamlNameMatch match = MatchName(candidates, localName);
    if (match.type == nullptr && !localName.empty()) {
        match = MatchName(candidates, std::string(localName) + "Extension");
        match.extensionSuffix = match.type != nullptr;
    }
    return match;
}

} // namespace Orvendal::Xaml
