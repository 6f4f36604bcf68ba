#include "FileReader.h"

#include <new>
#include <stdexcept>

#include "BaseChains.h"
#include "ErrorText.h"
#include "Orvendal/Orvendal.h"
#include "Orvendal/model/ComError.h"

namespace Orvendal::Dump {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

std::optional<std::string> Utf8(const std::optional<std::u16string>& text)
{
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
    type.ExternalParent(externalName, externalAssembly);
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

    // Linking sets Parent, so it runs only once every type has reported the parent its own scope gives.
    if (assemblies) {
        const auto roots = TypesWithoutBase(scope);
        std::size_t index = 0;
        for (const auto& type : scope.TypeDefValues())
            report.types[index++].link = FollowBaseChain(type, file, roots, *assemblies);
    }
    return report;
}

FileFailure Failure(const fs::path& file, HRESULT hresult, const std::string& detail = {})
{
    std::string message = ErrorText(hresult);
    if (!detail.empty())
        message += ": " + detail;
    return {file.string(), hresult, std::move(message)};
}

} // namespace

struct FileReader::State {
    MetaData metaData;
    std::optional<ReferencedAssemblies> assemblies;
};

FileReader::FileReader(bool link, std::vector<fs::path> referenceFolders) : m_State(std::make_unique<State>())
{
    if (link)
        m_State->assemblies.emplace(m_State->metaData, std::move(referenceFolders));
}

FileReader::~FileReader() = default;

std::variant<FileReport, FileFailure> FileReader::Read(const fs::path& file)
{
    try {
        const auto scope = m_State->metaData.OpenScope(file);
        if (!scope)
            return Failure(file, HRESULT_FILE_NOT_FOUND);
        FileReport report = ReportOf(*scope, file, m_State->assemblies ? &*m_State->assemblies : nullptr);
        scope->Dispose();
        return report;
    } catch (HRESULT hresult) {
        return Failure(file, hresult);
    } catch (const ComError& error) {
        return Failure(file, error.Error());
    } catch (const std::bad_alloc&) {
        return Failure(file, E_OUTOFMEMORY);
    } catch (const std::invalid_argument& error) {
        // The model refuses, for instance, two public types of one name.
        return Failure(file, E_INVALIDARG, error.what());
    } catch (const std::exception& error) {
        return Failure(file, E_FAIL, error.what());
    }
}

} // namespace Orvendal::Dump
