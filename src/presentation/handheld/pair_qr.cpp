/*
 * Keeps the QR symbol of one text as a small image and paints its dark modules scaled to the
 * largest square that fits, starting at the top left corner.
 */
#include "presentation/handheld/pair_qr.h"

#include "services/printing/qr_modules.h"

#include <QPainter>

namespace norvan {

PairQr::PairQr(const QString& text, QWidget* parent) : QWidget(parent) {
    setText(text);
}

void PairQr::setText(const QString& text) {
    // The null check lets the constructor's first call through even for an empty text, which
    // equals the initial m_text.
    if (text == m_text && !m_modules.isNull())
        return;
    m_text = text;
    m_modules = qrModules(text.toUtf8());
    update();
}

void PairQr::paintEvent(QPaintEvent*) {
    if (m_modules.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int n = m_modules.width();
    const int side = std::min(width(), height());
    // Module i spans ⌊i·side/n⌋ to ⌊(i+1)·side/n⌋, so neighbours share their edge exactly.
    const auto edge = [side, n](int i) { return int(qint64(i) * side / n); };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (m_modules.pixelIndex(x, y) != 1)
                continue;
            // QRect's corner points are inclusive, hence the minus 1. With 21 modules on 100
            // pixels the edges fall at 0, 4, 9 and 14, so widths alternate between 4 and 5 without
            // gaps.
            painter.fillRect(QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)),
                             Qt::black);
        }
    }
}

} // namespace norvan
