#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/json.h"
#include "domain/print_job.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// The print queue. Operations that send or change preparation only queue jobs in their own
// transaction; the print service claims each job after the commit and records how it went.
class PrintJobOperations {
public:
    explicit PrintJobOperations(PosStore& store) : m_store(store) {}

    // Takes the job for sending. A job that already left (or may have) needs `reprint` and the
    // employee's confirmation that the paper did not come out. Returns the job as it is now.
    PrintJob claimPrintJob(const QString& jobId, bool confirmed,
                           const OneOffAuthorization* authorization = nullptr);
    void setPrintStatus(const QString& jobId, const QString& status, const QString& error);
    // Gives a job that was being sent back to the queue when nothing was printed: pending, one
    // attempt less, the reason as its error.
    void releasePrintJob(const QString& jobId, const QString& reason);
    // What the print service records after its own claim: the outcome belongs to that claim even
    // when the terminal locked during the print, so nobody needs to be signed in.
    void recordClaimedOutcome(const QString& jobId, const QString& status, const QString& error);
    void releaseClaimedJob(const QString& jobId, const QString& reason);
    // Whether a handheld session queued the job, so a handheld beep may apply.
    bool printFromComandero(const QString& jobId);

    // The printing screen's list: everything not finished plus the 100 newest, newest first.
    QList<PrintJob> printJobs();
    // One job as it is now; none when the queue holds no such job.
    std::optional<PrintJob> printJob(const QString& jobId);
    // The account's pending jobs that have a printer to go to, oldest first.
    QList<PrintJob> preparationJobsToPrint(const QString& orderId);
    // Every pending job that has a printer to go to, oldest first: the order they are sent again in.
    QList<PrintJob> pendingJobsToPrint();
    // What befell the preparation jobs a print left unprinted, naming their destinations: failed
    // (still pending) or of unknown outcome.
    QString unprintedSentence(const QStringList& jobIds);
    // The account's pending jobs that no route takes (PaperRoutes), oldest first: read before and
    // after a step, what the step queued for nowhere.
    QStringList unroutedJobs(const QString& orderId);
    // That those jobs' paper went nowhere, naming their destinations and why; empty for none.
    QString unroutedSentence(const QStringList& jobIds);
    // Copies of a document kind, within the terminal's ceiling.
    int copiesFor(const QString& kind) const;

private:
    PosStore& m_store;
};

// Display name of a destination key, without the store: a configured destination is only
// «Preparación» here. Sentences and paper use destinationName.
QString destinationLabel(const QString& key);
// The name the owner gave the destination (its configuration row's), else its display name.
QString destinationName(PosStore& store, const QString& key);
// "Cocina", "Cocina y Barra", "Cocina, Barra y Postres".
QString listedNames(const QStringList& names);

} // namespace norvan
