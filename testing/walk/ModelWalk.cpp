/*
 * Reads a metadata scope through its public answers, checks the answers against each other, and
 * checks them again after disposal. WalkModel drives it: it opens a file, takes two Snapshots with
 * a parent-link test between them, and then gathers in Kept what a caller could still hold. After
 * that it disposes one type, ends the scope, and asks the kept objects again. The order matters,
 * because Kept and the scope's name have to be read while metadata is still there. A broken rule
 * leaves as BrokenPromise from Require, while a failing HRESULT from an on-demand read becomes
 * part of the snapshot.
 */
#include "testing/walk/ModelWalk.h"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace Orvendal::Hardening {
namespace {

// The condition is worked out by the caller before the call, so an exception thrown by a model
// call inside it leaves as itself and not as a BrokenPromise.
void Require(bool holds, const char* promise)
{
    if (!holds)
        throw BrokenPromise(promise);
}

// IsInlineCollection may fail with an HRESULT, so its outcome is stored either as an answer or as
// an error. A failing read leaves isInlineCollection false, which lets the exclusion check below
// pass, and two reads that fail alike compare equal.
PropertySnapshot ReadProperty(const PropertyDef& property)
{
    PropertySnapshot read;
    read.name = property.Name();
    read.isString = property.IsString();
    read.isObject = property.IsObject();
    try {
        read.isInlineCollection = property.IsInlineCollection();
    } catch (HRESULT hr) {
        // HRESULT is a plain integer type, so this handler would also catch a thrown success code
        // such as S_OK. The sign check turns that into a broken promise.
        Require(FAILED(hr), "IsInlineCollection throws only failures");
        read.inlineCollectionError = hr;
    }
    Require(!(read.isString && read.isObject), "a property is not both string and object");
    Require(!read.isInlineCollection || !(read.isString || read.isObject),
            "an InlineCollection property is neither string nor object");
    return read;
}

// The simple name and namespace are the full name split at its last '.'.
void RequireSplitName(const TypeDef& type)
{
    // All three names are checked here first because the lines below dereference them.
    Require(type.FullName() && type.Name() && type.Namespace(), "a loaded type has its names");
    const std::u16string& fullName = *type.FullName();
    const auto dot = fullName.rfind(u'.');
    // For "A.B.C" the last dot is at 3, so the name must be "C" and the namespace "A.B". For "C"
    // there is no dot, and the namespace must be present but empty.
    if (dot == std::u16string::npos)
        Require(*type.Name() == fullName && type.Namespace()->empty(), "a name without '.' has no namespace");
    else
        Require(*type.Name() == fullName.substr(dot + 1) && *type.Namespace() == fullName.substr(0, dot),
                "the namespace is the full name up to its last '.'");
}

// The scope's assembly references, gathered once, so that checking every type's stays linear in the types.
using ListedRefs = std::unordered_set<const AssemblyRef*>;

void ReadExternalParent(const ListedRefs& listed, TypeDef& type, TypeSnapshot& read)
{
    // Both outputs start null, so the check after a failure shows that the call did not leave one
    // of them half filled.
    std::shared_ptr<AssemblyRef> assemblyRef;
    try {
        type.ExternalParent(read.externalName, assemblyRef);
    } catch (HRESULT hr) {
        Require(FAILED(hr), "ExternalParent throws only failures");
        Require(!read.externalName && !assemblyRef, "a failing ExternalParent leaves both outputs null");
        read.externalParentError = hr;
        return;
    }
    // A name without an assembly is accepted here and stays in the snapshot. The opposite, an
    // assembly without a name, is refused below.
    if (!assemblyRef)
        return;
    Require(read.externalName.has_value(), "an external parent's assembly comes with its name");
    // The match is by address, not by value: a separate AssemblyRef object with the same name and
    // token would not pass.
    Require(listed.contains(assemblyRef.get()), "an external parent's assembly is one of the scope's references");
    read.externalAssemblyRef = assemblyRef->Token();
}

TypeSnapshot ReadType(MetaDataScope& scope, const ListedRefs& listed, const std::u16string& key,
                      const std::shared_ptr<TypeDef>& pType)
{
    Require(pType != nullptr, "the collection holds no null type");
    TypeDef& type = *pType;
    Require(type.FullName() == key, "a type is filed under its full name");
    RequireSplitName(type);
    // GetByName, Contains and at are three ways to the same entry, and the two that return a type
    // must give the very object being walked, not an equal one.
    Require(scope.TypeDefs().GetByName(key) == pType && scope.TypeDefs().Contains(key) &&
                scope.TypeDefs().at(key) == pType,
            "every lookup by full name finds the type");

    TypeSnapshot read;
    read.fullName = type.FullName();
    read.name = type.Name();
    read.ns = type.Namespace();
    read.contentProperty = type.ContentProperty();
    // emplace ignores a name that is already there, so the map keeps the first property of each
    // name. With two properties called "Items", GetProperty has to return the one listed earlier.
    std::unordered_map<std::u16string, const PropertyDef*> firstOfName;
    for (const auto& pProperty : type.PropertyDefs()) {
        Require(pProperty != nullptr, "a type holds no null property");
        read.properties.push_back(ReadProperty(*pProperty));
        firstOfName.emplace(pProperty->Name(), pProperty.get());
    }
    for (const auto& [name, pFirst] : firstOfName)
        Require(type.GetProperty(name).get() == pFirst, "GetProperty finds the first property of a name");
    Require(type.GetProperty(std::nullopt) == nullptr, "GetProperty of no name finds nothing");

    const auto pParent = type.Parent();
    if (pParent) {
        // The parent's name is tested before it is dereferenced, and the lookup compares pointers,
        // so a parent object outside the collection fails even if its name matches.
        Require(pParent->FullName() && scope.TypeDefs().GetByName(*pParent->FullName()) == pParent,
                "a parent found in metadata is a type of the scope");
        Require(type.Parent() == pParent, "a found parent is kept");
        read.parent = pParent->FullName();
    }
    ReadExternalParent(listed, type, read);
    // The two routes to a parent have to agree when both answer. Either one may be missing: a
    // parent without an external name and an external name without a found parent are both
    // accepted.
    Require(!pParent || !read.externalName || read.externalName == pParent->FullName(),
            "a parent found by reference has the referenced name");
    return read;
}

// A parent set from outside is answered as it is, and clearing it makes the next read look again.
void RequireParentLinks(const MetaDataScope& scope)
{
    // Each type is made its own parent for a moment, which gives a non-null value that is at hand
    // for any type. Clearing it and reading again must restore the earlier answer, so the Snapshot
    // that follows can still equal the first one.
    for (const auto& pType : scope.TypeDefValues()) {
        const auto pFound = pType->Parent();
        pType->Parent(pType);
        Require(pType->Parent() == pType, "a set parent is answered");
        pType->Parent(nullptr);
        Require(pType->Parent() == pFound, "a cleared parent is looked up again");
    }
}

// Passing means that std::invalid_argument was thrown. A normal return breaks the promise, and any
// other exception goes on to the caller.
void RequireRefusedNullName(const TypeDefCollection& types)
{
    try {
        types.GetByName(std::nullopt);
    } catch (const std::invalid_argument&) {
        return;
    }
    throw BrokenPromise("a lookup without a name is refused");
}

// What a caller still holds of a disposed or destroyed scope answers without metadata.
void RequireDisposedType(TypeDef& type)
{
    Require(!type.FullName() && !type.Name() && !type.Namespace() && !type.ContentProperty(),
            "a disposed type has no names");
    Require(type.PropertyDefs().empty(), "a disposed type has no properties");
    Require(type.Parent() == nullptr, "a disposed type has no parent");
    // The outputs start with stale values on purpose: a call that returned without touching them
    // would otherwise look like one that cleared them.
    std::optional<std::u16string> name = u"stale";
    std::shared_ptr<AssemblyRef> assemblyRef = std::make_shared<AssemblyRef>(u"stale", 0);
    type.ExternalParent(name, assemblyRef);
    Require(!name && !assemblyRef, "a disposed type has no external parent");
}

// The expected name comes from the caller, who read it before disposal, since asking the scope for
// it here would compare the answer with itself.
void RequireDisposedScope(const MetaDataScope& scope, const std::u16string& name)
{
    Require(scope.Import() == nullptr, "a disposed scope lends no interface");
    Require(scope.TypeDefs().empty() && scope.TypeDefValues().empty(), "a disposed scope has no types");
    Require(scope.XmlnsAttributes().empty() && scope.AssemblyRefs().empty(), "a disposed scope has empty lists");
    Require(scope.Name() == name, "a disposed scope keeps its name");
}

// What the caller keeps across disposal, with what it answered before: every other type (the rest go with
// the scope, so that both ends of a type's life are reached), every property, every XML namespace
// definition and assembly reference.
class Kept {
public:
    // Has to run while the scope is still live, because ReadProperty asks for answers that may
    // need metadata and these become the values to compare with later.
    explicit Kept(const MetaDataScope& scope)
    {
        // Flips at each type, so of five types the first, third and fifth are held. The properties
        // of the types that are not held are still kept.
        bool keep = true;
        for (const auto& pType : scope.TypeDefValues()) {
            if (keep)
                m_Types.push_back(pType);
            keep = !keep;
            for (const auto& pProperty : pType->PropertyDefs())
                m_Properties.emplace_back(pProperty, ReadProperty(*pProperty));
        }
        for (const auto& pXmlns : scope.XmlnsAttributes())
            m_Xmlns.emplace_back(pXmlns, std::pair(pXmlns->XmlNamespace(), pXmlns->ClrNamespace()));
        for (const auto& pAssemblyRef : scope.AssemblyRefs())
            m_AssemblyRefs.emplace_back(pAssemblyRef, std::pair(pAssemblyRef->Name(), pAssemblyRef->Token()));
    }

    // Expects the kept types to be disposed already, by the scope's Dispose or by its end. It
    // changes nothing itself, so WalkModel can call it after each of the two.
    void RequireUnchanged() const
    {
        for (const auto& pType : m_Types)
            RequireDisposedType(*pType);
        for (const auto& [pProperty, before] : m_Properties) {
            Require(pProperty->Name() == before.name && pProperty->IsString() == before.isString &&
                        pProperty->IsObject() == before.isObject,
                    "a disposed property keeps its name and classification");
            // The answer is not compared with the earlier one, which may itself have been an
            // error. What is checked is that no HRESULT is thrown any more.
            try {
                pProperty->IsInlineCollection();
            } catch (HRESULT) {
                throw BrokenPromise("a disposed property answers IsInlineCollection without metadata");
            }
        }
        for (const auto& [pXmlns, before] : m_Xmlns)
            Require(std::pair(pXmlns->XmlNamespace(), pXmlns->ClrNamespace()) == before,
                    "a kept XML namespace definition keeps its values");
        for (const auto& [pAssemblyRef, before] : m_AssemblyRefs)
            Require(std::pair(pAssemblyRef->Name(), pAssemblyRef->Token()) == before,
                    "a kept assembly reference keeps its values");
    }

private:
    // Shared ownership is what keeps these objects alive after the scope has let go of them.
    std::vector<std::shared_ptr<TypeDef>> m_Types;
    std::vector<std::pair<std::shared_ptr<PropertyDef>, PropertySnapshot>> m_Properties;
    std::vector<std::pair<std::shared_ptr<XmlnsAttribute>, std::pair<std::u16string, std::u16string>>> m_Xmlns;
    std::vector<std::pair<std::shared_ptr<AssemblyRef>, std::pair<std::u16string, mdAssemblyRef>>> m_AssemblyRefs;
};

// One type disposed on its own stays filed under its name, without names of its own.
void DisposeOneType(MetaDataScope& scope)
{
    if (scope.TypeDefs().empty())
        return;
    // The values view follows the collection's order, so this first type is also the first one
    // Kept holds. It therefore meets the end of the scope when it is already disposed.
    const auto& [key, pType] = *scope.TypeDefs().begin();
    pType->Dispose();
    Require(scope.TypeDefs().GetByName(key) == pType, "a type disposed alone stays in the collection");
    RequireDisposedType(*pType);
}

} // namespace

ScopeSnapshot Snapshot(MetaDataScope& scope)
{
    Require(scope.Import() != nullptr, "a loaded scope lends its interface");
    ScopeSnapshot read;
    read.name = scope.Name();
    for (const auto& pXmlns : scope.XmlnsAttributes()) {
        Require(pXmlns && !pXmlns->XmlNamespace().empty() && !pXmlns->ClrNamespace().empty(),
                "an XML namespace definition has both namespaces");
        read.xmlns.emplace_back(pXmlns->XmlNamespace(), pXmlns->ClrNamespace());
    }
    // Filled before any type is read, since ReadExternalParent looks up each external parent's
    // assembly in it.
    ListedRefs listed;
    for (const auto& pAssemblyRef : scope.AssemblyRefs()) {
        Require(pAssemblyRef && TypeFromToken(pAssemblyRef->Token()) == mdtAssemblyRef,
                "an assembly reference has an AssemblyRef token");
        read.assemblyRefs.emplace_back(pAssemblyRef->Name(), pAssemblyRef->Token());
        listed.insert(pAssemblyRef.get());
    }

    // The equal sizes are a precondition of the loop at the end, which moves an iterator over the
    // values in step with the collection and has no end check of its own.
    TypeDefCollection& types = scope.TypeDefs();
    Require(types.size() == scope.TypeDefValues().size() && types.size() == types.Keys().size(),
            "the collection's views have its size");
    RequireRefusedNullName(types);
    Require(types.GetByToken(mdTokenNil) == nullptr, "no type has the nil token");
    // An empty string can be a real key, so the missing-name test runs when no type is filed under
    // it. The BrokenPromise thrown inside the try is not a std::out_of_range and so passes the
    // handler.
    if (!types.Contains(u"")) {
        try {
            types.at(u"");
            throw BrokenPromise("a missing name is refused by at");
        } catch (const std::out_of_range&) {
        }
    }
    auto value = scope.TypeDefValues().begin();
    for (const auto& [key, pType] : types) {
        Require(*value == pType, "the values view follows the collection");
        ++value;
        read.types.push_back(ReadType(scope, listed, key, pType));
    }
    return read;
}

// The three handlers cover OpenScope alone. An HRESULT or std::invalid_argument thrown later in
// the walk is not turned into an outcome but leaves the function.
WalkOutcome WalkModel(const MetaData& metaData, const std::filesystem::path& file, bool disposeExplicitly)
{
    std::shared_ptr<MetaDataScope> scope;
    try {
        scope = metaData.OpenScope(file);
    } catch (HRESULT hr) {
        Require(FAILED(hr), "OpenScope throws only failures");
        return WalkOutcome::Refused;
    } catch (const ComError& error) {
        Require(FAILED(error.Error()), "ComError carries a failure");
        return WalkOutcome::Refused;
    } catch (const std::invalid_argument&) {
        return WalkOutcome::DuplicateType;
    }
    Require(scope != nullptr, "a path gives a scope or a failure");

    const ScopeSnapshot first = Snapshot(*scope);
    RequireParentLinks(*scope);
    // The second read comes after parents were set and cleared, so it also shows that
    // RequireParentLinks left no trace in the answers.
    Require(Snapshot(*scope) == first, "a scope answers the same on every read");
    // Kept and the name are taken before DisposeOneType, because a disposed type no longer lists
    // the properties that Kept collects.
    const Kept kept(*scope);
    const std::u16string name = scope->Name();
    DisposeOneType(*scope);

    if (disposeExplicitly) {
        scope->Dispose();
        RequireDisposedScope(*scope, name);
        kept.RequireUnchanged();
        // A second Dispose must change nothing, so the same check is repeated after it.
        scope->Dispose();
        RequireDisposedScope(*scope, name);
    }
    // With an explicit Dispose this drops a scope that is already disposed; without one it is the
    // step that ends the scope. The kept objects must answer alike on both paths.
    scope.reset();
    kept.RequireUnchanged();
    return WalkOutcome::Read;
}

} // namespace Orvendal::Hardening
