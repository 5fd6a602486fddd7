/*
 * Gets a copied database ready to take over from the live one. rebuild writes the candidate file;
 * prepare or markInitialRestore then changes it in one transaction, adds an audit row and closes
 * it through closeAlone. The id of that row ties the steps together, because holdsRestore looks it
 * up to tell whether a given file carries that restore. releaseLive deals with the store in use,
 * which has to give up its file before another can take its name.
 */
#include "data/backups/restore_candidate.h"

#include "data/staff/staff_operations.h"
#include "data/store/database_copy.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/json.h"

#include <QStringList>
#include <QUuid>
#include <SQLiteCpp/Database.h>

namespace norvan {

QString RestoreCandidate::auditDetail(const QList<RestoreGap>& gaps) {
    QString detail = QStringLiteral("Restauración autorizada; copia previa conservada");
    if (gaps.isEmpty())
        return detail;
    QStringList missing;
    QStringList next;
    // For prefix "A-" with 120 as the copy's maximum and 123 as the live one, the text gets
    // "A-000121…A-000123" as missing and "A-000124" as next. Both lists follow the order of gaps.
    for (const RestoreGap& gap : gaps) {
        missing.append(gap.firstMissing() + QStringLiteral("…") + gap.lastMissing());
        next.append(gap.next());
    }
    return detail + QStringLiteral(" · fuera de la copia: ") + missing.join(QStringLiteral(", ")) +
           QStringLiteral(" · la numeración sigue en ") + next.join(QStringLiteral(", "));
}

void RestoreCandidate::rebuild(const QString& copyPath, const QString& candidatePath) {
    copyDatabaseFile(copyPath, candidatePath);
}

QString RestoreCandidate::prepare(const QString& candidatePath, const Employee& owner,
                                  const QMap<QString, qint64>& liveMaxima, const QList<RestoreGap>& gaps) {
    auto candidate = PosStore::open(candidatePath);
    if (candidate->session().publicDemo)
        throw PosException(QStringLiteral("Una copia de la demo no se restaura sobre la base del servicio."));
    soleOwner(*candidate);
    const QString auditId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Hand-written: the candidate is a file of its own that nobody has signed into.
    internal(*candidate).transaction([&](SQLite::Database& db) {
        const QString stored =
            sql::text(db, "SELECT value FROM settings WHERE key = 'documentNumberFloor'").value_or(QString());
        // No row and an empty value both start from an empty object; stored text that is not a
        // JSON object throws, and the restore does not go on.
        Json floor = stored.isEmpty() ? Json::object() : parseJson(stored);
        if (!floor.is_object())
            throw std::invalid_argument("documentNumberFloor is not a JSON object");
        for (auto it = liveMaxima.begin(); it != liveMaxima.end(); ++it) {
            const std::string prefix = it.key().toStdString();
            const auto own = floor.find(prefix);
            const qint64 kept = own != floor.end() && own->is_number_integer() ? own->get<qint64>() : 0;
            // The floor is never lowered: a kept 150 against a live 123 stays 150, while a kept 90
            // becomes 123. A missing or non-integer entry counts as 0, and prefixes absent from
            // liveMaxima keep what the copy had.
            floor[prefix] = std::max(kept, it.value());
        }
        sql::exec(db, "UPDATE stockBuckets SET ready = 0");
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('documentNumberFloor', ?)",
                  QString::fromStdString(floor.dump()));
        // Written in the same transaction as the floor and the stock marks, so finding this row
        // later shows that those changes were stored too.
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  auditId, owner.id, QStringLiteral("backupRestored"), QStringLiteral("local"),
                  auditDetail(gaps), candidate->now());
    });
    closeAlone(*candidate);
    return auditId;
}

Employee RestoreCandidate::soleOwner(PosStore& candidate) {
    QList<Employee> owners;
    for (const Employee& employee : StaffOperations(candidate).employees()) {
        if (employee.role == StaffRole::owner)
            owners.append(employee);
    }
    // Refusing zero as well as several guarantees that first() below has an element.
    if (owners.size() != 1)
        throw PosException(QStringLiteral("La copia debe tener una Administración activa."));
    return owners.first();
}

void RestoreCandidate::closeAlone(PosStore& candidate) {
    // Back to a rollback journal: a read-only check of a file in WAL mode leaves a "-wal" and a
    // "-shm" beside it, and the file must travel alone.
    internal(candidate).stopBackgroundCheckpoints();
    internal(candidate).database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // SQLite leaves WAL mode only when no other connection has the file open, so background
    // checkpoints are stopped first and the mode changes just before the close.
    internal(candidate).database().exec("PRAGMA journal_mode = DELETE");
    candidate.close();
}

QString RestoreCandidate::markInitialRestore(PosStore& candidate, const Employee& owner) {
    const QString auditId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Hand-written: the candidate is a file of its own that nobody has signed into.
    internal(candidate).transaction([&](SQLite::Database& db) {
        sql::exec(db, "UPDATE stockBuckets SET ready = 0");
        // Replaces whatever link state came with the copy, in the same transaction as the audit
        // row.
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('platform.enabled', '0')");
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES ('initialRestoreNeedsLink', '1')");
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  auditId, owner.id, QStringLiteral("backupRestoredAtSetup"), QStringLiteral("local"),
                  QStringLiteral("Restauración inicial autorizada con el PIN de la copia; documentos "
                                 "conservados, sincronización pausada y enlace por comprobar"),
                  candidate.now());
    });
    closeAlone(candidate);
    return auditId;
}

// Read-only opening makes a missing file throw instead of being created. Both id and action must
// match, so an id from markInitialRestore needs 'backupRestoredAtSetup' passed in; the default
// fits prepare.
bool RestoreCandidate::holdsRestore(const QString& path, const QString& auditId, const QString& action) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(db, "SELECT 1 FROM audit WHERE id = ? AND action = ?");
    st.bind(1, auditId.toStdString());
    st.bind(2, action.toStdString());
    return st.executeStep();
}

void RestoreCandidate::releaseLive(PosStore& store) {
    bool busy = true;
    internal(store).stopBackgroundCheckpoints();
    {
        // The first column is 0 when the checkpoint finished and 1 when it was blocked; no row
        // counts as blocked too. The inner block ends the statement before the store closes, since
        // SQLite does not fully close a connection that still has one open.
        SQLite::Statement checkpoint(internal(store).database(), "PRAGMA wal_checkpoint(TRUNCATE)");
        busy = !checkpoint.executeStep() || checkpoint.getColumn(0).getInt() != 0;
    }
    if (busy)
        throw PosException(
            QStringLiteral("La base en uso sigue abierta en otra conexión: no se ha restaurado."));
    store.close();
}

} // namespace norvan
