#include "presentation/shell/elided_label.h"

#include <QEvent>

namespace norvan {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    setFullText(text, {});
}

void ElidedLabel::setFullText(const QString& text, const QStringList& shorter) {
    if (text == m_full && shorter == m_shorter && !this->text().isEmpty())
        return;
    m_full = text;
    m_shorter = shorter;
    fit();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("M…")), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void ElidedLabel::fit() {
    // A style sheet's font reaches the label only when it is polished: measured before, the text
    // was cut for one font and drawn in another.
    ensurePolished();
    // Qt's own test rounds against the text: one that fits to the pixel would still lose a letter.
    const int room = contentsRect().width();
    QString shown;
    for (const QString& wording : QStringList{m_full} + m_shorter) {
        if (fontMetrics().horizontalAdvance(wording) <= room) {
            shown = wording;
            break;
        }
    }
    if (shown.isNull())
        shown =
            fontMetrics().elidedText(m_shorter.isEmpty() ? m_full : m_shorter.last(), Qt::ElideRight, room);
    setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}

} // namespace norvan
