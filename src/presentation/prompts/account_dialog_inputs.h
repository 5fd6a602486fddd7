#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"
#include "domain/room.h"
#include "domain/tab_order.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// What the account options' pages and dialogs are opened with and what they answer. None of them
// writes: the opener hands the answer to the store.

// In this order: the account goes to another table or into another account; tables join it or
// leave it; some units pass to another account; a floor action first picks the account.
enum class TableMoveMode { move, join, units, source };

struct TableMoveRequest {
    TableMoveMode mode = TableMoveMode::move;
    std::optional<TabOrder> order; // none in source mode
    QString followUp = QStringLiteral("move");
    std::optional<QString> roomId; // the room shown first in source mode
    QList<DiningTable> tables;
    QList<Room> rooms;
    QList<FloorItem> floorItems;
    QList<TabOrder> orders;
};

struct TableMoveResult {
    std::optional<QString> tableId;
    std::optional<QString> orderId;
    std::optional<QStringList> joined; // join mode: the tables joined at the end, main one excluded
    bool operator==(const TableMoveResult&) const = default;
};

struct MoveUnitsRequest {
    TabOrder source;
    QString sourceName;
    QString targetName;
    bool targetFree = false; // a free table: the units open its account
};

// "¿Con qué tarifa sigue?": true keeps the account's tariff, false takes the table's.
struct KeepTariffRequest {
    QString currentName;
    QString nextName;
    QColor currentColor;
    QColor nextColor;
};

} // namespace norvan

Q_DECLARE_METATYPE(norvan::TableMoveResult)
