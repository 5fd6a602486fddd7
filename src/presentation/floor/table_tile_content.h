#pragma once

#include "presentation/floor/table_tile.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <optional>

class QPainter;

namespace norvan {

// The label block of a tile, laid out once: the lines stacked and centred, the badge under the first.
// A canvas keeps it while the tile stays the same, so a frame only draws prepared text.
class TableTileContent {
public:
    TableTileContent() = default;
    explicit TableTileContent(const TableTile& tile);

    // Unscaled, in plan units.
    QSizeF size() const { return m_size; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // Scaled down (never up) to fit the area, centred and upright.
    void paint(QPainter& painter, const QRectF& area) const;

private:
    struct Row {
        QStaticText text;
        QFont font;
        QColor color;
        QSizeF size;                // the row's box: the text, or the badge's pill
        std::optional<QColor> pill; // the badge's fill
    };
    void append(const QString& text, const QFont& font, const QColor& color, std::optional<QColor> pill);

    QList<Row> m_rows;
    QSizeF m_size;
};

} // namespace norvan
