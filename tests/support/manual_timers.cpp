/*
 * Keeps a clock that moves only on request, together with the timers waiting on it. Starting a
 * timer stores a shared entry and gives the caller a handle; dropping the handle disarms the
 * entry, which the next advance removes. Advancing steps from one due time to the next, so
 * callbacks see the clock at the moment they fire.
 */
#include "support/manual_timers.h"

#include <algorithm>

namespace norvan::test {

class ManualTimers::Handle : public PendingTimer {
public:
    explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    ~Handle() override { m_entry->alive = false; }

private:
    std::shared_ptr<Entry> m_entry;
};

TimerHandle ManualTimers::start(std::chrono::milliseconds delay, std::function<void()> fire, bool repeat) {
    auto entry = std::make_shared<Entry>();
    entry->due = m_now + delay.count();
    // A period of 0 marks a one-shot timer. A repeating one gets at least 1 ms, or advance would
    // fire it forever without reaching its target.
    entry->period = repeat ? std::max<qint64>(1, delay.count()) : 0;
    entry->fire = std::move(fire);
    m_entries.append(entry);
    return std::make_unique<Handle>(entry);
}

// Looks for the earliest entry again after each callback, so timers started or dropped by a
// callback count within the same advance.
void ManualTimers::advance(qint64 ms) {
    const qint64 target = m_now + ms;
    for (;;) {
        m_entries.removeIf([](const std::shared_ptr<Entry>& entry) { return !entry->alive; });
        std::shared_ptr<Entry> next;
        for (const auto& entry : std::as_const(m_entries)) {
            // The strict comparison lets the timer started first win when two fall due together.
            if (entry->due <= target && (!next || entry->due < next->due))
                next = entry;
        }
        if (!next)
            break;
        // After a stall the due time may lie in the past, and the clock must not go back. A 100 ms
        // repeating timer started at 0 and stalled to 250 fires once at 250 and is next due at
        // 350.
        m_now = std::max(m_now, next->due);
        // Like Qt's: a late periodic timer fires once and counts its period from then.
        if (next->period > 0)
            next->due = m_now + next->period;
        else
            next->alive = false;
        const auto fire = next->fire;
        fire();
    }
    m_now = target;
}

// Dropped and spent entries stay in the list until the next advance, so the list's size would
// count too many.
int ManualTimers::armed() const {
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [](const std::shared_ptr<Entry>& entry) { return entry->alive; }));
}

} // namespace norvan::test
