// The owner's restrictions on the sale screen, enforced in the operations so that a handheld or
// any other caller meets the same rules.
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "domain/ordinary_send.h"

namespace norvan {

// Turns the owner's options into refusals on the sale screen. A guard returns when the action may
// go on and throws when it may not, so callers have to run it before changing anything. Some
// options refuse outright, while others ask for a permission, which a one-off authorization can
// accompany.
void TpvOperations::guardCheckout(const PaymentSend& send) const {
    if (tpvBool(option::noCobrarSinEnviar) && send.leftUnsent > 0)
        throw PosException(
            QStringLiteral("Configuración: envía antes %1 artículos pendientes a cocina o barra.")
                .arg(send.leftUnsent));
}

void TpvOperations::guardLineRemoval(bool reachesSent, const OneOffAuthorization* authorization) const {
    const Employee actor = m_store.requireActor();
    // Being the owner is not enough: an owner in a service session is refused like anyone else.
    if (tpvBool(option::noBorrarLineas) && (actor.role != StaffRole::owner || m_store.session().service))
        throw PosException(QStringLiteral(
            "Configuración: no se pueden eliminar líneas. Solo la propiedad con su PIN completo."));
    if (!reachesSent && tpvBool(option::pinBorrarLineas))
        m_store.requirePermission(permission::deleteLines, authorization);
}

void TpvOperations::guardTableChange(const OneOffAuthorization* authorization) const {
    if (tpvBool(option::pinCambiarMesa))
        m_store.requirePermission(permission::moveTable, authorization);
}

// This option grants instead of restricting, so anything but a stored true, a missing value
// included, refuses the change.
void TpvOperations::guardPriceChange() const {
    if (!tpvBool(option::permitirModificarPrecio))
        throw PosException(QStringLiteral("Configuración: cambiar precios está desactivado."));
}

void TpvOperations::guardCancelOrder() const {
    if (!tpvBool(option::permitirCancelarTicket))
        throw PosException(QStringLiteral(
            "Configuración: cancelar cuentas está desactivado. Cóbrala o ciérrala por impago."));
}

} // namespace norvan
