#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "browser/TaskControl.h"

namespace sorvandel {

// One answer that one suspended coroutine waits for (a question put to the user). The coroutine awaits
// answer(); whoever holds the OneShotAnswer gives the value with resolve(). The waiter is resumed
// exactly once, on the next turn of the main loop: with the value, or with no value when the holder
// dismisses the question, or drops it unanswered (its owner went away). Later calls do nothing.
//
// Move-only; moving hands over the duty to answer. Main thread only.
template <class T>
class OneShotAnswer {
    struct State {
        std::optional<T> value;
        bool delivered = false;
        std::coroutine_handle<> waiter;
    };

public:
    OneShotAnswer()
        : m_state(std::make_shared<State>()) {}
    OneShotAnswer(OneShotAnswer&& other) noexcept
        : m_state(std::exchange(other.m_state, nullptr)) {}
    OneShotAnswer& operator=(OneShotAnswer&& other) noexcept {
        if (this != &other) {
            dismiss();
            m_state = std::exchange(other.m_state, nullptr);
        }
        return *this;
    }
    OneShotAnswer(const OneShotAnswer&) = delete;
    OneShotAnswer& operator=(const OneShotAnswer&) = delete;
    ~OneShotAnswer() { dismiss(); }

    // Delivers the answer (none: cancelled) unless one was delivered already.
    void resolve(std::optional<T> value) {
        if (!m_state || m_state->delivered)
            return;
        m_state->delivered = true;
        m_state->value = std::move(value);
        if (m_state->waiter)
            resumeOnNextTurn(std::exchange(m_state->waiter, {}));
    }
    void dismiss() { resolve(std::nullopt); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->delivered; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
        std::optional<T> await_resume() { return std::move(state->value); }
    };
    // What the waiting coroutine awaits (one waiter; await a named local, see NextTurn).
    Awaiter answer() const { return {m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace sorvandel
