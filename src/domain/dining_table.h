#pragma once

#include "domain/json.h"
#include "domain/row.h"

#include <QString>

namespace norvan {

// A table on the floor plan. x and y are the positions of the oldest schema; the floor plan works on
// gridX and gridY, and its save writes both. To change a table, copy it and assign the fields: id, x
// and y stay.
struct DiningTable {
    QString id;
    QString roomId;
    QString name;
    double x = 0;
    double y = 0;
    qint64 seats = 0;
    qint64 gridX = 0;
    qint64 gridY = 0;
    QString shape = QStringLiteral("square"); // "round", "rectangle" and "bar" too
    qint64 width = 0;                         // 0 = the shape's default
    qint64 height = 0;                        // 0 = the default
    qint64 rotation = 0;                      // degrees
    qint64 color = 0;                         // 0 = no own colour, else ARGB
    QString tariffId;                         // empty = the zone's tariff

    static DiningTable fromRow(const Row& row);
    static qint64 defaultWidth(const QString& shape);

    // Whether a save would change anything on the plan; the legacy x and y do not count.
    bool sameLayout(const DiningTable& other) const;
    Json toLayoutJson() const;

    bool operator==(const DiningTable&) const = default;
};

} // namespace norvan
