#pragma once

#include "data/printing/comanda_text.h"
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
    // With the round's `kind`, the job keeps what it needs to write its paper again when it prints
    // (see `claimPrintJob`); without it, the text queued is what prints.
    QString enqueue(SQLite::Database& transaction, const QString& destination, const QString& text,
                    const QString& orderId, std::optional<Json> kitchenItems = std::nullopt,
                    const QList<PrintJobLine>& lines = {},
                    const std::optional<ComandaKind>& kind = std::nullopt);
    // A notice of a change to units already sent, known by its `kind` (never by its words): kitchen
    // screens do not prepare it. Until it prints it marks the units it is about (`lines`) or, with
    // none, its account.
    QString enqueueNotice(SQLite::Database& transaction, const QString& destination, const QString& text,
                          const QString& orderId, const QString& kind, const QList<PrintJobLine>& lines = {});
    // One ticket still to print is one paper of one account: the units of round job `jobId` now on
    // other accounts leave it for a job of their own per account (queued at the same instant, no
    // kitchen-screen record: screens keep the one they were sent), and a job left with none of its
    // own account's units becomes the job of the account they are on. Each job touched is written
    // again as it would print now. The moves, splits and joins call it for the jobs their units
    // carry, and the claim for its job.
    void keepToOneAccount(SQLite::Database& transaction, const QString& jobId);
    // The round jobs still to print that carry units of the lines.
    static QStringList pendingRoundJobs(SQLite::Database& transaction, const QStringList& lineIds);
    // Units of the line that a round ticket still to print carries: the paper that takes them is
    // written when it prints.
    static qint64 unitsStillToPrint(SQLite::Database& transaction, const QString& lineId);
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
                      const QString& orderId, std::optional<Json> kitchenItems, const QString& notice,
                      const std::optional<ComandaKind>& kind);
    static void link(SQLite::Database& transaction, const QString& jobId, const QList<PrintJobLine>& lines);

    PosStore& m_store;
};

// The paper round job `job` prints now when it has never printed: its linked units under the
// account they are on, with that account's allergy, notes and held courses. None for a job that
// keeps no kind (queued before jobs kept one, or a notice) or carries no live unit of its account:
// its queued text prints.
std::optional<QString> composedNow(PosStore& store, SQLite::Database& db, const PrintJob& job);

// The account's held courses for a destination (unsent units of courses after `firstCourse`), as
// the block under a round's ticket lists them; empty when none waits. A ticket printed later lists
// what still waits then.
QString waitingBlock(const TabOrder& account, const QString& destination, qint64 firstCourse);

// The preparation tickets left unprinted that carry lines of one account, or of every open account
// when `orderId` is empty, with those lines: failed and still pending, of unknown outcome, or
// pending for a destination without a printer while tickets are printed. A notice about units
// carries them; one about the account itself (allergy, notes) carries none.
// Read from the accounts' lines: the account reads call it at every reload.
QList<PrintJob> unprintedTickets(PosStore& store, SQLite::Database& db, const QString& orderId = {});

} // namespace norvan
