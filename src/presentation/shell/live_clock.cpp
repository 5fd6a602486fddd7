/*
 * Shows the time from a caller-supplied source, refreshed by a one-second timer that is a child of
 * the label and goes with it.
 */
#include "presentation/shell/live_clock.h"

#include <QTimer>

namespace norvan {

QString liveClockText(const QDateTime& time) {
    return time.time().toString(QStringLiteral("HH:mm:ss"));
}

// `now` must be callable: the constructor already ticks once, so the label has text before the
// first timeout.
LiveClock::LiveClock(TimeSource now, QWidget* parent)
    : QLabel(parent), m_now(std::move(now)), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("liveClock"));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont font = this->font();
    font.setBold(true);
    font.setStyleHint(QFont::Monospace); // equal-width digits keep the clock from jittering
    font.setFamilies({QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"), font.family()});
    setFont(font);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &LiveClock::tick);
    m_timer->start();
    tick();
}

void LiveClock::tick() {
    setText(liveClockText(m_now()));
}

} // namespace norvan
