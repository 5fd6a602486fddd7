#pragma once

#include "data/printing/print_job_operations.h"
#include "data/store/sqlite_fwd.h"

namespace norvan {

// What PrintJobOperations runs inside the caller's transaction: for the data layer alone.
class PrintJobOperationsInternal {
public:
    explicit PrintJobOperationsInternal(PosStore& store) : m_store(store) {}

    // Inside the caller's transaction: one pending job, its print-origin record and, for every
    // destination but "ticket", the kitchen-ticket record that kitchen screens read. Returns the
    // job id.
    QString enqueue(SQLite::Database& transaction, const QString& destination, const QString& text,
                    const QString& orderId, std::optional<Json> kitchenItems = std::nullopt);
    // The body of setPrintStatus in a transaction the caller owns (the print service's error note).
    void recordPrintStatus(SQLite::Database& transaction, const QString& jobId, const QString& status,
                           const QString& error);

private:
    PosStore& m_store;
};

// The preparation tickets left unprinted (failed and still pending, or of unknown outcome) of one
// account, or of every account when `orderId` is empty; notices of a change are no round's ticket
// and are left out. Through the unfinished jobs' index: the account reads call it at every reload.
QList<PrintJob> unprintedTickets(SQLite::Database& db, const QString& orderId = {});

} // namespace norvan
