#include "data/backups/working_record_pruning.h"

#include "data/backups/backup_files.h"
#include "data/backups/verified_backups.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"

#include <algorithm>
#include <sqlite3.h>
#include <string>

namespace norvan {
namespace {

enum class Kind { printJobs, kitchenTickets, operationRecords, receiptCopies, onlineEvents, shoppingEntries };

struct KindInfo {
    Kind kind;
    const char* name; // its member in the tally
    int batchRows;    // sized by a row's cost, so that a batch stays short on a year's file
};
constexpr KindInfo kKinds[] = {
    {Kind::printJobs, "printJobs", 100},
    {Kind::kitchenTickets, "kitchenTickets", 100},
    {Kind::operationRecords, "operationRecords", 300},
    {Kind::receiptCopies, "receiptCopies", 150},
    {Kind::onlineEvents, "onlineEvents", 100},
    {Kind::shoppingEntries, "shoppingEntries", 500},
};

const QString kDaysKey = QStringLiteral("workingRecordDays");
const QString kJournalCursorKey = QStringLiteral("retention.journalCursor");
const QString kQueueCursorKey = QStringLiteral("retention.queueCursor");
const QString kQueueWaitingKey = QStringLiteral("retention.queueWaiting");
const QString kTallyKey = QStringLiteral("retention.tally");

// Checked inside every batch: a shift opened between two batches stops the run.
std::optional<PruningRefusal> blocked(SQLite::Database& db) {
    if (sql::integer(db, "SELECT 1 FROM businessDays WHERE closedAt IS NULL LIMIT 1") ||
        sql::integer(db, "SELECT 1 FROM shifts WHERE closedAt IS NULL LIMIT 1"))
        return PruningRefusal::dayOpen;
    const auto lastClose = sql::text(db, "SELECT MAX(closedAt) FROM businessDays");
    if (!lastClose || lastClose->isEmpty())
        return PruningRefusal::noClosedDay;
    const QString copied =
        sql::text(db, "SELECT value FROM settings WHERE key = 'backupLastSuccess'").value_or(QString());
    // Both are the store clock's instants in one text form, so text order is time order.
    if (copied < *lastClose)
        return PruningRefusal::noCopyAfterClose;
    return std::nullopt;
}

qint64 settingNumber(SQLite::Database& db, const QString& key) {
    return sql::text(db, "SELECT value FROM settings WHERE key = ?", key).value_or(QString()).toLongLong();
}

void writeSetting(SQLite::Database& db, const QString& key, const QString& value) {
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
}

// What the batches removed since the last audit row, by kind: a run stopped early leaves its part.
Json readTally(SQLite::Database& db) {
    Json tally = parseJson(
        sql::text(db, "SELECT value FROM settings WHERE key = ?", kTallyKey).value_or(QStringLiteral("{}")));
    return tally.is_object() ? tally : Json::object();
}

qint64 tallyTotal(const Json& tally) {
    qint64 total = 0;
    for (const KindInfo& kind : kKinds)
        total += tally.value(kind.name, qint64(0));
    return total;
}

// The ids `query` picks (past the cut, at most `limit`), each removed with its journal row.
qint64 removeWithJournalRow(SQLite::Database& db, const char* query, const char* removal,
                            const QString& journalPrefix, const QString& cutoff, int limit) {
    const QList<Row> picked = sql::rows(db, query, cutoff, limit);
    for (const Row& row : picked) {
        const QString id = rowText(row, "id");
        sql::exec(db, removal, id);
        sql::exec(db, "DELETE FROM serviceOperations WHERE id = ?", journalPrefix + id);
    }
    return picked.size();
}

// A job is done once printed, or once its account is closed: a ticket that never came out for an
// account closed before the window (a printer gone) is not printed any more, and unpruned it would
// stay on every read of the unfinished jobs. One still being sent is left to its sender.
qint64 prunePrintJobs(SQLite::Database& db, const QString& cutoff, int limit) {
    return removeWithJournalRow(
        db,
        "SELECT j.id FROM printJobs j WHERE j.createdAt < ? AND (j.status IN ('submitted', "
        "'confirmed') OR (j.status != 'sending' AND EXISTS (SELECT 1 FROM orders o WHERE o.id = j.orderId "
        "AND o.status != 'open'))) ORDER BY j.createdAt LIMIT ?",
        "DELETE FROM printJobs WHERE id = ?", QStringLiteral("print-origin:"), cutoff, limit);
}

// A ticket is done once the kitchen marked it ready or its account is no longer open.
qint64 pruneKitchenTickets(SQLite::Database& db, const QString& cutoff, int limit) {
    return removeWithJournalRow(
        db,
        "SELECT k.ticketId AS id FROM kitchenTickets k CROSS JOIN serviceOperations s "
        "ON s.id = 'kitchen-ticket:' || k.ticketId WHERE s.at < ? AND (k.open = 0 OR NOT EXISTS "
        "(SELECT 1 FROM orders o WHERE o.id = k.orderId AND o.status = 'open')) ORDER BY k.position LIMIT ?",
        "DELETE FROM kitchenTickets WHERE ticketId = ?", QStringLiteral("kitchen-ticket:"), cutoff, limit);
}

// The journal has no index on time: it is walked in row order from where the last batch stopped,
// up to the first row inside the window. Returns the rows passed over.
qint64 pruneOperationRecords(SQLite::Database& db, const QString& cutoff, int limit, qint64& removed) {
    static const std::string query =
        std::string("SELECT rowid AS position, at, ") + schema::operationRecordCondition +
        " AS removable FROM serviceOperations WHERE rowid > ? ORDER BY rowid LIMIT ?";
    qint64 cursor = settingNumber(db, kJournalCursorKey);
    const QList<Row> rows = sql::rows(db, query.c_str(), cursor, limit);
    qint64 passed = 0;
    for (const Row& row : rows) {
        if (rowText(row, "at") >= cutoff)
            break;
        const qint64 rowid = rowInteger(row, "position");
        if (rowInteger(row, "removable") == 1) {
            sql::exec(db, "DELETE FROM serviceOperations WHERE rowid = ?", rowid);
            ++removed;
        }
        cursor = rowid;
        ++passed;
    }
    // Rows removed at the end of the journal free their numbers for the next ones written: a cursor
    // left past the last row would never look at those.
    const qint64 last = sql::integer(db, "SELECT COALESCE(MAX(rowid), 0) FROM serviceOperations").value_or(0);
    writeSetting(db, kJournalCursorKey, QString::number(std::min(cursor, last)));
    return passed;
}

qint64 pruneReceiptCopies(SQLite::Database& db, const QString& cutoff, int limit) {
    return sql::exec(db,
                     "DELETE FROM outbox WHERE rowid IN (SELECT rowid FROM outbox WHERE createdAt < ? "
                     "ORDER BY rowid LIMIT ?)",
                     cutoff, limit);
}

// The queue keeps no time, and its row order is not time order (linking again queues the past under
// new rows), so an event is dated by the row its id names, or by its payload for those that name
// none. NULL for one that cannot be dated: it keeps its payload.
#define QUEUE_ROW                                                                                            \
    "SELECT q.rowid AS position, q.status = 'confirmed' AS confirmed, length(q.payload) > 0 AS full, "       \
    "CAST(CASE WHEN length(q.payload) = 0 THEN NULL "                                                        \
    "WHEN q.kind = 'receipt' THEN (SELECT createdAt FROM receipts WHERE id = substr(q.id, 9)) "              \
    "WHEN q.kind = 'refund' THEN (SELECT createdAt FROM refunds WHERE id = substr(q.id, 8)) "                \
    "WHEN q.kind = 'closure' THEN (SELECT at FROM dayClosures WHERE id = substr(q.id, 9)) "                  \
    "WHEN q.kind = 'correction' THEN (SELECT at FROM paymentCorrections WHERE id = substr(q.id, 12)) "       \
    "WHEN q.kind = 'recovery' THEN (SELECT at FROM serviceOperations WHERE id = 'recovery:' || "             \
    "substr(q.id, 10)) "                                                                                     \
    "WHEN q.kind = 'time' THEN (SELECT at FROM timeEvents WHERE id = substr(q.id, 6)) "                      \
    "WHEN q.kind = 'stock' AND json_valid(q.payload) THEN json_extract(q.payload, '$.at') "                  \
    "WHEN q.kind = 'dayReport' AND json_valid(q.payload) THEN json_extract(q.payload, '$.createdAt') "       \
    "END AS TEXT) AS at FROM platformQueue q "
const char* const kQueueWalk = QUEUE_ROW "WHERE q.rowid > ? ORDER BY q.rowid LIMIT ?";
const char* const kQueueRow = QUEUE_ROW "WHERE q.rowid = ?";
#undef QUEUE_ROW

// The rows the walk passed over while they waited for the platform, kept as "first-last" runs of
// row numbers (a link down for weeks leaves long runs), in row order. Only a hand edit or a damaged
// file writes a malformed value: a run that cannot be read goes, and the others are clipped to the
// queue's rows, so that no run reaches past its last row (nor the end of the numbers).
struct WaitingRun {
    qint64 first;
    qint64 last;
};

// Runs in row order, a run that follows or overlaps the last one joined to it.
class WaitingRuns {
public:
    // `first` is never before the last run's first row.
    void add(qint64 first, qint64 last) {
        if (!m_runs.isEmpty() && first - 1 <= m_runs.last().last)
            m_runs.last().last = std::max(m_runs.last().last, last);
        else
            m_runs.append({first, last});
    }
    // Runs in any order.
    static WaitingRuns of(QList<WaitingRun> runs) {
        std::sort(runs.begin(), runs.end(),
                  [](const WaitingRun& a, const WaitingRun& b) { return a.first < b.first; });
        WaitingRuns ordered;
        for (const WaitingRun& run : runs)
            ordered.add(run.first, run.last);
        return ordered;
    }
    const QList<WaitingRun>& runs() const { return m_runs; }

private:
    QList<WaitingRun> m_runs;
};

QList<WaitingRun> waitingRuns(SQLite::Database& db) {
    const QString text =
        sql::text(db, "SELECT value FROM settings WHERE key = ?", kQueueWaitingKey).value_or(QString());
    const qint64 lastRow = sql::integer(db, "SELECT COALESCE(MAX(rowid), 0) FROM platformQueue").value_or(0);
    QList<WaitingRun> runs;
    for (const QString& run : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype dash = run.indexOf(QLatin1Char('-'), 1);
        bool firstRead = false;
        bool lastRead = dash < 0;
        const qint64 first = run.left(dash).toLongLong(&firstRead);
        const qint64 last = dash < 0 ? first : run.mid(dash + 1).toLongLong(&lastRead);
        const WaitingRun clipped{std::max<qint64>(first, 1), std::min(last, lastRow)};
        if (firstRead && lastRead && clipped.first <= clipped.last)
            runs.append(clipped);
    }
    return runs;
}

void keepWaitingRuns(SQLite::Database& db, const WaitingRuns& kept) {
    if (kept.runs().isEmpty()) {
        sql::exec(db, "DELETE FROM settings WHERE key = ?", kQueueWaitingKey);
        return;
    }
    QStringList runs;
    for (const WaitingRun& run : kept.runs())
        runs.append(run.first == run.last
                        ? QString::number(run.first)
                        : QString::number(run.first) + QLatin1Char('-') + QString::number(run.last));
    writeSetting(db, kQueueWaitingKey, runs.join(QLatin1Char(',')));
}

// Empties the payload of a confirmed event dated before the cut. False when the row must stay as
// it is: not confirmed, inside the window, or not datable (it keeps its payload for good).
bool emptyIfPast(SQLite::Database& db, const Row& row, const QString& cutoff) {
    if (!rowFlag(row, "full") || !rowFlag(row, "confirmed") || rowIsNull(row, "at") ||
        rowText(row, "at") >= cutoff)
        return false;
    sql::exec(db, "UPDATE platformQueue SET payload = '' WHERE rowid = ?", rowInteger(row, "position"));
    return true;
}

// First the rows passed over while pending that the platform has confirmed since (found without
// walking the queue again), then the walk from where it stands. The stored position stops only at
// the first row inside the window, where the next run starts; a row before it that still waits is
// remembered instead. Returns the rows looked at.
qint64 emptyOnlineEvents(SQLite::Database& db, const QString& cutoff, int limit, OnlineQueueWalk& queue,
                         qint64& emptied) {
    qint64 looked = 0;
    const WaitingRuns waiting = WaitingRuns::of(waitingRuns(db));
    if (waiting.runs().isEmpty())
        keepWaitingRuns(db, waiting); // a value that named no row of the queue
    else if (!waiting.runs().isEmpty() && waiting.runs().last().last > queue.recheckedTo) {
        QSet<qint64> pending;
        for (const Row& row :
             sql::rows(db, "SELECT rowid AS position FROM platformQueue WHERE status = 'pending'"))
            pending.insert(rowInteger(row, "position"));
        WaitingRuns kept;
        for (const WaitingRun& run : waiting.runs()) {
            // What this run looked at already, and what the batch leaves, stays as it is.
            if (run.last <= queue.recheckedTo || looked >= limit) {
                kept.add(run.first, run.last);
                continue;
            }
            qint64 from = run.first;
            if (from <= queue.recheckedTo) {
                kept.add(from, queue.recheckedTo);
                from = queue.recheckedTo + 1;
            }
            // Row by row of the queue's own rows inside the run: its gaps cost nothing, and the
            // next row is sought from one past a row before the run's last, which cannot overflow.
            while (const std::optional<qint64> next =
                       sql::integer(db, "SELECT MIN(rowid) FROM platformQueue WHERE rowid BETWEEN ? AND ?",
                                    from, run.last)) {
                const qint64 rowid = *next;
                if (looked >= limit) {
                    kept.add(rowid, run.last);
                    break;
                }
                // Once a run: one confirmed while the run goes on waits for the next.
                queue.recheckedTo = rowid;
                if (pending.contains(rowid)) {
                    kept.add(rowid, rowid);
                } else {
                    ++looked;
                    const std::optional<Row> row = sql::row(db, kQueueRow, rowid);
                    if (row && emptyIfPast(db, *row, cutoff)) {
                        ++emptied;
                    } else if (row && rowFlag(*row, "full") && !rowIsNull(*row, "at")) {
                        // Inside the window after all (a clock put back): looked at again by the
                        // next run.
                        kept.add(rowid, rowid);
                    }
                }
                if (rowid == run.last)
                    break;
                from = rowid + 1;
            }
        }
        keepWaitingRuns(db, kept);
        if (looked >= limit)
            return looked;
    }

    qint64 walk = queue.at.value_or(settingNumber(db, kQueueCursorKey));
    const QList<Row> rows = sql::rows(db, kQueueWalk, walk, limit - looked);
    const bool heldBefore = queue.held;
    qint64 cursor = walk;
    QList<qint64> passedWaiting;
    for (const Row& row : rows) {
        const qint64 rowid = rowInteger(row, "position");
        if (emptyIfPast(db, row, cutoff)) {
            ++emptied;
        } else if (rowFlag(row, "full") && !rowIsNull(row, "at")) {
            if (rowText(row, "at") >= cutoff)
                queue.held = true;
            else if (!queue.held)
                passedWaiting.append(rowid);
        }
        if (!queue.held)
            cursor = rowid;
        walk = rowid;
    }
    queue.at = walk;
    if (!passedWaiting.isEmpty()) {
        QList<WaitingRun> runs = waitingRuns(db);
        for (const qint64 rowid : passedWaiting)
            runs.append({rowid, rowid});
        keepWaitingRuns(db, WaitingRuns::of(runs));
        queue.recheckedTo = passedWaiting.last(); // just seen waiting
    }
    if (!heldBefore && !rows.isEmpty())
        writeSetting(db, kQueueCursorKey, QString::number(cursor));
    return looked + rows.size();
}

qint64 pruneShoppingEntries(SQLite::Database& db, const QString& cutoff, int limit) {
    return sql::exec(db,
                     "DELETE FROM replenishmentDone WHERE rowid IN (SELECT rowid FROM replenishmentDone "
                     "WHERE doneAt < ? ORDER BY doneAt LIMIT ?)",
                     cutoff, limit);
}

// For one batch, SQLite zeroes freed pages only where it writes them anyway. Debian's build zeroes
// every page a delete frees, so removing a receipt copy or emptying an online event wrote its
// payload's pages again as zeros into the log: most of those batches' time. What goes is a copy
// of what the terminal keeps, and the copies (VACUUM INTO) never carry free pages.
class FastDeletes {
public:
    explicit FastDeletes(SQLite::Database& db)
        : m_db(db), m_before(sql::integer(db, "PRAGMA secure_delete").value_or(0)) {
        m_db.exec("PRAGMA secure_delete = FAST");
    }
    // A setting of the connection alone: it cannot fail, and a destructor must not throw.
    ~FastDeletes() {
        const std::string restore = "PRAGMA secure_delete = " + std::to_string(m_before);
        sqlite3_exec(m_db.getHandle(), restore.c_str(), nullptr, nullptr, nullptr);
    }
    FastDeletes(const FastDeletes&) = delete;
    FastDeletes& operator=(const FastDeletes&) = delete;

private:
    SQLite::Database& m_db;
    qint64 m_before;
};

} // namespace

int WorkingRecordPruning::days() {
    bool ok = false;
    const int stored = m_store.setting(kDaysKey).trimmed().toInt(&ok);
    return std::clamp(ok ? stored : defaultDays, 2, 365);
}

std::optional<PruningRefusal> WorkingRecordPruning::refusal() {
    if (backupfiles::copiesOff(m_store))
        return PruningRefusal::copiesOff;
    if (const auto inside = blocked(internal(m_store).database()))
        return inside;
    // The copy the setting names must still be there.
    if (VerifiedBackups(m_store).backupOverdue())
        return PruningRefusal::noCopyAfterClose;
    return std::nullopt;
}

const char* WorkingRecordPruning::lastKind() const {
    return kKinds[m_lastKind].name;
}

bool WorkingRecordPruning::step() {
    if (m_finished)
        return false;
    if (m_kind >= static_cast<int>(std::size(kKinds))) {
        m_finished = true;
        internal(m_store).transaction([&](SQLite::Database& db) {
            const Json tally = readTally(db);
            if (tallyTotal(tally) == 0)
                return;
            const auto count = [&](const char* name) { return tally.value(name, qint64(0)); };
            sql::exec(db,
                      "INSERT INTO audit(id, actor, action, entity, detail, at) "
                      "VALUES (?, 'system', 'workingRecordsPruned', 'local', ?, ?)",
                      newId(),
                      QStringLiteral("Trabajos de impresión %1 · comandas %2 · operaciones %3 · copias de "
                                     "ticket %4 · eventos online vaciados %5 · compras hechas %6")
                          .arg(count("printJobs"))
                          .arg(count("kitchenTickets"))
                          .arg(count("operationRecords"))
                          .arg(count("receiptCopies"))
                          .arg(count("onlineEvents"))
                          .arg(count("shoppingEntries")),
                      m_store.now());
            sql::exec(db, "DELETE FROM settings WHERE key = ?", kTallyKey);
        });
        return false;
    }
    const int days = this->days();
    const QDateTime now = m_store.timeSource()();
    const QString cutoff = instantText(now.addDays(-days));
    const KindInfo& kind = kKinds[m_kind];
    const int limit = m_batchRows.value_or(kind.batchRows);
    qint64 removed = 0;
    bool refused = false;
    qint64 worked = 0;
    OnlineQueueWalk queue = m_queue;
    const FastDeletes fastDeletes(internal(m_store).database());
    // Hand-written: it runs with nobody signed in, as the automatic copy does, outside the write
    // path's gates; each batch is one transaction of the store.
    internal(m_store).transaction([&](SQLite::Database& db) {
        if (blocked(db)) {
            refused = true;
            return;
        }
        // The journal's delete trigger lets working records go only while this mark exists; it
        // leaves with the batch.
        writeSetting(db, QStringLiteral("retention.pruning"), QStringLiteral("1"));
        switch (kind.kind) {
        case Kind::printJobs:
            worked = removed = prunePrintJobs(db, cutoff, limit);
            break;
        case Kind::kitchenTickets:
            worked = removed = pruneKitchenTickets(db, cutoff, limit);
            break;
        case Kind::operationRecords:
            worked = pruneOperationRecords(db, cutoff, limit, removed);
            break;
        case Kind::receiptCopies:
            worked = removed = pruneReceiptCopies(db, cutoff, limit);
            break;
        case Kind::onlineEvents:
            if (!queue.at) // the day marks an older run dated the queue by
                sql::exec(db, "DELETE FROM settings WHERE key = 'retention.queueMarks'");
            worked = emptyOnlineEvents(db, cutoff, limit, queue, removed);
            break;
        case Kind::shoppingEntries:
            worked = removed = pruneShoppingEntries(db, cutoff, limit);
            break;
        }
        sql::exec(db, "DELETE FROM settings WHERE key = 'retention.pruning'");
        if (removed > 0) {
            Json tally = readTally(db);
            tally[kind.name] = tally.value(kind.name, qint64(0)) + removed;
            writeSetting(db, kTallyKey, compactJson(tally));
        }
        if (worked > 0 && m_batches > 0)
            killPoint("pruning-batch");
    });
    if (refused) {
        m_finished = true;
        return false;
    }
    m_lastKind = m_kind;
    if (kind.kind == Kind::onlineEvents)
        m_queue = queue;
    if (worked > 0) {
        ++m_batches;
        qint64* counts[] = {&m_counts.printJobs,     &m_counts.kitchenTickets, &m_counts.operationRecords,
                            &m_counts.receiptCopies, &m_counts.onlineEvents,   &m_counts.shoppingEntries};
        *counts[m_kind] += removed;
    }
    // A short batch was the kind's last.
    if (worked < limit)
        ++m_kind;
    return true;
}

PruningCounts WorkingRecordPruning::run() {
    if (refusal())
        return {};
    while (step()) {
    }
    return m_counts;
}

} // namespace norvan
