#pragma once

#include "data/cash/cash_operations.h"

#include <QMetaType>
#include <QString>
#include <optional>

namespace norvan {

// What the cash dialogs are opened with and what they answer.

// A counted drawer: units per denomination, or a typed total with no breakdown.
struct CashCountInput {
    DenominationCount breakdown = {};
    std::optional<qint64> countedTotal = std::nullopt;

    qint64 value() const { return countedTotal ? *countedTotal : CashOperations::countedCash(breakdown); }

    bool operator==(const CashCountInput&) const = default;
};

// What a cash amount entry is opened with.
struct CashAmountRequest {
    QString title;
    QString label;
    QString explanation;
    QString acceptLabel;
    std::optional<qint64> reference = std::nullopt; // the expected cash; none for a blind count
    std::optional<qint64> lastOpening = std::nullopt;
    std::optional<qint64> initial = std::nullopt; // shown first, replaced by the first key
    bool openingFund = false;                     // starts empty and insists on a typed float
    // Offers the count by denominations, with this title and expected cash.
    bool breakdown = false;
    QString breakdownTitle = QStringLiteral("Desglose opcional del recuento");
};

// What a count by denominations is opened with.
struct CashCountRequest {
    QString title;
    std::optional<qint64> expected = std::nullopt; // none for a blind count
};

} // namespace norvan

Q_DECLARE_METATYPE(norvan::CashCountInput)
