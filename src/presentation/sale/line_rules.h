#pragma once

#include "domain/family.h"
#include "domain/order_line.h"
#include "domain/removal_scope.h"
#include "domain/tab_order.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// What the keypad and the line flows decide from the account on screen, without the store.

// «2 × Caña»: the line a discount or an invitation acts on, as the waiter reads it on the account.
QString lineCaption(const OrderLine& line);

// The typed number as a whole number; none when empty or holding a comma.
std::optional<qint64> wholeNumber(const QString& buffer);

// The live lines of the account that are extras of the line.
QList<OrderLine> extrasOf(const TabOrder& order, const QString& lineId);
// The line's quantity and its extras', by line id, as the store must still find them.
QMap<QString, qint64> quantitySnapshot(const TabOrder& order, const OrderLine& line);
// Extras that cannot leave in proportion when `units` of the line leave: none when every unit
// leaves, else those whose quantity is not a multiple of the line's.
QList<OrderLine> extrasToAsk(const TabOrder& order, const OrderLine& line, qint64 units);

// What VARIOS opens its dialog with: a typed price (with a comma) for one unit, else a quantity
// of 1..999 and no price.
struct FreeItemAmounts {
    std::optional<qint64> price;
    qint64 quantity = 1;
};
FreeItemAmounts freeItemAmounts(const QString& buffer);

// Where a free item may be prepared: bar, kitchen, then the families' destinations, each once.
QStringList freeItemDestinations(const QList<Family>& families);

// The seats of the live lines, each once, in the order of their first line.
QList<qint64> accountSeats(const TabOrder& order);

// The units a removal may touch in each scope, and the chooser's texts for a line.
struct VoidChoice {
    qint64 sent = 0;
    qint64 unsent = 0;
    bool asksScope() const { return sent > 0 && unsent > 0; }
    RemovalScope onlyScope() const { return sent > 0 ? RemovalScope::sent : RemovalScope::unsent; }
    qint64 count(RemovalScope scope) const { return scope == RemovalScope::sent ? sent : unsent; }
};
VoidChoice voidChoice(const OrderLine& line);
// `classic` names sent units "Enviadas" also when they were served at the bar.
QStringList voidScopeLabels(const OrderLine& line, bool classic = false);
// "1 unidad", "2 unidades", … up to `count`.
QStringList unitLabels(qint64 count);

} // namespace norvan
