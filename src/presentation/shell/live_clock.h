#pragma once

#include <QDateTime>
#include <QLabel>
#include <functional>

class QTimer;

namespace norvan {

// "HH:MM:SS" on a 24-hour clock.
QString liveClockText(const QDateTime& time);

// The running clock of the sale and sign-in screens: reads its time source every second.
class LiveClock : public QLabel {
    Q_OBJECT

public:
    using TimeSource = std::function<QDateTime()>;
    explicit LiveClock(
        TimeSource now = [] { return QDateTime::currentDateTime(); }, QWidget* parent = nullptr);

    void tick();

private:
    TimeSource m_now;
    QTimer* m_timer;
};

} // namespace norvan
