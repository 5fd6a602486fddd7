#pragma once

#include "domain/dining_table.h"
#include "domain/json.h"
#include "domain/room.h"
#include "domain/tab_order.h"
#include "presentation/floor/table_tile.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// The rules of a table's tile on the floor, as values: which accounts it has, how it is coloured and
// what it says. The floor section builds each tile from them at every redraw.

// The accounts on a table, its own or joined to it, oldest first as the list is.
QList<const TabOrder*> tableAccounts(const QString& tableId, const QList<TabOrder>& orders);
// Whole minutes from `since` to `now` as elapsed time; a time in the future counts 0.
qint64 minutesSince(const QDateTime& since, const QDateTime& now);
// 0 minutes switches the rule off.
bool neglected(const TabOrder& order, int neglectedMinutes, const QDateTime& now);
// Units waiting for their course's march.
bool heldCourses(const TabOrder& order);
QColor tileFill(const TabOrder* order, bool isNeglected, const QColor& primaryContainer);
// A preparation ticket of the account that did not print: failed outweighs uncertain, uncertain
// a destination without a printer.
std::optional<TicketPrint> unprintedTicket(const TabOrder& order);
// The account's own states: the bill or a part paid, what «Enviar» would send, the held courses.
// The tile shows the bill or part on a line, the counts on the next, and a ticket that did not
// print on a red line after them.
QString tileStateLine(const TabOrder& order);
// The account chip's second part: what «Enviar» would send, the held units, then a ticket that did
// not print.
QString accountChipState(const TabOrder& order);
// Black over a light fill, white over a dark one.
QColor badgeTextColor(const QColor& fill);
// The table's own tariff, else its zone's (its configuration, else its built-in tariff's name).
QString tableTariffId(const DiningTable& table, const QList<Room>& rooms);

// What the floor needs to know besides the table.
struct TileContext {
    const QList<TabOrder>* orders = nullptr;
    const QList<Room>* rooms = nullptr;
    const QList<Json>* tariffs = nullptr;
    QString tariffOnTables; // the terminal option: "siempre", "nunca" or "distinta"
    int neglectedMinutes = 20;
    QDateTime now;
    QColor primaryContainer;
};

std::optional<TableTileBadge> tariffBadge(const DiningTable& table, const TileContext& context);
TableTile tableTile(const DiningTable& table, const TileContext& context);
// The display name of a tariff id: its configuration's name, else the id.
QString tariffDisplayName(const QString& tariffId, const QList<Json>& tariffs);

} // namespace norvan
