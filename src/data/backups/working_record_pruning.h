#pragma once

#include "data/store/wal_checkpointer.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

namespace norvan {

class PosStore;

// Why the working records may not be pruned now.
enum class PruningRefusal {
    copiesOff,       // in memory, a public demo or training: no verified copy is taken
    dayOpen,         // a business day or a shift is open: never in the middle of service
    noClosedDay,     // nothing closed yet, so nothing is past its window
    noCopyAfterClose // the last closed day has no verified copy yet
};

// Where a run has got in the online queue (the pruning's own state between its batches).
struct OnlineQueueWalk {
    // The rows passed over while they waited for the platform, looked at again up to this one.
    qint64 recheckedTo = 0;
    // The walk in row order; none before the run's first batch of the queue.
    std::optional<qint64> at;
    // Met a row inside the window: the stored position stays before it.
    bool held = false;
};

// What a run removed (or, for online events, emptied), by kind.
struct PruningCounts {
    qint64 printJobs = 0;
    qint64 kitchenTickets = 0;
    qint64 operationRecords = 0;
    qint64 receiptCopies = 0;
    qint64 onlineEvents = 0;
    qint64 shoppingEntries = 0;
    qint64 total() const {
        return printJobs + kitchenTickets + operationRecords + receiptCopies + onlineEvents + shoppingEntries;
    }
};

// The file grows by what it must keep: documents, payments, the audit, closed days and every
// journal row a reader looks up stay for good, while the working records are kept for a number of
// days ("workingRecordDays") and then go: finished print jobs (and any of a closed account) with
// their origin rows, done kitchen tickets, operation records, the receipts' outbox copies and done
// shopping entries; confirmed online events keep their row but lose their payload. It runs after
// the day closed and its verified copy exists, in small batches, each its own transaction, so a stop
// at any point leaves whole batches and the next run goes on; each batch adds its counts to a tally
// that the audit row of the next run to finish reports. Freed pages are reused: the file stops
// growing, and the copies (written by VACUUM INTO) hold only what is kept.
class WorkingRecordPruning {
public:
    static constexpr int defaultDays = 14;
    // The terminal's wait between two batches: longer than the log's quiet spell, so that its
    // checkpoint runs on its own thread between batches rather than inside one.
    static constexpr std::chrono::milliseconds pause =
        WalCheckpointer::quietSpell + std::chrono::milliseconds(50);

    // Without `batchRows` each kind takes as many rows as keep its batch short (bench/FIGURES.md).
    explicit WorkingRecordPruning(PosStore& store, std::optional<int> batchRows = std::nullopt)
        : m_store(store), m_batchRows(batchRows) {}

    // The days kept, 2 to 365.
    int days();
    // None when a run may start now; each batch checks again inside its transaction.
    std::optional<PruningRefusal> refusal();
    // One batch of the records in hand, in its own transaction, moving on to the next kind once a
    // kind has nothing left. False when every kind is done or the pruning may not run now; a run that
    // removed anything ends with its audit row.
    bool step();
    // Every batch at once (tests and benchmarks); the terminal runs `step` between turns of its loop.
    PruningCounts run();

    // What this run removed; the audit row also counts what runs stopped early had removed.
    const PruningCounts& counts() const { return m_counts; }
    int batches() const { return m_batches; }
    // The kind the last batch worked on, as the tally names it (benchmarks).
    const char* lastKind() const;

private:
    PosStore& m_store;
    std::optional<int> m_batchRows;
    int m_kind = 0;
    int m_lastKind = 0;
    int m_batches = 0;
    bool m_finished = false;
    PruningCounts m_counts;
    OnlineQueueWalk m_queue;
};

} // namespace norvan
