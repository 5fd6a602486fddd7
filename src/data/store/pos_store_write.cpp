// The one write path: a transaction that reconciles stock, and the journal that makes every
// operation id apply once.
#include "data/store/pos_store_internal.h"
#include "data/store/service_journal.h"
#include "data/store/sql.h"
#include "data/store/staff_permission_keys.h"

#include "data/store/write_scope.h"
#include "domain/ids.h"

#include <SQLiteCpp/Exception.h>

namespace norvan {

namespace {

// Trigger refusals that a waiter can act on, tried in this order.
const char* const kRecipeRefusals[] = {
    "No mezcles stock de producto terminado con su escandallo",
    "Falta asignar o confirmar stock de un ingrediente del escandallo",
    "Ingrediente retirado o asignación sin confirmar",
};

// Only for use inside a catch block: the bare throw at the end passes on the exception being
// handled, and with none active the program would terminate.
[[noreturn]] void rethrowAsSentence(const SQLite::Exception& error) {
    const QString text = QString::fromUtf8(error.what());
    for (const char* refusal : kRecipeRefusals) {
        // Looks for the refusal inside the text, as the message may hold more around it. The first
        // match decides, and the waiter sees the listed sentence instead of the database's text.
        if (text.contains(QString::fromUtf8(refusal)))
            throw PosException(QString::fromUtf8(refusal) +
                               QStringLiteral(". No se ha guardado la comanda."));
    }
    throw;
}

// The setting has meaning only within one stock transaction, so it is removed before the body and
// again before the commit.
void clearTransientVoiding(SQLite::Database& db) {
    sql::exec(db, "DELETE FROM settings WHERE key = 'stock.transientVoiding'");
}

} // namespace

// Takes the person and the access key together, as the state that runWrite later compares the
// session with.
CapturedSession PosStore::captureSession(bool owner) const {
    return {requireActor(owner), accessKey()};
}

// Rights and input are checked first, outside the transaction. Inside it come the session check,
// the replay of a known operation, the body, the journal entry and a second session check. An
// exception at any of these steps leaves before the commit.
QString PosStore::runWrite(const WriteRules& rules, const std::function<QString(WriteScope&)>& body) {
    CapturedSession captured;
    // A caller that captured the session earlier, for instance before a longer step, skips the
    // gate here; the rights are still tested inside the transaction by sessionCheck.
    if (rules.captured) {
        captured = *rules.captured;
    } else {
        captured = captureSession(rules.ownerOnly);
        const auto gate = [&](const QString& right) {
            try {
                requirePermission(right, rules.authorization);
            } catch (const PermissionDenied&) {
                // Lets the caller's own check throw a more telling sentence about the state first.
                // If it returns normally, the denial goes on as it was.
                if (rules.stateCheck)
                    rules.stateCheck();
                throw;
            }
        };
        if (!rules.permission.isEmpty())
            gate(rules.permission);
        for (const QString& right : rules.morePermissions)
            gate(right);
    }
    // Runs before the transaction opens, so refused input never takes the write lock.
    if (rules.validate)
        rules.validate();
    // Built once and handed to both replayService and saveService, so the stored and the compared
    // fingerprint come from the same text.
    const QString request = rules.operationId ? compactJson(rules.request) : QString();

    // The same person with the same rights as when the operation began, and the right still held.
    const auto sessionCheck = [&] {
        // Three strengths of comparison: an owner still in charge and the same person, the same
        // person only, or the same person with an unchanged access key. The last applies only when
        // a sentence is given; without one, just the rights below are tested.
        if (rules.ownerOnly) {
            if (requireActor(true).id != captured.actor.id)
                throw PosException(
                    rules.sessionChanged.isEmpty()
                        ? QStringLiteral("El empleado ha cambiado. Revisa el cambio y vuelve a "
                                         "guardarlo.")
                        : rules.sessionChanged);
        } else if (rules.sessionCheck == WriteRules::SessionCheck::person) {
            if (!m_session.actor || m_session.actor->id != captured.actor.id)
                throw PosException(rules.sessionChanged);
        } else if (!rules.sessionChanged.isEmpty()) {
            requireSameSession(captured.actor.id, captured.accessKey, rules.sessionChanged);
        }
        if (rules.handheldIsSessionChange && m_session.handheld)
            throw PosException(rules.sessionChanged);
        const auto stillHeld = [&](const QString& right) {
            if (!rules.lostRightIsSessionChange) {
                requirePermission(right, rules.authorization);
                return;
            }
            // An authorisation in force still counts as the right.
            try {
                // Only the denial is turned into the session sentence; other exceptions, such as
                // nobody being signed in, pass through unchanged.
                requirePermission(right, rules.authorization);
            } catch (const PermissionDenied&) {
                throw PosException(rules.sessionChanged);
            }
        };
        if (!rules.permission.isEmpty())
            stillHeld(rules.permission);
        for (const QString& right : rules.morePermissions)
            stillHeld(right);
    };

    // Lives outside the callback because the transaction runners take one that returns nothing.
    QString result;
    const auto run = [&](SQLite::Database& db) {
        sessionCheck();
        if (rules.operationId) {
            // Comes before the body so that a repeated operation id returns the stored result and
            // applies nothing again. The early return also skips the second session check, as
            // nothing was written.
            if (auto stored = internal(*this).replayService(db, *rules.operationId, request)) {
                result = std::move(*stored);
                return;
            }
        }
        WriteScope scope(*this, db, captured.actor, rules);
        result = body(scope);
        // The journal entry belongs to the same transaction as the change: both are kept or
        // neither is. Saved separately, a failure in between would let a retry apply the change
        // twice.
        if (rules.operationId)
            internal(*this).saveService(db, *rules.operationId, request, result);
        // The body may have run code that changed the session, so the test is repeated while the
        // whole write can still be abandoned.
        sessionCheck();
    };
    if (rules.stock)
        internal(*this).runStockTransaction(run);
    else
        internal(*this).runTransaction(run);
    return result;
}

// Adds the authorisation from the rules, so a body can't forget to record who approved the change.
void WriteScope::audit(const QString& action, const QString& entity, const QString& detail) const {
    internal(m_store).audit(m_db, action, entity, detail, m_rules.authorization);
}

// The namespace is needed: inside this member the plain name finds the member itself and hides the
// free function.
std::optional<QString> WriteScope::authorisedBy() const {
    return norvan::authorisedBy(m_rules.authorization);
}

void PosStoreInternal::runTransaction(const std::function<void(SQLite::Database&)>& body) {
    auto& db = database();
    // An immediate transaction takes SQLite's write lock at the start, so what the body reads
    // can't be changed by another connection before it writes.
    sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
    body(db);
    transaction.commit();
}

// Lets the body run freely and then works out from the rows added to stockJournal what it moved.
// Limits are judged on the net outcome, and the movement is queued and audited in the same
// transaction.
void PosStoreInternal::runStockTransaction(const std::function<void(SQLite::Database&)>& body) {
    auto& db = database();
    // The transaction is declared inside the try block, so it is already destroyed when the
    // handler translates the error.
    try {
        sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
        // Marks the last journal row before the body, or 0 for an empty journal. The write lock is
        // already held, so later rows can't come from another connection.
        const qint64 journalFrom =
            sql::integer(db, "SELECT COALESCE(MAX(sequence), 0) FROM stockJournal").value_or(0);
        const QString key = m_store.accessKey();
        clearTransientVoiding(db);
        body(db);
        clearTransientVoiding(db);

        // One net sum per product, in order of first movement. Rows of -2000 and +2000 cancel out
        // and the product disappears; -1000 and -500 leave -1500.
        const QList<Row> moved =
            sql::rows(db,
                      "SELECT productId, SUM(deltaMilli) AS delta FROM stockJournal "
                      "WHERE sequence > ? GROUP BY productId HAVING SUM(deltaMilli) != 0 "
                      "ORDER BY MIN(sequence)",
                      journalFrom);
        if (!moved.isEmpty()) {
            // Counts products with a net change, not journal rows: 150 rows over 40 products pass,
            // and exactly 100 products are still accepted.
            if (moved.size() > 100)
                throw PosException(
                    QStringLiteral("Divide esta operación de stock en lotes de hasta 100 artículos."));
            // Looks at every bucket, not just those of the moved products. As it runs after the
            // body, a bucket may go below zero in between if the body restores it.
            if (sql::integer(db, "SELECT 1 FROM stockBuckets WHERE availableMilli < 0 "
                                 "OR availableMilli > capacityMilli OR ready = 0 LIMIT 1"))
                throw PosException(QStringLiteral("No hay stock disponible en este TPV o falta confirmar su "
                                                  "asignación online. No se ha guardado la comanda."));
            // Compared with the key taken before the body, so the movement isn't booked under
            // someone else or under changed rights.
            if (m_store.accessKey() != key)
                throw PosException(QStringLiteral("El empleado cambió. No se ha movido stock."));

            const QString actor =
                m_store.m_session.actor ? m_store.m_session.actor->id : QStringLiteral("system");
            Json deltas = Json::object();
            for (const Row& row : moved)
                deltas[row.value(QStringLiteral("productId")).toString().toStdString()] =
                    row.value(QStringLiteral("delta")).toLongLong();
            // One id links the queue row to the audit row, which carries it as its entity.
            const QString reservationId = QStringLiteral("stock_") + newId();
            // The record names the first journal row it covers, hence the plus one: with a mark of
            // 40 it says 41.
            const Json record = {{"id", reservationId}, {"who", actor},
                                 {"at", m_store.now()}, {"reason", "Reserva o corrección de comanda"},
                                 {"deltas", deltas},    {"journalFrom", journalFrom + 1}};
            const QString establishment = m_store.setting(QStringLiteral("platform.establishmentId"));
            // Only a store with an establishment and outside training queues the movement; the
            // audit row below is written in either case.
            if (!establishment.isEmpty() && !m_store.m_session.inTraining())
                sql::exec(
                    db,
                    "INSERT INTO platformQueue(id, establishmentId, kind, payload) VALUES (?, ?, 'stock', ?)",
                    reservationId, establishment, compactJson(record));
            // Written directly because the fallback actor here is "system", where the audit member
            // would put "setup".
            sql::exec(db,
                      "INSERT INTO audit(id, actor, action, entity, detail, at) "
                      "VALUES (?, ?, 'stockReserved', ?, ?, ?)",
                      newId(), actor, reservationId, compactJson(record), m_store.now());
        }
        // Inside the try block, so a refusal raised at the commit is translated too.
        transaction.commit();
    } catch (const SQLite::Exception& error) {
        // Only database errors arrive here; the sentences thrown above as PosException pass by
        // untouched.
        rethrowAsSentence(error);
    }
}

// Runs on both replay and save, so the actor is tested before the body and again after it.
void PosStoreInternal::requirePdaActor(SQLite::Database& transaction, const QString& operationId) {
    // On a handheld's store every journaled write speaks for the handheld; elsewhere nothing may
    // act under a handheld's id.
    const Session& session = m_store.session();
    if (!session.handheld) {
        // The prefix marks an operation id as a handheld's; a store without a handheld refuses it
        // before the journal is read.
        if (operationId.startsWith(QStringLiteral("pda:")))
            throw PermissionDenied(permission::pdaPay);
        return;
    }
    if (!session.actor)
        throw PosException(QStringLiteral("Identifícate antes de continuar."));
    requireHandheldActor(transaction, *session.actor, operationId);
}

void PosStoreInternal::requireHandheldActor(SQLite::Database& transaction, const Employee& employee,
                                            const QString& operationId, const QString& permission) {
    // Both the handheld session and the checks object are required, and without either one the
    // answer is a denial. This also keeps the pointer below from being null.
    if (!m_store.session().handheld || !m_store.m_handheldChecks)
        throw PermissionDenied(permission::pdaPay);
    m_store.m_handheldChecks->requireActor(transaction, employee, operationId, permission);
}

void PosStoreInternal::refreshHandheldActor(SQLite::Database& transaction, const Row& employeeRow) {
    if (!m_store.session().handheld || !m_store.m_handheldChecks)
        throw PermissionDenied(permission::pdaPay);
    m_store.m_handheldChecks->refreshActor(transaction, employeeRow);
}

// Gives none for a new operation. The actor is tested before the journal is read, so a stored
// result isn't returned to someone who may not act under that id.
std::optional<QString> PosStoreInternal::replayService(SQLite::Database& transaction,
                                                       const QString& operationId,
                                                       const QString& fingerprint) {
    // Trimming serves this test only; the id itself goes on unchanged, so surrounding spaces make
    // it a different id.
    if (operationId.trimmed().isEmpty())
        throw PosException(QStringLiteral("Falta identificador de operación."));
    requirePdaActor(transaction, operationId);
    return ServiceJournal::replay(transaction, operationId, fingerprint);
}

void PosStoreInternal::saveService(SQLite::Database& transaction, const QString& operationId,
                                   const QString& fingerprint, const QString& result) {
    // Tested again because the session may have changed while the body ran.
    requirePdaActor(transaction, operationId);
    ServiceJournal(m_store).save(transaction, operationId, fingerprint, result);
}

// Sets no operation id, so a repeated call isn't recognised by the journal: it writes the value
// and an audit row again.
void PosStore::setSetting(const QString& key, const QString& value) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.sessionChanged = QStringLiteral("El empleado ha cambiado. Revisa el ajuste y vuelve a guardarlo.");
    rules.validate = [&] {
        const bool demoLocked = key == QLatin1String("trainingMode") ||
                                key == QLatin1String("trainingReturnPath") ||
                                key.startsWith(QStringLiteral("platform."));
        // The publicDemo key can't be written here in any store. The training and platform keys
        // are locked only while the demo is on, so "platform.establishmentId" can be set in a
        // normal store but not in a demo.
        if (key == QLatin1String("publicDemo") || (m_session.publicDemo && demoLocked))
            throw PosException(QStringLiteral("La demo no se puede convertir en un terminal real."));
    };
    write(rules, [&](WriteScope& scope) {
        sql::exec(scope.db(), "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)", key, value);
        // The audit row records which setting changed but not its value.
        scope.audit(QStringLiteral("settingChanged"), key);
    });
}

} // namespace norvan
