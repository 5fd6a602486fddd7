// Who is acting behind a service request.
#include "data/catalogue/service_messages.h"
#include "data/store/pos_store_internal.h"

#include "data/store/pairing_records.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan {

// Turns a request into an owner key and a display name, or throws when its sender may no longer
// act. A kitchen device takes precedence over an employee and skips the session checks. For an
// employee, the access key, the actor and the active row must all still hold.
MessageIdentity ServiceMessages::messageIdentity(SQLite::Database& transaction,
                                                 const std::optional<Employee>& employee,
                                                 const std::optional<QString>& kitchenDevice,
                                                 const std::optional<QString>& operationId,
                                                 const QString& accessKey, bool external) {
    if (external)
        m_store.requireExternalEffects();
    if (kitchenDevice) {
        const Json record = pairing::requireKitchen(m_store, transaction, *kitchenDevice);
        const Json label = record.value("label", Json());
        return {QStringLiteral("kitchen:") + *kitchenDevice,
                label.is_string() ? toQString(label.get<std::string>()) : QString()};
    }

    if (!employee || m_store.accessKey() != accessKey)
        throw PosException(QStringLiteral("La sesión ha cambiado."));
    m_store.revalidateActor(*employee);
    const bool handheld = m_store.session().handheld;
    // With an operation id the handheld is checked before the employee row is read; without one it
    // is refreshed from that row, so that step has to wait until the row is known to exist.
    if (handheld && operationId)
        internal(m_store).requireHandheldActor(transaction, *employee, *operationId);
    const auto row =
        sql::row(transaction, "SELECT * FROM employees WHERE id = ? AND active = 1", employee->id);
    if (!row)
        throw PosException(QStringLiteral("Empleado no disponible."));
    if (handheld && !operationId)
        internal(m_store).refreshHandheldActor(transaction, *row);
    const QString alias = rowTextOr(*row, "alias");
    return {QStringLiteral("employee:") + employee->id, alias.isEmpty() ? rowText(*row, "name") : alias};
}

} // namespace norvan
