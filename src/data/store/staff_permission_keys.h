#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace norvan {

// The one table of staff permissions: key, label, manager default, waiter default, in their fixed
// order (the order of the access key and of an authorisation's list).
#define NORVAN_STAFF_PERMISSIONS(X)                                                                          \
    X(voidSent, "Anular enviado", true, false)                                                               \
    X(invite, "Invitar", true, false)                                                                        \
    X(discount, "Aplicar descuento", true, false)                                                            \
    X(changePrice, "Cambiar precio", true, false)                                                            \
    X(saleTariff, "Cambiar la tarifa de lo siguiente (barra, terraza…)", true, true)                         \
    X(changeTariff, "Recalcular toda la cuenta con otra tarifa", true, false)                                \
    X(history, "Consultar tickets y documentos cobrados", true, true)                                        \
    X(historyTotals, "Ver totales de ventas en Tickets", true, false)                                        \
    X(cashBalance, "Ver el efectivo esperado en caja", true, false)                                          \
    X(cashReports, "Ver informes X/Z e historial de caja", true, false)                                      \
    X(reprint, "Reimprimir", true, true)                                                                     \
    X(refund, "Devolver", true, false)                                                                       \
    X(correctPayment, "Corregir método de pago", true, false)                                                \
    X(pdaPay, "Cobrar desde un comandero enlazado", true, false)                                             \
    X(drawer, "Abrir cajón sin venta", true, false)                                                          \
    X(cashOpen, "Abrir caja", true, false)                                                                   \
    X(cashClose, "Cerrar caja", true, false)                                                                 \
    X(cashMove, "Entradas y retiradas", true, false)                                                         \
    X(reports, "Ver informes", true, false)                                                                  \
    X(editCatalogue, "Editar carta", true, false)                                                            \
    X(editFloor, "Editar salón", true, false)                                                                \
    X(moveOther, "Mover cuentas ajenas", true, false)                                                        \
    X(writeOff, "Cerrar por impago", true, false)                                                            \
    X(recoverWriteOff, "Recuperar y cobrar un impago", true, false)                                          \
    X(deleteLines, "Eliminar líneas sin enviar (si el TPV lo exige)", true, false)                           \
    X(moveTable, "Cambiar de mesa (si el TPV lo exige)", true, false)                                        \
    X(freeItem, "Artículo libre (VARIOS)", true, false)                                                      \
    X(invoice, "Convertir a factura o albarán", true, false)

// The keys by name, so that no call site spells one.
namespace permission {
#define NORVAN_PERMISSION_NAME(key, label, manager, waiter) inline constexpr char key[] = #key;
NORVAN_STAFF_PERMISSIONS(NORVAN_PERMISSION_NAME)
#undef NORVAN_PERMISSION_NAME
} // namespace permission

struct StaffPermissionKey {
    const char* key;
    const char* label;
    bool manager;
    bool waiter;
};

// The 28 permission keys in their fixed order, with their labels and defaults.
const std::array<StaffPermissionKey, 28>& staffPermissionKeys();

bool isStaffPermissionKey(const QString& key);
QString staffPermissionLabel(const QString& key);

// What a service sign-in keeps, whatever the role.
const QStringList& servicePermissionKeys();

// A supervisor's one-off authorisation of one rerun of one action. The rerun carries it to its
// store calls; nothing else ever sees it.
struct OneOffAuthorization {
    QString actor;           // who asked
    QString permission;      // the key that was refused
    QStringList permissions; // every key the supervisor holds, in table order
    QString supervisor;
    int discountMax = 0;
};

// The supervisor whose authorisation let an operation through, kept beside its row; none for work
// done under one's own rights.
inline std::optional<QString> authorisedBy(const OneOffAuthorization* authorization) {
    return authorization ? std::optional<QString>(authorization->supervisor) : std::nullopt;
}

} // namespace norvan
