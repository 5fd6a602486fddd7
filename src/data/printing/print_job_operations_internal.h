#pragma once

#include "data/printing/print_job_operations.h"
#include "data/store/sqlite_fwd.h"
#include "domain/tab_order.h"

namespace norvan {

// What PrintJobOperations runs inside the caller's transaction: for the data layer alone.
class PrintJobOperationsInternal {
public:
    explicit PrintJobOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: one pending job, its print-origin record and, for every
    // destination but "ticket", the kitchen-ticket record that kitchen screens read. A round's
    // ticket links the units of each line it carries (`lines`). Returns the job id.
    QString enqueue(SQLite::Database& transaction, const QString& destination, const QString& text,
                    const QString& orderId, std::optional<Json> kitchenItems = std::nullopt,
                    const QList<PrintJobLine>& lines = {});
    // A notice of a change to units already sent, known by its `kind` (never by its words): kitchen
    // screens do not prepare it and it marks no line.
    QString enqueueNotice(SQLite::Database& transaction, const QString& destination, const QString& text,
                          const QString& orderId, const QString& kind);
    // The body of setPrintStatus in a transaction the caller owns (the print service's error note).
    void recordPrintStatus(SQLite::Database& transaction, const QString& jobId, const QString& status,
                           const QString& error);

    // Units cut from line `from` onto line `to`, `sent` of them sent: each ticket that carried
    // units of `from` now carries up to `sent` of them on `to`. Call it once both rows are written
    // (or `from` deleted).
    static void carryLines(SQLite::Database& transaction, const QString& from, const QString& to,
                           qint64 sent);

private:
    QString insertJob(SQLite::Database& transaction, const QString& destination, const QString& text,
                      const QString& orderId, std::optional<Json> kitchenItems, const QString& notice);

    PosStore& m_store;
};

// The account's held courses for a destination (unsent units of courses after `firstCourse`), as
// the block under a round's ticket lists them; empty when none waits. A ticket printed later lists
// what still waits then.
QString waitingBlock(const TabOrder& account, const QString& destination, qint64 firstCourse);

// The preparation tickets left unprinted that carry lines of one account, or of every open account
// when `orderId` is empty, with those lines: failed and still pending, of unknown outcome, or
// pending for a destination without a printer while tickets are printed. Notices carry no line.
// Read from the accounts' lines: the account reads call it at every reload.
QList<PrintJob> unprintedTickets(PosStore& store, SQLite::Database& db, const QString& orderId = {});

} // namespace norvan
