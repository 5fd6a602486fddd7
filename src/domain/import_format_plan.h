#pragma once

#include "domain/json.h"

#include <QString>
#include <utility>
#include <vector>

namespace norvan {

// Cents per tariff id, in the order the plan builder met them: the order enters the digest.
using ImportPrices = std::vector<std::pair<QString, qint64>>;

Json importPricesJson(const ImportPrices& prices);

// A variant of a planned product, with its full price in every tariff.
struct ImportFormatPlan {
    int line = 0;
    QString name;
    ImportPrices prices;

    Json toJson() const;

    bool operator==(const ImportFormatPlan&) const = default;
};

} // namespace norvan
