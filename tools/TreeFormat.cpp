/*
 * Writes the text tree of one FileReport, and the one-line messages for files and types that could
 * not be read. AppendTree writes the tables of the assembly, then a blank line and an AppendType
 * block for each type; a type with a failure still gets its block, with an error row in it.
 * FailureLines words those same failures as separate lines, and FailureLine does so for a whole
 * file. The functions build strings and leave the printing to their callers.
 */
#include "Format.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Orvendal/metadata/HResultText.h"
#include "Text.h"
#include "TreeLayout.h"

namespace Orvendal::Dump {
namespace {

// 0x1A becomes 0x0000001A: ten characters and a terminator, which the buffer holds.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Two columns, the first padded to its widest entry.
std::vector<std::string> Columns(const std::vector<std::pair<std::string, std::string>>& rows,
                                 std::string_view separator)
{
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows.size());
    for (const auto& [first, second] : rows)
        cells.push_back({first, second});
    // The qualifier is needed: a plain Columns would find the overload in this unnamed namespace
    // first, and that one does not take rows of cells.
    return Dump::Columns(cells, separator);
}

// A property can be several kinds at once: isString with isInlineCollection gives "string,
// InlineCollection", and no kind gives "-".
std::string Classification(const PropertyReport& property)
{
    std::string kinds;
    for (const auto& [is, kind] : {std::pair{property.isString, "string"}, std::pair{property.isObject, "object"},
                                   std::pair{property.isInlineCollection, "InlineCollection"}}) {
        if (!is)
            continue;
        if (!kinds.empty())
            kinds += ", ";
        kinds += kind;
    }
    return kinds.empty() ? "-" : kinds;
}

// A parent, if set, wins. Otherwise the external name decides: without one there is no base, with
// an assembly reference it reads "Ns.B  from Lib", and without a reference it is marked as outside
// the scope.
std::string Base(const TypeReport& type)
{
    if (type.parent)
        return Printable(*type.parent);
    const auto& external = type.externalParent;
    if (!external.name)
        return "(none)";
    if (external.assemblyRef)
        return Printable(*external.name) + "  from " + Printable(external.assemblyRef->name);
    return Printable(*external.name) + "  (outside this scope)";
}

// Why a chain stops short of a type without a base: the effective content property above may be wrong.
std::string ChainBreak(const LinkReport& link)
{
    const std::string last = link.baseChain.empty() ? "" : Printable(link.baseChain.back());
    // Root stands for a complete chain and gives an empty text; AppendType tests for it before it
    // calls this.
    switch (link.end) {
    case ChainEnd::NotFound: return "(incomplete: " + last + " is not found)";
    case ChainEnd::NotFollowed: return "(incomplete: the next base is not a public top-level type)";
    case ChainEnd::Loop: return "(incomplete: the chain loops back after " + last + ")";
    case ChainEnd::Unreadable: return "(incomplete: a referenced assembly could not be read)";
    case ChainEnd::Root: break;
    }
    return {};
}

void AppendType(std::string& out, const TypeReport& type)
{
    out += "  " + Printable(type.fullName) + "\n";
    // The link rows need a wider label column: "effective content" has 17 characters, while
    // "properties", the longest of the other labels, has 10.
    Block block(out, 4, type.link ? 19 : 12);
    block.Row("base", Base(type));
    block.Row("content", Shown(type.contentProperty));
    if (type.failure)
        block.Row("error", FormatHResult(type.failure->hresult) + " (" + Printable(type.failure->message) + ")");
    if (type.link) {
        std::vector<std::string> chain;
        for (const auto& base : type.link->baseChain)
            chain.push_back(Printable(base));
        std::string joined;
        for (const auto& base : chain)
            joined += (joined.empty() ? "" : " > ") + base;
        block.Row("base chain", chain.empty() ? "(none)" : joined);
        // The empty label makes the reason a continuation of the base chain row.
        if (type.link->end != ChainEnd::Root)
            block.Row("", ChainBreak(*type.link));
        block.Row("effective content", Shown(type.link->effectiveContentProperty));
    }
    std::vector<std::pair<std::string, std::string>> properties;
    for (const auto& property : type.properties)
        properties.emplace_back(Printable(property.name), Classification(property));
    block.Rows("properties", Columns(properties, "  "));
}

} // namespace

void AppendTree(std::string& out, const FileReport& report)
{
    out += Printable(report.file);
    out.push_back('\n');
    Block block(out, 2, 12);
    block.Row("assembly", Shown(report.name));

    std::vector<std::pair<std::string, std::string>> references;
    for (const auto& reference : report.assemblyRefs)
        references.emplace_back(Printable(reference.name), Hex(reference.token));
    block.Rows("references", Columns(references, "  "));

    std::vector<std::pair<std::string, std::string>> xmlns;
    for (const auto& mapping : report.xmlns)
        xmlns.emplace_back(Printable(mapping.xmlNamespace), Printable(mapping.clrNamespace));
    block.Rows("xmlns", Columns(xmlns, "  ->  "));

    block.Row("types", std::to_string(report.types.size()));
    for (const auto& type : report.types) {
        out.push_back('\n');
        AppendType(out, type);
    }
    out.push_back('\n');
}

// The newline is part of the result, as in FailureLines, so callers can print or join the text as
// it is.
std::string FailureLine(const FileFailure& failure)
{
    return "orvendal-dump: cannot read " + Printable(failure.file) + ": " + FormatHResult(failure.hresult) + " (" +
           Printable(failure.message) + ")\n";
}

// Keeps the order of the types in the report; without type failures the result is empty.
std::string FailureLines(const FileReport& report)
{
    std::string lines;
    for (const auto& type : report.types)
        if (type.failure)
            lines += "orvendal-dump: cannot read type " + Printable(type.fullName) + " of " + Printable(report.file) +
                     ": " + FormatHResult(type.failure->hresult) + " (" + Printable(type.failure->message) + ")\n";
    return lines;
}

} // namespace Orvendal::Dump
