#pragma once

#include "Orvendal/support/Export.h"
#include "Orvendal/xaml/Diagnostic.h"
#include "Orvendal/xaml/XamlAssembly.h"
#include "Orvendal/xaml/XamlType.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal {
class MetaData;
}

namespace Orvendal::Xaml {

// One XML namespace of the workspace's table, joined from every given file's xmlns attributes.
struct XmlNamespaceEntry {
    struct ClrNamespace {
        std::string assembly; // the definition's AssemblyName up to its first comma, else the defining assembly
        std::string clrNamespace;

        friend bool operator==(const ClrNamespace&, const ClrNamespace&) = default;
    };

    std::string xmlNamespace;
    std::vector<std::string> prefixes;
    std::vector<std::string> compatibleWith; // the newNamespace of each compatibility row whose old one is this
    std::vector<ClrNamespace> clrNamespaces;
    std::vector<std::string> types; // visible types those CLR namespaces hold, sorted, without repeats
};

enum class XamlNameRule : std::uint8_t {
    None,                // nothing found
    ClrNamespace,        // clr-namespace:NS;assembly=A
    UsingNamespace,      // using:NS
    XmlnsDefinition,     // an XmlnsDefinitionAttribute of the namespace itself
    XmlnsCompatibleWith, // through an XmlnsCompatibleWithAttribute
};

ORVENDAL_API std::string_view ToString(XamlNameRule rule) noexcept;

struct XamlNameResolution {
    std::shared_ptr<const XamlType> type; // null when nothing matched
    XamlNameRule rule = XamlNameRule::None;
    bool extensionSuffix = false; // found as localName + "Extension"
    std::vector<std::shared_ptr<const XamlType>> otherCandidates; // the others that matched, in rule order
};

// The set of assemblies one XAML project sees: the files it was given (the first is the project's own
// assembly) and the folders where references are looked for. Files open lazily and once. Nothing here
// throws because a file is missing or damaged: that becomes a diagnostic, and the facts that needed the file
// are left out or marked incomplete. Queries may run from several threads at once; what they return stays
// valid while the caller holds it, also across Refresh. A query that walks the given files reads those it
// needs on a few threads of its own, joined before it returns; answers and diagnostics, and their order,
// are those of one thread.
class ORVENDAL_API Workspace {
public:
    // Files open through metaData, the library's own MetaData when null (a host or a test may give one
    // that counts or fails calls).
    explicit Workspace(std::vector<std::filesystem::path> files,
                       std::vector<std::filesystem::path> searchFolders = {},
                       std::shared_ptr<const MetaData> metaData = nullptr);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::vector<std::filesystem::path>& Files() const noexcept;
    const std::vector<std::filesystem::path>& SearchFolders() const noexcept;

    // The assembly of given file index; null when it cannot be opened (a diagnostic says why).
    std::shared_ptr<const XamlAssembly> GivenAssembly(std::size_t index) const;
    // An assembly by simple name: a given file of that name first, then the search folders.
    std::shared_ptr<const XamlAssembly> FindAssembly(std::string_view simpleName) const;
    // A visible type by canonical full name: in the given files in order, then in the assemblies they
    // reference, breadth first.
    std::shared_ptr<const XamlType> FindType(std::string_view fullName) const;

    // The table of XML namespaces of the given files, sorted by XML namespace.
    std::vector<XmlNamespaceEntry> XmlNamespaces() const;
    XamlNameResolution ResolveXamlName(std::string_view xmlNamespace, std::string_view localName) const;

    // What could not be opened or read so far, in the order met. Each generation starts afresh: after a
    // Refresh, what still fails is reported again as the queries meet it.
    std::vector<Diagnostic> Diagnostics() const;

    // Reopens the files whose size or modification time changed since they were opened and forgets every
    // derived fact. Objects handed out before keep answering from the generation they came from.
    void Refresh();

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

} // namespace Orvendal::Xaml
