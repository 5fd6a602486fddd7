/*
 * Turns the action words and instants stored in audit rows into the Spanish text a reader sees.
 * Neither function reports an error: an unknown action gets a general label and an unreadable
 * instant comes back unchanged, so a row holding either still yields something to show.
 */
#include "domain/audit_text.h"

#include "domain/date_text.h"

#include <QHash>

namespace norvan {

QString auditLabel(const QString& action) {
    // Built on the first call and shared by later ones; C++ guarantees that a local static is
    // initialised once even when threads race to it. A new action word needs its entry here, or
    // its rows read as the general label.
    static const QHash<QString, QString> labels{
        {QStringLiteral("login"), QStringLiteral("Acceso de empleado")},
        {QStringLiteral("setup"), QStringLiteral("Establecimiento configurado")},
        {QStringLiteral("orderOpened"), QStringLiteral("Cuenta abierta")},
        {QStringLiteral("productAdded"), QStringLiteral("Artículo añadido")},
        {QStringLiteral("quantityChanged"), QStringLiteral("Cantidad cambiada")},
        {QStringLiteral("lineVoided"), QStringLiteral("Línea anulada")},
        {QStringLiteral("lineNoteChanged"), QStringLiteral("Nota de preparación modificada")},
        {QStringLiteral("tariffChanged"), QStringLiteral("Tarifa cambiada")},
        {QStringLiteral("orderTransferred"), QStringLiteral("Cuenta trasladada")},
        {QStringLiteral("orderCancelled"), QStringLiteral("Cuenta cancelada")},
        {QStringLiteral("orderQueued"), QStringLiteral("Comanda puesta en cola")},
        {QStringLiteral("paymentRecorded"), QStringLiteral("Cobro registrado")},
        {QStringLiteral("orderPaid"), QStringLiteral("Cuenta cerrada")},
        {QStringLiteral("orderDiscarded"), QStringLiteral("Cuenta vacía liberada")},
        {QStringLiteral("writeOffDocumentCreated"), QStringLiteral("Documento de impago guardado")},
        {QStringLiteral("shiftOpened"), QStringLiteral("Caja abierta")},
        {QStringLiteral("shiftClosed"), QStringLiteral("Caja cerrada")},
        {QStringLiteral("cashMove"), QStringLiteral("Movimiento de caja")},
        {QStringLiteral("productSaved"), QStringLiteral("Artículo guardado")},
        {QStringLiteral("familyCreated"), QStringLiteral("Familia creada")},
        {QStringLiteral("employeeCreated"), QStringLiteral("Empleado creado")},
        {QStringLiteral("employeeActivated"), QStringLiteral("Empleado reactivado")},
        {QStringLiteral("employeeDeactivated"), QStringLiteral("Empleado desactivado")},
        {QStringLiteral("employeePinChanged"), QStringLiteral("PIN actualizado")},
        {QStringLiteral("orderWrittenOff"), QStringLiteral("Impago registrado")},
        {QStringLiteral("backupCreated"), QStringLiteral("Copia comprobada")},
        {QStringLiteral("settingChanged"), QStringLiteral("Configuración cambiada")},
        {QStringLiteral("printAttempt"), QStringLiteral("Intento de impresión")}};
    // The lookup is case-sensitive, so "Login" misses the "login" entry and falls to the default.
    return labels.value(action, QStringLiteral("Acción registrada"));
}

QString localTime(const QString& text) {
    const std::optional<QDateTime> local = parseLocalDateTime(text);
    // Showing the raw text keeps the row's information visible where a blank would hide it.
    if (!local)
        return text;
    // The year is dropped, so rows from the same day of different years look alike.
    return local->toString(QStringLiteral("dd/MM HH:mm"));
}

} // namespace norvan
