#pragma once

#include "Orvendal/metadata/Types.h"

#include <algorithm>
#include <string>

namespace Orvendal {

// The fixed buffer every name is read into: 1024 UTF-16 units, so a longer name arrives cut to 1023.
class NameBuffer {
public:
    static constexpr ULONG kLength = 1024;

    WCHAR* Data() noexcept { return m_Text; }

    // The text up to the NUL the interface wrote; the bound keeps a buffer without one from being overrun.
    std::u16string Text() const { return std::u16string(m_Text, std::find(m_Text, m_Text + kLength, u'\0')); }

private:
    WCHAR m_Text[kLength] = {};
};

} // namespace Orvendal
