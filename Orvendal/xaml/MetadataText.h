#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/HRX.h"
#include "Orvendal/xaml/MetadataCalls.h"

#include <cstdint>
#include <string>

namespace Orvendal::Xaml {

// A name as ReadName reads it; a failing call throws its HRESULT, for reads that stop at their first failure.
template <class Call>
std::string ReadNameOrThrow(Call call)
{
    std::string text;
    HRX hr;
    hr = ReadName(call, text);
    return text;
}

// "A.B.C.D".
std::string VersionText(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision);

// An HRESULT or a token as a person reads it: "0x80131130".
std::string HexText(std::uint32_t value);

} // namespace Orvendal::Xaml
