#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>

namespace norvan {

// The plain text of a day report map (an X of the open day or a stored Z), one line per "\n" and
// ending with one, for a receipt printer or a text view. Throws std::invalid_argument when a key
// every report carries is missing or not an amount.
QString cashReportText(const Json& report);

// An amount row the paper and the screen both show, under the same label.
struct CashReportField {
    const char* label;
    const char* key;
};
// The rows that follow the expected cash: the shortfalls already recorded at handovers, then on a Z
// what was counted and its own difference.
QList<CashReportField> cashSettlementFields(const Json& report);

// One account a Z carried to the next day: its table or name, and what was still to be collected.
struct CarriedAccount {
    QString label;
    qint64 amount = 0;
    bool operator==(const CarriedAccount&) const = default;
};
// The accounts a Z names as carried; none for a Z that kept only their ids.
QList<CarriedAccount> carriedAccounts(const Json& report);

} // namespace norvan
