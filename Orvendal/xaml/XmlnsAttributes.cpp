/*
 * Decodes an xmlns attribute's value blob against one fixed two-string signature, then checks the
 * decoded arguments and copies them into strings the caller owns.
 */
#include "Orvendal/xaml/XmlnsAttributes.h"

#include "Orvendal/xaml/AttributeArguments.h"

namespace Orvendal::Xaml {

std::optional<XmlnsAttributeArguments> ReadXmlnsArguments(const void* pBlob, ULONG cbBlob)
{
    // Every dialect's xmlns attributes take two strings; the constructor's own signature adds nothing.
    static const MethodSig kTwoStrings{
        0x20,
        0,
        TypeSig{SigNode{ELEMENT_TYPE_VOID, 0}},
        {TypeSig{SigNode{ELEMENT_TYPE_STRING, 0}}, TypeSig{SigNode{ELEMENT_TYPE_STRING, 0}}}};
    AttributeArguments arguments;
    // Any result of the call itself goes unused, so a failed decode is noticed only through the
    // checks on the arguments below.
    DecodeAttributeArguments(
        pBlob, cbBlob, kTwoStrings, [](const SigNode&) { return ELEMENT_TYPE_END; },
        [](std::string_view) { return ELEMENT_TYPE_END; }, arguments);
    const AttributeValue* first = arguments.Fixed(0);
    const AttributeValue* second = arguments.Fixed(1);
    // The order matters: each test dereferences what an earlier one found present.
    if (first == nullptr || second == nullptr || !first->text || !second->text || first->text->empty() ||
        second->text->empty())
        return std::nullopt;
    XmlnsAttributeArguments result{*first->text, *second->text, std::nullopt};
    // An empty AssemblyName leaves the nullopt set above, so callers need no separate test for
    // empty.
    if (const AttributeValue* assemblyName = arguments.Named("AssemblyName");
        assemblyName != nullptr && assemblyName->text && !assemblyName->text->empty())
        result.assemblyName = assemblyName->text;
    return result;
}

} // namespace Orvendal::Xaml
