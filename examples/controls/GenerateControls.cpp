// Writes the assemblies of a control library description (controls.txt beside this file) as .dll files:
//   orvendal_generate_controls DESCRIPTION OUTPUT-FOLDER
#include "writer/ImageWriter.h"

#include "Orvendal/metadata/CorElementType.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvendal;
using namespace Orvendal::Testing;

namespace {

// A type named in the description: declared in the assembly itself, or in the one "in" names.
struct TypeName {
    std::string fullName;
    std::optional<std::string> assembly;
};

struct PropertyDescription {
    std::string name;
    TypeName type;
};

struct ContentDescription {
    bool windowsRuntime = false;
    std::string property;
};

struct TypeDescription {
    bool valueType = false;
    std::string fullName;
    std::optional<TypeName> base;
    std::vector<ContentDescription> contents;
    std::vector<PropertyDescription> properties;
};

struct AssemblyDescription {
    std::string name;
    std::vector<std::string> references;
    std::vector<std::pair<std::string, std::string>> xmlns;
    std::vector<TypeDescription> types;
};

// A line of the description that cannot be used.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "NAME" or "NAME in ASSEMBLY", starting at words[at].
TypeName ReadTypeName(const std::vector<std::string>& words, std::size_t at)
{
    if (words.size() == at + 1)
        return {words[at], std::nullopt};
    if (words.size() == at + 3 && words[at + 1] == "in")
        return {words[at], words[at + 2]};
    throw DescriptionError("expected NAME or NAME in ASSEMBLY");
}

std::vector<AssemblyDescription> ReadDescription(std::istream& in)
{
    std::vector<AssemblyDescription> assemblies;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        try {
            const auto words = Words(line.substr(0, line.find('#')));
            if (words.empty())
                continue;
            const std::string& keyword = words[0];
            if (keyword == "assembly" && words.size() == 2) {
                assemblies.push_back({words[1], {}, {}, {}});
                continue;
            }
            if (assemblies.empty())
                throw DescriptionError("'" + keyword + "' before the first assembly");
            auto& assembly = assemblies.back();
            if (keyword == "reference" && words.size() == 2) {
                assembly.references.push_back(words[1]);
            } else if (keyword == "xmlns" && words.size() == 3) {
                assembly.xmlns.emplace_back(words[1], words[2]);
            } else if ((keyword == "class" || keyword == "struct") && words.size() >= 2) {
                TypeDescription type{keyword == "struct", words[1], std::nullopt, {}, {}};
                if (words.size() > 2) {
                    if (words[2] != ":")
                        throw DescriptionError("expected ': BASE' after the type's name");
                    type.base = ReadTypeName(words, 3);
                }
                assembly.types.push_back(std::move(type));
            } else if (keyword == "content" && words.size() == 3 && (words[1] == "wpf" || words[1] == "winrt")) {
                if (assembly.types.empty())
                    throw DescriptionError("content before the first type");
                assembly.types.back().contents.push_back({words[1] == "winrt", words[2]});
            } else if (keyword == "property" && words.size() >= 3) {
                if (assembly.types.empty())
                    throw DescriptionError("property before the first type");
                assembly.types.back().properties.push_back({words[1], ReadTypeName(words, 2)});
            } else {
                throw DescriptionError("cannot read '" + line + "'");
            }
        } catch (const DescriptionError& error) {
            throw DescriptionError("line " + std::to_string(number) + ": " + error.what());
        }
    }
    return assemblies;
}

void AppendCompressed(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    if (value < 0x80) {
        out.push_back(static_cast<std::uint8_t>(value));
    } else if (value < 0x4000) {
        out.push_back(static_cast<std::uint8_t>(0x80 | (value >> 8)));
        out.push_back(static_cast<std::uint8_t>(value));
    } else {
        out.push_back(static_cast<std::uint8_t>(0xC0 | (value >> 24)));
        out.push_back(static_cast<std::uint8_t>(value >> 16));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }
}

void AppendSerString(std::vector<std::uint8_t>& out, const std::string& text)
{
    AppendCompressed(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::pair<std::string, std::string> SplitFullName(const std::string& fullName)
{
    const auto dot = fullName.rfind('.');
    if (dot == std::string::npos)
        return {"", fullName};
    return {fullName.substr(0, dot), fullName.substr(dot + 1)};
}

class AssemblyWriter {
public:
    explicit AssemblyWriter(const AssemblyDescription& description) : m_Description(description)
    {
        m_Writer.ModuleName(description.name + ".dll");
        m_Assembly = m_Writer.Assembly(description.name, {1, 0, 0, 0});
        for (const auto& reference : description.references)
            m_References[reference] = m_Writer.AssemblyRef(reference, {1, 0, 0, 0});
        // Rows 2, 3, ... of TypeDef in declaration order, so a base declared further down has a token already.
        for (std::size_t i = 0; i < description.types.size(); ++i)
            m_Local[description.types[i].fullName] = {TokenFromRid(static_cast<std::uint32_t>(i + 2), mdtTypeDef),
                                                      description.types[i].valueType};
    }

    void Write(const std::filesystem::path& file)
    {
        for (const auto& [xmlNamespace, clrNamespace] : m_Description.xmlns) {
            std::vector<std::uint8_t> value{0x01, 0x00};
            AppendSerString(value, xmlNamespace);
            AppendSerString(value, clrNamespace);
            value.insert(value.end(), {0x00, 0x00});
            m_Writer.CustomAttribute(m_Assembly, Constructor("System.Xaml", "XmlnsDefinitionAttribute"), value);
        }
        for (const auto& type : m_Description.types)
            WriteType(type);
        m_Writer.Save(file);
    }

private:
    struct LocalType {
        mdTypeDef token;
        bool valueType;
    };

    mdAssemblyRef Reference(const std::string& name) const
    {
        const auto found = m_References.find(name);
        if (found == m_References.end())
            throw DescriptionError(m_Description.name + " uses " + name + " without 'reference " + name + "'");
        return found->second;
    }

    mdToken TypeToken(const TypeName& type)
    {
        if (!type.assembly) {
            const auto found = m_Local.find(type.fullName);
            if (found == m_Local.end())
                throw DescriptionError(type.fullName + " is not declared in " + m_Description.name);
            return found->second.token;
        }
        auto& typeRef = m_TypeRefs[{*type.assembly, type.fullName}];
        if (!typeRef) {
            const auto [ns, name] = SplitFullName(type.fullName);
            typeRef = m_Writer.TypeRef(Reference(*type.assembly), ns, name);
        }
        return typeRef;
    }

    // The .ctor of a markup attribute class, from the assembly that holds that namespace.
    mdMemberRef Constructor(const std::string& assembly, const std::string& attribute)
    {
        auto& constructor = m_Constructors[attribute + " in " + assembly];
        if (!constructor) {
            const bool windowsRuntime = assembly == "Windows.UI.Xaml";
            const std::vector<std::uint8_t> signature =
                windowsRuntime ? std::vector<std::uint8_t>{0x20, 0x00, 0x01}
                : attribute == "XmlnsDefinitionAttribute" ? std::vector<std::uint8_t>{0x20, 0x02, 0x01, 0x0E, 0x0E}
                                                          : std::vector<std::uint8_t>{0x20, 0x01, 0x01, 0x0E};
            constructor = m_Writer.AttributeConstructor(
                Reference(assembly), windowsRuntime ? "Windows.UI.Xaml.Markup" : "System.Windows.Markup", attribute,
                signature);
        }
        return constructor;
    }

    std::vector<std::uint8_t> PropertySignature(const TypeName& type)
    {
        std::vector<std::uint8_t> signature{IMAGE_CEE_CS_CALLCONV_PROPERTY | IMAGE_CEE_CS_CALLCONV_HASTHIS, 0x00};
        static const std::map<std::string, std::vector<std::uint8_t>> kBuiltIn = {
            {"string", {ELEMENT_TYPE_STRING}}, {"object", {ELEMENT_TYPE_OBJECT}},  {"bool", {ELEMENT_TYPE_BOOLEAN}},
            {"int32", {ELEMENT_TYPE_I4}},      {"double", {ELEMENT_TYPE_R8}}, {"string[]", {ELEMENT_TYPE_SZARRAY, ELEMENT_TYPE_STRING}}};
        if (const auto builtIn = kBuiltIn.find(type.fullName); !type.assembly && builtIn != kBuiltIn.end()) {
            signature.insert(signature.end(), builtIn->second.begin(), builtIn->second.end());
            return signature;
        }
        const mdToken token = TypeToken(type);
        const bool valueType = !type.assembly && m_Local.at(type.fullName).valueType;
        signature.push_back(valueType ? ELEMENT_TYPE_VALUETYPE : ELEMENT_TYPE_CLASS);
        // A TypeDefOrRef coded index: the row, then two bits for the table.
        AppendCompressed(signature, (RidFromToken(token) << 2) | (TypeFromToken(token) == mdtTypeRef ? 1u : 0u));
        return signature;
    }

    void WriteType(const TypeDescription& type)
    {
        const auto [ns, name] = SplitFullName(type.fullName);
        // Value types are sealed with sequential layout, as compilers emit them.
        const DWORD flags = tdPublic | (type.valueType ? 0x00000108u : 0u);
        const mdTypeDef token = m_Writer.TypeDef(flags, ns, name, type.base ? TypeToken(*type.base) : mdTokenNil);
        if (token != m_Local.at(type.fullName).token)
            throw std::logic_error("type rows were not made in declaration order");

        for (const auto& content : type.contents) {
            std::vector<std::uint8_t> value{0x01, 0x00};
            if (content.windowsRuntime) {
                // One named field, Name, of type string.
                value.insert(value.end(), {0x01, 0x00, 0x53, ELEMENT_TYPE_STRING});
                AppendSerString(value, "Name");
                AppendSerString(value, content.property);
            } else {
                AppendSerString(value, content.property);
                value.insert(value.end(), {0x00, 0x00});
            }
            m_Writer.CustomAttribute(
                token, Constructor(content.windowsRuntime ? "Windows.UI.Xaml" : "System.Xaml", "ContentPropertyAttribute"),
                value);
        }
        for (const auto& property : type.properties)
            m_Writer.Property(token, property.name, PropertySignature(property.type));
    }

    const AssemblyDescription& m_Description;
    ImageWriter m_Writer;
    mdAssembly m_Assembly = mdTokenNil;
    std::map<std::string, mdAssemblyRef> m_References;
    std::map<std::string, LocalType> m_Local;
    std::map<std::pair<std::string, std::string>, mdTypeRef> m_TypeRefs;
    std::map<std::string, mdMemberRef> m_Constructors;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: orvendal_generate_controls DESCRIPTION OUTPUT-FOLDER\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in)
            throw std::runtime_error(std::string("cannot open ") + argv[1]);
        const std::filesystem::path folder = argv[2];
        std::filesystem::create_directories(folder);
        for (const auto& assembly : ReadDescription(in))
            AssemblyWriter(assembly).Write(folder / (assembly.name + ".dll"));
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
