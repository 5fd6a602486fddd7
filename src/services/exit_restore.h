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
};

// The handheld server's state before an exit attempt, to bring it back when the exit fails.
struct ExitRestore {
    HandheldServerControl* server = nullptr;
    bool wasRunning = false;
    QString host;
    int port = 8787;

    void capture(HandheldServerControl* running);
    // Restarts the server on its address when it ran and the database is still open; gives
    // whether it is bound now. Never throws.
    QCoro::Task<bool> restoreServer(bool databaseOpen);
};

} // namespace norvan
