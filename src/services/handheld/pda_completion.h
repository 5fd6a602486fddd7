#pragma once

#include <QTimer>
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace norvan {

// A one-shot event that coroutines wait for. Waiters resume from the event loop, never inside
// the call that completes it, so a socket handler that completes it may still touch its socket.
class PdaCompletion {
public:
    bool done() const { return m_state->done; }
    void complete() {
        if (m_state->done)
            return;
        m_state->done = true;
        for (const auto handle : std::exchange(m_state->waiters, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const { return state->done; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            void await_resume() const {}
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace norvan
