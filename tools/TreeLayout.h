#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvendal::Dump {

// The pieces of the readable tree: labelled rows under one indent, and lists padded into columns.

// Code points, not bytes, so that columns line up for names outside ASCII.
std::size_t Width(std::string_view utf8);

// Appends text and then spaces up to width.
void Pad(std::string& out, std::string_view text, std::size_t width);

// Null and the empty string mean different things, so they look different here: "(none)" and "".
std::string Shown(const std::optional<std::string>& text);

// Lines of "label  value" under one indent, labels padded to one column; a row with an empty label goes
// on with the list of the row above it.
class Block {
public:
    Block(std::string& out, std::size_t indent, std::size_t labelWidth)
        : m_Out(out), m_Indent(indent), m_LabelWidth(labelWidth) {}

    void Row(std::string_view label, std::string_view value);
    // One row per line, the label on the first; "(none)" when there are no lines.
    void Rows(std::string_view label, const std::vector<std::string>& lines);
    // As Rows, but nothing at all when there are no lines.
    void RowsIfAny(std::string_view label, const std::vector<std::string>& lines);

private:
    std::string& m_Out;
    std::size_t m_Indent;
    std::size_t m_LabelWidth;
};

// Rows of cells as lines, each column but the last padded to its widest cell and followed by separator;
// trailing empty cells leave no padding behind.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows, std::string_view separator);

} // namespace Orvendal::Dump
