#include "presentation/shell/timer_source.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace norvan {
namespace {

class QtPendingTimer : public PendingTimer {
public:
    QtPendingTimer(std::chrono::milliseconds delay, std::function<void()> fire, bool repeat)
        : m_timer(new QTimer) {
        m_timer->setSingleShot(!repeat);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [fire = std::move(fire)] {
            const auto call = fire; // the handle, and this lambda with it, may go inside the call
            call();
        });
        m_timer->start(delay);
    }
    // Later, not now: the timer may be inside its own timeout.
    ~QtPendingTimer() override {
        if (m_timer) {
            m_timer->stop();
            m_timer->disconnect();
            m_timer->deleteLater();
        }
    }

private:
    QPointer<QTimer> m_timer;
};

class QtTimerSource : public TimerSource {
public:
    QtTimerSource() { m_clock.start(); }
    TimerHandle start(std::chrono::milliseconds delay, std::function<void()> fire, bool repeat) override {
        return std::make_unique<QtPendingTimer>(delay, std::move(fire), repeat);
    }
    qint64 monotonicMs() const override { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
};

} // namespace

TimerSource& TimerSource::system() {
    static QtTimerSource source;
    return source;
}

} // namespace norvan
