#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/xaml/MetadataCalls.h"
#include "Orvendal/xaml/TypeState.h"
#include "Orvendal/xaml/XamlAssembly.h"

#include <algorithm>
#include <unordered_map>

namespace Orvendal::Xaml {
namespace {

constexpr std::string_view kMulticastDelegate = "System.MulticastDelegate";

// Whether the type or a base that can be found has a public static field or property of a
// dependency-property type named for a member: its name and "Property". The lists are gathered once for all
// of a type's members, at the first one asked about, and most types and their bases have none.
class DependencyPropertyLookup {
public:
    explicit DependencyPropertyLookup(const XamlType& type)
        : m_Type(type)
    {
    }

    bool Backs(std::string_view memberName)
    {
        if (!m_Gathered) {
            Gather(m_Type);
            TypeFacts::Chain(m_Type).ForEachLink([&](const ReachedType& link, std::string_view) {
                if (link.type != nullptr)
                    Gather(*link.type);
            });
            m_Gathered = true;
        }
        if (m_Lists.empty())
            return false;
        m_Key.assign(memberName);
        m_Key += "Property";
        return std::any_of(m_Lists.begin(), m_Lists.end(),
                           [&](const DependencyPropertyNames* names) { return names->Contains(m_Key); });
    }

private:
    void Gather(const XamlType& each)
    {
        for (const DependencyPropertyNames* names :
             {&TypeFacts::Fields(each).dependencyPropertyNames, &TypeFacts::Properties(each).dependencyPropertyNames})
            if (!names->names.empty())
                m_Lists.push_back(names);
    }

    const XamlType& m_Type;
    bool m_Gathered = false;
    std::vector<const DependencyPropertyNames*> m_Lists;
    std::string m_Key;
};

// The canonical texts of a static method's return type and parameters; false (with an error) if one
// cannot be read.
struct MethodTexts {
    std::string returnType;
    std::vector<std::string> parameters;
};

bool TextsOf(const XamlType& type, const MethodView& method, MethodTexts& out, std::vector<TypeError>& errors)
{
    // The return type is read for setters and event methods too, so one that cannot be read drops
    // the method even where its text is not used.
    if (!OwnTypeText(type, method.ReturnType(), out.returnType, errors, "method ", method.name))
        return false;
    out.parameters.resize(method.ParameterCount());
    // On failure the texts read so far stay in out; callers discard the whole object.
    for (std::size_t i = 0; i < method.ParameterCount(); ++i)
        if (!OwnTypeText(type, method.Parameter(i), out.parameters[i], errors, "method ", method.name))
            return false;
    return true;
}

// A GetX or SetX candidate, with the texts of its types and the next candidate of the same X.
struct Accessor {
    std::string_view name; // X
    bool getter = false;
    MethodTexts texts;
    std::size_t next = 0; // 0 for none: the first of a name is never another's next
    bool first = true;    // the first of its name in table order
};

// Links each accessor to the next one of the same name. A type has a few: they are looked through, unless
// there are many.
void LinkSameNames(std::vector<Accessor>& accessors)
{
    // Up to this many, comparing pairs takes at most 64 * 63 / 2 = 2016 steps and needs no
    // allocation. Both ways produce the same links.
    constexpr std::size_t kLookedThrough = 64;
    if (accessors.size() <= kLookedThrough) {
        for (std::size_t i = 0; i < accessors.size(); ++i)
            for (std::size_t j = i + 1; j < accessors.size(); ++j)
                if (accessors[i].first && accessors[j].first && accessors[j].name == accessors[i].name) {
                    accessors[j].first = false;
                    // Walks to the end of the name's list so that table order is kept: for A, B,
                    // A, A the links become 0 to 2, then 2 to 3.
                    std::size_t last = i;
                    while (accessors[last].next != 0)
                        last = accessors[last].next;
                    accessors[last].next = j;
                }
        return;
    }
    // Maps each name to its latest accessor, so a new one is linked without walking the list.
    std::unordered_map<std::string_view, std::size_t> lastOfName;
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        const auto [at, added] = lastOfName.try_emplace(accessors[i].name, i);
        if (!added) {
            accessors[i].first = false;
            accessors[at->second].next = i;
            at->second = i;
        }
    }
}

std::vector<XamlAttachedProperty> AttachedProperties(const XamlType& type, DependencyPropertyLookup& backed,
                                                     std::vector<TypeError>& errors)
{
    const OwnMethods& methods = TypeFacts::Methods(type);
    std::vector<Accessor> accessors;
    for (const MethodView method : methods) {
        if (method.role != MethodRole::Static || method.name.size() <= 3)
            continue;
        const bool getter = method.name.starts_with("Get") && method.ParameterCount() == 1 &&
                            !(method.ReturnType().size() == 1 && method.ReturnType()[0].type == ELEMENT_TYPE_VOID);
        const bool setter = method.name.starts_with("Set") && method.ParameterCount() == 2;
        if (!getter && !setter)
            continue;
        Accessor accessor{method.name.substr(3), getter, {}};
        if (!TextsOf(type, method, accessor.texts, errors))
            continue;
        if (accessors.empty())
            accessors.reserve(methods.size());
        accessors.push_back(std::move(accessor));
    }
    LinkSameNames(accessors);

    std::vector<XamlAttachedProperty> attached;
    for (std::size_t first = 0; first < accessors.size(); ++first) {
        if (!accessors[first].first)
            continue;
        // Each of the name's accessors in table order, from the first.
        const auto each = [&](auto visit) {
            for (std::size_t at = first;; at = accessors[at].next) {
                if (visit(accessors[at]))
                    return;
                if (accessors[at].next == 0)
                    return;
            }
        };
        const MethodTexts* pairedGetter = nullptr;
        const MethodTexts* firstGetter = nullptr;
        const MethodTexts* firstSetter = nullptr;
        each([&](const Accessor& setter) {
            if (setter.getter) {
                firstGetter = firstGetter ? firstGetter : &setter.texts;
                return false;
            }
            firstSetter = firstSetter ? firstSetter : &setter.texts;
            if (pairedGetter == nullptr)
                each([&](const Accessor& getter) {
                    if (getter.getter && getter.texts.parameters[0] == setter.texts.parameters[0] &&
                        getter.texts.returnType == setter.texts.parameters[1])
                        pairedGetter = &getter.texts;
                    return pairedGetter != nullptr;
                });
            return false;
        });
        XamlAttachedProperty property{std::string(accessors[first].name), {}, {}, false, false, false};
        if (pairedGetter != nullptr) {
            property.type = pairedGetter->returnType;
            property.targetType = pairedGetter->parameters[0];
            property.canRead = property.canWrite = true;
        } else if (firstSetter == nullptr) {
            property.type = firstGetter->returnType;
            property.targetType = firstGetter->parameters[0];
            property.canRead = true;
        } else {
            property.type = firstSetter->parameters[1];
            property.targetType = firstSetter->parameters[0];
            property.canWrite = true;
        }
        property.dependencyProperty = backed.Backs(property.name);
        attached.push_back(std::move(property));
    }
    return attached;
}

// A handler type is a delegate where it can be found and its chain holds System.MulticastDelegate.
bool IsDelegate(const XamlType& type, std::span<const SigNode> sig)
{
    // A handler type that cannot be found counts as no delegate, so its method is left out without
    // an error.
    const XamlType* handler = ResolveSigType(type.Assembly(), sig);
    if (handler == nullptr)
        return false;
    const std::vector<std::string_view>& chain = handler->Chain().types;
    return std::find(chain.begin(), chain.end(), kMulticastDelegate) != chain.end();
}

std::vector<XamlAttachedEvent> AttachedEvents(const XamlType& type, std::vector<TypeError>& errors)
{
    constexpr std::string_view kPrefix = "Add", kSuffix = "Handler";
    std::vector<XamlAttachedEvent> attached;
    for (const MethodView method : TypeFacts::Methods(type)) {
        const std::string_view name = method.name;
        // The name must be longer than 3 + 7 = 10 characters, which rules out a plain AddHandler.
        // AddClickHandler has 15, and the middle 5 give Click.
        if (method.role != MethodRole::Static || name.size() <= kPrefix.size() + kSuffix.size() ||
            !name.starts_with(kPrefix) || !name.ends_with(kSuffix) || method.ParameterCount() != 2)
            continue;
        std::string eventName(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
        // The first accepted method of a name wins. One that was rejected is not in the list, so a
        // later overload can still supply the event.
        if (std::any_of(attached.begin(), attached.end(),
                        [&](const XamlAttachedEvent& e) { return e.name == eventName; }))
            continue;
        // Tested before the texts are read, so a method that merely fits the naming pattern adds
        // no errors.
        if (!IsDelegate(type, method.Parameter(1)))
            continue;
        MethodTexts texts;
        if (!TextsOf(type, method, texts, errors))
            continue;
        attached.push_back(XamlAttachedEvent{std::move(eventName), texts.parameters[1], texts.parameters[0]});
    }
    return attached;
}

std::vector<XamlEvent> Events(const XamlType& type, std::vector<TypeError>& errors)
{
    IMetaDataImport2* pImport = type.Assembly().Import();
    TokenList eventTokens;
    HRESULT hr = eventTokens.Collect(pImport, [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
        return pImport->EnumEvents(phEnum, type.Token(), rTokens, cMax, pc);
    });
    if (FAILED(hr))
        AddError(errors, hr, "the events cannot be listed");
    const std::span<const mdToken> events = eventTokens.Tokens();
    std::vector<XamlEvent> listed;
    for (const mdToken event : events) {
        XamlEvent item;
        mdToken eventType = mdTokenNil;
        mdMethodDef addOn = mdTokenNil;
        hr = ReadName(
            [&](WCHAR* sz, ULONG cch, ULONG* pch) {
                return pImport->GetEventProps(event, nullptr, sz, cch, pch, nullptr, &eventType, &addOn, nullptr,
                                              nullptr, nullptr, 0, nullptr);
            },
            item.name);
        if (FAILED(hr)) {
            AddError(errors, hr, "an event cannot be read");
            continue;
        }
        DWORD flags = 0;
        if (addOn == mdTokenNil ||
            FAILED(pImport->GetMethodProps(addOn, nullptr, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr,
                                           nullptr)) ||
            !IsPublicMember(flags) || IsStaticMember(flags))
            continue;
        hr = AppendTokenText(type.Assembly(), eventType, OwnContext(type), item.type);
        if (FAILED(hr)) {
            AddError(errors, hr, "the type of event " + item.name + " cannot be read");
            continue;
        }
        listed.push_back(std::move(item));
    }
    return listed;
}

} // namespace

void TypeFacts::ComputeConstruction(const XamlType& type, ConstructionFacts& out, std::vector<TypeError>& errors)
{
    const TypeShape& shape = TypeFacts::Own(type).shape;
    bool parameterless = false;
    for (const MethodView method : TypeFacts::Methods(type)) {
        if (method.role != MethodRole::Constructor)
            continue;
        std::vector<std::string> parameters(method.ParameterCount());
        bool readable = true;
        // Stops at the first unreadable parameter; the constructor is then dropped, as a partial
        // parameter list would misstate it.
        for (std::size_t i = 0; i < parameters.size() && readable; ++i)
            readable = OwnTypeText(type, method.Parameter(i), parameters[i], errors, "a constructor parameter");
        if (!readable)
            continue;
        parameterless = parameterless || parameters.empty();
        out.constructors.push_back(std::move(parameters));
    }
    // A struct needs no constructor to be created, while a class needs one without parameters. A
    // class with just a constructor taking a string has it listed but is not constructible.
    out.constructible =
        !shape.isAbstract && (shape.kind == TypeKind::Struct || (shape.kind == TypeKind::Class && parameterless));
}

void TypeFacts::ComputeEnum(const XamlType& type, Held<EnumFacts>& out, std::vector<TypeError>&)
{
    // The values as the fields hold them, with the flags only the type's attributes tell.
    const EnumFacts& values = TypeFacts::Fields(type).enumValues;
    if (!TypeFacts::OwnMarkupOf(type).flags) {
        // Points into the field facts without owning them, and is null when there are no values.
        out.value = values.values.empty() ? nullptr : &values;
        return;
    }
    // The shared values cannot carry the flags mark, so a flags enum gets its own copy, even when
    // it has no values.
    out.owned = std::make_unique<const EnumFacts>(EnumFacts{values.values, true});
    out.value = out.owned.get();
}

void TypeFacts::ComputeMembers(const XamlType& type, MemberLists& out, std::vector<TypeError>& errors)
{
    // An empty list may be the one every type without properties shares: it is left untouched.
    if (std::vector<XamlProperty>& listed = TypeFacts::Properties(type).listed; !listed.empty())
        out.properties = std::move(listed);
    DependencyPropertyLookup backed(type);
    for (XamlProperty& property : out.properties)
        property.dependencyProperty = backed.Backs(property.name);
    out.events = Events(type, errors);
    out.attachedProperties = AttachedProperties(type, backed, errors);
    out.attachedEvents = AttachedEvents(type, errors);
    Trim(out.properties);
    Trim(out.events);
    Trim(out.attachedProperties);
    Trim(out.attachedEvents);
}

} // namespace Orvendal::Xaml
