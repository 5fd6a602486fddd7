#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class Prompts;

// What the happy-hour band dialog is opened with.
struct HappyHourRequest {
    // The article's formats as last saved (`id`, `name`, `prices`, `ownPrices`): the band's targets.
    QList<Json> formats;
    // `id`, `name` and, for a derived tariff, `rule`.
    QList<Json> tariffs;
    std::optional<Json> band; // none for a new band
    // The article's working prices and own marks: the normal prices a band leaves as they are.
    Json productPrices = Json::object();
    QStringList ownPrices;
    // The article's other bands, in their order: the band is stored after them.
    QList<Json> otherBands;
};

// The happy-hour band dialog without widgets: the target, the hours, the days and the prices of
// one band, and the band it answers. Stores nothing.
class HappyHourModel : public QObject {
    Q_OBJECT

public:
    HappyHourModel(Prompts& prompts, HappyHourRequest request, QObject* parent = nullptr);

    const HappyHourRequest& request() const { return m_request; }
    // None: the base article.
    std::optional<QString> formatId;
    QString start;
    QString end;
    const QList<int>& days() const { return m_days; }
    // On appends the day after those already on; off removes it.
    void setDay(int day, bool on);
    const Json& prices() const { return m_prices; }
    const std::optional<QString>& error() const { return m_error; }
    // The object name of the control the error is about ("band-start", "band-end", "band-days",
    // "band-prices"), empty without an error.
    const QString& errorField() const { return m_errorField; }

    // The price dialog. A tariff the band does not price shows the target's normal price and keeps
    // it (the sale takes it as it is then) until a price of the band's own is typed for it.
    QCoro::Task<void> editPrices();
    // The band's prices in words, as its row shows them.
    QString pricesText() const;
    // Where the band as it stands shares minutes with the other bands of its target, and what a
    // sale takes there.
    QStringList overlaps() const;
    // The band, or none with the error set.
    std::optional<Json> save();

    // "HH:mm" to minutes after midnight; none for anything else.
    static std::optional<int> minute(const QString& text);
    static QString timeText(qint64 minute);
    // "L" for 1 (Monday) to "D" for 7.
    static QString dayLetter(int day);
    // How a stored band reads in a list: "18:00–20:00 · L M X J V", "Todo el día · todos los días".
    static QString describe(const Json& band);
    // Its hours alone: "18:00–20:00", "Todo el día".
    static QString describeHours(const Json& band);
    // A band's prices over the listed tariffs, in their shown order: "Barra 2,00 € · Salón y
    // Terraza a precio normal"; "Sin precios" when it prices none of them.
    static QString describePrices(const Json& band, const QList<Json>& tariffs);

Q_SIGNALS:
    void changed();

private:
    // What each tariff of the target costs outside the band, through the tariff rules.
    Json normalPrices() const;
    // The band as it stands, between those minutes.
    Json band(int from, int to) const;

    Prompts& m_prompts;
    HappyHourRequest m_request;
    QList<int> m_days;
    Json m_prices = Json::object();
    std::optional<QString> m_error;
    QString m_errorField;
};

} // namespace norvan
