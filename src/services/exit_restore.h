#pragma once

#include "services/handheld_server_control.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace norvan {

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
