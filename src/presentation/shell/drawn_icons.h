#pragma once

#include "presentation/shell/symbol_icons.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <functional>

class QPainter;

namespace norvan {

// The one way to paint an icon in code: `draw` paints in units on a transparent, antialiased
// pixmap of `size` units at `ratio` pixels a unit.
QPixmap paintedPixmap(QSize size, qreal ratio, const std::function<void(QPainter&)>& draw);
QIcon paintedIcon(QSize size, qreal ratio, const std::function<void(QPainter&)>& draw);

// symbolIcon's drawing of a symbol the icon set lacks, in the given ink; null for the set's own.
QPixmap drawnSymbol(Symbol symbol, const QColor& color);

} // namespace norvan
