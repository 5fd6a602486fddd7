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

// The instant in local time. Each conversion makes Qt call tzset, which stats /etc/localtime
// (about 15 µs): conversions are kept per thread, so the same instant shown twice (a round's time
// on its ticket and on its account) costs one. A zone changed while the program runs shows only
// in instants not converted before.
QDateTime localTimeOf(const QDateTime& instant);

} // namespace norvan
