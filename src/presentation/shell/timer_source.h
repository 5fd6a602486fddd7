#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace norvan {

// A timer started by a TimerSource; destroying it cancels it. A timer may be destroyed from its
// own callback.
class PendingTimer {
public:
    virtual ~PendingTimer() = default;
};

using TimerHandle = std::unique_ptr<PendingTimer>;

// Where the main screen's timers and its monotonic clock come from; tests put a manual one in.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual TimerHandle start(std::chrono::milliseconds delay, std::function<void()> fire,
                              bool repeat = false) = 0;
    // Milliseconds of a clock that never jumps (a change of the local time leaves it alone).
    virtual qint64 monotonicMs() const = 0;

    // Qt's timers on the event loop and its monotonic clock.
    static TimerSource& system();
};

} // namespace norvan
