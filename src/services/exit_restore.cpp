/*
 * Remembers how a server was running and starts it again on the same host and port. capture has to
 * run before the server is stopped, since it reads the live state that restoreServer later relies
 * on.
 */
#include "services/exit_restore.h"

#include <QHostAddress>

namespace norvan {

void ExitRestore::capture(HandheldServerControl* running) {
    server = running;
    wasRunning = running && running->isBound();
    host = running ? running->host() : QString();
    port = running ? running->port() : 8787;
}

QCoro::Task<bool> ExitRestore::restoreServer(bool databaseOpen) {
    if (!server)
        co_return false;
    if (wasRunning && databaseOpen && !server->isBound()) {
        QHostAddress address;
        // A host that does not parse as an IP address counts as not loopback.
        const bool loopback = address.setAddress(host) && address.isLoopback();
        try {
            co_await server->start(host, port, loopback);
        } catch (...) {
            server->enableAutomaticStartup();
        }
    }
    co_return server->isBound();
}

} // namespace norvan
