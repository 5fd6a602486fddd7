#include "presentation/shell/feedback_state.h"

#include <QTimer>

namespace norvan {

FeedbackState::FeedbackState(QObject* parent) : QObject(parent), m_hide(new QTimer(this)) {
    m_hide->setSingleShot(true);
    connect(m_hide, &QTimer::timeout, this, [this] {
        m_visible = false;
        Q_EMIT changed();
    });
}

void FeedbackState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void FeedbackState::setNotice(const std::optional<QString>& text, int durationMs, quint64 serial) {
    // A redraw hands the notice shown again with its serial; a new notice (a second save) runs its
    // whole duration, even over the same words still showing.
    const bool givenAgain = text && serial != m_serial;
    m_serial = serial;
    if (text == m_notice && !givenAgain)
        return;
    m_notice = text;
    m_hide->stop();
    m_visible = text.has_value();
    if (m_visible)
        m_hide->start(durationMs);
    Q_EMIT changed();
}

FeedbackState::Shown FeedbackState::shown() const {
    if (m_busy)
        return Shown::busy;
    return m_visible ? Shown::notice : Shown::nothing;
}

} // namespace norvan
