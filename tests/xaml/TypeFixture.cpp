/*
 * Builds small .NET metadata files and opens them, so that a test can state the types it needs and
 * read back their facts. A scene starts by writing mscorlib.dll into its scratch folder. The test
 * then adds rows to its libraries, whose core references name that mscorlib, and saves them in the
 * same folder. Open makes the workspace over the named files, and Type looks a type up in it by
 * full name. The order is therefore save, open, ask: Type throws before Open, and the first Open
 * fixes the list of files.
 */
#include "tests/xaml/TypeFixture.h"

#include "Orvendal/xaml/XamlType.h"

#include <stdexcept>

namespace Orvendal::Testing {
namespace {

namespace fs = std::filesystem;

// The core library's own types, by full name, as the core writer made them.
class CoreWriter {
public:
    CoreWriter()
        : m_Writer(Library("mscorlib"))
    {
    }

    mdTypeDef Define(DWORD flags, std::string_view ns, std::string_view name, mdToken extends = mdTokenNil,
                     std::vector<std::string_view> parameters = {})
    {
        // The position in the list becomes the parameter's number: {"TKey", "TValue"} gives TKey
        // number 0 and TValue number 1, which signatures then name as Var(0) and Var(1).
        const mdTypeDef type = m_Writer.TypeDef(flags, ns, name, extends);
        for (std::size_t i = 0; i < parameters.size(); ++i)
            m_Writer.GenericParam(type, static_cast<std::uint16_t>(i), parameters[i]);
        return type;
    }

    // An instantiation of a generic type over its definer's own parameters in order, or over arguments.
    mdToken Over(mdTypeDef generic, const std::vector<Bytes>& arguments)
    {
        // The generic type is encoded as a class, so an instantiation of a value type has to be
        // built with GenericInst(ValueType(...)) instead.
        return m_Writer.TypeSpec(GenericInst(Class(generic), arguments));
    }

    ImageWriter& Writer() { return m_Writer; }

private:
    ImageWriter m_Writer;
};

} // namespace

void SaveCoreLibrary(const fs::path& folder)
{
    CoreWriter core;
    ImageWriter& w = core.Writer();
    const mdTypeDef object = core.Define(kPublic, "System", "Object");
    // 0x80 is the abstract flag, the same bit that kAbstractType holds. A base is passed as a
    // token, so its Define call has to come before those of the types deriving from it.
    const mdTypeDef valueType = core.Define(kPublic | 0x80, "System", "ValueType", object);
    core.Define(kPublic | 0x80, "System", "Enum", valueType);
    const mdTypeDef delegateType = core.Define(kPublic | 0x80, "System", "Delegate", object);
    core.Define(kPublic | 0x80, "System", "MulticastDelegate", delegateType);
    core.Define(kPublic, "System", "Type", object);
    core.Define(kSealedType, "System", "String", object);
    core.Define(kSealedType, "System", "Int32", valueType);
    core.Define(kPublic, "System", "FlagsAttribute", object);

    // Interfaces get no base; what they inherit is recorded by the InterfaceImpl rows below.
    // IDictionary lists just ICollection there, so its IEnumerable is found by following
    // ICollection, while IList lists both directly.
    const mdTypeDef enumerable = core.Define(kInterfaceType, "System.Collections", "IEnumerable");
    const mdTypeDef enumerator = core.Define(kInterfaceType, "System.Collections", "IEnumerator");
    const mdTypeDef collection = core.Define(kInterfaceType, "System.Collections", "ICollection");
    const mdTypeDef list = core.Define(kInterfaceType, "System.Collections", "IList");
    const mdTypeDef dictionary = core.Define(kInterfaceType, "System.Collections", "IDictionary");
    w.InterfaceImpl(collection, enumerable);
    w.InterfaceImpl(list, collection);
    w.InterfaceImpl(list, enumerable);
    w.InterfaceImpl(dictionary, collection);

    const std::string_view generic = "System.Collections.Generic";
    const mdTypeDef enumerableOfT = core.Define(kInterfaceType, generic, "IEnumerable`1", mdTokenNil, {"T"});
    const mdTypeDef enumeratorOfT = core.Define(kInterfaceType, generic, "IEnumerator`1", mdTokenNil, {"T"});
    const mdTypeDef collectionOfT = core.Define(kInterfaceType, generic, "ICollection`1", mdTokenNil, {"T"});
    const mdTypeDef listOfT = core.Define(kInterfaceType, generic, "IList`1", mdTokenNil, {"T"});
    const mdTypeDef pair = core.Define(kSealedType, generic, "KeyValuePair`2", valueType, {"TKey", "TValue"});
    const mdTypeDef dictionaryOfT =
        core.Define(kInterfaceType, generic, "IDictionary`2", mdTokenNil, {"TKey", "TValue"});
    w.InterfaceImpl(enumerableOfT, enumerable);
    w.InterfaceImpl(enumeratorOfT, enumerator);
    // Var(0) is the T of the type that owns the row, here ICollection`1, so an ICollection`1 of
    // Int32 is an IEnumerable`1 of Int32.
    w.InterfaceImpl(collectionOfT, core.Over(enumerableOfT, {Var(0)}));
    w.InterfaceImpl(listOfT, core.Over(collectionOfT, {Var(0)}));
    // KeyValuePair`2 is a struct and must be encoded as a value type. With String and Int32 as
    // arguments, the dictionary is a collection of KeyValuePair`2<String,Int32>.
    w.InterfaceImpl(dictionaryOfT, core.Over(collectionOfT, {GenericInst(ValueType(pair), {Var(0), Var(1)})}));

    const mdTypeDef collectionClass =
        core.Define(kPublic, "System.Collections.ObjectModel", "Collection`1", object, {"T"});
    w.InterfaceImpl(collectionClass, core.Over(listOfT, {Var(0)}));
    w.InterfaceImpl(collectionClass, list);
    // The parameter is the class's own T, so a reader coming through the base
    // Collection`1<App.Item> has to put App.Item in its place.
    w.MethodDef(collectionClass, "Add", MethodSig(true, {ELEMENT_TYPE_VOID}, {Var(0)}), kPublicMember);
    w.Save(folder / "mscorlib.dll");
}

// m_Core is a row made by m_Writer, so m_Writer must stay declared before m_Core in the class:
// members are initialized in declaration order.
TestLibrary::TestLibrary(std::string_view name)
    : m_Writer(Library(name)),
      m_Core(m_Writer.AssemblyRef("mscorlib"))
{
}

mdTypeRef TestLibrary::Ref(mdToken scope, std::string_view ns, std::string_view name)
{
    // The scope is part of the key because the same full name in two assemblies, or under two
    // outer types, needs two separate rows.
    const std::string key = std::to_string(scope) + ":" + std::string(ns) + "." + std::string(name);
    const auto found = m_Refs.find(key);
    if (found != m_Refs.end())
        return found->second;
    const mdTypeRef ref = m_Writer.TypeRef(scope, ns, name);
    m_Refs.emplace(key, ref);
    return ref;
}

mdTypeRef TestLibrary::Core(std::string_view ns, std::string_view name)
{
    return Ref(m_Core, ns, name);
}

mdTypeDef TestLibrary::Class(std::string_view ns, std::string_view name, mdToken extends, DWORD flags)
{
    return m_Writer.TypeDef(flags, ns, name, extends);
}

mdTypeDef TestLibrary::ObjectClass(std::string_view ns, std::string_view name)
{
    return Class(ns, name, Core("System", "Object"));
}

mdToken TestLibrary::Instantiation(mdToken generic, const std::vector<Bytes>& arguments)
{
    // Testing:: is needed because the member function Class, which adds a type row, hides the free
    // function that encodes a type in a signature.
    return m_Writer.TypeSpec(GenericInst(Testing::Class(generic), arguments));
}

mdMethodDef TestLibrary::Method(mdTypeDef owner, std::string_view name, const Bytes& signature, std::uint16_t flags)
{
    return m_Writer.MethodDef(owner, name, signature, flags);
}

mdMethodDef TestLibrary::InstanceMethod(mdTypeDef owner, std::string_view name, const Bytes& returnType,
                                        const std::vector<Bytes>& parameters)
{
    return Method(owner, name, MethodSig(true, returnType, parameters));
}

mdMethodDef TestLibrary::StaticMethod(mdTypeDef owner, std::string_view name, const Bytes& returnType,
                                      const std::vector<Bytes>& parameters)
{
    return Method(owner, name, MethodSig(false, returnType, parameters), kPublicStatic);
}

mdProperty TestLibrary::Property(mdTypeDef owner, std::string_view name, const Bytes& type, std::uint16_t getter,
                                 std::uint16_t setter, bool hasThis, const std::vector<Bytes>& indexes)
{
    const mdProperty property = m_Writer.Property(owner, name, PropertySig(hasThis, type, indexes));
    // The static bit is derived from hasThis, so the accessors' flags agree with the calling
    // convention written into their signatures.
    const std::uint16_t kind = hasThis ? 0 : kStaticMember;
    if (getter != 0) {
        const mdMethodDef get = m_Writer.MethodDef(owner, "get_" + std::string(name), MethodSig(hasThis, type, indexes),
                                                   static_cast<std::uint16_t>(getter | kind));
        m_Writer.MethodSemantics(0x02, get, property);
    }
    if (setter != 0) {
        // A setter takes the indexes first and the value last. A String property indexed by Int32
        // gets get_(Int32) returning String and set_(Int32, String) returning void.
        std::vector<Bytes> parameters = indexes;
        parameters.push_back(type);
        const mdMethodDef set =
            m_Writer.MethodDef(owner, "set_" + std::string(name), MethodSig(hasThis, {ELEMENT_TYPE_VOID}, parameters),
                               static_cast<std::uint16_t>(setter | kind));
        m_Writer.MethodSemantics(0x01, set, property);
    }
    return property;
}

mdToken TestLibrary::Event(mdTypeDef owner, std::string_view name, mdToken type, std::uint16_t addFlags)
{
    const mdToken event = m_Writer.Event(owner, name, type);
    // The signature follows the flags here, the reverse of Property. The event gets an add
    // accessor and no remove accessor, and its type is encoded as a class, which suits a delegate.
    const bool isStatic = (addFlags & kStaticMember) != 0;
    const mdMethodDef add = m_Writer.MethodDef(
        owner, "add_" + std::string(name), MethodSig(!isStatic, {ELEMENT_TYPE_VOID}, {Testing::Class(type)}), addFlags);
    m_Writer.MethodSemantics(0x08, add, event);
    return event;
}

mdToken TestLibrary::Field(mdTypeDef owner, std::string_view name, const Bytes& type, std::uint16_t flags)
{
    return m_Writer.Field(owner, name, FieldSig(type), flags);
}

void TestLibrary::Attribute(mdToken parent, mdToken scope, std::string_view ns, std::string_view name,
                            const std::vector<Bytes>& parameters, const Bytes& blob)
{
    // The blob is passed on as given, so the caller must encode its fixed arguments in the order
    // and with the types of parameters.
    const mdMemberRef constructor =
        m_Writer.AttributeConstructor(scope, ns, name, MethodSig(true, {ELEMENT_TYPE_VOID}, parameters));
    m_Writer.CustomAttribute(parent, constructor, blob);
}

TypeScene::TypeScene()
{
    // Written before the test saves its own files, so that their references to mscorlib can be
    // found in the folder beside them.
    SaveCoreLibrary(m_Folder.Path());
}

fs::path TypeScene::Save(const TestLibrary& library, std::string_view fileName)
{
    const fs::path path = m_Folder.Make(fileName);
    library.Save(path);
    return path;
}

Xaml::Workspace& TypeScene::Open(const std::vector<std::string>& fileNames)
{
    // Later calls return the first workspace and ignore their file names; a test that needs
    // another set of files needs another scene.
    if (!m_Workspace) {
        std::vector<fs::path> files;
        for (const std::string& name : fileNames)
            files.push_back(m_Folder.Path() / name);
        m_Workspace = std::make_unique<Xaml::Workspace>(files);
    }
    return *m_Workspace;
}

const Xaml::XamlType& TypeScene::Type(std::string_view fullName)
{
    if (!m_Workspace)
        throw std::logic_error("TypeScene::Open comes first");
    // The pointer is released on return, so the reference relies on the workspace to keep the type
    // alive and must not be used after the scene is gone.
    const auto type = m_Workspace->FindType(fullName);
    if (!type)
        throw std::runtime_error("no visible type " + std::string(fullName));
    return *type;
}

} // namespace Orvendal::Testing
