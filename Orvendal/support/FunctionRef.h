#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace Orvendal {

// A callable passed down a call and not kept: a pointer to it and a function that calls it. Unlike
// std::function it never allocates, however much the callable captures.
template <class Signature>
class FunctionRef;

template <class Result, class... Args>
class FunctionRef<Result(Args...)> {
public:
    template <class Callable, std::enable_if_t<!std::is_same_v<std::remove_cvref_t<Callable>, FunctionRef> &&
                                                   std::is_invocable_r_v<Result, Callable&, Args...>,
                                               int> = 0>
    FunctionRef(Callable&& callable) noexcept // NOLINT: converts as std::function does
        : m_pCallable(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          m_pCall([](void* pCallable, Args... args) -> Result {
              return (*static_cast<std::remove_reference_t<Callable>*>(pCallable))(std::forward<Args>(args)...);
          })
    {
    }

    Result operator()(Args... args) const { return m_pCall(m_pCallable, std::forward<Args>(args)...); }

private:
    void* m_pCallable;
    Result (*m_pCall)(void*, Args...);
};

} // namespace Orvendal
