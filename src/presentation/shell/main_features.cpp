/*
 * Picks the backup strip's sentence: a failed copy's error hides the overdue warning, and with
 * neither there is none.
 */
#include "presentation/shell/main_features.h"

namespace norvan {

std::optional<QString> CopiesWatch::notice() const {
    if (error)
        return error;
    if (overdue)
        return QStringLiteral("Copia de seguridad sin comprobar en las últimas 24 h. Revisa Configuración → "
                              "Copias y conexión.");
    return std::nullopt;
}

} // namespace norvan
