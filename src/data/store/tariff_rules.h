#pragma once

#include "domain/json.h"
#include "domain/tariff_rule.h"

#include <QMap>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

using TariffRuleMap = QMap<QString, TariffRule>;

// Derived tariffs: the cache the store keeps, and the price a product takes under a tariff.
class TariffRules {
public:
    explicit TariffRules(PosStore& store) : m_store(store) {}

    // Replaces the store's cache with the active tariff configurations' rules. A configuration
    // whose data is not a JSON object makes it fail; one without a usable rule is skipped.
    void loadTariffRules();
    // The rules this store object prices with, as last loaded.
    const TariffRuleMap& loadedTariffRules() const;

    // Price of a tariff from a price map (tariff id → cents), derived through its rule unless the
    // product keeps its own price for it. Never fails.
    std::optional<qint64> ruledPrice(const Json& prices, const QString& tariffId, const QStringList& own = {},
                                     bool format = false) const;

    static std::optional<qint64> ruledPrice(const Json& prices, const QString& tariffId,
                                            const QStringList& own, bool format, const TariffRuleMap& rules);

private:
    PosStore& m_store;
};

} // namespace norvan
