// Who is acting behind a service request, to whom a note may go, and the push outbox's notices.
#include "data/store/service_messages_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/store/key_range.h"
#include "data/store/pairing_records.h"
#include "data/store/pos_store.h"
#include "data/store/service_journal.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/platform_sentences.h"

#include <QCryptographicHash>

namespace norvan {

namespace {

// An absent member and an explicit null both come out as null, so a list built from these keeps
// each value at its place.
Json memberOrNull(const Json& object, const char* name) {
    const Json* found = jsonField(object, name);
    return found ? *found : Json();
}

QString shownEmployeeName(const Row& employee) {
    const QString alias = rowTextOr(employee, "alias");
    return alias.isEmpty() ? rowText(employee, "name") : alias;
}

} // namespace

// A kitchen device is looked at first and decides alone; the employee counts only without one. The
// returned key joins the kind and the id, so an employee and a kitchen screen with the same id
// stay apart.
MessageIdentity ServiceMessagesInternal::messageIdentity(SQLite::Database& transaction,
                                                         const std::optional<Employee>& employee,
                                                         const std::optional<QString>& kitchenDevice,
                                                         const std::optional<QString>& operationId,
                                                         const QString& accessKey, bool external) {
    if (external)
        m_store.requireExternalEffects();
    // Returns before the session checks below, since a kitchen screen is vouched for by its
    // pairing record and not by the store's signed-in actor.
    if (kitchenDevice) {
        const Json record = pairing::requireKitchen(m_store, transaction, *kitchenDevice);
        return {QStringLiteral("kitchen:") + *kitchenDevice, jsonTextOrEmpty(record, "label")};
    }

    // The access key is the one the request started with; if the store's key differs by now, the
    // request belongs to another session and stops here.
    if (!employee || m_store.accessKey() != accessKey)
        throw PosException(QStringLiteral("La sesión ha cambiado."));
    m_store.revalidateActor(*employee);
    const bool handheld = m_store.session().handheld;
    // On a handheld, a request with an operation id has its actor checked against that id before
    // the employee row is read. One without an id takes the refresh further down instead, which
    // needs that row.
    if (handheld && operationId)
        internal(m_store).requireHandheldActor(transaction, *employee, *operationId);
    const auto row =
        sql::row(transaction, "SELECT * FROM employees WHERE id = ? AND active = 1", employee->id);
    if (!row)
        throw PosException(QStringLiteral("Empleado no disponible."));
    if (handheld && !operationId)
        internal(m_store).refreshHandheldActor(transaction, *row);
    return {QStringLiteral("employee:") + employee->id, shownEmployeeName(*row)};
}

QList<MessageIdentity> ServiceMessagesInternal::messageRecipients(SQLite::Database& transaction) {
    QList<MessageIdentity> recipients{
        {QStringLiteral("windows"), platformSentence(PlatformSentence::terminalRecipient)}};
    for (const Row& employee :
         sql::rows(transaction, "SELECT id, name, alias FROM employees WHERE active = 1 ORDER BY rowid"))
        recipients.append(
            {QStringLiteral("employee:") + rowText(employee, "id"), shownEmployeeName(employee)});
    // Pairing records share the settings table with other values, so they are picked by a
    // half-open key range that starts at their prefix.
    for (const Row& setting :
         sql::rows(transaction, "SELECT value FROM settings WHERE key >= ? AND key < ? ORDER BY rowid",
                   pairing::kPrefix, keyRangeEnd(pairing::kPrefix))) {
        const Json record = parseJson(rowText(setting, "value"));
        // The object test must stay first, because value() throws on JSON that is not an object. A
        // record without a kind yields null, which is not "kitchen", and is passed over.
        if (!record.is_object() || record.value("kind", Json()) != "kitchen" || !pairing::live(record))
            continue;
        // The type is tested before get, which throws on anything but a string; such a record is
        // left out and the rest of the list stands.
        const Json id = record.value("id", Json());
        if (id.is_string())
            recipients.append({QStringLiteral("kitchen:") + toQString(id.get<std::string>()),
                               QStringLiteral("Cocina · ") + jsonTextOrEmpty(record, "label")});
    }
    return recipients;
}

// Puts the values in one JSON array in fixed order and returns its SHA-256 as 64 hex digits.
// Adding, removing or reordering a value changes the result for everyone, so fingerprints kept
// from before would no longer match.
QString ServiceMessagesInternal::pushFingerprint(SQLite::Database& transaction, const Row& employee,
                                                 const Json& pairingRecord) {
    const QString id = rowText(employee, "id");
    Json settings = Json::array();
    // Sorted by key so that the same settings give the same text whatever their storage order. A
    // setting with no row adds nothing: with neither stored, the list is [].
    for (const Row& setting :
         sql::rows(transaction, "SELECT key, value FROM settings WHERE key IN (?, ?) ORDER BY key",
                   QStringLiteral("pda.pinless.") + id, QStringLiteral("tpv.ownerAsManager.") + id))
        settings.push_back(Json{{"key", rowText(setting, "key")}, {"value", rowText(setting, "value")}});
    const Json values = Json::array(
        {id, rowTextOr(employee, "pinHash"), rowText(employee, "role"), rowInteger(employee, "active"),
         std::move(settings), memberOrNull(pairingRecord, "kind"), memberOrNull(pairingRecord, "revoked"),
         memberOrNull(pairingRecord, "employeeId"), memberOrNull(pairingRecord, "automaticEmployee"),
         memberOrNull(pairingRecord, "assignmentRevision")});
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(values.dump()), QCryptographicHash::Sha256)
            .toHex());
}

// The entry is written in the caller's transaction, so a rollback takes the notice with it. Each
// call makes a new operation id, so queueing one event twice leaves two entries.
void ServiceMessagesInternal::queuePush(SQLite::Database& transaction, const QString& noticeKind,
                                        const QString& eventId, const QString& employeeId) {
    const QString operationId = newId();
    const Json entry = {
        {"operationId", operationId}, {"kind", "notify"},
        {"eventId", eventId},         {"employee", employeeId},
        {"noticeKind", noticeKind},   {"eventAt", m_store.timeSource()().toMSecsSinceEpoch()}};
    // The row id ends in the same operation id the entry carries, and the result column holds the
    // employee's id here.
    ServiceJournal(m_store).save(transaction, kPushOutboxPrefix + operationId, compactJson(entry),
                                 employeeId);
}

} // namespace norvan
