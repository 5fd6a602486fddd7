#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QWidget;

namespace norvan {

class PlatformController;
class PosStore;

// The main screen's install step for a verified update and its downloaded installer file.
using PlatformInstall = std::function<QCoro::Task<void>(Json update, QString installerFile)>;

// The installer of one update: `verify` checks the file against the update, `launch` takes the
// recovery copy and starts the installer. Both throw PosException with the user's sentence.
struct PlatformInstallerSteps {
    std::function<QCoro::Task<void>()> verify;
    std::function<QCoro::Task<void>()> launch;
};

// What the account page and the signed updates add to the main screen's online link. The main
// screen owns the controller and its stops; without a link it has no account page.
class PlatformLink {
public:
    virtual ~PlatformLink() = default;
    // The controller starts even on a store that is not linked (the build trusts update keys).
    virtual bool startsUnlinked() const = 0;
    virtual QCoro::Task<void> checkStartupUpdates(PlatformController& controller) = 0;
    // The account page over the controller, updates first when asked.
    virtual QWidget* page(PosStore& store, PlatformController& controller, bool updatesFirst,
                          PlatformInstall install) = 0;
    // The controller holds a downloaded installer that matches the update found.
    virtual bool updateReadyToInstall(PlatformController& controller, const Json& update,
                                      const QString& installerFile) = 0;
    virtual PlatformInstallerSteps installer(PosStore& store, const Json& update,
                                             const QString& installerFile) = 0;
};

} // namespace norvan
