#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace norvan {

// What the exit preparation needs of the handheld server.
class HandheldServerControl {
public:
    virtual ~HandheldServerControl() = default;
    virtual bool isBound() const = 0;
    virtual QString host() const = 0; // "" when not bound
    virtual int port() const = 0;     // 8787 when not bound
    virtual QCoro::Task<void> start(QString host, int port, bool loopback) = 0;
    virtual void enableAutomaticStartup() = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Stops, then waits for the requests still being served and their background work.
    virtual QCoro::Task<void> stopAndDrain() = 0;
};

} // namespace norvan
