// The push outbox: handhelds' registrations and the notices the relay carries to the account
// service. Nothing here talks to the network; the relay reads and confirms the outbox.
#include "data/notes/service_messages.h"
#include "data/store/pos_store_internal.h"
#include "data/store/service_messages_internal.h"

#include "data/handheld/pda_operations.h"

#include "data/store/key_range.h"
#include "data/store/pairing_records.h"
#include "data/store/service_journal.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/json_fields.h"

#include <QRegularExpression>

namespace norvan {

namespace {

// One settings row per handheld: device d7 is kept under "service.push.d7", so a new registration
// takes the place of the last one, whichever employee made it.
const QString kRegistrationPrefix = QStringLiteral("service.push.");

// A registration value that is not a JSON object reads as no registration.
std::optional<Json> registration(SQLite::Database& executor, const QString& deviceId) {
    const auto stored =
        sql::text(executor, "SELECT value FROM settings WHERE key = ?", kRegistrationPrefix + deviceId);
    if (!stored)
        return std::nullopt;
    Json decoded = parseJson(*stored);
    return decoded.is_object() ? std::optional<Json>(std::move(decoded)) : std::nullopt;
}

// In place, so that registrations keep their order.
void rewriteRegistration(SQLite::Database& transaction, const QString& deviceId, const Json& value) {
    // An UPDATE keeps the row's rowid, which is what pendingServicePush orders by. If the row is
    // gone, nothing is written.
    sql::exec(transaction, "UPDATE settings SET value = ? WHERE key = ?", compactJson(value),
              kRegistrationPrefix + deviceId);
}

// These columns are what pushFingerprint gets to see of an employee. registerServicePush and
// pendingServicePush both read them through here, so the two fingerprints they compare are made
// from the same fields.
std::optional<Row> employeeRow(SQLite::Database& executor, const QString& employeeId) {
    return sql::row(executor, "SELECT id, pinHash, role, active FROM employees WHERE id = ?", employeeId);
}

} // namespace

// Turns a handheld's choice, on or off, into two records written in one transaction: the current
// registration in settings and an outbox entry for the relay. The operation id makes a repeated
// request harmless, because its journal entry is found before anything is written again.
void ServiceMessages::registerServicePush(const QString& deviceId, const QString& binding, bool enabled,
                                          const QString& operationId, const QString& token) {
    const Employee actor = m_store.requireActor();
    // Kept for comparison at the end, so that a change of session while the request is handled
    // makes it fail.
    const QString key = m_store.accessKey();
    // Anchored, so the whole token must match and not just a part of it; static, so the pattern is
    // built once.
    static const QRegularExpression tokenPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9:_-]{20,4096}")));
    // Switching off skips the pattern, so an empty token will do, but the size limit and the
    // binding check hold in both cases.
    if (!m_store.session().handheld || token.size() > 4096 || !pdaIdentifier(binding) ||
        (enabled && !tokenPattern.match(token).hasMatch()))
        throw PosException(QStringLiteral("Registro de avisos no válido."));

    const ServiceJournal journal(m_store);
    // Hand-written: a handheld's request, checked by the handheld's own actor check at both ends.
    internal(m_store).transaction([&](SQLite::Database& db) {
        internal(m_store).requireHandheldActor(db, actor, operationId);
        // The request text is journalled under this id and handed to replay with it, so both must
        // be built from the same fields in later versions too.
        const QString replayId = QStringLiteral("push-register:") + operationId;
        const QString request = compactJson(Json{{"device", deviceId},
                                                 {"employee", actor.id},
                                                 {"binding", binding},
                                                 {"token", token},
                                                 {"enabled", enabled}});
        if (ServiceJournal::replay(db, replayId, request))
            return;
        // The handheld must have a pairing row, and the second part of the operation id must name
        // it: "x:d7:15" passes for d7 and for no other device.
        if (!sql::integer(db, "SELECT 1 FROM settings WHERE key = ?", pairing::kPrefix + deviceId) ||
            operationId.section(QLatin1Char(':'), 1, 1) != deviceId)
            throw PosException(QStringLiteral("Dispositivo no válido."));
        const auto employee = employeeRow(db, actor.id);
        if (!employee)
            throw PosException(QStringLiteral("Empleado no disponible."));
        // Records the employee and pairing as they are now. pendingServicePush works this out
        // again later and withdraws the registration when the result differs.
        const QString fingerprint = ServiceMessagesInternal::pushFingerprint(
            db, *employee, pairing::record(db, deviceId).value_or(Json::object()));

        // The entry is what the relay gets, under an operation id of its own and not the
        // handheld's. Employee and token are left out when switching off.
        Json entry = {
            {"operationId", newId()}, {"kind", enabled ? "register" : "unregister"}, {"device", deviceId}};
        if (enabled)
            entry["employee"] = actor.id;
        entry["binding"] = binding;
        if (enabled)
            entry["token"] = token;
        // The stored copy shares the entry's operation id, by which acknowledgeServicePush matches
        // an answer to it. It has no relayState yet, so the status reads "pending", and when
        // switching off it has no token either, which drops the old one.
        Json stored = entry;
        stored["employee"] = actor.id;
        stored["enabled"] = enabled;
        stored["fingerprint"] = fingerprint;
        stored["at"] = m_store.now();
        sql::exec(db, "INSERT OR REPLACE INTO settings(key, value) VALUES (?, ?)",
                  kRegistrationPrefix + deviceId, compactJson(stored));
        journal.save(db, kPushOutboxPrefix + jsonTextOrEmpty(entry, "operationId"), compactJson(entry),
                     deviceId);
        journal.save(db, replayId, request, deviceId);
        internal(m_store).audit(db, QStringLiteral("servicePushPreference"), deviceId,
                                enabled ? QStringLiteral("Avisos opcionales activados para ") + actor.id
                                        : QStringLiteral("Avisos desactivados"));
        if (m_store.accessKey() != key)
            throw PosException(QStringLiteral("La sesión cambió."));
        internal(m_store).requireHandheldActor(db, actor, operationId);
    });
}

// Reports the signed-in employee's registration on this handheld. The state is "pending" until
// acknowledgeServicePush has stored the relay's answer; "notRegistered" comes without an "enabled"
// field.
Json ServiceMessages::servicePushStatus(const QString& deviceId) {
    const Employee actor = m_store.requireActor();
    const QString key = m_store.accessKey();
    const auto stored = registration(internal(m_store).database(), deviceId);
    if (m_store.accessKey() != key)
        throw PosException(QStringLiteral("La sesión cambió."));
    // Another employee's registration on the same handheld is not this employee's.
    if (!stored || jsonTextOrEmpty(*stored, "employee") != actor.id)
        return Json{{"state", "notRegistered"}};
    const QString relayState = jsonTextOrEmpty(*stored, "relayState");
    return Json{{"enabled", isExactlyTrue(*stored, "enabled")},
                {"state", relayState.isEmpty() ? QStringLiteral("pending") : relayState}};
}

// First withdraws registrations whose employee or pairing has changed, then returns up to ten
// unanswered entries. Reading does not take entries off the outbox; that needs an answer through
// acknowledgeServicePush.
QList<Json> ServiceMessages::pendingServicePush() {
    const ServiceJournal journal(m_store);
    // Hand-written: the relay acts for the terminal, with nobody signed in.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        m_store.requireExternalEffects();
        for (const Row& row :
             sql::rows(db, "SELECT key, value FROM settings WHERE key >= ? AND key < ? ORDER BY rowid",
                       kRegistrationPrefix, keyRangeEnd(kRegistrationPrefix))) {
            Json stored = parseJson(rowText(row, "value"));
            // Skipping disabled registrations also keeps a withdrawal from being queued again on
            // the next call, since the loop below stores enabled as false.
            if (!stored.is_object() || !isExactlyTrue(stored, "enabled"))
                continue;
            const QString deviceId = jsonTextOrEmpty(stored, "device");
            const auto employee = employeeRow(db, jsonTextOrEmpty(stored, "employee"));
            const auto record = pairing::record(db, deviceId);
            // Still valid only if employee and pairing both exist and give the stored fingerprint.
            // A changed pinHash, for example, is among the values handed to pushFingerprint.
            if (employee && record &&
                ServiceMessagesInternal::pushFingerprint(db, *employee, *record) ==
                    jsonTextOrEmpty(stored, "fingerprint"))
                continue;
            const QString operationId = newId();
            const Json* binding = jsonField(stored, "binding");
            journal.save(db, kPushOutboxPrefix + operationId,
                         compactJson(Json{{"operationId", operationId},
                                          {"kind", "unregister"},
                                          {"device", deviceId},
                                          {"binding", binding ? *binding : Json()}}),
                         deviceId);
            // The registration keeps the operation id that enabled it, so the relay's answer to
            // this withdrawal leaves its state alone.
            stored["enabled"] = false;
            // Written back under the key the row was read from, not one rebuilt from the device
            // field inside the value.
            sql::exec(db, "UPDATE settings SET value = ? WHERE key = ?", compactJson(stored),
                      rowText(row, "key"));
            journal.auditAs(db, QStringLiteral("system"), QStringLiteral("servicePushRevoked"), deviceId,
                            QStringLiteral("Cambio de empleado, credencial o autorización"));
        }
        QList<Json> pending;
        // The unanswered entries as the journal's triggers keep them, registrations first.
        for (const Row& row : sql::rows(db, "SELECT s.id, s.payload FROM pushOutboxOpen o "
                                            "JOIN serviceOperations s ON s.id = o.outboxId "
                                            "ORDER BY o.notify, o.position LIMIT 10")) {
            Json entry = {{"id", rowText(row, "id")}};
            const Json payload = parseJson(rowText(row, "payload"));
            // A payload that is not an object still yields an entry with its id, so the relay can
            // answer it.
            if (payload.is_object())
                entry.update(payload);
            pending.append(std::move(entry));
        }
        return pending;
    });
}

// Records the relay's answer to one outbox entry and, where it concerns the current registration,
// copies the state there for servicePushStatus.
void ServiceMessages::acknowledgeServicePush(const QString& outboxId, const QString& state) {
    if (!outboxId.startsWith(kPushOutboxPrefix))
        throw PosException(QStringLiteral("Cola de avisos no válida."));
    const ServiceJournal journal(m_store);
    // Hand-written: the relay acts for the terminal, with nobody signed in.
    internal(m_store).transaction([&](SQLite::Database& db) {
        const QString resultId = QStringLiteral("push-result:") + outboxId;
        // The first answer stands: a second one for the same entry changes nothing, even with
        // another state.
        if (ServiceJournal::contains(db, resultId))
            return;
        // Saved before the entry is looked at, so the answer is kept even when the entry is not
        // found or is of a kind that has no registration to update.
        journal.save(db, resultId, compactJson(Json{{"state", state}, {"at", m_store.now()}}), outboxId);
        const auto entry = ServiceJournal::find(db, outboxId);
        if (!entry)
            return;
        const Json payload = parseJson(entry->payload);
        const QString kind = jsonTextOrEmpty(payload, "kind");
        if (kind != QLatin1String("register") && kind != QLatin1String("unregister"))
            return;
        const QString deviceId = jsonTextOrEmpty(payload, "device");
        // If registration A was followed by B before the answer to A arrived, settings holds B's
        // operation id, and A's answer must not be shown as B's state.
        auto stored = registration(db, deviceId);
        // A newer registration replaced the one this entry was about.
        if (!stored || jsonTextOrEmpty(*stored, "operationId") != jsonTextOrEmpty(payload, "operationId"))
            return;
        (*stored)["relayState"] = state;
        rewriteRegistration(db, deviceId, *stored);
    });
}

} // namespace norvan
