/*
 * Fits one line of text to the label by trying point sizes from the largest down whenever the text
 * or the label's size changes. The whole text is kept apart from what QLabel shows, so text() may
 * be shortened while fullText() is not.
 */
#include "presentation/calculator/fitted_label.h"

#include <QFontMetrics>

namespace norvan {

FittedLabel::FittedLabel(int largestPointSize, int smallestPointSize, QWidget* parent)
    : QLabel(parent), m_largest(largestPointSize), m_smallest(smallestPointSize) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The text's width is ignored by the layout, so a long number shrinks instead of widening its
    // parent.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QFont largest = font();
    largest.setPointSize(m_largest);
    setFont(largest);
    setFixedHeight(QFontMetrics(largest).height());
}

void FittedLabel::setFullText(const QString& text) {
    m_full = text;
    fit();
}

QSize FittedLabel::minimumSizeHint() const {
    return {0, height()};
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedLabel::fit() {
    const int room = contentsRect().width();
    QFont sized = font();
    int size = m_largest;
    // The smallest size is not measured here; the check after the loop decides whether it fits or
    // is cut.
    for (; size > m_smallest; --size) {
        sized.setPointSize(size);
        if (QFontMetrics(sized).horizontalAdvance(m_full) <= room)
            break;
    }
    sized.setPointSize(size);
    if (sized != font())
        setFont(sized);
    const QFontMetrics metrics(sized);
    setText(metrics.horizontalAdvance(m_full) <= room ? m_full
                                                      : metrics.elidedText(m_full, Qt::ElideMiddle, room));
}

} // namespace norvan
