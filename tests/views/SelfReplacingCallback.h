#pragma once

#include <functional>
#include <memory>

namespace sorvandel::testing {

// What became of a callback that replaced the inputs holding it: how often it ran, and whether the values
// it captured were destroyed before its call had ended (the call then went on inside a destroyed object).
struct CallbackLifetime {
    int calls = 0;
    bool running = false;
    bool destroyedWhileRunning = false;
};

// A callback as the window makes them: it does what `replaceInputs` does (hand the view new inputs, which
// drop the ones holding this callback, as a pane made active does) and keeps a captured value whose end
// `lifetime` notes. The call reads nothing of its own after `replaceInputs`.
template <class... Args>
std::function<void(Args...)> selfReplacingCallback(const std::shared_ptr<CallbackLifetime>& lifetime,
                                                   std::function<void()> replaceInputs) {
    const std::shared_ptr<int> captured(new int(0), [weak = std::weak_ptr(lifetime)](int* value) {
        delete value;
        if (const std::shared_ptr<CallbackLifetime> alive = weak.lock(); alive && alive->running)
            alive->destroyedWhileRunning = true;
    });
    return [lifetime, captured, replaceInputs = std::move(replaceInputs)](Args...) {
        const std::shared_ptr<CallbackLifetime> state = lifetime;
        const std::function<void()> replace = replaceInputs;
        ++state->calls;
        state->running = true;
        replace();
        state->running = false;
    };
}

} // namespace sorvandel::testing
