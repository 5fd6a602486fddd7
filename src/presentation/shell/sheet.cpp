#include "presentation/shell/sheet.h"

#include <QCoreApplication>
#include <QPainter>

namespace norvan {

Sheet::Sheet(QWidget* parent) : QWidget(parent) {
    m_promise.start();
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

Sheet::~Sheet() {
    if (!m_answered) {
        m_answered = true;
        m_promise.addResult(QVariant());
        m_promise.finish();
    }
}

void Sheet::fitContent(QWidget* changed) {
    // Each layout between the widget and the sheet is told first, so the size asked for is the new one.
    for (QWidget* w = changed; w && w != this; w = w->parentWidget())
        w->updateGeometry();
    if (QWidget* backdrop = parentWidget(); backdrop && isVisible()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(backdrop, &request);
    }
}

void Sheet::finish(const QVariant& answer) {
    if (m_answered)
        return;
    m_answered = true;
    m_promise.addResult(answer);
    m_promise.finish();
    Q_EMIT finished();
}

} // namespace norvan
