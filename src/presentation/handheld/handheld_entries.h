#pragma once

#include <QCoro/QCoroTask>
#include <functional>

namespace norvan {

class HandheldPageHost;
class MainContext;

// "Servidor" and "Comanderos": the handheld server's page over the main screen, one at a time, for
// the owner's full session; a service session or an owner working as manager signs in at
// Administración first (`ownerSignIn`), and any other session is told why not.
QCoro::Task<void> openPdaSettings(MainContext& context, HandheldPageHost& handheld,
                                  std::function<QCoro::Task<void>()> ownerSignIn);

} // namespace norvan
