// Writes the assemblies of a control library description (controls.txt beside this file) as .dll files:
//   orvendal_generate_controls DESCRIPTION OUTPUT-FOLDER
#include "testing/writer/ImageWriter.h"
#include "testing/writer/Signatures.h"

#include "Orvendal/metadata/CorElementType.h"

#include <charconv>
#include <cstdint>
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

using Words = std::vector<std::string>;

// Flags as compilers emit them.
constexpr DWORD kSealed = 0x00000100;
constexpr DWORD kAbstract = 0x00000080;
constexpr DWORD kSequentialLayout = 0x00000008;
constexpr std::uint16_t kPublic = 0x0006;
constexpr std::uint16_t kStatic = 0x0010;
constexpr std::uint16_t kHideBySig = 0x0080;
constexpr std::uint16_t kSpecialName = 0x0800;
constexpr std::uint16_t kRuntimeSpecialName = 0x1000;
constexpr std::uint16_t kInitOnly = 0x0020;
constexpr std::uint16_t kLiteral = 0x0040;
constexpr std::uint16_t kHasDefault = 0x8000;
constexpr std::uint16_t kFieldSpecialNames = 0x0600; // a field's SpecialName and RTSpecialName
constexpr std::uint16_t kSemanticsSetter = 0x01, kSemanticsGetter = 0x02, kSemanticsAdd = 0x08,
                        kSemanticsRemove = 0x10;

// A type named in the description: declared in one of its assemblies, declared "extern", or named with
// "in ASSEMBLY".
struct TypeName {
    std::string fullName;
    // Empty when the line has no "in"; AssemblyOf then looks the type up among the places of the
    // description.
    std::optional<std::string> assembly;
};

enum class TypeKind { Class, Struct, Enum, Delegate };

struct Member {
    // WriteMember chooses what to emit by this word; ReadDescription stores only keywords listed
    // in kMemberWords.
    std::string keyword; // the line's first word
    Words words;         // the line's other words
};

struct TypeDescription {
    TypeKind kind = TypeKind::Class;
    std::string fullName;
    // Stays empty for a class without ": BASE", and WriteType then gives the row a nil base token.
    // The other kinds get a default base in ReadType.
    std::optional<TypeName> base;
    bool isAbstract = false;
    // Asks for FlagsAttribute; WriteType looks at it only for an enum.
    bool flags = false;
    std::vector<Member> members;
};

struct AssemblyDescription {
    std::string name;
    // The assemblies this one may name: Reference refuses a name that is not listed here.
    std::vector<std::string> references;
    std::vector<std::pair<std::string, std::string>> xmlns;
    std::vector<std::pair<std::string, std::string>> forwards; // type, assembly
    std::vector<TypeDescription> types;
};

// Where each type of the description lives, and whether it is a value type.
struct TypePlace {
    std::string assembly;
    bool valueType = false;
};

struct Description {
    // Keyed by full name and shared by all the assemblies of the description. A name declared
    // twice keeps its last place.
    std::map<std::string, TypePlace> places;
    std::vector<AssemblyDescription> assemblies;
};

// A line of the description that cannot be used.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs of white space count as one separator, so no word is empty and a blank line gives an empty
// list.
Words SplitWords(const std::string& line)
{
    std::istringstream in(line);
    Words words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// "NAME" or "NAME in ASSEMBLY", starting at words[at].
TypeName ReadTypeName(const Words& words, std::size_t at)
{
    // The size must match exactly, which rejects extra words as well as a missing name: "class A.B
    // :" has three words, and at = 3 would need four or six.
    if (words.size() == at + 1)
        return {words[at], std::nullopt};
    if (words.size() == at + 3 && words[at + 1] == "in")
        return {words[at], words[at + 2]};
    throw DescriptionError("expected NAME or NAME in ASSEMBLY");
}

// A trailing word such as "abstract" or "flags": taken off the line when it is there.
bool TakeLast(Words& words, const std::string& word)
{
    // A list of one word is left alone, so a match leaves at least one word behind.
    if (words.size() < 2 || words.back() != word)
        return false;
    words.pop_back();
    return true;
}

// Takes its own copy of the words because the trailing options are removed from it before the name
// and base are read by position.
TypeDescription ReadType(Words words)
{
    static const std::map<std::string, TypeKind> kKinds = {
        {"class", TypeKind::Class}, {"struct", TypeKind::Struct}, {"enum", TypeKind::Enum}, {"delegate", TypeKind::Delegate}};
    TypeDescription type;
    // The caller passes only lines that begin with one of these four keywords, so at() finds an
    // entry.
    type.kind = kKinds.at(words[0]);
    // "abstract" is looked for first, so it must come last when both options are given. In "class
    // A.B abstract flags" only "flags" is removed, and "abstract" is then refused where ':' is
    // expected.
    type.isAbstract = TakeLast(words, "abstract");
    type.flags = TakeLast(words, "flags");
    type.fullName = words[1];
    if (words.size() > 2) {
        if (words[2] != ":")
            throw DescriptionError("expected ': BASE' after the type's name");
        // In "class A.B : C.D in E" the base starts at word 3 and the size is 6, so it becomes C.D
        // in assembly E.
        type.base = ReadTypeName(words, 3);
    } else if (type.kind == TypeKind::Enum) {
        // The default bases name mscorlib themselves, so they need no "extern" line, but an
        // assembly other than mscorlib still needs "reference mscorlib".
        type.base = TypeName{"System.Enum", "mscorlib"};
    } else if (type.kind == TypeKind::Delegate) {
        type.base = TypeName{"System.MulticastDelegate", "mscorlib"};
    } else if (type.kind == TypeKind::Struct) {
        type.base = TypeName{"System.ValueType", "mscorlib"};
    }
    return type;
}

// Reads one line at a time. A type belongs to the last assembly begun and a member to the last
// type of that assembly, so the order of lines carries the nesting. Names are not resolved here,
// which lets a line use a type declared further down or in a later assembly.
Description ReadDescription(std::istream& in)
{
    // The least number of words each keyword needs after it. Further words pass here: "property
    // Width double readonly" has three against a minimum of two, and Property later decides what
    // they mean.
    static const std::map<std::string, std::size_t> kMemberWords = {
        {"content", 2},     {"property", 2},   {"event", 2},     {"attached", 4},  {"attached-event", 4},
        {"add", 1},         {"constructor", 0}, {"converter", 1}, {"returns", 1},   {"implements", 1},
        {"value", 2},
    };
    Description description;
    std::string line;
    // The count goes up in the loop header, so lines skipped with continue are counted and
    // messages give the true line number.
    for (int number = 1; std::getline(in, line); ++number) {
        try {
            // Everything from the first '#' is dropped, even in the middle of a word. Without one,
            // find gives npos and substr keeps the whole line.
            const auto words = SplitWords(line.substr(0, line.find('#')));
            if (words.empty())
                continue;
            const std::string& keyword = words[0];
            // Handled before the check for a current assembly, so "extern" lines may stand at the
            // top. The place is marked as no value type, so signatures encode an extern type as a
            // class.
            if (keyword == "extern" && words.size() == 4 && words[2] == "in") {
                description.places[words[1]] = {words[3], false};
                continue;
            }
            if (keyword == "assembly" && words.size() == 2) {
                description.assemblies.push_back({words[1], {}, {}, {}, {}});
                continue;
            }
            if (description.assemblies.empty())
                throw DescriptionError("'" + keyword + "' before the first assembly");
            auto& assembly = description.assemblies.back();
            if (keyword == "reference" && words.size() == 2) {
                assembly.references.push_back(words[1]);
            } else if (keyword == "xmlns" && words.size() == 3) {
                assembly.xmlns.emplace_back(words[1], words[2]);
            } else if (keyword == "forward" && words.size() == 4 && words[2] == "to") {
                assembly.forwards.emplace_back(words[1], words[3]);
            } else if ((keyword == "class" || keyword == "struct" || keyword == "enum" || keyword == "delegate") &&
                       words.size() >= 2) {
                auto type = ReadType(words);
                // Enums and structs are encoded as value types in signatures; classes and
                // delegates are encoded as classes.
                const bool valueType = type.kind == TypeKind::Struct || type.kind == TypeKind::Enum;
                // The place must be recorded before the type is moved into the list, as the key is
                // read from it.
                description.places[type.fullName] = {assembly.name, valueType};
                assembly.types.push_back(std::move(type));
            } else if (const auto member = kMemberWords.find(keyword); member != kMemberWords.end()) {
                if (assembly.types.empty())
                    throw DescriptionError(keyword + " before the first type");
                if (words.size() < member->second + 1)
                    throw DescriptionError("cannot read '" + line + "'");
                // Only the number of words has been checked. Their meaning is checked when the
                // assembly is written, so those errors carry no line number.
                assembly.types.back().members.push_back({keyword, Words(words.begin() + 1, words.end())});
            } else {
                throw DescriptionError("cannot read '" + line + "'");
            }
        } catch (const DescriptionError& error) {
            throw DescriptionError("line " + std::to_string(number) + ": " + error.what());
        }
    }
    return description;
}

// Splits at the last dot: "System.Windows.Markup.Name" gives "System.Windows.Markup" and "Name". A
// name without a dot gets an empty namespace.
std::pair<std::string, std::string> SplitFullName(const std::string& fullName)
{
    const auto dot = fullName.rfind('.');
    if (dot == std::string::npos)
        return {"", fullName};
    return {fullName.substr(0, dot), fullName.substr(dot + 1)};
}

std::int32_t ReadInt32(const std::string& text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is checked too: "12x" is
    // refused for its tail and "2147483648" because it is out of range.
    if (error != std::errc() || end != text.data() + text.size())
        throw DescriptionError("'" + text + "' is not a 32-bit number");
    return value;
}

// Builds one assembly in memory and saves it. The constructor makes the assembly row and its
// references and works out the token of each type in advance; Write then adds the rows and saves.
// An object serves one Write, since a second would add the types again under tokens that no longer
// match. It keeps references to both constructor arguments, so they must outlive it.
class AssemblyWriter {
public:
    AssemblyWriter(const AssemblyDescription& description, const std::map<std::string, TypePlace>& places)
        : m_Description(description), m_Places(places)
    {
        m_Writer.ModuleName(description.name + ".dll");
        m_Assembly = m_Writer.Assembly(description.name, {1, 0, 0, 0});
        for (const auto& reference : description.references)
            m_References[reference] = m_Writer.AssemblyRef(reference, {1, 0, 0, 0});
        // Rows 2, 3, ... of TypeDef in declaration order, so a type declared further down has a token already.
        for (std::size_t i = 0; i < description.types.size(); ++i)
            m_Local[description.types[i].fullName] = TokenFromRid(static_cast<std::uint32_t>(i + 2), mdtTypeDef);
    }

    void Write(const std::filesystem::path& file)
    {
        // Each pair becomes an attribute on the assembly itself, with the XML namespace as first
        // argument and the CLR namespace as second.
        for (const auto& [xmlNamespace, clrNamespace] : m_Description.xmlns)
            m_Writer.CustomAttribute(m_Assembly, MarkupConstructor("XmlnsDefinitionAttribute", 2),
                                     AttributeBlob({StringArg(xmlNamespace), StringArg(clrNamespace)}));
        for (const auto& [type, assembly] : m_Description.forwards) {
            const auto [ns, name] = SplitFullName(type);
            // A forwarder: a public ExportedType row whose implementation is the assembly now holding it.
            m_Writer.ExportedType(0x00200000 | tdPublic, ns, name, Reference(assembly));
        }
        for (const auto& type : m_Description.types)
            WriteType(type);
        // Saving comes last, so a description error met while adding rows leaves this assembly's
        // file unwritten.
        m_Writer.Save(file);
    }

private:
    // Finds the row made in the constructor and never adds one, so a forgotten "reference" line is
    // an error instead of a silent new dependency.
    mdAssemblyRef Reference(const std::string& name) const
    {
        const auto found = m_References.find(name);
        if (found == m_References.end())
            throw DescriptionError(m_Description.name + " uses " + name + " without 'reference " + name + "'");
        return found->second;
    }

    std::string AssemblyOf(const TypeName& type) const
    {
        // An explicit "in ASSEMBLY" wins over the recorded places, so such a name needs no
        // declaration elsewhere.
        if (type.assembly)
            return *type.assembly;
        const auto place = m_Places.find(type.fullName);
        if (place == m_Places.end())
            throw DescriptionError(type.fullName + " is declared nowhere; add 'extern " + type.fullName + " in ASSEMBLY'");
        return place->second.assembly;
    }

    // An unknown name counts as no value type and raises no error here; TypeBytes then calls
    // TypeToken, which reports it.
    bool IsValueType(const std::string& fullName) const
    {
        const auto place = m_Places.find(fullName);
        return place != m_Places.end() && place->second.valueType;
    }

    // A type of this assembly gives its TypeDef token, even before its row exists. A type of
    // another assembly gives a TypeRef, made on first use and then reused.
    mdToken TypeToken(const TypeName& type)
    {
        const std::string assembly = AssemblyOf(type);
        if (assembly == m_Description.name)
            return m_Local.at(type.fullName);
        // A new map entry starts as zero, which marks a TypeRef not made yet. The assembly is part
        // of the key because "in" can name the same type in two assemblies.
        auto& typeRef = m_TypeRefs[{assembly, type.fullName}];
        if (!typeRef) {
            const auto [ns, name] = SplitFullName(type.fullName);
            typeRef = m_Writer.TypeRef(Reference(assembly), ns, name);
        }
        return typeRef;
    }

    mdToken TypeToken(const std::string& fullName) { return TypeToken(TypeName{fullName, std::nullopt}); }

    // Turns a type's name into its signature bytes. The built-in words are tried first; any other
    // text must be the full name of a type in the description. "string[]" is a built-in word of
    // its own, and there is no general array syntax.
    Bytes TypeBytes(const std::string& type)
    {
        static const std::map<std::string, Bytes> kBuiltIn = {
            {"void", {ELEMENT_TYPE_VOID}},       {"string", {ELEMENT_TYPE_STRING}}, {"object", {ELEMENT_TYPE_OBJECT}},
            {"bool", {ELEMENT_TYPE_BOOLEAN}},    {"int32", {ELEMENT_TYPE_I4}},      {"double", {ELEMENT_TYPE_R8}},
            {"intptr", {ELEMENT_TYPE_I}},         {"string[]", SzArray({ELEMENT_TYPE_STRING})}};
        if (const auto builtIn = kBuiltIn.find(type); builtIn != kBuiltIn.end())
            return builtIn->second;
        return IsValueType(type) ? ValueType(TypeToken(type)) : Class(TypeToken(type));
    }

    // The parameters keep their order, and each goes through TypeBytes, so an undeclared type name
    // in a signature stops the writing.
    Bytes MethodSignature(bool instance, const std::string& returnType, const std::vector<std::string>& parameters)
    {
        std::vector<Bytes> parameterTypes;
        parameterTypes.reserve(parameters.size());
        for (const auto& parameter : parameters)
            parameterTypes.push_back(TypeBytes(parameter));
        return MethodSig(instance, TypeBytes(returnType), parameterTypes);
    }

    // Adds a method with its parameter rows. Whether the signature has an instance receiver
    // follows from kStatic in the flags, so the two cannot disagree. Every method also gets
    // kHideBySig.
    mdMethodDef Method(mdTypeDef owner, const std::string& name, std::uint16_t flags, const std::string& returnType,
                       const std::vector<std::string>& parameters)
    {
        const mdMethodDef method = m_Writer.MethodDef(owner, name, MethodSignature((flags & kStatic) == 0, returnType, parameters),
                                                      static_cast<std::uint16_t>(flags | kHideBySig));
        // Parameter numbers start at 1, since 0 stands for the return value in metadata. With two
        // parameters the names are "value" and "arg1".
        for (std::size_t i = 0; i < parameters.size(); ++i)
            m_Writer.Param(method, static_cast<std::uint16_t>(i + 1), i == 0 ? "value" : "arg" + std::to_string(i));
        return method;
    }

    // The .ctor of a markup attribute class (System.Windows.Markup in System.Xaml) taking strings.
    mdMemberRef MarkupConstructor(const std::string& attribute, std::uint8_t strings)
    {
        // The signature repeats the string type once for each argument: 2 for
        // XmlnsDefinitionAttribute, 1 for ContentPropertyAttribute.
        return Constructor("System.Xaml", "System.Windows.Markup", attribute,
                           MethodSig(true, {ELEMENT_TYPE_VOID}, std::vector<Bytes>(strings, {ELEMENT_TYPE_STRING})));
    }

    // The .ctor of an attribute class taking one System.Type, whose value blob holds the type's name.
    mdMemberRef TypeArgumentConstructor(const std::string& assembly, const std::string& ns, const std::string& attribute)
    {
        // System.Type is looked up by name alone, so the description must declare where it lives,
        // usually by an "extern" line.
        return Constructor(assembly, ns, attribute, MethodSig(true, {ELEMENT_TYPE_VOID}, {Class(TypeToken("System.Type"))}));
    }

    mdMemberRef Constructor(const std::string& assembly, const std::string& ns, const std::string& attribute,
                            const Bytes& signature)
    {
        // The key holds neither the assembly nor the signature: the first call for an attribute
        // fixes both, and later calls get the same token. A second constructor of the same
        // attribute would need a wider key.
        auto& constructor = m_Constructors[ns + "." + attribute];
        if (!constructor)
            constructor = m_Writer.AttributeConstructor(Reference(assembly), ns, attribute, signature);
        return constructor;
    }

    // The first word picks the form and the second names the content property. The two forms use
    // attributes of the same name in different namespaces, so they have separate entries in
    // m_Constructors.
    void ContentAttribute(mdTypeDef type, const Words& words)
    {
        if (words[0] == "wpf") {
            m_Writer.CustomAttribute(type, MarkupConstructor("ContentPropertyAttribute", 1), AttributeBlob({StringArg(words[1])}));
            return;
        }
        if (words[0] != "winrt")
            throw DescriptionError("content takes wpf or winrt");
        // The Windows Runtime form: no argument, one named field Name of type string.
        m_Writer.CustomAttribute(
            type, Constructor("Windows.UI.Xaml", "Windows.UI.Xaml.Markup", "ContentPropertyAttribute", {0x20, 0x00, 0x01}),
            AttributeBlob({}, {NamedField("Name", StringArg(words[1]))}));
    }

    // The static NAMEProperty field that makes NAME a dependency property.
    void DependencyField(mdTypeDef owner, const std::string& name)
    {
        m_Writer.Field(owner, name + "Property", FieldSig(TypeBytes("System.Windows.DependencyProperty")),
                       kPublic | kStatic | kInitOnly);
    }

    // property NAME TYPE [in ASSEMBLY] [readonly] [dependency]
    void Property(mdTypeDef owner, Words words)
    {
        // Options come off from the end, so "readonly" must stand before "dependency": "Width
        // double readonly dependency" shrinks to the two words checked below.
        const bool dependency = TakeLast(words, "dependency");
        const bool readOnly = TakeLast(words, "readonly");
        if (words.size() != 2)
            throw DescriptionError("expected property NAME TYPE [readonly] [dependency]");
        const std::string& typeText = words[1];
        const mdProperty property = m_Writer.Property(owner, words[0], PropertySig(TypeBytes(typeText)));
        const auto accessor = kPublic | kSpecialName;
        // For "Width double" this makes get_Width, which returns double, and below it set_Width,
        // which takes one. The semantics rows tie them to the property, so each accessor must
        // exist first.
        m_Writer.MethodSemantics(kSemanticsGetter, Method(owner, "get_" + words[0], accessor, typeText, {}), property);
        if (!readOnly)
            m_Writer.MethodSemantics(kSemanticsSetter, Method(owner, "set_" + words[0], accessor, "void", {typeText}),
                                     property);
        if (dependency)
            DependencyField(owner, words[0]);
    }

    // event NAME HANDLER-TYPE
    void Event(mdTypeDef owner, const Words& words)
    {
        // The handler is resolved by TypeToken, so it has to be a type of the description and not
        // a built-in word. The same type is the single parameter of both accessors.
        const mdToken event = m_Writer.Event(owner, words[0], TypeToken(words[1]));
        const auto accessor = kPublic | kSpecialName;
        m_Writer.MethodSemantics(kSemanticsAdd, Method(owner, "add_" + words[0], accessor, "void", {words[1]}), event);
        m_Writer.MethodSemantics(kSemanticsRemove, Method(owner, "remove_" + words[0], accessor, "void", {words[1]}),
                                 event);
    }

    // attached NAME TYPE on TARGET [dependency]: static GetNAME(TARGET) and SetNAME(TARGET, TYPE).
    void Attached(mdTypeDef owner, Words words)
    {
        // With the option removed exactly four words must remain, as in "Dock A.Side on
        // A.Element".
        const bool dependency = TakeLast(words, "dependency");
        if (words.size() != 4 || words[2] != "on")
            throw DescriptionError("expected attached NAME TYPE on TARGET [dependency]");
        if (dependency)
            DependencyField(owner, words[0]);
        // The target comes first in both methods. They are ordinary static methods with no
        // semantics rows, so only their names and signatures mark the attached property.
        Method(owner, "Get" + words[0], kPublic | kStatic, words[1], {words[3]});
        Method(owner, "Set" + words[0], kPublic | kStatic, "void", {words[3], words[1]});
    }

    // attached-event NAME HANDLER-TYPE on TARGET: static AddNAMEHandler and RemoveNAMEHandler.
    void AttachedEvent(mdTypeDef owner, const Words& words)
    {
        if (words.size() != 4 || words[2] != "on")
            throw DescriptionError("expected attached-event NAME HANDLER-TYPE on TARGET");
        // Both methods return void and take the target and then the handler; no Event row is made
        // for them.
        Method(owner, "Add" + words[0] + "Handler", kPublic | kStatic, "void", {words[3], words[1]});
        Method(owner, "Remove" + words[0] + "Handler", kPublic | kStatic, "void", {words[3], words[1]});
    }

    // value NAME NUMBER: a literal field of the enum with its Constant.
    void EnumValue(mdTypeDef owner, const TypeDescription& type, const Words& words)
    {
        const std::int32_t number = ReadInt32(words[1]);
        // The shifts below work on the unsigned bits, which keeps a negative number's pattern
        // intact.
        const auto bits = static_cast<std::uint32_t>(number);
        // The field has the enum's own type, not int32; the number itself goes into the Constant
        // row.
        const mdToken field = m_Writer.Field(owner, words[0], FieldSig(TypeBytes(type.fullName)),
                                             kPublic | kStatic | kLiteral | kHasDefault);
        // Lowest byte first, as metadata stores integers: -2 is 0xFFFFFFFE and becomes FE FF FF
        // FF.
        m_Writer.Constant(field, ELEMENT_TYPE_I4,
                          {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
    }

    // Sends a member to the code for its keyword. ReadDescription has checked the least number of
    // words, so the words indexed in these branches exist.
    void WriteMember(mdTypeDef token, const TypeDescription& type, const Member& member)
    {
        const auto& words = member.words;
        const std::string& keyword = member.keyword;
        if (keyword == "content") {
            ContentAttribute(token, words);
        } else if (keyword == "property") {
            Property(token, words);
        } else if (keyword == "event") {
            Event(token, words);
        } else if (keyword == "attached") {
            Attached(token, words);
        } else if (keyword == "attached-event") {
            AttachedEvent(token, words);
        } else if (keyword == "add") {
            // Each word is one parameter type, so "add A.Key A.Item" gives an Add method with two
            // parameters.
            Method(token, "Add", kPublic, "void", words);
        } else if (keyword == "constructor") {
            // Also takes one type per word. In a class that is not abstract, this constructor
            // comes on top of the parameterless one WriteType adds.
            Method(token, ".ctor", kPublic | kSpecialName | kRuntimeSpecialName, "void", words);
        } else if (keyword == "converter") {
            m_Writer.CustomAttribute(
                token, TypeArgumentConstructor("System", "System.ComponentModel", "TypeConverterAttribute"),
                AttributeBlob({TypeArg(words[0])}));
        } else if (keyword == "returns") {
            m_Writer.CustomAttribute(
                token, TypeArgumentConstructor("System.Xaml", "System.Windows.Markup", "MarkupExtensionReturnTypeAttribute"),
                AttributeBlob({TypeArg(words[0])}));
        } else if (keyword == "implements") {
            // The interface is resolved like any other name, so it may live in this assembly or in
            // a referenced one.
            m_Writer.InterfaceImpl(token, TypeToken(words[0]));
        } else if (keyword == "value") {
            if (type.kind != TypeKind::Enum)
                throw DescriptionError("value outside an enum");
            EnumValue(token, type, words);
        }
    }

    // Adds the type's row, then the members its kind implies, and last those of the description in
    // their order.
    void WriteType(const TypeDescription& type)
    {
        const auto [ns, name] = SplitFullName(type.fullName);
        DWORD flags = tdPublic;
        // A struct gets both bits, 0x100 and 0x8, so 0x108 is added to the visibility; enums and
        // delegates get only the sealed bit.
        if (type.kind == TypeKind::Struct)
            flags |= kSealed | kSequentialLayout;
        if (type.kind == TypeKind::Enum || type.kind == TypeKind::Delegate)
            flags |= kSealed;
        if (type.isAbstract)
            flags |= kAbstract;
        const mdTypeDef token = m_Writer.TypeDef(flags, ns, name, type.base ? TypeToken(*type.base) : mdTokenNil);
        // Signatures and base types may already hold the token worked out in the constructor, so
        // the new row must have exactly that one. A name declared twice in an assembly also ends
        // here: with rows 2 and 5, m_Local holds 5 and the first row gets 2.
        if (token != m_Local.at(type.fullName))
            throw std::logic_error("type rows were not made in declaration order");

        if (type.kind == TypeKind::Enum) {
            // The instance field that holds an enum's number. Its int32 type matches the
            // ELEMENT_TYPE_I4 constants written by EnumValue.
            m_Writer.Field(token, "value__", FieldSig({ELEMENT_TYPE_I4}), kPublic | kFieldSpecialNames);
            if (type.flags)
                m_Writer.CustomAttribute(token, Constructor("mscorlib", "System", "FlagsAttribute", {0x20, 0x00, 0x01}),
                                         AttributeBlob());
        }
        if (type.kind == TypeKind::Delegate) {
            // Every delegate gets the same shape: a constructor from object and intptr, and an
            // Invoke that takes two objects and returns nothing.
            Method(token, ".ctor", kPublic | kSpecialName | kRuntimeSpecialName, "void", {"object", "intptr"});
            Method(token, "Invoke", kPublic, "void", {"object", "object"});
        }
        // A class gets the public parameterless constructor a compiler adds, unless it is abstract.
        if (type.kind == TypeKind::Class && !type.isAbstract)
            Method(token, ".ctor", kPublic | kSpecialName | kRuntimeSpecialName, "void", {});
        for (const auto& member : type.members)
            WriteMember(token, type, member);
    }

    // This and m_Places belong to the caller.
    const AssemblyDescription& m_Description;
    const std::map<std::string, TypePlace>& m_Places;
    ImageWriter m_Writer;
    mdAssembly m_Assembly = mdTokenNil;
    std::map<std::string, mdAssemblyRef> m_References;
    // Filled for all types before the first row is written, which lets types refer to each other
    // in either direction.
    std::map<std::string, mdTypeDef> m_Local;
    std::map<std::pair<std::string, std::string>, mdTypeRef> m_TypeRefs;
    // Attribute constructors by full attribute name, so repeated attributes share one member
    // reference.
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
        // An existing folder is no error, and missing parents are created as well.
        std::filesystem::create_directories(folder);
        // The whole description is read before a file is written, so a line that cannot be read
        // produces no assembly. An error found while writing leaves the files of earlier
        // assemblies in place.
        const Description description = ReadDescription(in);
        for (const auto& assembly : description.assemblies)
            AssemblyWriter(assembly, description.places).Write(folder / (assembly.name + ".dll"));
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
