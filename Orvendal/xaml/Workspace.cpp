/*
 * Answers queries over a set of assemblies by passing each one to the current Generation and
 * handing its objects out as shared pointers that hold that generation. A query takes the
 * generation pointer under the mutex and then works without the lock; Refresh builds a successor,
 * which may take over unchanged files, and swaps it in. The path lists and metaData are set in the
 * constructor and not written again, so they are read without locking.
 */
#include "Orvendal/xaml/Workspace.h"

#include "Orvendal/model/MetaData.h"
#include "Orvendal/support/OnceUnwinder.h"
#include "Orvendal/xaml/Generation.h"
#include "Orvendal/xaml/XmlNamespaceTable.h"

#include <mutex>

namespace Orvendal::Xaml {

std::string_view ToString(XamlNameRule rule) noexcept
{
    switch (rule) {
    case XamlNameRule::None: return "none";
    case XamlNameRule::ClrNamespace: return "clr-namespace";
    case XamlNameRule::UsingNamespace: return "using";
    case XamlNameRule::XmlnsDefinition: return "xmlns-definition";
    case XamlNameRule::XmlnsCompatibleWith: return "xmlns-compatible-with";
    }
    return "none";
}

// The current generation is swapped whole by Refresh; every query works on the one it found, which the
// pointers it returns keep alive.
struct Workspace::State {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> searchFolders;
    std::shared_ptr<const MetaData> metaData;
    mutable std::mutex mutex;
    std::shared_ptr<Generation> current;

    std::shared_ptr<Generation> Current() const
    {
        std::lock_guard lock(mutex);
        return current;
    }
};

namespace {

// Uses shared_ptr's aliasing constructor: the result points at object but counts as an owner of
// generation, so holding one type keeps the whole generation alive. Null returns early, since an
// aliasing pointer to null would still own the generation.
template <class T>
std::shared_ptr<const T> Sharing(const std::shared_ptr<Generation>& generation, const T* object)
{
    if (object == nullptr)
        return nullptr;
    return std::shared_ptr<const T>(generation, object);
}

} // namespace

Workspace::Workspace(std::vector<std::filesystem::path> files, std::vector<std::filesystem::path> searchFolders,
                     std::shared_ptr<const MetaData> metaData)
    : m_pState(std::make_unique<State>())
{
    // The files are opened in once-blocks, before any dispenser is made.
    LoadOnceUnwinder();
    m_pState->files = std::move(files);
    m_pState->searchFolders = std::move(searchFolders);
    // State never holds a null metaData: the default is made here, and Refresh passes the same one
    // to each later generation.
    m_pState->metaData = metaData ? std::move(metaData) : std::make_shared<const MetaData>();
    m_pState->current = std::make_shared<Generation>(m_pState->files, m_pState->searchFolders, m_pState->metaData,
                                                     Generation::OpenedFiles());
}

Workspace::~Workspace() = default;

const std::vector<std::filesystem::path>& Workspace::Files() const noexcept
{
    return m_pState->files;
}

const std::vector<std::filesystem::path>& Workspace::SearchFolders() const noexcept
{
    return m_pState->searchFolders;
}

std::shared_ptr<const XamlAssembly> Workspace::GivenAssembly(std::size_t index) const
{
    // Taken once and kept in a local: it holds the generation alive while the raw pointer is
    // looked up, and the result is tied to the same generation even if Refresh swaps in between.
    const auto generation = m_pState->Current();
    return Sharing(generation, generation->Given(index));
}

std::shared_ptr<const XamlAssembly> Workspace::FindAssembly(std::string_view simpleName) const
{
    const auto generation = m_pState->Current();
    return Sharing(generation, generation->FindAssembly(simpleName));
}

std::shared_ptr<const XamlType> Workspace::FindType(std::string_view fullName) const
{
    const auto generation = m_pState->Current();
    return Sharing(generation, generation->FindVisibleType(fullName));
}

std::vector<XmlNamespaceEntry> Workspace::XmlNamespaces() const
{
    return m_pState->Current()->XmlNamespaces();
}

XamlNameResolution Workspace::ResolveXamlName(std::string_view xmlNamespace, std::string_view localName) const
{
    const auto generation = m_pState->Current();
    // The match holds raw pointers into the generation, so each one, the other candidates
    // included, is wrapped before it leaves.
    const XamlNameMatch match = Xaml::ResolveXamlName(*generation, xmlNamespace, localName);
    XamlNameResolution resolution;
    resolution.type = Sharing(generation, match.type);
    resolution.rule = match.rule;
    resolution.extensionSuffix = match.extensionSuffix;
    for (const XamlType* other : match.otherCandidates)
        resolution.otherCandidates.push_back(Sharing(generation, other));
    return resolution;
}

std::vector<Diagnostic> Workspace::Diagnostics() const
{
    return m_pState->Current()->Diagnostics();
}

void Workspace::Refresh()
{
    // Made outside the lock: looking at the files' stamps takes a while and queries go on meanwhile.
    auto unchanged = m_pState->Current()->UnchangedFiles();
    auto next = std::make_shared<Generation>(m_pState->files, m_pState->searchFolders, m_pState->metaData,
                                             std::move(unchanged));
    // Only the swap is locked. The replaced generation lives on until the last query or result
    // that holds it lets go.
    std::lock_guard lock(m_pState->mutex);
    m_pState->current = std::move(next);
}

} // namespace Orvendal::Xaml
