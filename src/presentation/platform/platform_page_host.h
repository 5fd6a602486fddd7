#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace norvan {

class PlatformController;
class PlatformLink;

// The online link's one controller of the terminal as the account page reaches it (the main
// screen's PlatformService).
class PlatformPageHost : public QObject {
public:
    // The install's refusal when the update is no longer ready, or the terminal went.
    static const QString prepareAgain;

    // The one controller, made by whichever caller comes first.
    virtual QCoro::Task<void> ensure() = 0;
    // The account page, the start-up update check and the installer; none without it.
    virtual PlatformLink* link() const = 0;
    virtual PlatformController* controller() const = 0;
    // The account page's install: checks, verification, start of the installer, then the exit.
    virtual QCoro::Task<void> installUpdate(Json update, QString installerFile) = 0;
};

} // namespace norvan
