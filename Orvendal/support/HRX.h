#pragma once

#include "Orvendal/metadata/Types.h"

namespace Orvendal {

// The failure gate for metadata calls: assigning a failing HRESULT throws that HRESULT itself.
class HRX {
public:
    HRX& operator=(HRESULT hr)
    {
        m_hr = hr;
        if (FAILED(hr))
            throw hr;
        return *this;
    }

    operator HRESULT() const noexcept { return m_hr; }

private:
    HRESULT m_hr = 0;
};

} // namespace Orvendal
