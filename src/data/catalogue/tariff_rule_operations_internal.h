#pragma once

#include "data/catalogue/tariff_rule_operations.h"
#include "data/store/sqlite_fwd.h"

#include <optional>

namespace norvan {

// The rules of the active tariff configurations as the caller's transaction sees them.
class TariffRuleOperationsInternal {
public:
    // By tariff id; a configuration without a usable rule is left out.
    static TariffRuleMap activeRules(SQLite::Database& executor);
    // Refuses when an active tariff derives from `baseId`, naming the first one by name.
    static void requireNoDerivedTariff(SQLite::Database& executor, const QString& baseId);
    // A row of another kind under a tariff's id refuses: ids are one key across kinds.
    static void requireTariffId(SQLite::Database& executor, const QString& tariffId);

    // The entry of that id among configurations("tariff"), when listed.
    static std::optional<Json> listedTariff(const QList<Json>& tariffs, const QString& id);
    // Stored data that does not read as an object counts as an empty one.
    static Json storedData(const QString& text);
};

} // namespace norvan
