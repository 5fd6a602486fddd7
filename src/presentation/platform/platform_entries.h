#pragma once

#include <QCoro/QCoroTask>
#include <functional>

namespace norvan {

class MainContext;
class PlatformPageHost;

// "Cuenta Norvan Online": the owner's account page over the terminal's controller, its updates
// first when asked. Without a link it answers the unavailable sentence.
QCoro::Task<void> openPlatform(MainContext& context, PlatformPageHost& platform, bool updatesFirst = false);
// The app bar's offered update: the owner signs in with the full PIN first when needed
// (`ownerSignIn`), then the account page opens on its updates.
QCoro::Task<void> openOfferedUpdate(MainContext& context, PlatformPageHost& platform,
                                    std::function<QCoro::Task<void>()> ownerSignIn);

} // namespace norvan
