/*
 * Measures a tile's lines and badge once and paints them later as a stack of centred rows. The
 * constructor feeds append() in display order, and append() fixes each row's font, colour and box
 * while widening the block to its widest row. paint() changes nothing in the block; it scales the
 * painter to the given area and walks the rows downwards.
 */
#include "presentation/floor/table_tile_content.h"

#include "presentation/floor/floor_geometry.h"
#include "presentation/floor/floor_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace norvan {
namespace {

constexpr qreal kRowGap = 2;
constexpr int kBadgeSize = 11;
constexpr qreal kBadgePaddingX = 7;
constexpr qreal kBadgePaddingY = 1.5;

} // namespace

TableTileContent::TableTileContent(const TableTile& tile) {
    const auto addBadge = [&] {
        if (tile.badge)
            append(tile.badge->text, floorFont(kBadgeSize, QFont::DemiBold), tile.badge->textColor,
                   tile.badge->fill);
    };
    // A tile without lines still shows its badge; the loop below would never reach it.
    if (tile.lines.isEmpty())
        addBadge();
    for (qsizetype i = 0; i < tile.lines.size(); ++i) {
        const TableTileLine& line = tile.lines[i];
        append(line.text, floorFont(line.size, line.weight), line.color, std::nullopt);
        if (i == 0)
            addBadge();
    }
}

void TableTileContent::append(const QString& text, const QFont& font, const QColor& color,
                              std::optional<QColor> pill) {
    Row row;
    row.text = QStaticText(text);
    // Without this, text that looks like markup would be laid out as rich text and no longer match
    // the width measured below.
    row.text.setTextFormat(Qt::PlainText);
    row.text.setPerformanceHint(QStaticText::AggressiveCaching);
    row.font = font;
    row.color = color;
    row.pill = pill;
    const QFontMetricsF metrics(font);
    row.size = QSizeF(metrics.horizontalAdvance(text), metrics.height());
    // The pill's padding belongs to the row, so a badge text 30 by 14 takes a box 44 by 17, and
    // paint() moves the text in by the same padding.
    if (pill)
        row.size += QSizeF(2 * kBadgePaddingX, 2 * kBadgePaddingY);
    m_size = QSizeF(std::max(m_size.width(), row.size.width()),
                    m_size.height() + (m_rows.isEmpty() ? 0 : kRowGap) + row.size.height());
    m_rows.append(std::move(row));
}

void TableTileContent::paint(QPainter& painter, const QRectF& area) const {
    const qreal scale = fitDownScale(m_size, area.size());
    // An empty block or an area with no usable scale leaves before save(), so the painter's state
    // stays balanced.
    if (m_rows.isEmpty() || scale <= 0)
        return;
    painter.save();
    // With the origin at the area's centre, scaling shrinks the block towards that centre and a
    // row is centred by starting at minus half its width.
    painter.translate(area.center());
    painter.scale(scale, scale);
    qreal y = -m_size.height() / 2;
    for (const Row& row : m_rows) {
        const QRectF box(-row.size.width() / 2, y, row.size.width(), row.size.height());
        QPointF textAt = box.topLeft();
        if (row.pill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*row.pill);
            // A radius of half the height gives the pill fully round ends.
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            textAt += QPointF(kBadgePaddingX, kBadgePaddingY);
        }
        painter.setFont(row.font);
        painter.setPen(row.color);
        painter.drawStaticText(textAt, row.text);
        y += row.size.height() + kRowGap;
    }
    painter.restore();
}

} // namespace norvan
