#pragma once

#include <QString>

namespace norvan {

// One row of the cash ledger: a payment, a cash move, a money adjustment or a shift's opening.
struct CashLedgerEntry {
    QString id;
    QString kind;      // "payment", "cashMove", "shiftOpening", "shiftHandover" or the adjustment's own kind
    QString method;    // "cash", "card", ...
    qint64 amount = 0; // cents; negative when money left
    QString reference; // the account's label or the move's reason
    QString employeeId;
    QString at;
    QString authorisedBy{}; // the supervisor who let another's operation through; empty otherwise

    bool operator==(const CashLedgerEntry&) const = default;
};

} // namespace norvan
