/*
 * Turns typed stock text into integer thousandths without passing through floating point, giving
 * none for a bad form or range.
 */
#include "domain/stock_units.h"

#include <QRegularExpression>

namespace norvan {

std::optional<qint64> parseStockUnits(const QString& text) {
    // ASCII digits only: \d would also take other scripts' digits, which toLongLong refuses.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,7})(?:\\.([0-9]{1,3}))?")));
    const QString typed = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    const QRegularExpressionMatch match = form.match(typed);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 whole = match.captured(1).toLongLong();
    // Right padding gives the decimals their place value: "5" becomes 500, "25" becomes 250 and no
    // decimals become 000, so "12,25" gives 12250.
    const qint64 fraction = match.captured(2).leftJustified(3, QLatin1Char('0')).toLongLong();
    const qint64 milli = whole * 1000 + fraction;
    if (milli < 1 || milli > 1'000'000'000)
        return std::nullopt;
    return milli;
}

} // namespace norvan
