/*
 * Turns key presses into a price. `key` edits only the text in `m_entry`; the amount and the texts
 * shown are worked out from it on each call, so they cannot drift apart. `amount` decides what is
 * valid for the total, the accept label and `accept` alike.
 */
#include "presentation/prompts/ask_price_model.h"

#include "domain/money.h"

namespace norvan {

std::optional<qint64> AskPriceModel::amount() const {
    const std::optional<qint64> cents = parseCents(m_entry);
    if (!cents || *cents < 1 || *cents > kMaxCents)
        return std::nullopt;
    return cents;
}

QString AskPriceModel::prompt() const {
    if (m_units <= 1)
        return QStringLiteral("Escribe el importe de esta venta.");
    return QStringLiteral("Importe de cada unidad · %1 unidades").arg(m_units);
}

QString AskPriceModel::display() const {
    return m_entry.isEmpty() ? QStringLiteral("0,00 €") : m_entry + QStringLiteral(" €");
}

QString AskPriceModel::totalLine() const {
    const std::optional<qint64> cents = amount();
    if (m_units < 2 || !cents)
        return {};
    // For example, 3 units at 250 cents give a total of 750 cents.
    return QStringLiteral("Total: ") + money(m_units * *cents);
}

QString AskPriceModel::acceptLabel() const {
    const std::optional<qint64> cents = amount();
    return cents ? QStringLiteral("Añadir ") + money(*cents) : QStringLiteral("Escribe el importe");
}

void AskPriceModel::key(const QString& key) {
    if (key == QStringLiteral("⌫")) {
        m_entry.chop(1);
    } else if (key == QLatin1String("C")) {
        m_entry.clear();
    } else if (key == QLatin1String(",")) {
        if (!m_entry.contains(QLatin1Char(',')))
            m_entry = m_entry.isEmpty() ? QStringLiteral("0,") : m_entry + QLatin1Char(',');
    } else if (key.size() == 1 && key[0].isDigit() && key[0].unicode() < 128) {
        // Room is two digits after a comma, or six digits without one. In "12,50" the comma is at
        // 2 and 5 - 2 - 1 = 2, so a further digit is ignored.
        const qsizetype comma = m_entry.indexOf(QLatin1Char(','));
        const bool full = comma >= 0 ? m_entry.size() - comma - 1 >= 2 : m_entry.size() >= 6;
        if (full)
            return;
        // A lone "0" is replaced, so "0" then "5" gives "5" and not "05"; after "0," digits are
        // appended.
        m_entry = m_entry == QLatin1String("0") ? key : m_entry + key;
    }
}

std::optional<qint64> AskPriceModel::accept() {
    const std::optional<qint64> cents = amount();
    if (!cents || m_accepted)
        return std::nullopt;
    m_accepted = true;
    return cents;
}

} // namespace norvan
