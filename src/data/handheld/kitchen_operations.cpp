// Kitchen screens and the assignment of handhelds to employees.
#include "data/handheld/kitchen_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/handheld/kitchen_operations_internal.h"
#include "data/handheld/pda_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pairing_records.h"
#include "data/store/sql.h"
#include "data/store/tariff_rules.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"

namespace norvan {

namespace {

// Ties a handheld to an employee and lets it sign in as that person without a PIN. The assignment
// lives in the device's pairing record, and each change gives it a new revision. Signing in keeps
// a fingerprint of the assignment in the session, and the later validity check compares it with
// the stored record, so a reassigned device loses its automatic access. Both assigning and signing
// in go through the same rules on device kind and employee.
PosException noAutomaticAccess() {
    return PosException(QStringLiteral("El comandero no tiene acceso automático autorizado."));
}

// A missing key reads as JSON null, so the comparisons below simply fail instead of throwing.
Json member(const Json& record, const char* name) {
    const auto found = record.find(name);
    return found == record.end() ? Json() : *found;
}

// The device id is taken by value so that the coroutine owns its copy; the store is held by
// reference and must outlive the task.
QCoro::Task<Employee> assignedSignIn(PosStore& store, QString deviceId) {
    if (!store.session().handheld)
        throw PosException(QStringLiteral("Acceso exclusivo del comandero."));
    // Clears the actor before any check, so a refused sign-in leaves nobody signed in.
    store.setActor(std::nullopt);
    KitchenOperations kitchen(store);

    // Hand-written: nobody is signed in yet, so the audit row names the assigned employee.
    const Row row = internal(store).transaction([&](SQLite::Database& db) {
        const auto stored =
            sql::row(db, "SELECT value FROM settings WHERE key = ?", pairing::kPrefix + deviceId);
        if (!stored || !stored->value(QStringLiteral("value")).canConvert<QString>())
            throw PosException(QStringLiteral("Enlace retirado."));
        const Json record = parseJson(rowText(*stored, "value"));
        if (!record.is_object())
            throw noAutomaticAccess();
        const Json employeeId = member(record, "employeeId");
        // An employee id that is not text, or belongs to an inactive employee, ends up as no
        // employee and is refused below.
        const auto employee = employeeId.is_string()
                                  ? sql::row(db, "SELECT * FROM employees WHERE id = ? AND active = 1",
                                             toQString(employeeId.get<std::string>()))
                                  : std::nullopt;
        // automaticEmployee must be the JSON value true; a missing key or the text "true" does not
        // count. The cases share one message, which does not say which condition failed.
        if (member(record, "kind") == "kitchen" || !pairing::live(record) ||
            member(record, "automaticEmployee") != true || !employee)
            throw noAutomaticAccess();
        // Repeats the check made when the device was assigned, because the employee's role or the
        // owner's setting may have changed since.
        KitchenOperationsInternal(store).validateDeviceAssignment(db, QStringLiteral("waiter"),
                                                                  rowText(*employee, "id"), true);
        // Records what this sign-in was based on: the device, its assignment, and the PIN hash and
        // role as read in this transaction.
        HandheldSignIn seen;
        seen.withoutPin = true;
        seen.automaticDeviceId = deviceId;
        seen.assignmentFingerprint = KitchenOperations::assignmentFingerprint(record);
        seen.pinHashSeen = rowTextOr(*employee, "pinHash");
        seen.roleSeen = staffRoleFromName(rowText(*employee, "role"));
        store.setHandheldSignIn(seen);
        sql::exec(
            db,
            "INSERT INTO audit(id, actor, action, entity, detail, at) "
            "VALUES (?, ?, 'pdaAssignedLogin', ?, ?, ?)",
            newId(), rowText(*employee, "id"), deviceId,
            QStringLiteral("Asignación automática autorizada por Administración; no concede Administración"),
            store.now());
        return *employee;
    });

    PdaOperations pda(store);
    // The actor is set only once the transaction has returned, so a failure inside it never leaves
    // an employee signed in.
    store.setActor(PdaOperationsInternal(store).pdaEmployee(row));
    store.setOwnerAsManager(rowText(row, "role") == QLatin1String("owner"));
    store.setServiceSession(false);
    store.loadPermissionRules();
    TpvOperations(store).loadTpvConfig();
    TariffRules(store).loadTariffRules();
    pda.refreshPdaEmployee();
    // Read from the session after the refresh, not from the row fetched earlier.
    const Employee signedIn = *store.session().actor;
    co_return signedIn;
}

} // namespace

void KitchenOperationsInternal::validateDeviceAssignment(SQLite::Database& transaction, const QString& kind,
                                                         const std::optional<QString>& employeeId,
                                                         bool automatic) {
    // A kitchen screen takes neither an employee nor automatic access, and automatic access needs
    // an employee. A waiter device with no employee is valid and returns early.
    const bool kitchen = kind == QLatin1String("kitchen");
    if ((!kitchen && kind != QLatin1String("waiter")) || (kitchen && (employeeId || automatic)) ||
        (automatic && !employeeId))
        throw PosException(QStringLiteral("Revisa el tipo de dispositivo y su empleado."));
    if (!employeeId)
        return;
    const auto role =
        sql::text(transaction, "SELECT role FROM employees WHERE id = ? AND active = 1", *employeeId);
    // An active owner can be assigned to a device that is not automatic. Automatic access for an
    // owner also requires the setting to work as manager.
    if (!role || (automatic && *role == QLatin1String("owner") &&
                  !PdaOperationsInternal::pdaOwnerAsManager(transaction, *employeeId)))
        throw PosException(
            QStringLiteral("Empleado no disponible. Para la propiedad, activa primero trabajar como "
                           "encargado. Administración nunca se concede automáticamente."));
}

void KitchenOperations::configurePda(const QString& deviceId, bool automatic,
                                     const std::optional<QString>& employeeId) {
    WriteRules rules;
    rules.ownerOnly = true;
    rules.stock = false;
    m_store.write(rules, [&](WriteScope& scope) {
        Json record = pairing::requireStored(scope.db(), deviceId);
        if (!pairing::live(record))
            throw PosException(QStringLiteral("Enlace retirado."));
        const Json kind = member(record, "kind");
        // A record whose kind is missing or not text is treated as a waiter device.
        KitchenOperationsInternal(m_store).validateDeviceAssignment(
            scope.db(), kind.is_string() ? toQString(kind.get<std::string>()) : QStringLiteral("waiter"),
            employeeId, automatic);
        // Having no employee is stored as an explicit null, and the audit text then says
        // "preguntar".
        record["employeeId"] = employeeId ? Json(employeeId->toStdString()) : Json();
        record["automaticEmployee"] = automatic;
        // A new id on every save, even when the employee stays the same, so the fingerprint
        // changes and earlier automatic sign-ins stop being valid.
        record["assignmentRevision"] = newId().toStdString();
        pairing::rewrite(scope.db(), deviceId, record);
        scope.audit(QStringLiteral("pdaAssignmentChanged"), deviceId,
                    QStringLiteral("Empleado: ") + employeeId.value_or(QStringLiteral("preguntar")) +
                        QStringLiteral(" · automático: ") +
                        (automatic ? QStringLiteral("true") : QStringLiteral("false")) +
                        QStringLiteral(" · sin guardar PIN"));
    });
}

QCoro::Task<Employee> KitchenOperations::loginAssignedPda(QString deviceId) {
    // The lambda captures a pointer to the store and its own copy of the id, so it does not depend
    // on this object or its parameters if it runs later.
    PosStore* store = &m_store;
    return PinQueue::serialize<Employee>(store->pinQueue(),
                                         [store, deviceId] { return assignedSignIn(*store, deviceId); });
}

// False for any session that did not start from an automatic assignment. Otherwise the pairing
// record is read again and must still be live, automatic, assigned to this employee and unchanged
// since sign-in; an owner must still be allowed to work as manager.
bool KitchenOperationsInternal::assignedPdaStillValid(SQLite::Database& executor, const Row& employeeRow) {
    const auto& device = m_store.session().handheldSignIn.automaticDeviceId;
    if (!device)
        return false;
    const auto record = pairing::record(executor, *device);
    const QString id = rowText(employeeRow, "id");
    return record && pairing::live(*record) && member(*record, "kind") != "kitchen" &&
           member(*record, "automaticEmployee") == true &&
           member(*record, "employeeId") == id.toStdString() &&
           KitchenOperations::assignmentFingerprint(*record) ==
               m_store.session().handheldSignIn.assignmentFingerprint &&
           (rowText(employeeRow, "role") != QLatin1String("owner") ||
            PdaOperationsInternal::pdaOwnerAsManager(executor, id));
}

// Covers just these three fields in a fixed order, for example ["e1",true,"r7"], with null for a
// missing one. Changes to other parts of the record leave it the same.
QString KitchenOperations::assignmentFingerprint(const Json& record) {
    return compactJson(Json::array({member(record, "employeeId"), member(record, "automaticEmployee"),
                                    member(record, "assignmentRevision")}));
}

Json KitchenOperationsInternal::requireKitchen(SQLite::Database& transaction, const QString& deviceId) {
    return pairing::requireKitchen(m_store, transaction, deviceId);
}

} // namespace norvan
