#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvan {

// UTC ISO-8601 with milliseconds, always ("2026-10-14T08:30:00.000Z"), so that text order is
// time order in the database.
QString instantText(const QDateTime& moment);

// Reads an instant written by this program or an older one: 0 to 6 fraction digits and either
// "Z" or a "+HH:MM"/"-HH:MM" offset. Anything else gives none.
std::optional<QDateTime> parseInstant(const QString& text);

} // namespace norvan
