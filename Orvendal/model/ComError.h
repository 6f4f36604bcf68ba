#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/Export.h"

#include <exception>

namespace Orvendal {

// Raised when the metadata dispenser cannot be obtained; carries the failing step's HRESULT.
class ORVENDAL_API ComError : public std::exception {
public:
    explicit ComError(HRESULT hr) noexcept;

    HRESULT Error() const noexcept { return m_hr; }
    const char* what() const noexcept override { return m_Message; }

private:
    HRESULT m_hr;
    char m_Message[64];
};

} // namespace Orvendal
