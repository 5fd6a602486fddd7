#pragma once

#include "data/cash/cash_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/row.h"

namespace norvan {

// The cash steps that run inside the caller's transaction: shared by opening, handover, sales
// and the day close, for the data layer alone.
class CashOperationsInternal {
public:
    explicit CashOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: the open day's id, opening one (keyed by the given date, else
    // by today's business date) when none is open.
    QString ensureBusinessDay(SQLite::Database& transaction,
                              const std::optional<QString>& dateKey = std::nullopt);
    // The open shift, or none.
    std::optional<Row> shift(SQLite::Database& executor);
    // Inside the caller's transaction: a new open shift (returns its id), and the count that closes
    // a shift (returns the cents expected in its drawer). Shared by opening, handover and the Z.
    QString insertShift(SQLite::Database& transaction, qint64 opening, const QString& employeeId,
                        const QString& dayId);
    qint64 closeShiftWithCount(SQLite::Database& transaction, const Row& shift, const QString& operationId,
                               const QString& snapshot, qint64 counted, const QString& employeeId);
    // The shift counted and closed last (highest row id), or none.
    static std::optional<Row> lastCountedShift(SQLite::Database& executor);
    // The journal result of the openShift that opened this shift, or none. With `orEarlier`, of the
    // last one opened at or before it: the fund declared where its run of handovers and carried
    // shifts began.
    static std::optional<Json> shiftOpeningResult(SQLite::Database& executor, const Row& shift,
                                                  bool orEarlier = false);
    // Opening + cash payments as taken + cash moves + cash adjustments (method corrections among them).
    qint64 shiftExpected(SQLite::Database& transaction, const Row& shift);
    // Inside the caller's transaction: a void, invitation, discount, write-off or cancel of the open
    // shift, with the supervisor who authorised it. Returns the event's id.
    QString serviceEvent(SQLite::Database& transaction, const QString& orderId, const QString& kind,
                         qint64 amount, const QString& reason, const std::optional<QString>& authorisedBy);
    // The day report map of a businessDays row, inside the caller's transaction.
    Json dayReport(SQLite::Database& transaction, const Row& day);

private:
    PosStore& m_store;
};

// The shift a receipt is assigned to without the clock: its own, else that of its account's last
// payment; none when it has neither, and the shift open when it was made decides.
std::optional<QString> recordedReceiptShift(SQLite::Database& db, const Row& receipt);

} // namespace norvan
