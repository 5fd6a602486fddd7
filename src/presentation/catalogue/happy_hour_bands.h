#pragma once

#include "domain/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

// How the catalogue's screens speak of an article's happy-hour bands. A band sets the price of
// its target (the article, or one of its formats) for the tariffs it prices, on its days, from its
// start to the minute before its end; where two set the same price, the later in the list wins.
// The sale prices by the same rule in `CatalogueOperations::cataloguePrice`.

struct BandMoment {
    int weekday = 1; // 1 = Monday
    int minute = 0;  // after local midnight
};
BandMoment bandMoment(const QDateTime& local);

// The article's bands (its details' list) that price `formatId` (none: the article itself).
QList<Json> bandsOf(const Json& details, const std::optional<QString>& formatId);
// The band of `bands` that sets the tariff's price at that moment; none: the normal price holds.
std::optional<Json> decidingBand(const QList<Json>& bands, BandMoment at, const QString& tariffId);

// A band beside the price it changes: "Happy hour 17:00–19:00 · L M X J V: Barra 2,00 €".
QString bandLine(const Json& band, const QList<Json>& tariffs);

// What "Tu carta" says beside an article's prices, empty when no band prices the article: while
// one runs, that the price shown is the band's and the normal one ("Happy hour ahora (17:00–19:00)
// · precio normal: Barra 2,50 €"); otherwise the first band's line, and how many more there are.
QString catalogueBandMark(const Json& details, const QList<Json>& tariffs, BandMoment now,
                          const std::function<QString(const QString& tariffId)>& normalPrice);

// Where a band, to be stored after `others`, shares minutes with bands of its target, and what a
// sale takes there: "Se solapa con «18:00–20:00 · L M X J V» de 18:00 a 19:00: en ese tramo se
// cobra Barra 2,00 € · Salón 2,50 €". Empty for a band without valid hours or days.
QStringList bandOverlaps(const Json& band, const QList<Json>& others, const QList<Json>& tariffs);

} // namespace norvan
