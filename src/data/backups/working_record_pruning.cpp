#include "data/backups/working_record_pruning.h"

#include "data/backups/backup_files.h"
#include "data/backups/verified_backups.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <string>

namespace norvan {
namespace {

enum class Kind { printJobs, kitchenTickets, operationRecords, receiptCopies, onlineEvents, shoppingEntries };
constexpr Kind kKinds[] = {Kind::printJobs,     Kind::kitchenTickets, Kind::operationRecords,
                           Kind::receiptCopies, Kind::onlineEvents,   Kind::shoppingEntries};

const QString kDaysKey = QStringLiteral("workingRecordDays");
const QString kJournalCursorKey = QStringLiteral("retention.journalCursor");
const QString kQueueMarksKey = QStringLiteral("retention.queueMarks");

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
    if (passed > 0)
        writeSetting(db, kJournalCursorKey, QString::number(cursor));
    return passed;
}

qint64 pruneReceiptCopies(SQLite::Database& db, const QString& cutoff, int limit) {
    return sql::exec(db,
                     "DELETE FROM outbox WHERE rowid IN (SELECT rowid FROM outbox WHERE createdAt < ? "
                     "ORDER BY rowid LIMIT ?)",
                     cutoff, limit);
}

// The queue keeps no time: each run marks the highest row of its day, and the rows under the mark of
// a day past the window are the old ones.
qint64 emptyOnlineEvents(SQLite::Database& db, const QDate& today, int days, int limit) {
    const Json stored = parseJson(sql::text(db, "SELECT value FROM settings WHERE key = ?", kQueueMarksKey)
                                      .value_or(QStringLiteral("{}")));
    std::map<std::string, qint64> marks; // by day, oldest first
    if (stored.is_object()) {
        for (const auto& [day, mark] : stored.items()) {
            if (mark.is_number_integer())
                marks[day] = mark.get<qint64>();
        }
    }
    const std::string day = today.toString(Qt::ISODate).toStdString();
    if (!marks.count(day))
        marks[day] = sql::integer(db, "SELECT COALESCE(MAX(rowid), 0) FROM platformQueue").value_or(0);
    // The newest mark of a day past the window, which stays for the next run; older ones go.
    const std::string oldest = today.addDays(-days).toString(Qt::ISODate).toStdString();
    std::optional<qint64> mark;
    Json kept = Json::object();
    for (const auto& [markDay, rowid] : marks) {
        if (markDay <= oldest) {
            mark = rowid;
            kept = Json::object();
        }
        kept[markDay] = rowid;
    }
    writeSetting(db, kQueueMarksKey, compactJson(kept));
    if (!mark)
        return 0;
    return sql::exec(db,
                     "UPDATE platformQueue SET payload = '' WHERE rowid IN (SELECT rowid FROM platformQueue "
                     "WHERE rowid <= ? AND status = 'confirmed' AND payload != '' ORDER BY rowid LIMIT ?)",
                     *mark, limit);
}

qint64 pruneShoppingEntries(SQLite::Database& db, const QString& cutoff, int limit) {
    return sql::exec(db,
                     "DELETE FROM replenishmentDone WHERE rowid IN (SELECT rowid FROM replenishmentDone "
                     "WHERE doneAt < ? ORDER BY doneAt LIMIT ?)",
                     cutoff, limit);
}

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

bool WorkingRecordPruning::step() {
    if (m_finished)
        return false;
    if (m_kind >= static_cast<int>(std::size(kKinds))) {
        m_finished = true;
        if (m_counts.total() > 0) {
            internal(m_store).transaction([&](SQLite::Database& db) {
                sql::exec(
                    db,
                    "INSERT INTO audit(id, actor, action, entity, detail, at) "
                    "VALUES (?, 'system', 'workingRecordsPruned', 'local', ?, ?)",
                    newId(),
                    QStringLiteral("Trabajos de impresión %1 · comandas %2 · operaciones %3 · copias de "
                                   "ticket %4 · eventos online vaciados %5 · compras hechas %6")
                        .arg(m_counts.printJobs)
                        .arg(m_counts.kitchenTickets)
                        .arg(m_counts.operationRecords)
                        .arg(m_counts.receiptCopies)
                        .arg(m_counts.onlineEvents)
                        .arg(m_counts.shoppingEntries),
                    m_store.now());
            });
        }
        return false;
    }
    const int days = this->days();
    const QDateTime now = m_store.timeSource()();
    const QString cutoff = instantText(now.addDays(-days));
    const Kind kind = kKinds[m_kind];
    PruningCounts batch;
    bool refused = false;
    qint64 worked = 0;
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
        switch (kind) {
        case Kind::printJobs:
            worked = batch.printJobs = prunePrintJobs(db, cutoff, m_batchRows);
            break;
        case Kind::kitchenTickets:
            worked = batch.kitchenTickets = pruneKitchenTickets(db, cutoff, m_batchRows);
            break;
        case Kind::operationRecords:
            worked = pruneOperationRecords(db, cutoff, m_batchRows, batch.operationRecords);
            break;
        case Kind::receiptCopies:
            worked = batch.receiptCopies = pruneReceiptCopies(db, cutoff, m_batchRows);
            break;
        case Kind::onlineEvents:
            worked = batch.onlineEvents = emptyOnlineEvents(db, now.toLocalTime().date(), days, m_batchRows);
            break;
        case Kind::shoppingEntries:
            worked = batch.shoppingEntries = pruneShoppingEntries(db, cutoff, m_batchRows);
            break;
        }
        sql::exec(db, "DELETE FROM settings WHERE key = 'retention.pruning'");
        if (worked > 0 && m_batches > 0)
            killPoint("pruning-batch");
    });
    if (refused) {
        m_finished = true;
        return false;
    }
    if (worked > 0) {
        ++m_batches;
        m_counts.printJobs += batch.printJobs;
        m_counts.kitchenTickets += batch.kitchenTickets;
        m_counts.operationRecords += batch.operationRecords;
        m_counts.receiptCopies += batch.receiptCopies;
        m_counts.onlineEvents += batch.onlineEvents;
        m_counts.shoppingEntries += batch.shoppingEntries;
    }
    // A short batch was the kind's last.
    if (worked < m_batchRows)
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
