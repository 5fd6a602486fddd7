#pragma once

#include "data/store/sqlite_fwd.h"
#include "domain/employee.h"
#include "domain/receipt.h"
#include "domain/tab_order.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;

// Closing an account into its one numbered document with the frozen snapshot that reports,
// history, refunds and invoices read instead of the account.
class ReceiptOperationsInternal {
public:
    explicit ReceiptOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's write transaction: numbers and stores the sale receipt (or, with a
    // write-off above 0, the write-off document), marks the account paid or written off and
    // queues its outbox row. Refuses when payments plus write-off do not make the total. The
    // account is as loaded in this transaction since its last change.
    Receipt recordReceipt(SQLite::Database& transaction, const TabOrder& account, const Employee& employee,
                          qint64 writeOff = 0, const QString& reason = {});

    // After a change that lowered an account: closes it when what is paid covers it, discards it
    // when nothing is left and nothing was paid. Returns the receipt when it closed. A closing
    // while no shift is open is refused: its receipt would belong to no Z.
    std::optional<Receipt> finishReduction(SQLite::Database& transaction, const QString& orderId);

private:
    PosStore& m_store;
};

} // namespace norvan
