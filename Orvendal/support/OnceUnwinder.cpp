/*
 * Forces one exception through a std::call_once block and discards it.
 */
#include "Orvendal/support/OnceUnwinder.h"

#include <mutex>
#include <new>
#include <system_error>

namespace Orvendal {

void LoadOnceUnwinder() noexcept
{
    // The static's initializer runs once, even when several threads make the first call together.
    static const bool loaded = [] {
        std::once_flag once;
        try {
            std::call_once(once, [] { throw std::bad_alloc(); });
        } catch (const std::bad_alloc&) {
        } catch (const std::system_error&) {
        }
        return true;
    }();
    static_cast<void>(loaded);
}

} // namespace Orvendal
