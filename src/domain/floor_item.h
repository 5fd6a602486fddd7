#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>

namespace norvan {

// One kind of decorative drawing, with its shown label and default size.
struct FloorItemKind {
    QString key;
    QString label;
    qint64 width = 0;
    qint64 height = 0;

    bool operator==(const FloorItemKind&) const = default;
};

// The 14 kinds, in the order the floor editor offers them.
const QList<FloorItemKind>& floorItemKinds();
// The entry of a kind key; an unknown key (a newer program's kind, a damaged entry) draws as text.
const FloorItemKind& floorItemKind(const QString& key);

// A decorative drawing on a zone of the floor plan: bar counter, door, window, plant, text… Built in
// code as FloorItem{.id = …, .roomId = …, .kind = …}; to change one, copy it and assign the fields:
// id, roomId and kind stay.
struct FloorItem {
    // Initialised members, so designated initialisers may leave any of them out.
    QString id = {};
    QString roomId = {};
    QString kind = {};
    QString label = {}; // empty = the kind's label
    qint64 gridX = 0;
    qint64 gridY = 0;
    qint64 width = 0;    // 0 = the kind's default
    qint64 height = 0;   // 0 = the kind's default
    qint64 rotation = 0; // degrees
    qint64 color = 0;    // 0 = none, else ARGB

    // One entry of the floor item configurations: the configuration id with the keys of its data.
    // Throws std::invalid_argument when a required text is missing or a number is not an integer.
    static FloorItem fromConfig(const Json& entry);

    const FloorItemKind& type() const { return floorItemKind(kind); }
    qint64 effectiveWidth() const { return width > 0 ? width : type().width; }
    qint64 effectiveHeight() const { return height > 0 ? height : type().height; }
    QString shownLabel() const;
    bool sameLayout(const FloorItem& other) const;

    bool operator==(const FloorItem&) const = default;
};

} // namespace norvan
