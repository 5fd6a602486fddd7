#pragma once

#include "data/cash/cash_operations.h"

#include <QMetaType>
#include <optional>

namespace norvan {

// A counted drawer: units per denomination, or a typed total with no breakdown.
struct CashCountInput {
    DenominationCount breakdown = {};
    std::optional<qint64> countedTotal = std::nullopt;

    qint64 value() const { return countedTotal ? *countedTotal : CashOperations::countedCash(breakdown); }

    bool operator==(const CashCountInput&) const = default;
};

} // namespace norvan

Q_DECLARE_METATYPE(norvan::CashCountInput)
