/*
 * Works out from an article's JSON what its happy-hour bands do to prices: which band decides a
 * tariff at a moment, how screens word it, and where a new band collides with the others. Bands
 * are narrowed to one target first and then asked tariff by tariff, and their order in the list is
 * their priority. The overlap check cuts each day at the edges of the bands and prices every
 * shared piece. No state is kept between calls.
 */
#include "presentation/catalogue/happy_hour_bands.h"

#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/product_details.h"
#include "domain/tariff_order.h"
#include "presentation/catalogue/catalogue_filters.h"
#include "presentation/catalogue/happy_hour_model.h"

#include <algorithm>

namespace norvan {
namespace {

// A band's hours and days as read, none when they cannot apply at any moment.
struct BandSpan {
    // Minutes after midnight; the end itself is outside, so bands that merely touch share nothing.
    int start = 0;
    int end = 0;
    QList<int> days; // sorted, each once
};

// Hours that are not integers, or days that are not a list, refuse the whole band, while a single
// bad day is just skipped: [3, "x", 1, 3] reads as 1, 3.
std::optional<BandSpan> spanOf(const Json& band) {
    const Json* start = jsonField(band, "start");
    const Json* end = jsonField(band, "end");
    const Json* days = jsonField(band, "days");
    if (!start || !end || !days || !start->is_number_integer() || !end->is_number_integer() ||
        !days->is_array())
        return std::nullopt;
    BandSpan span{start->get<int>(), end->get<int>(), {}};
    for (const Json& day : *days)
        if (day.is_number_integer() && !span.days.contains(day.get<int>()))
            span.days.append(day.get<int>());
    std::sort(span.days.begin(), span.days.end());
    // Hours do not wrap past midnight: 1320 to 120 (22:00 to 02:00) counts as no span at all.
    if (span.start >= span.end || span.days.isEmpty())
        return std::nullopt;
    return span;
}

// None stands for the article itself; otherwise the id in text form, to compare with the optional
// id that callers hold.
std::optional<QString> targetOf(const Json& band) {
    const Json* format = jsonField(band, "formatId");
    return format ? std::optional<QString>(jsonTextForm(*format)) : std::nullopt;
}

// None means the band leaves this tariff alone, so another band or the normal price holds. A price
// of 0 is still a price.
std::optional<qint64> bandPrice(const Json& band, const QString& tariffId) {
    const Json* prices = jsonField(band, "prices");
    const std::string id = tariffId.toStdString();
    const Json* price = prices ? jsonField(*prices, id.c_str()) : nullptr;
    return price && price->is_number_integer() ? std::optional<qint64>(price->get<qint64>()) : std::nullopt;
}

QString tariffId(const Json& tariff) {
    return jsonTextForm(tariff.value("id", Json()));
}

QString tariffName(const Json& tariff) {
    return jsonTextForm(tariff.value("name", Json()));
}

} // namespace

// Qt numbers Monday as 1, as the bands do. 18:05 gives minute 1085, and seconds are dropped. No
// time zone is converted here, so the caller passes local time.
BandMoment bandMoment(const QDateTime& local) {
    return {local.date().dayOfWeek(), local.time().hour() * 60 + local.time().minute()};
}

// Keeps the list's order, on which the later-wins rule depends. Without a format it returns the
// article's own bands, not those of every format.
QList<Json> bandsOf(const Json& details, const std::optional<QString>& formatId) {
    QList<Json> bands;
    const Json* list = jsonField(details, "happyHours");
    if (!list || !list->is_array())
        return bands;
    for (const Json& band : *list)
        if (band.is_object() && targetOf(band) == formatId)
            bands.append(band);
    return bands;
}

// Runs through the whole list and keeps overwriting, so the last band that applies wins. Each band
// is tested against its own target, so the list must already hold a single target, as `bandsOf`
// gives it; otherwise a format's band could decide the article's price.
std::optional<Json> decidingBand(const QList<Json>& bands, BandMoment at, const QString& tariffId) {
    std::optional<Json> deciding;
    const std::string tariff = tariffId.toStdString();
    for (const Json& band : bands) {
        if (happyHourApplies(band, at.weekday, at.minute, targetOf(band), tariff))
            deciding = band;
    }
    return deciding;
}

QString bandLine(const Json& band, const QList<Json>& tariffs) {
    QStringList priced;
    for (const Json& tariff : tariffsAsShown(tariffs))
        if (const std::optional<qint64> price = bandPrice(band, tariffId(tariff)))
            priced.append(tariffName(tariff) + QLatin1Char(' ') + money(*price));
    return QStringLiteral("Happy hour ") + HappyHourModel::describe(band) + QStringLiteral(": ") +
           (priced.isEmpty() ? QStringLiteral("sin precios") : priced.join(QStringLiteral(", ")));
}

QString catalogueBandMark(const Json& details, const QList<Json>& tariffs, BandMoment now,
                          const std::function<QString(const QString& tariffId)>& normalPrice) {
    // Bands of the formats do not count here: an article with only those gets no mark.
    const QList<Json> bands = bandsOf(details, std::nullopt);
    if (bands.isEmpty())
        return {};
    QStringList hours;
    QStringList normal;
    for (const Json& tariff : tariffsAsShown(tariffs)) {
        const QString id = tariffId(tariff);
        // Asked for each tariff, because two bands can run at once and each decide a different
        // one.
        const std::optional<Json> running = decidingBand(bands, now, id);
        if (!running)
            continue;
        // Two tariffs under the same band would repeat its hours, so each text goes in once.
        if (const QString each = HappyHourModel::describeHours(*running); !hours.contains(each))
            hours.append(each);
        normal.append(tariffName(tariff) + QLatin1Char(' ') + normalPrice(id));
    }
    // Every tariff with a running band added an entry, so an empty list means that nothing runs
    // now.
    if (!normal.isEmpty())
        return QStringLiteral("Happy hour ahora (") + hours.join(QStringLiteral(", ")) +
               QStringLiteral(") · precio normal: ") + normal.join(QStringLiteral(", "));
    QString mark = bandLine(bands.first(), tariffs);
    if (bands.size() > 1)
        mark += QStringLiteral(" y ") + countLabel(bands.size() - 1, u"franja más", u"franjas más");
    return mark;
}

// `others` must leave out the band being checked, or it would be reported as overlapping itself.
QStringList bandOverlaps(const Json& band, const QList<Json>& others, const QList<Json>& tariffs) {
    const std::optional<BandSpan> own = spanOf(band);
    if (!own)
        return {};
    // Stretches point into this list by index, so it must not change once built; a higher index is
    // a later band.
    QList<std::pair<Json, BandSpan>> sharing; // same target, in list order
    for (const Json& other : others)
        if (const std::optional<BandSpan> span = spanOf(other); span && targetOf(other) == targetOf(band))
            sharing.append({other, *span});
    const QList<Json> shown = tariffsAsShown(tariffs);

    // A stretch of one or more days where the same bands overlap this one and a sale takes the same.
    struct Stretch {
        QList<qsizetype> with;
        int from;
        int to;
        QStringList taken;
        QList<int> days;
    };
    QList<Stretch> stretches;
    for (const int day : own->days) {
        // The set of running bands can only change at a cut, so one test per piece is enough. For
        // 1020–1140 against another band at 1080–1200 the cuts are 1020, 1080 and 1140: the first
        // piece is free, the second shared.
        QList<int> cuts{own->start, own->end};
        for (const auto& [other, span] : std::as_const(sharing))
            if (span.days.contains(day))
                for (const int cut : {span.start, span.end})
                    if (cut > own->start && cut < own->end)
                        cuts.append(cut);
        std::sort(cuts.begin(), cuts.end());
        // Bands that start or end together give the same cut twice, which would leave a piece of
        // no length.
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::optional<Stretch> open;
        // Ends the running stretch. When an earlier day gave the same hours, bands and prices,
        // only the day is added to it, so an overlap repeated from Monday to Friday is told in one
        // sentence and not in five.
        const auto close = [&stretches, &open] {
            if (!open)
                return;
            const auto same = std::find_if(stretches.begin(), stretches.end(), [&open](const Stretch& each) {
                return each.with == open->with && each.from == open->from && each.to == open->to &&
                       each.taken == open->taken;
            });
            if (same != stretches.end())
                same->days.append(open->days);
            else
                stretches.append(*open);
            open.reset();
        };
        for (qsizetype at = 0; at + 1 < cuts.size(); ++at) {
            const int from = cuts.at(at);
            const int to = cuts.at(at + 1);
            QList<qsizetype> with;
            for (qsizetype index = 0; index < sharing.size(); ++index) {
                const BandSpan& span = sharing.at(index).second;
                // No piece straddles an edge, so a band either covers it whole or not at all.
                if (span.days.contains(day) && span.start <= from && to <= span.end)
                    with.append(index);
            }
            if (with.isEmpty()) {
                close();
                continue;
            }
            // This band comes last, so it wins every tariff it prices; the others' last one the rest.
            QStringList taken;
            for (const Json& tariff : shown) {
                const QString id = tariffId(tariff);
                std::optional<qint64> price = bandPrice(band, id);
                // Goes back from the latest band and stops at the first price found. If this band
                // prices only Barra and two others price Salón, Salón takes the price of the later
                // of those two.
                for (qsizetype index = with.size() - 1; !price && index >= 0; --index)
                    price = bandPrice(sharing.at(with.at(index)).first, id);
                if (price)
                    taken.append(tariffName(tariff) + QLatin1Char(' ') + money(*price));
            }
            if (open && open->to == from && open->with == with && open->taken == taken) {
                open->to = to;
                continue;
            }
            close();
            open = Stretch{with, from, to, taken, {day}};
        }
        // A stretch that reaches the band's end has no later piece to close it.
        close();
    }

    QStringList sentences;
    for (const Stretch& stretch : std::as_const(stretches)) {
        QStringList names;
        for (const qsizetype index : stretch.with)
            names.append(QStringLiteral("«") + HappyHourModel::describe(sharing.at(index).first) +
                         QStringLiteral("»"));
        QString when = QStringLiteral(" de ") + HappyHourModel::timeText(stretch.from) +
                       QStringLiteral(" a ") + HappyHourModel::timeText(stretch.to);
        // Both lists run in ascending order, so plain equality tells whether the stretch covers
        // all of the band's days; the days are named only when it does not.
        if (stretch.days != own->days) {
            QStringList letters;
            for (const int day : stretch.days)
                letters.append(HappyHourModel::dayLetter(day));
            when += QStringLiteral(" (") + letters.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        sentences.append(QStringLiteral("Se solapa con ") + spokenList(names) + when +
                         QStringLiteral(": en ese tramo se cobra ") +
                         (stretch.taken.isEmpty() ? QStringLiteral("el precio normal")
                                                  : stretch.taken.join(QStringLiteral(" · "))));
    }
    return sentences;
}

} // namespace norvan
