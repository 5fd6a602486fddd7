#pragma once

#include "presentation/shell/timer_source.h"

#include <QList>
#include <memory>

namespace norvan::test {

// Timers that fire only when the test moves the clock on, in the order they fall due.
class ManualTimers : public TimerSource {
public:
    TimerHandle start(std::chrono::milliseconds delay, std::function<void()> fire,
                      bool repeat = false) override;
    qint64 monotonicMs() const override { return m_now; }

    // Moves the clock on by `ms`, firing what falls due on the way.
    void advance(qint64 ms);
    // Moves the clock on without firing anything: the event loop was blocked.
    void stall(qint64 ms) { m_now += ms; }
    // Timers still armed.
    int armed() const;

private:
    struct Entry {
        qint64 due = 0;
        qint64 period = 0;
        std::function<void()> fire;
        bool alive = true;
    };
    class Handle;

    qint64 m_now = 0;
    QList<std::shared_ptr<Entry>> m_entries;
};

} // namespace norvan::test
