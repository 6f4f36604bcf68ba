#pragma once

#include <cstdint>
#include <string>

namespace Orvendal::Dump {

// What a failure HRESULT of the library means, in words.
std::string ErrorText(std::int32_t hresult);

// "0x8007000B", as the runtime's tools print HRESULTs.
std::string HexHResult(std::int32_t hresult);

} // namespace Orvendal::Dump
