/*
 * Writes the JSON Lines form of the schema and of the XML namespace table. A schema line starts
 * with the facts of the assembly, then takes its types one at a time, flushing the writer after
 * each so that the string ends at a type's end. Once the string holds a piece and the run lets
 * this file print, WriteRestAhead takes over the types left and sends the line out in parts. The
 * writer keeps its own nesting and separator state, so emptying the string between parts does not
 * disturb the JSON. The namespace table's lines are made whole, with no part sent ahead.
 */
#include "SchemaFormat.h"

#include <algorithm>
#include <new>
#include <span>

#include "FileReader.h"
#include "Json.h"
#include "Orvendal/metadata/HResults.h"

namespace Orvendal::Dump {
namespace {

using namespace Orvendal::Xaml;

// Writes only the array, so it serves after a key and also as an element of an open array, as for
// the constructors. An empty list gives `[]`.
template <class Texts>
void Strings(JsonWriter& json, const Texts& texts)
{
    json.BeginArray();
    for (const auto& text : texts)
        json.String(text);
    json.EndArray();
}

// The unsigned value, so that it reads as the familiar hex code, as the tool's failure lines give it.
void KeyHResult(JsonWriter& json, HRESULT hresult)
{
    json.Key<"hresult">();
    json.Number(std::uint64_t{static_cast<std::uint32_t>(hresult)});
}

// Adds its keys to the object the caller has open and neither begins nor ends one. The content
// property is in markup too, but WriteType writes it earlier, next to the collection facts;
// markupExtension is passed in because the type answers it, not the attributes.
void WriteMarkup(JsonWriter& json, const MarkupAttributes& markup, bool markupExtension)
{
    json.KeyBool<"markupExtension">(markupExtension);
    json.KeyStringOrNull<"markupExtensionReturnType">(markup.markupExtensionReturnType);
    json.KeyStringOrNull<"typeConverter">(markup.typeConverter);
    json.KeyStringOrNull<"valueSerializer">(markup.valueSerializer);
    json.KeyStringOrNull<"createFromString">(markup.createFromString);
    json.KeyStringOrNull<"runtimeNameProperty">(markup.runtimeNameProperty);
    json.KeyStringOrNull<"xmlLangProperty">(markup.xmlLangProperty);
    json.KeyStringOrNull<"uidProperty">(markup.uidProperty);
    json.KeyStringOrNull<"dictionaryKeyProperty">(markup.dictionaryKeyProperty);
    json.KeyBool<"whitespaceSignificantCollection">(markup.whitespaceSignificantCollection);
    json.KeyBool<"trimSurroundingWhitespace">(markup.trimSurroundingWhitespace);
    json.KeyBool<"usableDuringInitialization">(markup.usableDuringInitialization);
    json.Key<"contentWrappers">();
    json.BeginArray();
    // A wrapper without a name stays in the array as null, so the number of entries still matches
    // the number of wrappers.
    for (const auto& wrapper : markup.contentWrappers)
        json.StringOrNull(wrapper);
    json.EndArray();
}

// Like WriteMarkup, this writes into the object already open. All four arrays are written even
// when empty, and their elements differ in shape: attached members add targetType, and an attached
// event names its type handlerType.
void WriteMembers(JsonWriter& json, const MemberLists& members)
{
    json.Key<"properties">();
    json.BeginArray();
    for (const auto& property : members.properties) {
        json.BeginObject();
        json.KeyString<"name">(property.name);
        json.KeyString<"type">(property.type);
        json.KeyBool<"canRead">(property.canRead);
        json.KeyBool<"canWrite">(property.canWrite);
        json.KeyBool<"dependencyProperty">(property.dependencyProperty);
        json.KeyStringOrNull<"typeConverter">(property.typeConverter);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"events">();
    json.BeginArray();
    for (const auto& event : members.events) {
        json.BeginObject();
        json.KeyString<"name">(event.name);
        json.KeyString<"type">(event.type);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"attachedProperties">();
    json.BeginArray();
    for (const auto& property : members.attachedProperties) {
        json.BeginObject();
        json.KeyString<"name">(property.name);
        json.KeyString<"type">(property.type);
        json.KeyString<"targetType">(property.targetType);
        json.KeyBool<"canRead">(property.canRead);
        json.KeyBool<"canWrite">(property.canWrite);
        json.KeyBool<"dependencyProperty">(property.dependencyProperty);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"attachedEvents">();
    json.BeginArray();
    for (const auto& event : members.attachedEvents) {
        json.BeginObject();
        json.KeyString<"name">(event.name);
        json.KeyString<"handlerType">(event.handlerType);
        json.KeyString<"targetType">(event.targetType);
        json.EndObject();
    }
    json.EndArray();
}

// errors: what Errors() gave.
void WriteType(JsonWriter& json, const XamlType& type, const std::vector<TypeError>& errors)
{
    const TypeShape& shape = type.Shape();
    const BaseChain& chain = type.Chain();
    const CollectionFacts& collection = type.Collection();
    const ConstructionFacts& construction = type.Construction();
    const EnumFacts& enumFacts = type.Enum();

    json.BeginObject();
    json.KeyString<"fullName">(type.FullName());
    json.KeyString<"namespace">(type.Namespace());
    json.KeyString<"name">(type.Name());
    json.KeyString<"kind">(ToString(shape.kind));
    json.KeyBool<"abstract">(shape.isAbstract);
    json.KeyBool<"sealed">(shape.isSealed);
    json.Key<"genericParameters">();
    Strings(json, shape.genericParameters);
    json.KeyStringOrNull<"declaringType">(shape.declaringType);
    json.KeyStringOrNull<"base">(shape.base);
    json.Key<"interfaces">();
    Strings(json, shape.interfaces);
    json.Key<"baseChain">();
    Strings(json, chain.types);
    json.KeyBool<"baseChainComplete">(chain.complete);
    json.KeyStringOrNull<"contentProperty">(type.Markup().contentProperty);
    json.KeyString<"collectionKind">(ToString(collection.kind));
    json.KeyStringOrNull<"itemType">(collection.itemType);
    json.KeyStringOrNull<"keyType">(collection.keyType);
    WriteMarkup(json, type.Markup(), type.IsMarkupExtension());
    json.KeyBool<"constructible">(construction.constructible);
    json.Key<"constructors">();
    json.BeginArray();
    // One inner array of parameters for each constructor: a constructor without parameters is
    // `[]`, so `[[]]` means one such constructor while `[]` means that none is listed.
    for (const auto& parameters : construction.constructors)
        Strings(json, parameters);
    json.EndArray();
    json.Key<"enumValues">();
    json.BeginArray();
    for (const auto& value : enumFacts.values) {
        json.BeginObject();
        json.KeyString<"name">(value.name);
        // The value goes out as a JSON string, not a number, so a 64-bit value above 2^53 survives
        // readers that keep numbers as doubles.
        json.KeyString<"value">(value.value);
        json.EndObject();
    }
    json.EndArray();
    json.KeyBool<"flags">(enumFacts.flags);
    WriteMembers(json, type.Members());

    // The key is there only when some fact could not be read, so its presence alone marks the
    // type. The facts above are written either way.
    if (!errors.empty()) {
        json.Key<"errors">();
        json.BeginArray();
        for (const auto& error : errors) {
            json.BeginObject();
            KeyHResult(json, error.hresult);
            json.KeyString<"error">(error.message);
            json.EndObject();
        }
        json.EndArray();
    }
    json.EndObject();
}

// A line goes out ahead once it holds this much, then in pieces of about this size, cut after a type.
constexpr std::size_t kPiece = std::size_t{4} << 20;

// What ends a line cut short after the types written whole: the keys a failed file's line has.
std::string CutShortEnd(const std::string& file)
{
    // Put together by hand, because the writer may be halfway through a type when this is needed.
    // The bracket closes the "types" array and the brace the line's object; the hresult reads
    // 2147942414, which is 0x8007000E.
    std::string end = "], \"error\": ";
    AppendJsonString(end, FailureOf(file, E_OUTOFMEMORY).message);
    end += ", \"hresult\": " + std::to_string(static_cast<std::uint32_t>(E_OUTOFMEMORY)) + "}\n";
    return end;
}

// The rest of a line that goes out ahead from here: every fact of the types left first, so that running out
// of memory there (thrown) still leaves nothing printed; then the line, in pieces. typesWithErrors: so far.
SchemaLine WriteRestAhead(JsonWriter& json, std::string& out, const std::string& file,
                          std::span<const XamlType* const> rest, std::size_t typesWithErrors, const WriteAhead& ahead)
{
    // Holds only the types that have errors, in ascending order of place, which lets the loop
    // below match them with a single iterator that moves forward.
    std::vector<std::pair<std::size_t, std::vector<TypeError>>> errors; // by place in rest
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (auto listed = rest[i]->Errors(); !listed.empty())
            errors.emplace_back(i, std::move(listed));
    const std::string cutShortEnd = CutShortEnd(file);
    // This room is enough at any later point. The caller comes here with at least kPiece bytes in
    // out, so the capacity becomes at least kPiece plus this end; clear keeps it, and wholeTypes
    // stays below kPiece because a fuller string is sent and emptied first.
    out.reserve(out.size() + cutShortEnd.size());
    static const std::vector<TypeError> kNoErrors;

    // The result needs no check: the caller comes here only after ahead has said yes for this
    // file, and from then on it always does.
    ahead(out);
    out.clear();
    std::size_t wholeTypes = 0; // where the last type written whole ends
    try {
        auto withErrors = errors.begin();
        for (std::size_t i = 0; i < rest.size(); ++i) {
            // With errors at places 2 and 5, the iterator waits at 2 while types 0 and 1 are
            // written with the empty list, then moves on to 5.
            const bool listed = withErrors != errors.end() && withErrors->first == i;
            WriteType(json, *rest[i], listed ? (withErrors++)->second : kNoErrors);
            // Brings the whole type into out, so that the size tested next and the mark in
            // wholeTypes both fall on the end of a type. The comma before the next type is written
            // with that type, so a cut here leaves none behind.
            json.Flush();
            // A piece can exceed kPiece by what its last type adds: 4,194,000 bytes stay below the
            // 4,194,304 of kPiece, and a next type of 2,000 bytes makes a piece of 4,196,000.
            if (out.size() >= kPiece) {
                ahead(out);
                out.clear();
            }
            // Zero again just after a piece went out, since what was sent can no longer be cut
            // back.
            wholeTypes = out.size();
        }
    } catch (const std::bad_alloc&) {
        // The room for this end was made before the first piece went out; what the writer holds is dropped
        // with it.
        out.resize(wholeTypes);
        // The resize above can only shrink the string, dropping any part of a type that the writer
        // had already flushed, so neither step has to allocate.
        out += cutShortEnd;
        // The count covers all the types left, also those that the cut kept out of the line.
        return {typesWithErrors + errors.size(), true, true};
    }
    return {typesWithErrors + errors.size(), true, false};
}

} // namespace

// Whatever out holds on entry is sent along with the first piece and counts towards its size, so
// it must be text meant to be printed just before this line. When memory runs out before anything
// was sent, the exception passes through and out is left with an unfinished line.
SchemaLine AppendSchemaJsonLine(std::string& out, const std::string& file, const XamlAssembly& assembly,
                                const WriteAhead& ahead)
{
    const auto& types = assembly.Types();
    // About what a type takes with a few members, so that a large line grows once or twice; one that goes
    // out ahead needs no more than a piece.
    out.reserve(out.size() + std::min(1024 + 1536 * types.size(), kPiece + kPiece / 2));
    JsonWriter json(out);
    json.BeginObject();
    json.KeyString<"file">(file);
    json.KeyString<"name">(assembly.Name());
    json.KeyString<"version">(assembly.Version());
    json.KeyStringOrNull<"culture">(assembly.Culture());

    // This list and the four after it are written even when empty, and all before the types, so a
    // line that is cut short still has them whole.
    json.Key<"assemblyRefs">();
    json.BeginArray();
    for (const auto& reference : assembly.AssemblyRefs()) {
        json.BeginObject();
        json.KeyString<"name">(reference.name);
        json.KeyString<"version">(reference.version);
        json.KeyStringOrNull<"resolved">(reference.resolved);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"xmlns">();
    json.BeginArray();
    for (const auto& definition : assembly.XmlnsDefinitions()) {
        json.BeginObject();
        json.KeyString<"xmlNamespace">(definition.xmlNamespace);
        json.KeyString<"clrNamespace">(definition.clrNamespace);
        json.KeyStringOrNull<"assemblyName">(definition.assemblyName);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"xmlnsPrefixes">();
    json.BeginArray();
    for (const auto& prefix : assembly.XmlnsPrefixes()) {
        json.BeginObject();
        json.KeyString<"xmlNamespace">(prefix.xmlNamespace);
        json.KeyString<"prefix">(prefix.prefix);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"xmlnsCompatibleWith">();
    json.BeginArray();
    for (const auto& compatibility : assembly.XmlnsCompatibleWith()) {
        json.BeginObject();
        json.KeyString<"oldNamespace">(compatibility.oldNamespace);
        json.KeyString<"newNamespace">(compatibility.newNamespace);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"forwardedTypes">();
    json.BeginArray();
    for (const auto& forwarded : assembly.ForwardedTypes()) {
        json.BeginObject();
        json.KeyString<"fullName">(forwarded.fullName);
        json.KeyString<"assembly">(forwarded.assembly);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"types">();
    json.BeginArray();
    // Moves the opening of the "types" array into out before the first type. Were it still in the
    // writer when the line is cut short before any type is whole, it would be dropped, and the
    // closing bracket would match nothing.
    json.Flush();
    SchemaLine line;
    // The first type not written yet. The loop asks ahead only once out holds a piece; after a
    // "not yet" it writes another type and asks again, so a line that never gets its turn is built
    // whole in out.
    std::size_t next = 0;
    // Each type's facts just before it is written, while they are in the cache, until the line holds a
    // piece and may go out.
    for (; next < types.size() && !(out.size() >= kPiece && ahead({})); ++next) {
        const std::vector<TypeError> errors = types[next]->Errors();
        WriteType(json, *types[next], errors);
        json.Flush();
        if (!errors.empty())
            ++line.typesWithErrors;
    }
    // Types are left only if ahead agreed. The result replaces line as a whole, which is why the
    // count so far is passed in: 3 types with errors before this point and 2 after it give 5.
    if (next < types.size())
        line = WriteRestAhead(json, out, file, std::span(types).subspan(next), line.typesWithErrors, ahead);
    // A line cut short already has its closing brackets and newline from CutShortEnd; closing it
    // here as well would add a second end.
    if (!line.cutShort) {
        json.EndArray();
        json.EndObject();
        json.Flush();
        out.push_back('\n');
    }
    return line;
}

void AppendXmlnsJsonLine(std::string& out, const XmlNamespaceEntry& entry)
{
    JsonWriter json(out);
    json.BeginObject();
    json.KeyString<"xmlNamespace">(entry.xmlNamespace);
    json.Key<"prefixes">();
    Strings(json, entry.prefixes);
    json.Key<"compatibleWith">();
    Strings(json, entry.compatibleWith);
    json.Key<"clrNamespaces">();
    json.BeginArray();
    for (const auto& clr : entry.clrNamespaces) {
        json.BeginObject();
        json.KeyString<"assembly">(clr.assembly);
        json.KeyString<"clrNamespace">(clr.clrNamespace);
        json.EndObject();
    }
    json.EndArray();
    json.Key<"types">();
    Strings(json, entry.types);
    json.EndObject();
    // Must come before the newline, as the end of the object is still in the writer until then.
    json.Flush();
    out.push_back('\n');
}

} // namespace Orvendal::Dump
