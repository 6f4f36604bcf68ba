#pragma once

#include "Orvendal/metadata/IMetaDataAssemblyImport.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Export.h"
#include "Orvendal/xaml/XamlType.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal {
class IMetaDataImport2;
} // namespace Orvendal

namespace Orvendal::Xaml {

class Generation;
class Workspace;

struct XamlAssemblyReference {
    std::string name;
    std::string version;                 // "A.B.C.D"
    std::optional<std::string> resolved; // the folder it was found in, as given, "/", the file name

    friend bool operator==(const XamlAssemblyReference&, const XamlAssemblyReference&) = default;
};

struct XmlnsDefinition {
    std::string xmlNamespace;
    std::string clrNamespace;
    std::optional<std::string> assemblyName; // moves the CLR namespace to that assembly

    friend bool operator==(const XmlnsDefinition&, const XmlnsDefinition&) = default;
};

struct XmlnsPrefix {
    std::string xmlNamespace;
    std::string prefix;

    friend bool operator==(const XmlnsPrefix&, const XmlnsPrefix&) = default;
};

struct XmlnsCompatibility {
    std::string oldNamespace;
    std::string newNamespace;

    friend bool operator==(const XmlnsCompatibility&, const XmlnsCompatibility&) = default;
};

struct ForwardedType {
    std::string fullName;
    std::string assembly; // the simple name of the assembly it is forwarded to

    friend bool operator==(const ForwardedType&, const ForwardedType&) = default;
};

// One opened file of a workspace: its identity, its markup-level attributes, and its types. Everything is
// read on first use and kept; the object lives as long as the workspace generation that opened it (held by
// any std::shared_ptr the workspace handed out).
class ORVENDAL_API XamlAssembly {
public:
    ~XamlAssembly();
    XamlAssembly(const XamlAssembly&) = delete;
    XamlAssembly& operator=(const XamlAssembly&) = delete;

    // The path as the workspace opened it (given, or found as a reference), and its UTF-8 text.
    const std::filesystem::path& Path() const noexcept;
    const std::string& PathText() const noexcept;
    const std::string& Name() const noexcept;
    const std::string& Version() const noexcept; // "A.B.C.D"
    const std::optional<std::string>& Culture() const noexcept;
    // A .winmd file: its type references may name Windows Runtime namespace files.
    bool IsWindowsRuntime() const noexcept;

    // Each AssemblyRef with where the workspace finds it (opening it to check its name).
    const std::vector<XamlAssemblyReference>& AssemblyRefs() const;
    const std::vector<XmlnsDefinition>& XmlnsDefinitions() const;
    const std::vector<XmlnsPrefix>& XmlnsPrefixes() const;
    const std::vector<XmlnsCompatibility>& XmlnsCompatibleWith() const;
    const std::vector<ForwardedType>& ForwardedTypes() const;

    // The visible types (public top-level, and public nested in visible types), in TypeDef table order.
    // The pointers live as long as this assembly.
    const std::vector<const XamlType*>& Types() const;
    // A visible type by its canonical full name; null if none.
    const XamlType* FindType(std::string_view fullName) const;

    // For reading facts beyond the schema: the scope's interfaces (no reference of their own; valid while the
    // assembly lives), any TypeDef row's type, visible or not (null for a row that does not exist), and the
    // type a TypeDef or TypeRef token of this file names, followed across the workspace (assembly
    // references, Windows Runtime namespace files, forwarders); null when it cannot be found.
    IMetaDataImport2* Import() const noexcept;
    IMetaDataAssemblyImport* AssemblyImport() const noexcept;
    const XamlType* TypeAt(mdTypeDef token) const;
    const XamlType* ResolveType(mdToken typeDefOrRef) const;

private:
    // The facts of its types read the file's shared memos.
    friend struct TypeFacts;
    // The workspace's lookups across files read the assemblies' internal indexes.
    friend class Generation;
    friend class Workspace;
    struct State;

    explicit XamlAssembly(std::unique_ptr<State> state);

    std::unique_ptr<State> m_pState;
};

} // namespace Orvendal::Xaml
