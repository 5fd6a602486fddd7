/*
 * Turns the active tariff configurations into a map from tariff id to rule, and prices products
 * with it. Loading puts the map in the store's caches; the ruledPrice member passes that cached
 * map to the static overload, which also accepts a map of the caller's own. Prices are integers,
 * and a missing one gives no value.
 */
#include "data/store/tariff_rules.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"

#include <stdexcept>

namespace norvan {

namespace {

// An entry that is absent, fractional or text counts as no price, so the conversion below never
// meets a wrong type.
std::optional<qint64> priceOf(const Json& prices, const QString& tariffId) {
    if (!prices.is_object())
        return std::nullopt;
    const auto entry = prices.find(tariffId.toStdString());
    if (entry == prices.end() || !entry->is_number_integer())
        return std::nullopt;
    return entry->get<qint64>();
}

} // namespace

void TariffRules::loadTariffRules() {
    // Filled apart and moved in at the end: a row that throws leaves the previous rules in the
    // cache.
    TariffRuleMap rules;
    for (const Row& row :
         sql::rows(internal(m_store).database(),
                   "SELECT id, data FROM catalogueConfigs WHERE kind = 'tariff' AND active = 1")) {
        const Json data = parseJson(row.value(QStringLiteral("data")).toString());
        if (!data.is_object())
            throw std::runtime_error("tariff configuration data is not a JSON object");
        const auto rule = data.contains("rule") ? TariffRule::fromJson(data["rule"]) : std::nullopt;
        if (rule)
            rules.insert(row.value(QStringLiteral("id")).toString(), *rule);
    }
    m_store.caches().tariffRules = std::move(rules);
}

const TariffRuleMap& TariffRules::loadedTariffRules() const {
    return m_store.caches().tariffRules;
}

std::optional<qint64> TariffRules::ruledPrice(const Json& prices, const QString& tariffId,
                                              const QStringList& own, bool format) const {
    return ruledPrice(prices, tariffId, own, format, m_store.caches().tariffRules);
}

std::optional<qint64> TariffRules::ruledPrice(const Json& prices, const QString& tariffId,
                                              const QStringList& own, bool format,
                                              const TariffRuleMap& rules) {
    const auto rule = rules.constFind(tariffId);
    if (rule != rules.cend() && !own.contains(tariffId) && (!format || rule->formats)) {
        // Goes one step only: the base is read straight from prices, even if it has a rule itself.
        // Without a base price there is no result, even when prices lists tariffId.
        const auto base = priceOf(prices, rule->base);
        return base ? std::optional<qint64>(rule->apply(*base)) : std::nullopt;
    }
    return priceOf(prices, tariffId);
}

} // namespace norvan
