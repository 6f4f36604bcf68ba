#pragma once

// Building the types whose facts a test reads: a core library of the types the rules name, references into
// it, and members with their accessors.
#include "tests/xaml/XamlTestSupport.h"

#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/xaml/Workspace.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Testing {

// Type flags.
constexpr DWORD kInterfaceType = 0x000000A1; // public, interface, abstract
constexpr DWORD kAbstractType = 0x00000081;
constexpr DWORD kSealedType = 0x00000101;

// Method and field flags.
constexpr std::uint16_t kPublicMember = 0x0006;
constexpr std::uint16_t kPrivateMember = 0x0001;
constexpr std::uint16_t kStaticMember = 0x0010;
constexpr std::uint16_t kLiteralField = 0x0040;
constexpr std::uint16_t kPublicStatic = kPublicMember | kStaticMember;

// Writes mscorlib.dll into folder: System.Object, ValueType, Enum, Delegate, MulticastDelegate, Type,
// String, Int32, FlagsAttribute; System.Collections IEnumerable, IEnumerator, ICollection, IList,
// IDictionary; System.Collections.Generic IEnumerable`1, IEnumerator`1, ICollection`1, IList`1,
// KeyValuePair`2, IDictionary`2 (an ICollection`1 of KeyValuePair`2), each generic one deriving from its
// non-generic kin as the real ones do; System.Collections.ObjectModel Collection`1, an IList`1 and an
// IList with Add(T).
void SaveCoreLibrary(const std::filesystem::path& folder);

// A file under test with its references into the core library, each TypeRef made once.
class TestLibrary {
public:
    explicit TestLibrary(std::string_view name);

    ImageWriter& Writer() noexcept { return m_Writer; }
    mdAssemblyRef CoreScope() const noexcept { return m_Core; }
    mdTypeRef Core(std::string_view ns, std::string_view name);
    mdTypeRef Ref(mdToken scope, std::string_view ns, std::string_view name);

    mdTypeDef Class(std::string_view ns, std::string_view name, mdToken extends = mdTokenNil, DWORD flags = kPublic);
    // A public class whose base is System.Object.
    mdTypeDef ObjectClass(std::string_view ns, std::string_view name);
    mdToken Instantiation(mdToken generic, const std::vector<Bytes>& arguments);

    mdMethodDef Method(mdTypeDef owner, std::string_view name, const Bytes& signature,
                       std::uint16_t flags = kPublicMember);
    // An instance method: MethodSig(true, returnType, parameters).
    mdMethodDef InstanceMethod(mdTypeDef owner, std::string_view name, const Bytes& returnType,
                               const std::vector<Bytes>& parameters = {});
    mdMethodDef StaticMethod(mdTypeDef owner, std::string_view name, const Bytes& returnType,
                             const std::vector<Bytes>& parameters = {});
    // A property with a getter and a setter of the given flags (0: none).
    mdProperty Property(mdTypeDef owner, std::string_view name, const Bytes& type, std::uint16_t getter = kPublicMember,
                        std::uint16_t setter = kPublicMember, bool hasThis = true,
                        const std::vector<Bytes>& indexes = {});
    mdToken Event(mdTypeDef owner, std::string_view name, mdToken type, std::uint16_t addFlags = kPublicMember);
    mdToken Field(mdTypeDef owner, std::string_view name, const Bytes& type, std::uint16_t flags = kPublicStatic);
    // An attribute of class ns.name (referenced in scope) on parent, by a constructor of these parameters.
    void Attribute(mdToken parent, mdToken scope, std::string_view ns, std::string_view name,
                   const std::vector<Bytes>& parameters, const Bytes& blob);

    void Save(const std::filesystem::path& path) const { m_Writer.Save(path); }

private:
    ImageWriter m_Writer;
    mdAssemblyRef m_Core;
    std::map<std::string, mdTypeRef> m_Refs;
};

// A folder holding the core library and the files a test saves there, and a workspace over those given.
class TypeScene {
public:
    TypeScene();

    std::filesystem::path Save(const TestLibrary& library, std::string_view fileName);
    // The workspace over the given files (in the scene's folder), made once.
    Xaml::Workspace& Open(const std::vector<std::string>& fileNames);
    // A visible type of the workspace by full name; fails the test if absent.
    const Xaml::XamlType& Type(std::string_view fullName);

private:
    ScratchFolder m_Folder;
    std::unique_ptr<Xaml::Workspace> m_Workspace;
};

} // namespace Orvendal::Testing
