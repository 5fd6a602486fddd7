#pragma once

#include "shared/service_ui/service_diagnostics_page.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace norvan {

class MainContext;
class PlatformController;

// The read-only checks of the handheld server, the online link and the relay.
QList<ServiceDiagnostic> serviceDiagnostics(bool serverListening, const PlatformController* platform);
// The checks' page over the main screen; `checks` run at its opening and at each retry.
QCoro::Task<void> openServiceDiagnostics(MainContext& context, DiagnosticChecks checks);

} // namespace norvan
