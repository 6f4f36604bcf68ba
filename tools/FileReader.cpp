/*
 * Opens one metadata file and copies what the report needs out of the model into plain UTF-8 data.
 * Read opens the scope, the ReportOf overloads build the report from the scope down to its types
 * and references, and the scope is disposed of only after that. When referenced assemblies were
 * supplied, a second pass adds a base chain to each type. Exceptions that escape the building end
 * in Read, which turns the kinds it catches into a FileFailure.
 */
#include "FileReader.h"

#include <new>
#include <stdexcept>

#include "Orvendal/Orvendal.h"
#include "Orvendal/model/ComError.h"

namespace Orvendal::Dump {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

std::optional<std::string> Utf8(const std::optional<std::u16string>& text)
{
    // A missing text stays nullopt, so the report keeps it distinct from one that is present but
    // empty.
    if (!text)
        return std::nullopt;
    return Utf16ToUtf8(*text);
}

AssemblyRefReport ReportOf(const AssemblyRef& reference) { return {Utf8(reference.Name()), reference.Token()}; }

TypeReport ReportOf(TypeDef& type)
{
    TypeReport report;
    report.fullName = Utf8(type.FullName()).value_or("");
    report.nameSpace = Utf8(type.Namespace()).value_or("");
    report.name = Utf8(type.Name()).value_or("");
    report.contentProperty = Utf8(type.ContentProperty());
    if (const auto parent = type.Parent())
        report.parent = Utf8(parent->FullName());

    std::optional<std::u16string> externalName;
    std::shared_ptr<AssemblyRef> externalAssembly;
    // Only an HRESULT is caught here, and it marks this one type; any other exception leaves
    // ReportOf and fails the whole file in Read.
    try {
        type.ExternalParent(externalName, externalAssembly);
    } catch (HRESULT hresult) {
        // The one read left after the scope has loaded: a base type reference that cannot be read.
        report.failure = TypeFailure{hresult, "base type: " + DescribeHResult(hresult)};
    }
    report.externalParent.name = Utf8(externalName);
    if (externalAssembly)
        report.externalParent.assemblyRef = ReportOf(*externalAssembly);

    for (const auto& property : type.PropertyDefs())
        report.properties.push_back(
            {Utf8(property->Name()), property->IsString(), property->IsObject(), property->IsInlineCollection()});
    return report;
}

FileReport ReportOf(MetaDataScope& scope, const fs::path& file, ReferencedAssemblies* assemblies)
{
    FileReport report;
    report.file = file.string();
    report.name = Utf8(scope.Name());
    for (const auto& reference : scope.AssemblyRefs())
        report.assemblyRefs.push_back(ReportOf(*reference));
    for (const auto& xmlns : scope.XmlnsAttributes())
        report.xmlns.push_back({Utf8(xmlns->XmlNamespace()), Utf8(xmlns->ClrNamespace())});
    report.types.reserve(scope.TypeDefs().size());
    for (const auto& type : scope.TypeDefValues())
        report.types.push_back(ReportOf(*type));

    if (assemblies) {
        const auto linked = LinkedScope::Read(scope, file);
        // The same index addresses report.types and the linked scope's types, so both must list
        // the types in the same order, or a chain would land on the wrong type.
        for (std::size_t index = 0; index < report.types.size(); ++index)
            report.types[index].link = FollowBaseChain(*linked, index, *assemblies);
    }
    return report;
}

} // namespace

FileFailure FailureOf(const fs::path& file, std::int32_t hresult, const std::string& detail)
{
    // The detail follows the general message after a colon; without one the message stands alone,
    // with no trailing colon.
    std::string message = DescribeFileFailure(file, hresult);
    if (!detail.empty())
        message += ": " + detail;
    return {file.string(), hresult, std::move(message)};
}

FileReader::FileReader(std::shared_ptr<ReferencedAssemblies> assemblies) : m_Assemblies(std::move(assemblies)) {}

std::variant<FileReport, FileFailure> FileReader::Read(const fs::path& file)
{
    try {
        const auto scope = m_MetaData.OpenScope(file);
        if (!scope)
            return FailureOf(file, HRESULT_FILE_NOT_FOUND);
        FileReport report = ReportOf(*scope, file, m_Assemblies.get());
        // The report must be complete by now, base chains included, since building it reads from
        // the open scope.
        scope->Dispose();
        return report;
    } catch (HRESULT hresult) {
        return FailureOf(file, hresult);
    } catch (const ComError& error) {
        return FailureOf(file, error.Error());
    } catch (const std::bad_alloc&) {
        // bad_alloc and invalid_argument both derive from std::exception, so their handlers must
        // stay ahead of the general one, or they would be reported as E_FAIL.
        return FailureOf(file, E_OUTOFMEMORY);
    } catch (const std::invalid_argument& error) {
        // The model refuses, for instance, two public types of one name.
        return FailureOf(file, E_INVALIDARG, error.what());
    } catch (const std::exception& error) {
        return FailureOf(file, E_FAIL, error.what());
    }
}

} // namespace Orvendal::Dump
