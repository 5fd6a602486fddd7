/*
 * Draws a small square table with four seats around it and either a label or an icon glyph in the
 * middle. The constructor and set() fill the same three values, and paintEvent reads them afresh
 * on each repaint, so set() only has to store them and ask for an update. The side length is fixed
 * at construction and scales the table and its seats.
 */
#include "presentation/floor/table_pictogram.h"
#include "presentation/shell/theme.h"

#include <QPainter>

namespace norvan {

TablePictogram::TablePictogram(QString label, QColor color, QString icon, int size, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_color(std::move(color)), m_icon(std::move(icon)),
      m_size(size) {
    setFixedSize(size, size);
    // The label is painted rather than held by a text widget, so assistive tools get it through
    // the accessible name, which set() must keep in step.
    setAccessibleName(m_label);
}

void TablePictogram::set(QString label, QColor color, QString icon) {
    m_label = std::move(label);
    m_color = std::move(color);
    m_icon = std::move(icon);
    setAccessibleName(m_label);
    update();
}

void TablePictogram::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal size = m_size;
    const qreal unit = 0.2 * size;
    const qreal side = 0.66 * size;
    // At size 76 the table is 50.16 wide with 12.92 left around it. A seat is 10.64 deep, so it
    // ends 2.28 inside the widget and is not clipped.
    const QRectF square((size - side) / 2, (size - side) / 2, side, side);
    QColor seat = m_color;
    seat.setAlphaF(0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(seat);
    const qreal along = 1.6 * unit;
    const qreal across = 0.7 * unit;
    const QPointF c = square.center();
    // Top, bottom, left, right: each just outside the table's edge.
    p.drawRoundedRect(QRectF(c.x() - along / 2, square.top() - across, along, across), 4, 4);
    p.drawRoundedRect(QRectF(c.x() - along / 2, square.bottom(), along, across), 4, 4);
    p.drawRoundedRect(QRectF(square.left() - across, c.y() - along / 2, across, along), 4, 4);
    p.drawRoundedRect(QRectF(square.right(), c.y() - along / 2, across, along), 4, 4);
    p.setBrush(m_color);
    p.drawRoundedRect(square, 10, 10);
    p.setPen(themeColor(Role::onFilled));
    if (!m_label.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(18);
        font.setWeight(QFont::Black);
        const qreal room = side - 8;
        const qreal wide = QFontMetricsF(font).horizontalAdvance(m_label);
        // The label shrinks in proportion to its width: at size 76 the room is 42.16, so one 84.32
        // wide at 18 pixels drops to 9. The floor of 6 lets a very long one run past the room.
        if (wide > room)
            font.setPixelSize(qMax(6, int(18 * room / wide)));
        p.setFont(font);
        p.drawText(square, Qt::AlignCenter, m_label);
    } else if (!m_icon.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(int(0.34 * size));
        p.setFont(font);
        p.drawText(square, Qt::AlignCenter, m_icon);
    }
}

} // namespace norvan
