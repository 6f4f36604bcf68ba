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
// dependency-property type named name.
bool BackedByDependencyProperty(const XamlType& type, const std::string& name)
{
    const auto declares = [&](const XamlType& each) {
        return TypeFacts::Fields(each).dependencyPropertyNames.Contains(name) ||
               TypeFacts::Properties(each).dependencyPropertyNames.Contains(name);
    };
    bool declared = declares(type);
    TypeFacts::Chain(type).ForEachLink([&](const ReachedType& link, const std::string&) {
        declared = declared || (link.type != nullptr && declares(*link.type));
    });
    return declared;
}

// The canonical texts of a static method's return type and parameters; false (with an error) if one
// cannot be read.
struct MethodTexts {
    std::string returnType;
    std::vector<std::string> parameters;
};

bool TextsOf(const XamlType& type, const MethodInfo& method, MethodTexts& out, std::vector<TypeError>& errors)
{
    if (!OwnTypeText(type, method.sig.returnType, out.returnType, errors, "method ", method.name))
        return false;
    out.parameters.resize(method.sig.parameters.size());
    for (std::size_t i = 0; i < method.sig.parameters.size(); ++i)
        if (!OwnTypeText(type, method.sig.parameters[i], out.parameters[i], errors, "method ", method.name))
            return false;
    return true;
}

// GetX/SetX candidates of one name, in table order.
struct AttachedCandidates {
    std::string name;
    std::vector<MethodTexts> getters;
    std::vector<MethodTexts> setters;
};

std::vector<XamlAttachedProperty> AttachedProperties(const XamlType& type, std::vector<TypeError>& errors)
{
    std::vector<AttachedCandidates> byFirstAppearance;
    std::unordered_map<std::string, std::size_t> index;
    for (const MethodInfo& method : TypeFacts::Methods(type).methods) {
        if (method.role != MethodRole::Static || method.name.size() <= 3)
            continue;
        const bool getter = method.name.starts_with("Get") && method.sig.parameters.size() == 1 &&
                            !(method.sig.returnType.size() == 1 && method.sig.returnType[0].type == ELEMENT_TYPE_VOID);
        const bool setter = method.name.starts_with("Set") && method.sig.parameters.size() == 2;
        if (!getter && !setter)
            continue;
        MethodTexts texts;
        if (!TextsOf(type, method, texts, errors))
            continue;
        const std::string name = method.name.substr(3);
        const auto [at, added] = index.try_emplace(name, byFirstAppearance.size());
        if (added)
            byFirstAppearance.push_back(AttachedCandidates{name, {}, {}});
        AttachedCandidates& candidates = byFirstAppearance[at->second];
        (getter ? candidates.getters : candidates.setters).push_back(std::move(texts));
    }

    std::vector<XamlAttachedProperty> attached;
    for (const AttachedCandidates& candidates : byFirstAppearance) {
        XamlAttachedProperty property{candidates.name, {}, {}, false, false, false};
        const MethodTexts* pairedGetter = nullptr;
        for (const MethodTexts& setter : candidates.setters) {
            const auto agrees =
                std::find_if(candidates.getters.begin(), candidates.getters.end(), [&](const MethodTexts& g) {
                    return g.parameters[0] == setter.parameters[0] && g.returnType == setter.parameters[1];
                });
            if (agrees != candidates.getters.end()) {
                pairedGetter = &*agrees;
                break;
            }
        }
        if (pairedGetter != nullptr) {
            property.type = pairedGetter->returnType;
            property.targetType = pairedGetter->parameters[0];
            property.canRead = property.canWrite = true;
        } else if (candidates.setters.empty()) {
            property.type = candidates.getters.front().returnType;
            property.targetType = candidates.getters.front().parameters[0];
            property.canRead = true;
        } else {
            property.type = candidates.setters.front().parameters[1];
            property.targetType = candidates.setters.front().parameters[0];
            property.canWrite = true;
        }
        property.dependencyProperty = BackedByDependencyProperty(type, property.name + "Property");
        attached.push_back(std::move(property));
    }
    return attached;
}

// A handler type is a delegate where it can be found and its chain holds System.MulticastDelegate.
bool IsDelegate(const XamlType& type, std::span<const SigNode> sig)
{
    const XamlType* handler = ResolveSigType(type.Assembly(), sig);
    if (handler == nullptr)
        return false;
    const std::vector<std::string>& chain = handler->Chain().types;
    return std::find(chain.begin(), chain.end(), kMulticastDelegate) != chain.end();
}

std::vector<XamlAttachedEvent> AttachedEvents(const XamlType& type, std::vector<TypeError>& errors)
{
    constexpr std::string_view kPrefix = "Add", kSuffix = "Handler";
    std::vector<XamlAttachedEvent> attached;
    for (const MethodInfo& method : TypeFacts::Methods(type).methods) {
        const std::string& name = method.name;
        if (method.role != MethodRole::Static || name.size() <= kPrefix.size() + kSuffix.size() ||
            !name.starts_with(kPrefix) || !name.ends_with(kSuffix) || method.sig.parameters.size() != 2)
            continue;
        std::string eventName = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        if (std::any_of(attached.begin(), attached.end(),
                        [&](const XamlAttachedEvent& e) { return e.name == eventName; }))
            continue;
        if (!IsDelegate(type, method.sig.parameters[1]))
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
    std::vector<mdToken> events;
    HRESULT hr = CollectTokens(
        pImport,
        [&](HCORENUM* phEnum, mdToken* rTokens, ULONG cMax, ULONG* pc) {
            return pImport->EnumEvents(phEnum, type.Token(), rTokens, cMax, pc);
        },
        events);
    if (FAILED(hr))
        AddError(errors, hr, "the events cannot be listed");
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
    for (const MethodInfo& method : TypeFacts::Methods(type).methods) {
        if (method.role != MethodRole::Constructor)
            continue;
        std::vector<std::string> parameters(method.sig.parameters.size());
        bool readable = true;
        for (std::size_t i = 0; i < parameters.size() && readable; ++i)
            readable = OwnTypeText(type, method.sig.parameters[i], parameters[i], errors, "a constructor parameter");
        if (!readable)
            continue;
        parameterless = parameterless || parameters.empty();
        out.constructors.push_back(std::move(parameters));
    }
    out.constructible =
        !shape.isAbstract && (shape.kind == TypeKind::Struct || (shape.kind == TypeKind::Class && parameterless));
}

void TypeFacts::ComputeEnum(const XamlType& type, EnumFacts& out, std::vector<TypeError>&)
{
    out.values = TypeFacts::Fields(type).enumValues.values;
    out.flags = TypeFacts::OwnMarkupOf(type).flags;
}

void TypeFacts::ComputeMembers(const XamlType& type, MemberLists& out, std::vector<TypeError>& errors)
{
    out.properties = std::move(TypeFacts::Properties(type).listed);
    for (XamlProperty& property : out.properties)
        property.dependencyProperty = BackedByDependencyProperty(type, property.name + "Property");
    out.events = Events(type, errors);
    out.attachedProperties = AttachedProperties(type, errors);
    out.attachedEvents = AttachedEvents(type, errors);
    Trim(out.properties);
    Trim(out.events);
    Trim(out.attachedProperties);
    Trim(out.attachedEvents);
}

} // namespace Orvendal::Xaml
