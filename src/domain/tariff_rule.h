#pragma once

#include "domain/json.h"

#include <QString>
#include <optional>

namespace norvan {

// A derived tariff: the price of a base tariff moved by cents or by basis points.
struct TariffRule {
    QString base;
    qint64 cents = 0;
    std::optional<qint64> basisPoints;
    bool formats = true; // the rule prices formats (variants) too

    // None unless the value is an object whose `base` is text.
    static std::optional<TariffRule> fromJson(const Json& value);
    // `base`, then `cents` or `basisPoints` (never both), then `formats`.
    Json toJson() const;

    // Never below 0; basis points round half up.
    qint64 apply(qint64 basePrice) const;
    // "Barra + 0,20 €", "Barra - 2,5 %".
    QString describe(const QString& baseName) const;

    bool operator==(const TariffRule&) const = default;
};

size_t qHash(const TariffRule& rule, size_t seed = 0);

} // namespace norvan
