/*
 * Turns the plain report structs into JSON Lines: one object and a newline for a file that was
 * read, or a short error object for one that was not. Both AppendJsonLine overloads put a
 * JsonWriter over the caller's string, write through it and flush it before they add the newline.
 * The helpers share that one writer by reference, and each leaves it at the nesting depth it
 * found.
 */
#include "Format.h"

#include "Json.h"

namespace Orvendal::Dump {
namespace {

void WriteAssemblyRef(JsonWriter& json, const AssemblyRefReport& reference)
{
    json.BeginObject();
    json.Key<"name">();
    json.String(reference.name);
    json.Key<"token">();
    json.Number(std::uint64_t{reference.token});
    json.EndObject();
}

void WriteProperty(JsonWriter& json, const PropertyReport& property)
{
    json.BeginObject();
    json.Key<"name">();
    json.String(property.name);
    json.Key<"isString">();
    json.Bool(property.isString);
    json.Key<"isObject">();
    json.Bool(property.isObject);
    json.Key<"isInlineCollection">();
    json.Bool(property.isInlineCollection);
    json.EndObject();
}

// Absent optional strings are written as null, so their keys are there for any type; the keys for
// the link and the failure are left out altogether when the report has none.
void WriteType(JsonWriter& json, const TypeReport& type)
{
    json.BeginObject();
    json.Key<"fullName">();
    json.String(type.fullName);
    json.Key<"namespace">();
    json.String(type.nameSpace);
    json.Key<"name">();
    json.String(type.name);
    json.Key<"contentProperty">();
    json.StringOrNull(type.contentProperty);
    json.Key<"parent">();
    json.StringOrNull(type.parent);

    json.Key<"externalParent">();
    // The object is written even with nothing in it to tell: `{"name": null, "assemblyRef":
    // null}`.
    json.BeginObject();
    json.Key<"name">();
    json.StringOrNull(type.externalParent.name);
    json.Key<"assemblyRef">();
    if (type.externalParent.assemblyRef)
        WriteAssemblyRef(json, *type.externalParent.assemblyRef);
    else
        json.Null();
    json.EndObject();

    json.Key<"properties">();
    json.BeginArray();
    for (const auto& property : type.properties)
        WriteProperty(json, property);
    json.EndArray();

    if (type.link) {
        json.Key<"baseChain">();
        json.BeginArray();
        for (const auto& base : type.link->baseChain)
            json.String(base);
        json.EndArray();
        json.Key<"effectiveContentProperty">();
        json.StringOrNull(type.link->effectiveContentProperty);
        // Last, so that a reader of a partial chain sees at once that the answers above are not definite.
        json.Key<"baseChainComplete">();
        // The other four ends, such as Loop or NotFound, all read as false here; which one it was
        // is not written.
        json.Bool(type.link->end == ChainEnd::Root);
    }
    if (type.failure) {
        json.Key<"error">();
        json.String(type.failure->message);
        json.Key<"hresult">();
        // The cast to 32 bits comes first: widened directly, the negative hresult 0x80070002 would
        // be sign-extended and print as 18446744071562526722.
        json.Number(std::uint64_t{static_cast<std::uint32_t>(type.failure->hresult)});
    }
    json.EndObject();
}

} // namespace

void AppendJsonLine(std::string& line, const FileReport& report)
{
    // About what a type and a property take with short names, so that a large line grows once or twice.
    std::size_t expected = 256;
    for (const auto& type : report.types)
        expected += 256 + 96 * type.properties.size();
    // Room is added to what the line already holds. Two types with 3 and 0 properties ask for 256
    // + (256 + 288) + 256 = 1056 bytes.
    line.reserve(line.size() + expected);
    JsonWriter json(line);
    json.BeginObject();
    json.Key<"file">();
    json.String(report.file);
    json.Key<"name">();
    json.String(report.name);

    json.Key<"assemblyRefs">();
    json.BeginArray();
    for (const auto& reference : report.assemblyRefs)
        WriteAssemblyRef(json, reference);
    json.EndArray();

    json.Key<"xmlns">();
    json.BeginArray();
    for (const auto& xmlns : report.xmlns) {
        json.BeginObject();
        json.Key<"xmlNamespace">();
        json.String(xmlns.xmlNamespace);
        json.Key<"clrNamespace">();
        json.String(xmlns.clrNamespace);
        json.EndObject();
    }
    json.EndArray();

    json.Key<"types">();
    json.BeginArray();
    for (const auto& type : report.types)
        WriteType(json, type);
    json.EndArray();
    json.EndObject();
    // The writer still holds the end of the text, and its destructor does not write it: without
    // this the newline would land before that end, which would then be lost.
    json.Flush();
    line.push_back('\n');
}

void AppendJsonLine(std::string& line, const FileFailure& failure)
{
    JsonWriter json(line);
    json.BeginObject();
    json.Key<"file">();
    json.String(failure.file);
    json.Key<"error">();
    json.String(failure.message);
    // The unsigned value, so that it reads as the familiar hex code (0x80070002 is 2147942402).
    json.Key<"hresult">();
    json.Number(std::uint64_t{static_cast<std::uint32_t>(failure.hresult)});
    json.EndObject();
    json.Flush();
    line.push_back('\n');
}

} // namespace Orvendal::Dump
