/*
 * Formats the message at construction, so what() only returns a stored pointer.
 */
#include "Orvendal/model/ComError.h"

#include <cstdio>

namespace Orvendal {

ComError::ComError(HRESULT hr) noexcept : m_hr(hr)
{
    // Eight hex digits make 51 characters, which fit m_Message's 64 with the NUL.
    std::snprintf(m_Message, sizeof m_Message, "metadata dispenser unavailable (HRESULT 0x%08X)",
                  static_cast<unsigned>(hr));
}

} // namespace Orvendal
