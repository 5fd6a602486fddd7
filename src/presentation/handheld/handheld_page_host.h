#pragma once

#include <QObject>

namespace norvan {

class PdaServer;

// The terminal's handheld server as its settings page reaches it (the main screen's
// HandheldService).
class HandheldPageHost : public QObject {
public:
    virtual PdaServer& server() const = 0;
    // The server's change callback (the handhelds page gets it too).
    virtual void changed() = 0;
    // The server's page lies over the screen; its entry raises and lowers it.
    virtual bool& pageOpen() = 0;
};

} // namespace norvan
