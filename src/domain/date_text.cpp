/*
 * Reads stored date-times into local time and formats them for display, with a fixed text for
 * those that do not parse.
 */
#include "domain/date_text.h"

#include "domain/instant.h"

namespace norvan {

std::optional<QDateTime> parseLocalDateTime(const QString& text) {
    // Instants are tried first; only text that parseInstant() rejects goes to Qt's ISO parser.
    if (const auto instant = parseInstant(text))
        return localTimeOf(*instant);
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QString formatLocalDateTime(const QString& text) {
    const auto moment = parseLocalDateTime(text);
    if (!moment)
        return QStringLiteral("Fecha no disponible");
    const QDate date = moment->date();
    // Day and month are padded to two digits, the year is not.
    return QStringLiteral("%1/%2/%3 %4")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year())
        .arg(moment->time().toString(QStringLiteral("HH:mm")));
}

} // namespace norvan
