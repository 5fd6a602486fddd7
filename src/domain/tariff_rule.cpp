#include "domain/tariff_rule.h"

#include <algorithm>

namespace norvan {

std::optional<TariffRule> TariffRule::fromJson(const Json& value) {
    if (!value.is_object() || !value.contains("base") || !value["base"].is_string())
        return std::nullopt;
    TariffRule rule;
    rule.base = QString::fromStdString(value["base"].get<std::string>());
    if (const auto cents = value.find("cents"); cents != value.end() && cents->is_number_integer())
        rule.cents = cents->get<qint64>();
    if (const auto bp = value.find("basisPoints"); bp != value.end() && bp->is_number_integer())
        rule.basisPoints = bp->get<qint64>();
    if (const auto formats = value.find("formats"); formats != value.end() && formats->is_boolean())
        rule.formats = formats->get<bool>();
    return rule;
}

qint64 TariffRule::apply(qint64 basePrice) const {
    const qint64 price =
        basisPoints ? (basePrice * (10000 + *basisPoints) + 5000) / 10000 : basePrice + cents;
    return std::max<qint64>(0, price);
}

} // namespace norvan
