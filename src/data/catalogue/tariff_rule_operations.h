#pragma once

#include "data/store/tariff_rules.h"
#include "domain/json.h"
#include "domain/tariff_rule.h"

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// One product whose price for the tariff a rule change would move; 0 stands for no price.
struct TariffRuleSample {
    QString name;
    qint64 now = 0;
    qint64 next = 0;
    bool operator==(const TariffRuleSample&) const = default;
};

// What saving a rule would do to the active products' prices and their variants' (formats).
struct TariffRulePreview {
    qint64 products = 0; // with a price for the tariff before or after
    qint64 changed = 0;
    qint64 variants = 0; // variants with a price for the tariff before or after
    qint64 variantsChanged = 0;
    qint64 keepable = 0; // products and variants changed, following the rule, priced before: what
                         // keeping would fix, as the save keeps both
    qint64 owned = 0;    // products keeping their own price for the tariff
    // Up to kMaxSamples changes in catalogue order, each product followed by its variants
    // ("Caña · Jarra").
    QList<TariffRuleSample> samples;
    static constexpr qsizetype kMaxSamples = 7;
};

// Deriving a tariff from another one: checks, saving with the settling of stored prices, and
// the preview the rule dialog shows.
class TariffRuleOperations {
public:
    explicit TariffRuleOperations(PosStore& store) : m_store(store) {}

    // Refuses a rule that would chain, start from an inactive tariff or go out of bounds; no rule
    // (a removal) needs only an active tariff. `activeTariffs` as configurations("tariff") lists
    // them; `otherRules` holds every rule but this tariff's.
    static void checkRule(const QString& tariffId, const std::optional<TariffRule>& rule,
                          const QList<Json>& activeTariffs, const TariffRuleMap& otherRules);

    // Sets or (with none) removes the tariff's rule. A removal stores the prices the rule gave;
    // `keepDifferent` keeps today's prices that the new rule would change as own prices.
    void saveTariffRule(const QString& tariffId, const std::optional<TariffRule>& rule,
                        const QString& operationId, bool keepDifferent = false);
    // Writes nothing.
    TariffRulePreview tariffRulePreview(const QString& tariffId, const std::optional<TariffRule>& rule);

private:
    PosStore& m_store;
};

} // namespace norvan
