// Who is acting behind a service request.
#include "data/catalogue/service_messages.h"

#include "data/store/pos_store.h"
#include "data/store/sql.h"

namespace norvan {

MessageIdentity ServiceMessages::messageIdentity(SQLite::Database& transaction,
                                                 const std::optional<Employee>& employee,
                                                 const std::optional<QString>& kitchenDevice,
                                                 const std::optional<QString>& operationId,
                                                 const QString& accessKey, bool external) {
    Q_UNUSED(operationId);
    if (external || kitchenDevice)
        m_store.requireExternalEffects();
    // Paired kitchen screens are not resolved here yet; until they are, none is trusted.
    if (kitchenDevice)
        throw PosException(QStringLiteral("Pantalla de cocina no autorizada."));

    if (!employee || m_store.accessKey() != accessKey)
        throw PosException(QStringLiteral("La sesión ha cambiado."));
    m_store.revalidateActor(*employee);
    const auto row =
        sql::row(transaction, "SELECT name, alias FROM employees WHERE id = ? AND active = 1", employee->id);
    if (!row)
        throw PosException(QStringLiteral("Empleado no disponible."));
    const QString alias = rowTextOr(*row, "alias");
    return {QStringLiteral("employee:") + employee->id, alias.isEmpty() ? rowText(*row, "name") : alias};
}

} // namespace norvan
