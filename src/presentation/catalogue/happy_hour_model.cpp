/*
 * Holds a happy-hour band while it is edited, checks it on save and gives it back without storing
 * it. The constructor fills in target, hours, days and prices from the request's band, or from
 * defaults. The owner then writes the hours and the target directly, while days and prices go
 * through methods that emit `changed`. The save and the overlap note build the band in the same
 * way, so the note speaks of what would be saved. The static functions word any band and need no
 * model.
 */
#include "presentation/catalogue/happy_hour_model.h"

#include "data/store/tariff_rules.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/tariff_order.h"
#include "presentation/catalogue/happy_hour_bands.h"
#include "presentation/prompts.h"

#include <QPointer>
#include <algorithm>

namespace norvan {
namespace {

// Monday to Friday stands in for a missing list, in a new band as in a given one, but an empty
// list stays empty. Order and repeats are left as they came.
QList<int> bandDays(const std::optional<Json>& band) {
    const Json* days = band ? jsonField(*band, "days") : nullptr;
    if (!days || !days->is_array())
        return {1, 2, 3, 4, 5};
    QList<int> read;
    for (const Json& day : *days)
        if (day.is_number_integer())
            read.append(day.get<int>());
    return read;
}

QString bandTime(const std::optional<Json>& band, const char* key, qint64 fallback) {
    const Json* value = band ? jsonField(*band, key) : nullptr;
    return HappyHourModel::timeText(value && value->is_number_integer() ? value->get<qint64>() : fallback);
}

} // namespace

HappyHourModel::HappyHourModel(Prompts& prompts, HappyHourRequest request, QObject* parent)
    : QObject(parent), m_prompts(prompts), m_request(std::move(request)) {
    // A band that is not an object is treated as none, so the form opens as for a new one.
    if (m_request.band && !m_request.band->is_object())
        m_request.band.reset();
    const std::optional<Json>& band = m_request.band;
    if (const Json* format = band ? jsonField(*band, "formatId") : nullptr)
        formatId = jsonTextForm(*format);
    // The defaults are 17:00 (1020 = 17 × 60) and 19:00 (1140 = 19 × 60).
    start = bandTime(band, "start", 1020);
    end = bandTime(band, "end", 1140);
    m_days = bandDays(band);
    if (const Json* prices = band ? jsonField(*band, "prices") : nullptr; prices && prices->is_object())
        m_prices = *prices;
}

// Minute 1085 gives "18:05". The range is not checked: 1440 would read "24:00".
QString HappyHourModel::timeText(qint64 minute) {
    return QStringLiteral("%1:%2")
        .arg(minute / 60, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString HappyHourModel::dayLetter(int day) {
    static const QStringList letters{QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("X"),
                                     QStringLiteral("J"), QStringLiteral("V"), QStringLiteral("S"),
                                     QStringLiteral("D")};
    // A day outside 1 to 7 is shown as its number, which also keeps the list access in range.
    return day >= 1 && day <= 7 ? letters.at(day - 1) : QString::number(day);
}

QString HappyHourModel::describeHours(const Json& band) {
    // Hours that are missing or not integers count as midnight here, unlike the defaults of the
    // form.
    const auto number = [&band](const char* key, qint64 fallback) {
        const Json* value = jsonField(band, key);
        return value && value->is_number_integer() ? value->get<qint64>() : fallback;
    };
    const qint64 from = number("start", 0);
    const qint64 to = number("end", 0);
    // 23:59 is the latest end the form takes: from midnight to it is the whole day.
    return from <= 0 && to >= 23 * 60 + 59 ? QStringLiteral("Todo el día")
                                           : timeText(from) + QStringLiteral("–") + timeText(to);
}

QString HappyHourModel::describe(const Json& band) {
    const QString hours = describeHours(band);
    QList<int> days = bandDays(band);
    std::sort(days.begin(), days.end());
    // `unique` only drops neighbours, hence the sort before it: days 3, 1, 1 read "L X".
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QStringList letters;
    for (const int day : std::as_const(days))
        letters.append(dayLetter(day));
    const QString when = days == QList<int>{1, 2, 3, 4, 5, 6, 7} ? QStringLiteral("todos los días")
                         : letters.isEmpty()                     ? QStringLiteral("ningún día")
                                                                 : letters.join(u' ');
    return hours + QStringLiteral(" · ") + when;
}

// "18:05" gives 18 × 60 + 5 = 1085 and "9:5" gives 545, as leading zeros are not required. "18"
// and "24:00" are refused, so the latest minute is 1439.
std::optional<int> HappyHourModel::minute(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    bool hoursRead = false;
    bool minutesRead = false;
    const int hours = parts[0].toInt(&hoursRead);
    const int minutes = parts[1].toInt(&minutesRead);
    if (!hoursRead || !minutesRead || hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

// Adding keeps a day from entering twice, while removing clears every copy, since a band may have
// come with repeats. The signal goes out even when nothing changed.
void HappyHourModel::setDay(int day, bool on) {
    if (on && !m_days.contains(day))
        m_days.append(day);
    else if (!on)
        m_days.removeAll(day);
    Q_EMIT changed();
}

// Gives each tariff's price without the band, for the price dialog to show beside what is typed.
Json HappyHourModel::normalPrices() const {
    Json target = m_request.productPrices;
    QStringList own = m_request.ownPrices;
    bool format = false;
    for (const Json& each : m_request.formats) {
        // The article's prices stand unless the chosen format is found; then its prices and its
        // own list replace both, and the rules are told that they price a format.
        if (formatId && jsonTextForm(each.value("id", Json())) == *formatId) {
            target = each.value("prices", Json::object());
            own = jsonTextList(each, "ownPrices");
            format = true;
        }
    }
    // A tariff whose rule is absent or unreadable simply has no entry.
    TariffRuleMap rules;
    for (const Json& tariff : m_request.tariffs)
        if (const Json* rule = jsonField(tariff, "rule"))
            if (const std::optional<TariffRule> read = TariffRule::fromJson(*rule))
                rules.insert(jsonTextForm(tariff.value("id", Json())), *read);
    Json prices = Json::object();
    for (const Json& tariff : m_request.tariffs) {
        const QString id = jsonTextForm(tariff.value("id", Json()));
        // A tariff for which no price comes out is left out rather than given as zero.
        if (const std::optional<qint64> normal = TariffRules::ruledPrice(target, id, own, format, rules))
            prices[id.toStdString()] = *normal;
    }
    return prices;
}

QCoro::Task<void> HappyHourModel::editPrices() {
    // The model may be destroyed while the dialog is open, so after the wait its members are
    // touched only once this pointer has been checked.
    const QPointer<HappyHourModel> self(this);
    PriceOptionRequest request;
    request.title = QStringLiteral("Precio en la franja");
    request.saveLabel = QStringLiteral("Guardar precios");
    request.askName = false;
    request.tariffs = m_request.tariffs;
    // Only what is typed becomes the band's: a price copied from the article would stay fixed
    // while the article's own changes.
    request.option = Json{{"name", "Happy hour"}, {"prices", m_prices}, {"normalPrices", normalPrices()}};
    const std::optional<Json> edited = co_await m_prompts.priceOption(std::move(request));
    // A cancelled dialog leaves the prices as they were.
    if (!self || !edited)
        co_return;
    const Json prices = edited->value("prices", Json::object());
    // An answer without usable prices empties the band's, and `save` will then refuse it.
    m_prices = prices.is_object() ? prices : Json::object();
    Q_EMIT changed();
}

QString HappyHourModel::pricesText() const {
    return describePrices(Json{{"prices", m_prices}}, m_request.tariffs);
}

// Priced tariffs come first and the rest are gathered at the end: with only Barra priced, "Barra
// 2,00 € · Salón y Terraza a precio normal".
QString HappyHourModel::describePrices(const Json& band, const QList<Json>& tariffs) {
    const Json* prices = jsonField(band, "prices");
    QStringList priced;
    QStringList normal;
    for (const Json& tariff : tariffsAsShown(tariffs)) {
        const QString name = jsonTextForm(tariff.value("name", Json()));
        const std::string id = jsonTextForm(tariff.value("id", Json())).toStdString();
        const Json* price = prices ? jsonField(*prices, id.c_str()) : nullptr;
        if (price && price->is_number_integer())
            priced.append(name + QLatin1Char(' ') + money(price->get<qint64>()));
        else
            normal.append(name);
    }
    // With nothing priced, the names of the other tariffs are not listed at all.
    if (priced.isEmpty())
        return QStringLiteral("Sin precios");
    if (!normal.isEmpty()) {
        // The last name is taken off so that "y" joins it; a single name stands alone.
        const QString last = normal.takeLast();
        const QString names = normal.isEmpty()
                                  ? last
                                  : QString(normal.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last);
        priced.append(names + QStringLiteral(" a precio normal"));
    }
    return priced.join(QStringLiteral(" · "));
}

QStringList HappyHourModel::overlaps() const {
    const std::optional<int> from = minute(start);
    const std::optional<int> to = minute(end);
    // A half-typed hour gives no warning rather than an error. Reversed hours are not checked
    // here, as `bandOverlaps` returns nothing for them.
    if (!from || !to)
        return {};
    return bandOverlaps(band(*from, *to), m_request.otherBands, m_request.tariffs);
}

Json HappyHourModel::band(int from, int to) const {
    Json days = Json::array();
    for (const int day : m_days)
        days.push_back(day);
    // The `formatId` key is written even for the article itself, as null. Days keep the order in
    // which they were chosen.
    return Json{{"formatId", formatId ? Json(formatId->toStdString()) : Json()},
                {"start", from},
                {"end", to},
                {"days", days},
                {"prices", m_prices}};
}

std::optional<Json> HappyHourModel::save() {
    const std::optional<int> from = minute(start);
    const std::optional<int> to = minute(end);
    // Each refusal records the sentence and the key of the field at fault, then emits `changed` so
    // that the form shows it. Checks run from top to bottom of the form, and only the first
    // failure is told.
    const auto refused = [this](const char* field, const QString& sentence) {
        m_error = sentence;
        m_errorField = QString::fromLatin1(field);
        Q_EMIT changed();
        return std::nullopt;
    };
    if (!from)
        return refused("band-start",
                       QStringLiteral("«Desde» no es una hora: escribe HH:mm, por ejemplo 18:00."));
    if (!to)
        return refused("band-end",
                       QStringLiteral("«Hasta» no es una hora: escribe HH:mm, por ejemplo 20:00."));
    // Equal hours are refused too, as such a band would last no minute. A band from 22:00 to 02:00
    // cannot be entered as one.
    if (*from >= *to)
        return refused("band-end", QStringLiteral("«Hasta» debe ser más tarde que «Desde», el mismo día."));
    if (m_days.isEmpty())
        return refused("band-days", QStringLiteral("Elige al menos un día de la franja."));
    if (m_prices.empty())
        return refused("band-prices",
                       QStringLiteral("Pon los precios de la franja en «Configurar precios de la franja»."));
    // Clears what an earlier refused attempt left behind.
    m_error.reset();
    m_errorField.clear();
    return band(*from, *to);
}

} // namespace norvan
