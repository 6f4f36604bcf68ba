/*
 * Formats a version's four parts as dotted decimal and a 32-bit value as fixed-width hexadecimal.
 */
#include "Orvendal/xaml/MetadataText.h"

#include <cstdio>

namespace Orvendal::Xaml {

std::string VersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision)
{
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(build) + '.' +
           std::to_string(revision);
}

std::string HexText(std::uint32_t value)
{
    // Prefix, eight digits and terminator take 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

} // namespace Orvendal::Xaml
