#pragma once

#include "data/cash/day_report.h"
#include "data/store/staff_permission_keys.h"
#include "domain/cash_ledger_entry.h"
#include "domain/cash_shift.h"
#include "domain/json.h"
#include "domain/z_report_summary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace norvan {

class PosStore;

// Units per euro denomination in cents.
using DenominationCount = QMap<qint64, qint64>;

// The fifteen euro denominations in cents, largest first: the order of every count snapshot.
const std::array<qint64, 15>& cashDenominations();

// A handover of the drawer: the count of the outgoing employee and who takes the drawer.
struct HandoverRequest {
    DenominationCount count; // empty with a typed total
    QString operationId;
    std::optional<QString> incomingId; // none: the acting employee keeps the drawer
    std::optional<QString> incomingPin;
    std::optional<qint64> countedTotal;
};

// Cash shifts, business days, counts, the cash ledger and the day close.
class CashOperations {
public:
    explicit CashOperations(PosStore& store) : m_store(store) {}

    // "open", "close", "move" or "reports": the actor's own cash permission, or a supervisor's
    // authorisation of this actor that holds it.
    void requireCashPermission(const QString& operation, const OneOffAuthorization* authorization = nullptr);
    // The cash operations the actor's own permissions allow, in the order open, close, move, reports.
    QStringList allowedCashOperations() const;
    // The same for the signed-in employee; refuses without one.
    QStringList cashPermissions() const;

    // --- Business days and shifts ------------------------------------------------------------
    // The open shift, or none.
    std::optional<CashShift> shift();
    // Opens a shift for the actor, and the business day when none is open. The shift starts with the
    // cash of the last count; a declared opening that differs is booked as a cash move. The expected
    // previous shift is the proposal's `previousId` the operator saw. Returns the new shift id (the
    // stored one on a replay).
    QString openShift(qint64 declaredOpening, std::optional<QString> operationId = std::nullopt,
                      std::optional<QString> expectedPreviousShiftId = std::nullopt,
                      const OneOffAuthorization* authorization = nullptr);
    // What the opening dialog proposes: previousId, counted and lastOpening (the fund declared at the
    // last opening, never a handover's or a Z's count; the last two only with cashBalance).
    Json cashOpeningProposal(const OneOffAuthorization* authorization = nullptr);
    // Counts and closes the open shift and opens the next one, in the same day, for the incoming
    // employee (PIN-checked) or the actor. Repeat-safe by its operation id.
    QCoro::Task<void> handoverShift(HandoverRequest request,
                                    const OneOffAuthorization* authorization = nullptr);
    // Owner only, with the business day closed: minutes after local midnight, 0 to 1439.
    void setBusinessCutoff(int minutes);

    // --- Cash -----------------------------------------------------------------------------------
    // Cash into (positive) or out of (negative) the drawer of the open shift.
    void cashMove(qint64 amount, const QString& reason, const QString& operationId,
                  const OneOffAuthorization* authorization = nullptr);
    // The cash the drawer should hold now (0 without an open shift); needs cashBalance.
    qint64 expectedCash(const OneOffAuthorization* authorization = nullptr);
    static qint64 countedCash(const DenominationCount& count);
    // A count by denominations, or a total with an empty count.
    static qint64 cashCount(const DenominationCount& count,
                            std::optional<qint64> countedTotal = std::nullopt);
    // The stored form of a count: equal texts exactly when the counts are the same.
    static QString cashCountSnapshot(const DenominationCount& count,
                                     std::optional<qint64> countedTotal = std::nullopt);
    // Payments, cash moves and money adjustments, newest first; all shifts without an id.
    QList<CashLedgerEntry> cashLedger(const std::optional<QString>& shiftId = std::nullopt,
                                      const OneOffAuthorization* authorization = nullptr);
    // Up to `limit` rows of the whole ledger, newest first, that come after `after` (the last row
    // of the page before; none for the first page). A year holds about a hundred thousand rows.
    // Besides the money, each shift's opening is a row: "shiftOpening" for the day's first,
    // "shiftHandover" for one a handover opened, with the cash it starts from.
    QList<CashLedgerEntry> cashLedgerPage(const std::optional<CashLedgerEntry>& after, int limit,
                                          const OneOffAuthorization* authorization = nullptr);

    // --- Day report and close (pos_day_report.cpp) ---------------------------------------------
    // The X report of the open day.
    Json xReport(const OneOffAuthorization* authorization = nullptr);
    // Counts the drawer, closes the open shift and the day, stores and returns the Z. A repeated
    // operation id with the same request returns the stored Z.
    Json closeDay(const DenominationCount& count, const QString& operationId,
                  const CloseDayOptions& options = {}, const OneOffAuthorization* authorization = nullptr);
    // Every stored Z, newest first.
    QList<Json> zReports(const OneOffAuthorization* authorization = nullptr);
    // The same as list entries, without reading each whole report: a page of at most `limit`,
    // newest first, after the closure `after` when given (a year holds one a day).
    QList<ZReportSummary> zReportSummaries(const std::optional<QString>& after, int limit,
                                           const OneOffAuthorization* authorization = nullptr);
    // One stored Z by its id; none when there is no such closure.
    std::optional<Json> zReport(const QString& id, const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
