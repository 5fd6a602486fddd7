#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace norvan {

// What the article form hands to whoever stores it. Only the three base prices come from the form:
// the article's other tariffs, code and position stay as stored.
struct ProductInput {
    QString name; // trimmed, never empty
    QString familyId;
    qint64 vat = 10;
    QHash<QString, qint64> prices; // exactly "barra", "salon", "terraza"
    bool askPrice = false;
    QSet<QString> ownPrices;
    QSet<QString> freePrices;           // tariffs whose price of 0 was confirmed as meant
    std::optional<QList<Json>> formats; // none: the variants were not touched
    std::optional<QByteArray> photo;
    bool photoChanged = false;
};

// A set of tariff ids as the article's details keep it: a sorted list.
Json sortedTariffIds(const QSet<QString>& ids);

} // namespace norvan
