/*
 * Links the database to one establishment of the account service and runs platformQueue, the queue
 * of events to be sent there. connectPlatform stores the binding and can queue past documents; the
 * queue operations check that binding before they touch a row. pendingPlatformEvents hands out a
 * batch without marking it, so the caller must report back through acknowledgePlatformEvents or
 * platformRetry, or the same rows come out again. Confirmed rows stay in the table, and their ids
 * keep the same fact from being queued twice. Live day reports join the same queue, but only when
 * their content has changed.
 */
#include "data/platform/platform_operations.h"

#include "data/cash/cash_operations_internal.h"
#include "data/store/platform_binding_internal.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/canonical_json.h"
#include "domain/format_error.h"
#include "domain/ids.h"
#include "domain/pos_exception.h"
#include "domain/row.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace norvan {

namespace {

constexpr int kBatchRows = 25;
// Both byte limits are measured on canonical text. The event limit lies well below the batch
// limit, so a payload of 400,000 bytes still fits in a batch with its id and kind around it, while
// two of 350,000 go out in separate batches.
constexpr qint64 kEventBytes = 400'000;
constexpr qint64 kBatchBytes = 600'000;
constexpr qint64 kStockProducts = 100;
// Counted in UTF-16 units, as QString does, not in bytes or visible characters.
constexpr qsizetype kErrorUnits = 160;

PosException unsendable() {
    return PosException(QStringLiteral("Hay un evento de la cola de sincronización que no se puede enviar. "
                                       "Se conserva en la cola; no se ha borrado nada."));
}

// Reads through the caller's transaction. A missing setting is nullopt, which connectPlatform
// relies on to tell a database never linked from one linked elsewhere.
std::optional<QString> settingIn(SQLite::Database& db, const char* key) {
    return sql::text(db, "SELECT value FROM settings WHERE key = ?", key);
}

void putSetting(SQLite::Database& db, const char* key, const QString& value) {
    sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
}

// Retry times are both written and compared with this clock, in milliseconds, so the two stay on
// one scale.
qint64 clockMillis(const PosStore& store) {
    return store.timeSource()().toMSecsSinceEpoch();
}

// The UTF-8 length of a value's canonical text; a value that has none fails the call unchanged.
qint64 canonicalBytes(const Json& value) {
    std::string out;
    try {
        appendCanonical(out, value);
    } catch (const FormatError&) {
        throw unsendable();
    } catch (const std::invalid_argument&) {
        throw unsendable();
    }
    return static_cast<qint64>(out.size());
}

// Cut to the stored length without leaving half of a surrogate pair at the end.
QString storedError(const QString& error) {
    if (error.size() <= kErrorUnits)
        return error;
    qsizetype length = kErrorUnits;
    // With an emoji starting at index 159, its first half would be the last unit kept, so 159
    // units are stored instead of 160.
    if (error.at(length - 1).isHighSurrogate())
        --length;
    return error.left(length);
}

PlatformEvent eventOf(const Row& row) {
    PlatformEvent event;
    event.id = rowText(row, "id");
    event.establishmentId = rowText(row, "establishmentId");
    event.kind = rowText(row, "kind");
    event.payload = rowText(row, "payload");
    event.status = rowText(row, "status");
    event.attempts = rowInteger(row, "attempts");
    event.retryAt = rowInteger(row, "retryAt");
    event.error = rowText(row, "error");
    return event;
}

// Past facts under the ids and with the payloads the insert triggers give them.
void queueHistory(SQLite::Database& db, const QString& establishmentId) {
    // IS matters here: a snapshot without documentMode gives NULL, and NULL IS 'formacion' is
    // false, so NOT lets the receipt in. With = the condition would be NULL and the receipt would
    // be left out. Rows go in by rowid, the order in which pendingPlatformEvents later reads them.
    // The id is built from the receipt's own, so OR IGNORE passes over one already queued.
    sql::exec(db,
              "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
              "SELECT 'receipt_' || id, ?, 'receipt', snapshot FROM receipts WHERE NOT (json_valid(snapshot) "
              "AND json_extract(snapshot, '$.documentMode') IS 'formacion') ORDER BY rowid",
              establishmentId);
    sql::exec(db,
              "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
              "SELECT 'refund_' || id, ?, 'refund', snapshot FROM refunds WHERE NOT (json_valid(snapshot) "
              "AND json_extract(snapshot, '$.documentMode') IS 'formacion') ORDER BY rowid",
              establishmentId);
    sql::exec(
        db,
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'closure_' || id, ?, 'closure', snapshot FROM dayClosures WHERE NOT (json_valid(snapshot) "
        "AND json_extract(snapshot, '$.documentMode') IS 'formacion') ORDER BY rowid",
        establishmentId);
    // There is no snapshot to copy for a correction, so the payload is built from its columns.
    sql::exec(db,
              "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
              "SELECT 'correction_' || id, ?, 'correction', json_object('id', id, 'paymentId', paymentId, "
              "'oldMethod', oldMethod, 'newMethod', newMethod, 'reason', reason, 'employeeId', employeeId, "
              "'at', at) FROM paymentCorrections ORDER BY rowid",
              establishmentId);
    // ';' follows ':': the range holds exactly the ids that begin "recovery:".
    sql::exec(db,
              "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
              "SELECT 'recovery_' || substr(id, 10), ?, 'recovery', result FROM serviceOperations "
              "WHERE id >= 'recovery:' AND id < 'recovery;' ORDER BY rowid",
              establishmentId);
    // The rowid travels as "sequence", which gives the receiver the order of entry even where
    // effectiveAt differs from it. employeeName is the name at the time of queueing, or null if
    // the employee row is gone.
    sql::exec(
        db,
        "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
        "SELECT 'time_' || t.id, ?, 'time', json_object('id', t.id, 'employeeId', t.employeeId, "
        "'employeeName', (SELECT name FROM employees WHERE id = t.employeeId), 'kind', t.kind, "
        "'originalId', t.originalId, 'effectiveAt', t.effectiveAt, 'reason', t.reason, 'actor', t.actor, "
        "'at', t.at, 'sequence', t.rowid) FROM timeEvents t ORDER BY t.rowid",
        establishmentId);
}

} // namespace

// Returns the stored id or makes one on first use. An empty setting counts as none.
QString PlatformOperations::platformInstanceId() {
    const QString stored = m_store.setting(QStringLiteral("platform.instanceId"));
    if (!stored.isEmpty())
        return stored;
    // Hand-written: made for the terminal itself, whoever is signed in.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        // Read again inside the transaction, since another caller may have stored an id after the
        // first look; without this, the second would overwrite the first.
        const QString current = settingIn(db, "platform.instanceId").value_or(QString());
        if (!current.isEmpty())
            return current;
        const QString id = newId();
        putSetting(db, "platform.instanceId", id);
        return id;
    });
}

// Links the database to an establishment and terminal, or links it again after a pause. Only the
// owner may do it, and not in a training session.
void PlatformOperations::connectPlatform(const QString& establishmentId, const QString& terminalId,
                                         bool includeHistory) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    rules.validate = [this] {
        if (m_store.session().inTraining())
            throw PosException(QStringLiteral("Una demo o base de formación no se enlaza con la nube."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // Linking again to the same establishment is allowed. pausePlatform leaves this setting in
        // place, so a paused database is still tied to its establishment.
        const auto bound = settingIn(db, "platform.establishmentId");
        if (bound && *bound != establishmentId)
            throw PosException(QStringLiteral("Esta base pertenece a otro establecimiento. No se puede "
                                              "trasladar su historial a otro bar."));
        // Must come before the new terminal id is stored, or the comparison would find no change.
        // A first link counts as a change too, because a missing setting differs from any id.
        if (settingIn(db, "platform.terminalId") != terminalId)
            sql::exec(db, "UPDATE stockBuckets SET ready = 0");
        putSetting(db, "platform.establishmentId", establishmentId);
        putSetting(db, "platform.terminalId", terminalId);
        putSetting(db, "platform.enabled", QStringLiteral("1"));
        putSetting(db, "initialRestoreNeedsLink", QStringLiteral("0"));
        if (includeHistory)
            queueHistory(db, establishmentId);
        scope.audit(QStringLiteral("platformConnected"), establishmentId,
                    QStringLiteral("Terminal ") + terminalId + QStringLiteral("; historial ") +
                        (includeHistory ? QStringLiteral("autorizado") : QStringLiteral("no incluido")));
    });
    // Set after the write has returned, so a refused link does not leave the store marked as
    // linked.
    m_store.setOnlineLinked(true);
}

// Clears the enabled setting and the linked mark but keeps the binding and the queued rows, so
// connectPlatform can take up the same establishment again.
void PlatformOperations::pausePlatform() {
    m_store.setSetting(QStringLiteral("platform.enabled"), QStringLiteral("0"));
    m_store.setOnlineLinked(false);
}

// Builds the next batch in queue order. Limits end the batch instead of skipping a row, so a later
// event does not overtake one that did not fit; rows still waiting for their retryAt are passed
// over by the query.
QList<PlatformEvent> PlatformOperations::pendingPlatformEvents(const QString& establishmentId) {
    // Hand-written, like every queue operation: it runs for the account service, with or without
    // anybody signed in.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        const QList<Row> due =
            sql::rows(db,
                      "SELECT * FROM platformQueue WHERE status = 'pending' AND retryAt <= ? "
                      "AND establishmentId = ? ORDER BY rowid LIMIT ?",
                      clockMillis(m_store), establishmentId, kBatchRows);
        QList<PlatformEvent> batch;
        // Starts with the two brackets of a JSON array, and each element adds one byte for a
        // comma. One element of 100 bytes counts as 103, one more than the array really takes, so
        // the estimate errs on the large side.
        qint64 budget = 2;
        qint64 stockProducts = 0;
        for (const Row& row : due) {
            PlatformEvent event = eventOf(row);
            const Json payload = parseJson(event.payload);
            if (payload.is_discarded())
                throw unsendable();
            // An oversized event behind smaller ones just ends the batch, so those can still go
            // out. It raises the error when it is the first due row.
            if (canonicalBytes(payload) > kEventBytes) {
                if (!batch.isEmpty())
                    break;
                throw PosException(QStringLiteral(
                    "Hay un documento demasiado grande para la sincronización. Se conserva en la "
                    "cola; revisa el enlace y exporta el documento desde Tickets. No se ha borrado "
                    "nada."));
            }
            const Json element = {{"eventId", event.id}, {"kind", event.kind}, {"payload", payload}};
            budget += canonicalBytes(element) + 1;
            if (budget > kBatchBytes)
                break;
            if (event.kind == QLatin1String("stock")) {
                const auto deltas = payload.find("deltas");
                if (payload.is_object() && deltas != payload.end() && deltas->is_object())
                    stockProducts += static_cast<qint64>(deltas->size());
                if (stockProducts > kStockProducts)
                    break;
            }
            batch.append(std::move(event));
        }
        return batch;
    });
}

// Puts failed events off and notes the error. The status stays 'pending', so they come up again
// once retryAt has passed.
void PlatformOperations::platformRetry(const QString& establishmentId, const QStringList& ids,
                                       const QString& error) {
    internal(m_store).transaction([&](SQLite::Database& db) {
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        // One time for the whole list, so events with the same number of attempts fall due
        // together.
        const qint64 now = clockMillis(m_store);
        const QString text = storedError(error);
        // Waits of 30, 60, 120, 240 and 480 seconds, then 900 from the sixth failure on.
        for (const QString& id : ids)
            sql::exec(db,
                      "UPDATE platformQueue SET attempts = attempts + 1, "
                      "retryAt = ? + min(15 * (1 << min(attempts + 1, 6)), 900) * 1000, error = ? "
                      "WHERE id = ? AND establishmentId = ? AND status = 'pending'",
                      now, text, id, establishmentId);
    });
}

// Marks accepted events as confirmed without deleting them. The row must stay: when
// connectPlatform queues history again, its INSERT OR IGNORE finds the id and does not send the
// document a second time. Ids that are unknown, already confirmed or of another establishment
// match no row.
void PlatformOperations::acknowledgePlatformEvents(const QString& establishmentId,
                                                   const QStringList& accepted) {
    internal(m_store).transaction([&](SQLite::Database& db) {
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        for (const QString& id : accepted)
            sql::exec(db,
                      "UPDATE platformQueue SET status = 'confirmed', error = '' "
                      "WHERE id = ? AND establishmentId = ? AND status = 'pending'",
                      id, establishmentId);
    });
}

// Queues a report of the latest open business day if it differs from the last one queued. With no
// open day it does nothing.
void PlatformOperations::queuePlatformLiveReport(const QString& establishmentId) {
    internal(m_store).transaction([&](SQLite::Database& db) {
        PlatformBindingInternal(m_store).checkPlatformBinding(db, establishmentId);
        const auto day =
            sql::row(db, "SELECT * FROM businessDays WHERE closedAt IS NULL ORDER BY dateKey DESC LIMIT 1");
        if (!day)
            return;
        Json report = CashOperationsInternal(m_store).dayReport(db, *day);
        // createdAt is left out of the digest, since a new time stamp alone would make an
        // unchanged report look new.
        Json unstamped = report;
        unstamped.erase("createdAt");
        const QString digest = platformDigest(unstamped);
        if (settingIn(db, "platform.liveReportHash") == digest)
            return;
        bool numeric = false;
        // A missing or unreadable revision counts as 0, so numbering starts at 1; a stored "4"
        // gives 5.
        const qint64 previous =
            settingIn(db, "platform.liveReportRevision").value_or(QString()).toLongLong(&numeric);
        const qint64 revision = (numeric ? previous : 0) + 1;
        // Digest, revision and event are written in one transaction, so the digest on record
        // belongs to a report that was queued with it.
        putSetting(db, "platform.liveReportHash", digest);
        putSetting(db, "platform.liveReportRevision", QString::number(revision));
        // Added after the digest was taken; as part of it, the rising number would make each
        // report differ from the last.
        report["reportRevision"] = revision;
        // The revision in the id keeps reports apart when content returns to an earlier state:
        // contents A, B and A again at revisions 5, 6 and 7 give three ids, although the first and
        // third digests are equal.
        sql::exec(db,
                  "INSERT OR IGNORE INTO platformQueue(id, establishmentId, kind, payload) "
                  "VALUES (?, ?, 'dayReport', ?)",
                  QStringLiteral("day_") + rowText(*day, "id") + QLatin1Char('_') +
                      QString::number(revision) + QLatin1Char('_') + digest,
                  establishmentId, compactJson(report));
    });
}

} // namespace norvan
