#pragma once

#include "presentation/shell/theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// One line of a table tile's label block.
struct TableTileLine {
    QString text = {};
    int weight = QFont::Normal;
    int size = 13; // plan units
    QColor color = themeColor(Role::lightInk);

    bool operator==(const TableTileLine&) const = default;
};

// A pill under the tile's first line (the tariff of the table, a role in a move).
struct TableTileBadge {
    QString text = {};
    QColor fill = {};
    QColor textColor = {};

    bool operator==(const TableTileBadge&) const = default;
};

// What a screen shows of one table on the plan, as a value the canvas paints: the table's box with
// this fill and border, and the label block upright over it.
struct TableTile {
    std::optional<QColor> fill = {};        // none leaves the box unfilled
    std::optional<QColor> borderColor = {}; // none: the table's own colour, else a light grey of width 1
    qreal borderWidth = 3;                  // when a border colour or an own colour applies
    QList<TableTileLine> lines = {};
    std::optional<TableTileBadge> badge = {};

    bool operator==(const TableTile&) const = default;
};

} // namespace norvan
