/*
 * Works out what a table's tile shows from the orders, rooms, tariffs and the time: its fill, its
 * tariff badge and its lines of text. tableTile brings the rules together: it finds the table's
 * accounts, colours the tile by the first, then returns early for a free table, a joined one and
 * one with several accounts. Colour and texts take their unit counts from the same
 * ordinarySendUnits and heldUnits. Nothing is kept between calls, and the orders handed out are
 * pointers into the caller's list.
 */
#include "presentation/floor/floor_tiles.h"

#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/ordinary_send.h"
#include "domain/plural.h"
#include "presentation/shell/theme.h"

#include <algorithm>
#include <cmath>

namespace norvan {
namespace {

// The first entry with this id, as a pointer into the caller's list, good only while that list
// stays unchanged. Entries whose id is missing or no string are passed over; null when none
// matches.
const Json* tariffEntry(const QString& tariffId, const QList<Json>& tariffs) {
    const std::string id = tariffId.toStdString();
    for (const Json& entry : tariffs) {
        const Json* field = jsonField(entry, "id");
        if (field && field->is_string() && field->get<std::string>() == id)
            return &entry;
    }
    return nullptr;
}

const Room* roomOf(const DiningTable& table, const QList<Room>& rooms) {
    const auto found =
        std::find_if(rooms.begin(), rooms.end(), [&](const Room& room) { return room.id == table.roomId; });
    return found == rooms.end() ? nullptr : &*found;
}

// The relative luminance of sRGB.
double luminance(const QColor& color) {
    // Undoes the sRGB curve of one channel before weighting, as the weights hold for linear light:
    // a channel of 0.5 becomes about 0.21.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

QList<const TabOrder*> tableAccounts(const QString& tableId, const QList<TabOrder>& orders) {
    QList<const TabOrder*> accounts;
    for (const TabOrder& order : orders) {
        // An order that matches both ways is still added once. The pointers lead into orders,
        // which must outlive the result and not change meanwhile.
        if (order.tableId == tableId || order.tables.contains(tableId))
            accounts.append(&order);
    }
    return accounts;
}

qint64 minutesSince(const QDateTime& since, const QDateTime& now) {
    // Milliseconds since the epoch: a clock change moves neither instant.
    const qint64 elapsed = since.msecsTo(now);
    // Division drops the started minute: 59999 ms give 0 and 60000 give 1.
    return elapsed <= 0 ? 0 : elapsed / 60000;
}

bool neglected(const TabOrder& order, int neglectedMinutes, const QDateTime& now) {
    // An account that never sent anything has no time to count from and is not neglected. With a
    // limit of 20, 19 minutes 59 seconds is not yet neglect and 20 minutes is.
    return order.lastSentAt && neglectedMinutes >= 1 &&
           minutesSince(*order.lastSentAt, now) >= neglectedMinutes;
}

bool heldCourses(const TabOrder& order) {
    return heldUnits(order) >= 1;
}

// The first case that holds decides, so the order of the checks is their ranking: neglect covers
// all the others, and an account both part paid and with its bill requested takes the paid colour.
// The check for a null order must stay ahead of those that read it. primaryContainer is left for
// an account with none of these states.
QColor tileFill(const TabOrder* order, bool isNeglected, const QColor& primaryContainer) {
    if (order && isNeglected)
        return themeColor(Role::tableNeglected);
    if (!order)
        return themeColor(Role::tableFree);
    if (order->paid >= 1)
        return themeColor(Role::tablePaid);
    if (order->billRequested)
        return themeColor(Role::tableBill);
    // What «Enviar» would send outweighs a held course: the waiter has something to do.
    if (ordinarySendUnits(*order) >= 1)
        return themeColor(Role::tableUnsent);
    if (heldCourses(*order))
        return themeColor(Role::tableHeld);
    return primaryContainer;
}

std::optional<TicketPrint> unprintedTicket(const TabOrder& order) {
    std::optional<TicketPrint> worst;
    for (const OrderLine& line : order.lines) {
        const auto print = order.unprinted.constFind(line.id);
        if (line.voided || print == order.unprinted.constEnd())
            continue;
        // Smaller means worse here, so the ranking rests on the order of the TicketPrint values.
        // Voided lines were left out above, whatever their ticket did.
        if (!worst || *print < *worst)
            worst = print.value();
    }
    return worst;
}

namespace {

std::optional<QString> unprintedTicketText(const TabOrder& order) {
    // A line's ticket comes before a notice: the notice is named only when no unvoided line has a
    // ticket unprinted.
    const std::optional<TicketPrint> print = unprintedTicket(order);
    // A notice about the account (its allergy, its notes) the preparers have not read.
    if (!print && order.unprintedNotice)
        return *order.unprintedNotice == TicketPrint::noPrinter ? QStringLiteral("Aviso sin impresora")
                                                                : QStringLiteral("Aviso sin imprimir");
    if (!print)
        return std::nullopt;
    switch (*print) {
    case TicketPrint::failed:
        return QStringLiteral("Comanda sin imprimir");
    case TicketPrint::noPrinter:
        return ticketPrintText(TicketPrint::noPrinter);
    case TicketPrint::uncertain:
        break;
    }
    return ticketPrintText(TicketPrint::uncertain);
}

} // namespace

QString accountChipState(const TabOrder& order) {
    // The units to send are stated even at 0, unlike the other parts: two held units alone read "0
    // por enviar · 2 en espera".
    QString state = QString::number(ordinarySendUnits(order)) + QStringLiteral(" por enviar");
    if (const qint64 held = heldUnits(order); held >= 1)
        state += QStringLiteral(" · ") + QString::number(held) + QStringLiteral(" en espera");
    // After the account's own state, never instead of it.
    if (const std::optional<QString> unprinted = unprintedTicketText(order))
        state += QStringLiteral(" · ") + *unprinted;
    return state;
}

namespace {

// The account's own states as the tile shows them: the bill or a part paid, then the kitchen's
// counts, each on a line of its own so that a small tile keeps them legible.
QStringList tileStates(const TabOrder& order) {
    // Counted as «Enviar» counts: a held course is said apart and never hides units never sent.
    QStringList states;
    // A requested bill hides the part payment, so the two share one line at most.
    if (order.billRequested)
        states.append(billRequestedText(order));
    else if (order.paid >= 1)
        states.append(QStringLiteral("Cobro parcial"));
    QStringList counts;
    if (const qint64 toSend = ordinarySendUnits(order); toSend >= 1)
        counts.append(QString::number(toSend) + QStringLiteral(" por enviar"));
    if (const qint64 held = heldUnits(order); held >= 1) {
        // The long wording, without a number, is for held units that are all there is to say. With
        // 2 units to send and 3 held the line reads "2 por enviar · 3 en espera".
        counts.append(states.isEmpty() && counts.isEmpty()
                          ? QStringLiteral("En espera de marchar")
                          : QString::number(held) + QStringLiteral(" en espera"));
    }
    if (!counts.isEmpty())
        states.append(counts.join(QStringLiteral(" · ")));
    // Keeps the list from ever being empty: an account with nothing to send, hold or pay says it
    // was sent.
    if (states.isEmpty())
        states.append(QStringLiteral("Enviada a preparación"));
    return states;
}

} // namespace

QString tileStateLine(const TabOrder& order) {
    // The tile's separate lines put into one, such as "Cobro parcial · 2 por enviar · 1 en
    // espera".
    return tileStates(order).join(QStringLiteral(" · "));
}

QColor badgeTextColor(const QColor& fill) {
    // The cut is on luminance, not on the channel values: a mid grey of 0.5 has about 0.21 and
    // takes white, pure yellow has about 0.93 and takes black.
    return luminance(fill) > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

QString tableTariffId(const DiningTable& table, const QList<Room>& rooms) {
    if (!table.tariffId.isEmpty())
        return table.tariffId;
    const Room* room = roomOf(table, rooms);
    // Empty when the table has no tariff of its own and its room is not in the list.
    return room ? room->effectiveTariff() : QString();
}

QString tariffDisplayName(const QString& tariffId, const QList<Json>& tariffs) {
    if (const Json* entry = tariffEntry(tariffId, tariffs)) {
        const Json* name = jsonField(*entry, "name");
        // An entry with a missing, empty or non-text name falls through to the id.
        if (name && name->is_string() && !name->get<std::string>().empty())
            return QString::fromStdString(name->get<std::string>());
    }
    return tariffId;
}

std::optional<TableTileBadge> tariffBadge(const DiningTable& table, const TileContext& context) {
    if (context.tariffOnTables == QStringLiteral("nunca"))
        return std::nullopt;
    const QString tariffId = tableTariffId(table, *context.rooms);
    const Room* room = roomOf(table, *context.rooms);
    // Any option but "siempre" and "nunca" shows the badge only where the tariff differs from the
    // room's. A table whose room is not found has nothing to compare with and keeps its badge.
    if (context.tariffOnTables != QStringLiteral("siempre") && room && tariffId == room->effectiveTariff())
        return std::nullopt;
    const Json* entry = tariffEntry(tariffId, *context.tariffs);
    // An id without an entry still gets a badge, with the colour tariffColor gives for an empty
    // Json and the id as its text.
    const QColor fill = QColor::fromRgba(quint32(tariffColor(entry ? *entry : Json())));
    return TableTileBadge{tariffDisplayName(tariffId, *context.tariffs), fill, badgeTextColor(fill)};
}

TableTile tableTile(const DiningTable& table, const TileContext& context) {
    // The context's orders, rooms and tariffs are dereferenced without a check, so they must be
    // set before the call.
    const QList<const TabOrder*> accounts = tableAccounts(table.id, *context.orders);
    const TabOrder* order = accounts.isEmpty() ? nullptr : accounts.first();
    // Only the first account is tested, so with several on a table a later one that waits too long
    // does not colour the tile.
    const bool isNeglected = order && neglected(*order, context.neglectedMinutes, context.now);
    TableTile tile;
    tile.fill = tileFill(order, isNeglected, context.primaryContainer);
    tile.badge = tariffBadge(table, context);
    tile.lines.append(TableTileLine{table.name, QFont::Bold});
    if (!order) {
        tile.lines.append(
            TableTileLine{QStringLiteral("Libre · ") + countLabel(table.seats, u"plaza", u"plazas")});
        return tile;
    }
    // A table joined to another's account says so, and the amount stands once, on that table. A
    // second account opened on a table names it among its tables alone: it is no join.
    const QString home = order->tableId.value_or(order->tables.value(0));
    // An account whose home is table A and which also lists B shows its amount on A, while B names
    // the account and stops here. Without a tableId the first of its tables is the home.
    if (accounts.size() == 1 && home != table.id) {
        tile.lines.append(TableTileLine{QStringLiteral("Unida a ") + order->label, QFont::Normal, 11});
        return tile;
    }
    // Every account of the table counts: the first alone hid what the others owe.
    if (accounts.size() > 1) {
        // Two accounts with 1250 and 800 pending show one amount, for 2050.
        qint64 pending = 0;
        for (const TabOrder* each : accounts)
            pending += each->pending();
        tile.lines.append(TableTileLine{money(pending)});
        tile.lines.append(TableTileLine{countLabel(accounts.size(), u"cuenta abierta", u"cuentas abiertas"),
                                        QFont::Normal, 11});
        return tile;
    }
    tile.lines.append(TableTileLine{money(order->pending())});
    for (const QString& state : tileStates(*order))
        tile.lines.append(TableTileLine{state, QFont::Normal, 11});
    // Paper the kitchen never got, on a line of its own under the account's state.
    if (const std::optional<QString> unprinted = unprintedTicketText(*order))
        tile.lines.append(TableTileLine{*unprinted, QFont::Bold, 11, themeColor(Role::danger)});
    // An account that has sent nothing yet has no such line.
    if (order->lastSentAt) {
        tile.lines.append(TableTileLine{QString::number(minutesSince(*order->lastSentAt, context.now)) +
                                            QStringLiteral(" min · última comanda"),
                                        QFont::Normal, 11});
    }
    return tile;
}

} // namespace norvan
