/*
 * Turns the keypad text typed before a product into a quantity or a price, and names new bar
 * accounts by counting the open ones; both work on their arguments alone.
 */
#include "presentation/sale/product_entry.h"

#include "domain/money.h"

namespace norvan {

EntryAmounts readEntryBuffer(const QString& buffer, bool asksPrice) {
    EntryAmounts entry;
    const bool comma = buffer.contains(QLatin1Char(','));
    if (asksPrice && comma) {
        const std::optional<qint64> cents = parseCents(buffer);
        if (!cents || *cents < 1) {
            entry.refusal = QStringLiteral("Escribe un importe válido, por ejemplo 7,40.");
            return entry;
        }
        entry.askedPrice = cents;
    }
    // A comma on a product that asks no price is ignored: "7,40" leaves one unit.
    if (!buffer.isEmpty() && !comma) {
        bool ok = false;
        const qint64 typed = buffer.toLongLong(&ok);
        entry.quantity = ok ? typed : 1;
    }
    if (entry.quantity < 1 || entry.quantity > 999)
        entry.refusal = QStringLiteral("Cantidad entre 1 y 999.");
    return entry;
}

QString nextBarLabel(const QList<TabOrder>& orders) {
    // Two open accounts without a table give "Barra 3".
    qint64 bar = 0;
    for (const TabOrder& order : orders) {
        if (!order.tableId && order.tables.isEmpty())
            ++bar;
    }
    return QStringLiteral("Barra ") + QString::number(bar + 1);
}

} // namespace norvan
