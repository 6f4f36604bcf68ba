/*
 * Builds the files that XAML tests read and boils a workspace's answers down to values a test can
 * compare. A test starts a writer with Library, adds types and attributes to it, and saves it at a
 * path from ScratchFolder::Make. The Assembly row must exist before AssemblyAttribute is called,
 * because attributes are attached to row 1 of that table.
 */
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/xaml/XamlType.h"

#include <fstream>
#include <random>
#include <system_error>

namespace Orvendal::Testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
    : m_Path(fs::temp_directory_path() / ("orvendal-xaml-" + std::to_string(std::random_device{}())))
{
    fs::create_directories(m_Path);
}

ScratchFolder::~ScratchFolder()
{
    // The overload taking an error code does not throw when a file cannot be removed; an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
}

fs::path ScratchFolder::Make(std::string_view relative) const
{
    fs::path path = m_Path / relative;
    // Only the parent folders are made, so the last part of the path does not exist yet, even if
    // it is meant as a folder.
    fs::create_directories(path.parent_path());
    return path;
}

ImageWriter Library(std::string_view name, AssemblyVersion version, std::string_view culture)
{
    ImageWriter writer;
    writer.ModuleName(std::string(name) + ".dll");
    writer.Assembly(name, version, culture);
    return writer;
}

mdTypeDef PublicClass(ImageWriter& writer, std::string_view ns, std::string_view name)
{
    return writer.TypeDef(kPublic, ns, name);
}

mdTypeDef NestedClass(ImageWriter& writer, mdTypeDef enclosing, std::string_view name, DWORD visibility)
{
    const mdTypeDef nested = writer.TypeDef(visibility, "", name);
    writer.NestedClass(nested, enclosing);
    return nested;
}

void AssemblyAttribute(ImageWriter& writer, mdToken scope, std::string_view ns, std::string_view name,
                       const std::vector<AttributeArg>& fixed, const std::vector<NamedArg>& named)
{
    // One string parameter for each fixed argument keeps the constructor's signature in step with
    // the blob. Named arguments are not part of the signature.
    std::vector<Bytes> parameters(fixed.size(), Bytes{ELEMENT_TYPE_STRING});
    const mdMemberRef constructor =
        writer.AttributeConstructor(scope, ns, name, MethodSig(true, {ELEMENT_TYPE_VOID}, parameters));
    writer.CustomAttribute(TokenFromRid(1, mdtAssembly), constructor, AttributeBlob(fixed, named));
}

void WriteDamagedFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "MZ this is no image, only a file with a name that says it is one";
}

std::vector<std::string> FullNames(const std::vector<const Xaml::XamlType*>& types)
{
    std::vector<std::string> names;
    for (const Xaml::XamlType* type : types)
        names.push_back(type->FullName());
    return names;
}

std::vector<Xaml::Diagnostic> DiagnosticsOtherThanMissingReferences(const Xaml::Workspace& workspace)
{
    std::vector<Xaml::Diagnostic> others;
    // rfind from position 0 matches only at the start of the message. A file-not-found diagnostic
    // with any other wording is kept.
    for (const Xaml::Diagnostic& diagnostic : workspace.Diagnostics())
        if (diagnostic.hresult != HRESULT_FILE_NOT_FOUND || diagnostic.message.rfind("reference ", 0) != 0)
            others.push_back(diagnostic);
    return others;
}

} // namespace Orvendal::Testing
