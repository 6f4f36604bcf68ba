/*
 * Lays out text in aligned columns, measured in code points rather than bytes. Row and Columns
 * both align through Pad, which measures with Width; Rows passes a non-empty list to RowsIfAny,
 * which writes through Row. Block appends to the caller's string, which must outlive it, while
 * Columns returns new lines without line ends.
 */
#include "TreeLayout.h"

#include <algorithm>

#include "Text.h"

namespace Orvendal::Dump {

std::size_t Width(std::string_view utf8)
{
    // Skips UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9 and counts as 1.
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void Pad(std::string& out, std::string_view text, std::size_t width)
{
    out += text;
    // Compared first because the unsigned subtraction would wrap; longer text stays whole, with no
    // space after it.
    out.append(width > Width(text) ? width - Width(text) : 0, ' ');
}

std::string Shown(const std::optional<std::string>& text)
{
    if (!text)
        return "(none)";
    if (text->empty())
        return "\"\"";
    return Printable(*text);
}

void Block::Row(std::string_view label, std::string_view value)
{
    m_Out.append(m_Indent, ' ');
    Pad(m_Out, label, m_LabelWidth);
    m_Out += value;
    m_Out.push_back('\n');
}

void Block::Rows(std::string_view label, const std::vector<std::string>& lines)
{
    if (lines.empty()) {
        Row(label, "(none)");
        return;
    }
    RowsIfAny(label, lines);
}

void Block::RowsIfAny(std::string_view label, const std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        Row(i == 0 ? label : "", lines[i]);
}

std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows, std::string_view separator)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length, so this only ever grows.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], Width(row[column]));
    }
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const auto& row : rows) {
        std::size_t last = row.size();
        // {"a", "", ""} ends with last at 1 and gives "a"; an all-empty row still gives an empty
        // line.
        while (last > 0 && row[last - 1].empty())
            --last;
        std::string line;
        for (std::size_t column = 0; column < last; ++column) {
            if (column + 1 == last) {
                line += row[column];
                break;
            }
            Pad(line, row[column], widths[column]);
            line += separator;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace Orvendal::Dump
