#include "data/store/staff_permission_keys.h"

#include <algorithm>

namespace norvan {

const std::array<StaffPermissionKey, 28>& staffPermissionKeys() {
    static const std::array<StaffPermissionKey, 28> keys = {{
        {"voidSent", "Anular enviado", true, false},
        {"invite", "Invitar", true, false},
        {"discount", "Aplicar descuento", true, false},
        {"changePrice", "Cambiar precio", true, false},
        {"saleTariff", "Cambiar la tarifa de lo siguiente (barra, terraza…)", true, true},
        {"changeTariff", "Recalcular toda la cuenta con otra tarifa", true, false},
        {"history", "Consultar tickets y documentos cobrados", true, true},
        {"historyTotals", "Ver totales de ventas en Tickets", true, false},
        {"cashBalance", "Ver el efectivo esperado en caja", true, false},
        {"cashReports", "Ver informes X/Z e historial de caja", true, false},
        {"reprint", "Reimprimir", true, true},
        {"refund", "Devolver", true, false},
        {"correctPayment", "Corregir método de pago", true, false},
        {"pdaPay", "Cobrar desde un comandero enlazado", true, false},
        {"drawer", "Abrir cajón sin venta", true, false},
        {"cashOpen", "Abrir caja", true, false},
        {"cashClose", "Cerrar caja", true, false},
        {"cashMove", "Entradas y retiradas", true, false},
        {"reports", "Ver informes", true, false},
        {"editCatalogue", "Editar carta", true, false},
        {"editFloor", "Editar salón", true, false},
        {"moveOther", "Mover cuentas ajenas", true, false},
        {"writeOff", "Cerrar por impago", true, false},
        {"recoverWriteOff", "Recuperar y cobrar un impago", true, false},
        {"deleteLines", "Eliminar líneas sin enviar (si el TPV lo exige)", true, false},
        {"moveTable", "Cambiar de mesa (si el TPV lo exige)", true, false},
        {"freeItem", "Artículo libre (VARIOS)", true, false},
        {"invoice", "Convertir a factura o albarán", true, false},
    }};
    return keys;
}

bool isStaffPermissionKey(const QString& key) {
    const auto& keys = staffPermissionKeys();
    return std::any_of(keys.begin(), keys.end(),
                       [&](const StaffPermissionKey& k) { return key == QLatin1String(k.key); });
}

QString staffPermissionLabel(const QString& key) {
    for (const StaffPermissionKey& k : staffPermissionKeys()) {
        if (key == QLatin1String(k.key))
            return QString::fromUtf8(k.label);
    }
    return key;
}

const QStringList& servicePermissionKeys() {
    static const QStringList keys = {QStringLiteral("history"), QStringLiteral("reprint"),
                                     QStringLiteral("saleTariff")};
    return keys;
}

} // namespace norvan
