#pragma once

#include "Orvendal/xaml/Workspace.h"

#include <string_view>
#include <vector>

namespace Orvendal::Xaml {

class Generation;

// The table of XML namespaces of a workspace's given files, with the assembly each CLR namespace was found
// in (null where it was not), for resolving names.
struct XmlNamespaceTable {
    std::vector<XmlNamespaceEntry> entries;          // sorted by XML namespace; types left to EntriesWithTypes
    std::vector<std::vector<XamlAssembly*>> holders; // per entry, one per clrNamespaces element

    // The entry's index, or entries.size().
    std::size_t IndexOf(std::string_view xmlNamespace) const;
};

// The table with every entry's types left empty.
XmlNamespaceTable BuildXmlNamespaceTable(Generation& generation);
// Its entries with the visible types of their CLR namespaces, sorted, without repeats.
std::vector<XmlNamespaceEntry> EntriesWithTypes(const XmlNamespaceTable& table);

// A XAML name resolved by the rules of the workspace's XML namespaces, with raw pointers into the generation.
struct XamlNameMatch {
    const XamlType* type = nullptr;
    XamlNameRule rule = XamlNameRule::None;
    bool extensionSuffix = false;
    std::vector<const XamlType*> otherCandidates;
};

XamlNameMatch ResolveXamlName(Generation& generation, std::string_view xmlNamespace, std::string_view localName);

} // namespace Orvendal::Xaml
