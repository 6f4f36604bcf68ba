#pragma once

#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/xaml/Workspace.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

// A folder of its own under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& Path() const noexcept { return m_Path; }
    // The path of a file or folder inside, its folders made.
    std::filesystem::path Make(std::string_view relative) const;

private:
    std::filesystem::path m_Path;
};

// A writer holding the Assembly row of that name (module name NAME.dll).
ImageWriter Library(std::string_view name, AssemblyVersion version = {}, std::string_view culture = {});

constexpr DWORD kPublic = 0x00000001;
constexpr DWORD kNestedPublic = 0x00000002;
constexpr DWORD kNestedPrivate = 0x00000003;
constexpr DWORD kWindowsRuntimeReference = 0x00000200;

mdTypeDef PublicClass(ImageWriter& writer, std::string_view ns, std::string_view name);
mdTypeDef NestedClass(ImageWriter& writer, mdTypeDef enclosing, std::string_view name,
                      DWORD visibility = kNestedPublic);

// An assembly-level attribute of class ns.name (referenced through scope) with these fixed string
// arguments and named string properties.
void AssemblyAttribute(ImageWriter& writer, mdToken scope, std::string_view ns, std::string_view name,
                       const std::vector<AttributeArg>& fixed, const std::vector<NamedArg>& named = {});

// A file of bytes that are no metadata.
void WriteDamagedFile(const std::filesystem::path& path);

// The full names of types, in order.
std::vector<std::string> FullNames(const std::vector<const Xaml::XamlType*>& types);

// What the workspace reported besides references that are not there.
std::vector<Xaml::Diagnostic> DiagnosticsOtherThanMissingReferences(const Xaml::Workspace& workspace);

} // namespace Orvendal::Testing
