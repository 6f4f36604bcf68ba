#pragma once

#include "Orvendal/metadata/Types.h"

#include <algorithm>
#include <string>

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
    std::u16string Text() const { return std::u16string(m_Text, std::find(m_Text, m_Text + kLength, u'\0')); }

private:
    WCHAR m_Text[kLength];
};

} // namespace Orvendal
