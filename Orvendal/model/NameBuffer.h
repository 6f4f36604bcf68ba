#pragma once

#include "Orvendal/metadata/Types.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace Orvendal {

// The fixed buffer every name is read into: 1024 UTF-16 units, so a longer name arrives cut to 1023.
class NameBuffer {
public:
    static constexpr ULONG kLength = 1024;

    // The interfaces write each name with its NUL, so only the first unit is cleared (a call that writes
    // nothing leaves "") and the last (so that a name filling the buffer ends there): clearing all 2 KB
    // for every name read would cost more than the read.
    NameBuffer() noexcept
    {
        m_Text[0] = u'\0';
        m_Text[kLength - 1] = u'\0';
    }
    NameBuffer(const NameBuffer&) = delete;
    NameBuffer& operator=(const NameBuffer&) = delete;

    WCHAR* Data() noexcept { return m_Text; }

    // The text up to the NUL the interface wrote, never past the buffer.
    std::u16string_view View() const noexcept
    {
        return std::u16string_view(m_Text, static_cast<std::size_t>(std::find(m_Text, m_Text + kLength, u'\0') - m_Text));
    }
    std::u16string Text() const { return std::u16string(View()); }

private:
    WCHAR m_Text[kLength];
};

// The longest text the model keeps of an attribute's string: that of a name. A content property names a
// property and a namespace definition names a namespace, whose names arrive cut to this length anyway, so
// only a crafted file has longer ones, and cutting them keeps each row's cost bounded.
constexpr std::size_t kMaxAttributeText = NameBuffer::kLength - 1;

} // namespace Orvendal
