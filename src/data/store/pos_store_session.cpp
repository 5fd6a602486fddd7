// The signed-in session: who acts, the gates every operation passes, audit rows and settings.
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"

#include "domain/ids.h"
#include "domain/instant.h"

namespace norvan {

// Returns a copy, so the caller's employee stays the same even if the session changes afterwards.
Employee PosStore::requireActor(bool owner) const {
    if (!m_session.actor)
        throw PosException(QStringLiteral("Identifícate antes de continuar."));
    if (owner && m_session.actor->role != StaffRole::owner)
        throw PosException(QStringLiteral("Esta acción necesita un encargado o el propietario."));
    // The role alone is not enough: an owner in service mode is refused as well.
    if (owner && m_session.service)
        throw PosException(QStringLiteral(
            "Estás en modo servicio. Entra en Administración con tu PIN completo para esta acción."));
    return *m_session.actor;
}

// Compares the person only; a change of rights or mode passes here, unlike in requireSameSession.
void PosStore::revalidateActor(const Employee& captured) const {
    if (!m_session.actor || m_session.actor->id != captured.id)
        throw PosException(
            QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado nada: "
                           "revisa la cuenta y vuelve a cobrar."));
}

// Going through requireActor(true) means a lost owner role or a switch to service mode is refused
// too, with its own sentence.
void PosStore::revalidateOwner(const Employee& captured) const {
    if (requireActor(true).id != captured.id)
        throw PosException(QStringLiteral("El empleado ha cambiado. Revisa el cambio y vuelve a guardarlo."));
}

// The access key is built afresh and compared with the captured one, so the same person with
// changed rights or in another mode is also stopped.
void PosStore::requireSameSession(const QString& actorId, const QString& key, const QString& sentence) const {
    if (!m_session.actor || m_session.actor->id != actorId || accessKey() != key)
        throw PosException(sentence);
}

// An empty permission asks only for somebody to be signed in.
void PosStore::sessionGate(const QString& permission, const OneOffAuthorization* authorization) const {
    requireActor();
    if (!permission.isEmpty())
        requirePermission(permission, authorization);
}

void PosStore::requireExternalEffects() const {
    if (m_session.publicDemo)
        throw PosException(
            QStringLiteral("La demo solo usa datos ficticios: no conecta dispositivos, no imprime en "
                           "papel ni abre el cajón. Puedes consultar las vistas previas."));
}

// Takes the time from the store's own source, which audit rows use as well.
QString PosStore::now() const {
    return instantText(m_timeSource());
}

// Opens no transaction of its own: the row is kept or undone together with the work of the
// caller's transaction.
void PosStoreInternal::audit(SQLite::Database& executor, const QString& action, const QString& entity,
                             const QString& detail, const OneOffAuthorization* authorization) const {
    const auto& session = m_store.session();
    // Rows written before anybody has signed in are booked under "setup".
    const QString actor = session.actor ? session.actor->id : QStringLiteral("setup");
    // The actor column keeps the person who acted; the supervisor appears only as a prefix of the
    // detail.
    const QString text = authorization ? QStringLiteral("Autorizado por ") + authorization->supervisor +
                                             QStringLiteral(" · ") + detail
                                       : detail;
    sql::exec(executor, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
              newId(), actor, action, entity, text, m_store.now());
}

// A missing setting and one stored as empty look the same to the caller.
QString PosStore::setting(const QString& key) {
    return sql::text(internal(*this).database(), "SELECT value FROM settings WHERE key = ?", key)
        .value_or(QString());
}

QList<AuditEntry> PosStore::history(const OneOffAuthorization* authorization) {
    return sessionRead(
        [this] {
            QList<AuditEntry> entries;
            // The newest hundred rows by time; rows with an equal time come in no fixed order.
            for (const Row& row : sql::rows(
                     internal(*this).database(),
                     "SELECT id, actor, action, entity, detail, at FROM audit ORDER BY at DESC LIMIT 100"))
                entries.append({rowText(row, "id"), rowText(row, "actor"), rowText(row, "action"),
                                rowText(row, "entity"), rowText(row, "detail"), rowText(row, "at")});
            return entries;
        },
        permission::reports, authorization);
}

} // namespace norvan
