#pragma once

#include "domain/tab_order.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

// The keypad number typed before a product: a whole number is the quantity, an amount with a
// comma the price of a product that asks its price. A refusal leaves the number for correcting.
struct EntryAmounts {
    qint64 quantity = 1;
    std::optional<qint64> askedPrice;
    std::optional<QString> refusal;
};
EntryAmounts readEntryBuffer(const QString& buffer, bool asksPrice);

// The name of a new bar account: one more than the open accounts without a table.
QString nextBarLabel(const QList<TabOrder>& orders);

} // namespace norvan
