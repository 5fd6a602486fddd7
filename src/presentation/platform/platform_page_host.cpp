/*
 * Defines the shared sentence that sends the owner back to the updates page.
 */
#include "presentation/platform/platform_page_host.h"

namespace norvan {

const QString PlatformPageHost::prepareAgain =
    QStringLiteral("Vuelve a Actualizaciones para preparar la instalación.");

} // namespace norvan
