#pragma once

#include <QString>

namespace norvan {

// One row of the cash ledger: a payment, a cash move, a money adjustment or a shift's opening.
struct CashLedgerEntry {
    QString id;
    // "payment", "cashMove", "openingAdjustment" (the cash move that set a shift's declared fund),
    // "shiftOpening", "shiftHandover" or the adjustment's own kind.
    QString kind;
    QString method;    // "cash", "card", ...
    qint64 amount = 0; // cents; negative when money left
    QString reference; // the account's label or the move's reason
    QString employeeId;
    QString at;
    QString authorisedBy{}; // the supervisor who let another's operation through; empty otherwise

    bool operator==(const CashLedgerEntry&) const = default;
};

} // namespace norvan
