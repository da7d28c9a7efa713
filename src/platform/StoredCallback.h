#pragma once

#include <type_traits>
#include <utility>

namespace sorvandel {

namespace detail {

// An argument as the stored callback receives it: a non-const lvalue is an out parameter the caller
// reads afterwards and passes through; anything else is copied, so that it may not live in the inputs
// that the callback replaces.
template <class T>
decltype(auto) ownedArgument(T&& value) {
    if constexpr (std::is_lvalue_reference_v<T> && !std::is_const_v<std::remove_reference_t<T>>)
        return std::forward<T>(value);
    else
        return std::decay_t<T>(std::forward<T>(value));
}

} // namespace detail

// Calls a callback that a view, bar or sheet keeps (a member of its inputs, commands or environment)
// from a copy of it, with copies of the arguments. Such a callback often reaches the window, which hands
// the same widget new inputs: called in place, it would destroy itself (and every value it captured)
// while it still runs. Returns the callback's result, or a value-initialised result when it is unset.
// Every stored callback of the views, bars and sheets is called through here (scripts/check-callbacks).
template <class F, class... Args>
auto callStored(const F& callback, Args&&... args) {
    using Result = decltype(callback(detail::ownedArgument(std::forward<Args>(args))...));
    if (!callback) {
        if constexpr (std::is_void_v<Result>)
            return;
        else
            return Result{};
    }
    const F running = callback;
    return running(detail::ownedArgument(std::forward<Args>(args))...);
}

} // namespace sorvandel
