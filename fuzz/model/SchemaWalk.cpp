/*
 * Puts questions to a XAML workspace built from two files and adds the sizes and yes-or-no answers
 * into one number. WalkSchema walks the workspace, refreshes it and walks it again. Each walk goes
 * down from the workspace to its assemblies and from an assembly to its types, and the counts are
 * summed on the way back up. The names that an assembly lists are fed back into the lookups, so
 * that listing and searching both run on the same data.
 */
#include "fuzz/model/SchemaWalk.h"

#include "Orvendal/xaml/Workspace.h"

namespace Orvendal::Hardening {
namespace {

using namespace Orvendal::Xaml;

// Bounds the rows looked at by token, so that a table claiming millions of rows costs no more than the
// visible types do.
constexpr std::uint32_t kRowsByToken = 256;

// A yes-or-no answer adds 0 or 1 and a list adds its length, so the sum depends on the result of
// each call.
std::size_t EveryFact(const XamlType& type)
{
    std::size_t read = type.FullName().size() + type.Shape().interfaces.size() + type.Chain().types.size();
    const MarkupAttributes& markup = type.Markup();
    read += markup.contentProperty.has_value() + markup.contentWrappers.size() + type.IsMarkupExtension();
    read += type.Collection().itemType.has_value() + type.Collection().keyType.has_value();
    read += type.Construction().constructors.size() + type.Enum().values.size();
    const MemberLists& members = type.Members();
    read += members.properties.size() + members.events.size() + members.attachedProperties.size() +
            members.attachedEvents.size();
    return read + type.Errors().size();
}

std::size_t WalkAssembly(const Workspace& workspace, const XamlAssembly& assembly)
{
    std::size_t read = assembly.Name().size() + assembly.Version().size() + assembly.Culture().has_value();
    read += assembly.AssemblyRefs().size() + assembly.XmlnsDefinitions().size() + assembly.XmlnsPrefixes().size() +
            assembly.XmlnsCompatibleWith().size() + assembly.ForwardedTypes().size();
    for (const XamlType* type : assembly.Types()) {
        read += EveryFact(*type);
        read += workspace.FindType(type->FullName()) != nullptr;
        read += assembly.FindType(type->FullName()) != nullptr;
        read += workspace.ResolveXamlName("clr-namespace:" + type->Namespace(), type->Name()).otherCandidates.size();
    }
    // Row numbers start at 1, since 0 makes a nil token. The loop does not ask how long the tables
    // are, so a short table is also asked for rows past its end.
    for (std::uint32_t rid = 1; rid <= kRowsByToken; ++rid) {
        if (const XamlType* type = assembly.TypeAt(TokenFromRid(rid, mdtTypeDef)))
            read += EveryFact(*type);
        read += assembly.ResolveType(TokenFromRid(rid, mdtTypeRef)) != nullptr;
    }
    for (const auto& forwarded : assembly.ForwardedTypes())
        read += workspace.FindType(forwarded.fullName) != nullptr;
    return read;
}

std::size_t WalkWorkspace(Workspace& workspace)
{
    std::size_t read = 0;
    for (std::size_t i = 0; i < workspace.Files().size(); ++i)
        if (const auto assembly = workspace.GivenAssembly(i))
            read += WalkAssembly(workspace, *assembly);
    for (const auto& entry : workspace.XmlNamespaces()) {
        read += entry.types.size();
        // Takes the last part of a full name: A.B.Button gives Button. Without a dot rfind returns
        // npos, and npos + 1 wraps to 0, so the whole name is kept.
        for (const auto& type : entry.types)
            read += workspace.ResolveXamlName(entry.xmlNamespace, type.substr(type.rfind('.') + 1)).type != nullptr;
    }
    return read + workspace.Diagnostics().size();
}

} // namespace

std::size_t WalkSchema(const std::filesystem::path& first, const std::filesystem::path& second)
{
    Workspace workspace({first, second}, {second.parent_path()});
    std::size_t read = WalkWorkspace(workspace);
    // Nothing changed on disk: the same answers come from the files opened again.
    workspace.Refresh();
    read += WalkWorkspace(workspace);
    return read;
}

} // namespace Orvendal::Hardening
