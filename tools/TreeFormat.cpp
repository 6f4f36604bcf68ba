#include "Format.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Orvendal/metadata/HResultText.h"
#include "Text.h"

namespace Orvendal::Dump {
namespace {

// Code points, not bytes, so that columns line up for names outside ASCII.
std::size_t Width(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

void Pad(std::string& out, std::string_view text, std::size_t width)
{
    out += text;
    out.append(width > Width(text) ? width - Width(text) : 0, ' ');
}

// Null and the empty string mean different things in the model, so they look different here.
std::string Shown(const std::optional<std::string>& text)
{
    if (!text)
        return "(none)";
    if (text->empty())
        return "\"\"";
    return Printable(*text);
}

// Lines of "label  value" under one indent, labels padded to one column; a row with an empty label
// goes on with the list of the row above it.
class Block {
public:
    Block(std::string& out, std::size_t indent, std::size_t labelWidth)
        : m_Out(out), m_Indent(indent), m_LabelWidth(labelWidth) {}

    void Row(std::string_view label, std::string_view value)
    {
        m_Out.append(m_Indent, ' ');
        Pad(m_Out, label, m_LabelWidth);
        m_Out += value;
        m_Out.push_back('\n');
    }

private:
    std::string& m_Out;
    std::size_t m_Indent;
    std::size_t m_LabelWidth;
};

// Two columns, the first padded to its widest entry.
std::vector<std::string> Columns(const std::vector<std::pair<std::string, std::string>>& rows,
                                 std::string_view separator)
{
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, Width(row.first));
    std::vector<std::string> lines;
    for (const auto& [first, second] : rows) {
        std::string line;
        Pad(line, first, width);
        line += separator;
        line += second;
        lines.push_back(std::move(line));
    }
    return lines;
}

void Rows(Block& block, std::string_view label, const std::vector<std::string>& lines)
{
    if (lines.empty()) {
        block.Row(label, "(none)");
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        block.Row(i == 0 ? label : "", lines[i]);
}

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

void AppendType(std::string& out, const TypeReport& type)
{
    out += "  " + Printable(type.fullName) + "\n";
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
        block.Row("effective content", Shown(type.link->effectiveContentProperty));
    }
    std::vector<std::pair<std::string, std::string>> properties;
    for (const auto& property : type.properties)
        properties.emplace_back(Printable(property.name), Classification(property));
    Rows(block, "properties", Columns(properties, "  "));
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
    Rows(block, "references", Columns(references, "  "));

    std::vector<std::pair<std::string, std::string>> xmlns;
    for (const auto& mapping : report.xmlns)
        xmlns.emplace_back(Printable(mapping.xmlNamespace), Printable(mapping.clrNamespace));
    Rows(block, "xmlns", Columns(xmlns, "  ->  "));

    block.Row("types", std::to_string(report.types.size()));
    for (const auto& type : report.types) {
        out.push_back('\n');
        AppendType(out, type);
    }
    out.push_back('\n');
}

std::string FailureLine(const FileFailure& failure)
{
    return "orvendal-dump: cannot read " + Printable(failure.file) + ": " + FormatHResult(failure.hresult) + " (" +
           Printable(failure.message) + ")\n";
}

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
