// Bytes from the bar's network reaching a connection of the handheld server: a loopback client
// sends the input and closes its side; the connection parses heads, and every head it lets
// through is read as the server reads it, its body taken and answered on the kept connection, so
// pipelined requests follow. Every connection must end on its own within its deadlines.
#include "services/handheld/pda_http_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>

namespace {

QTcpServer* listener = nullptr;

norvan::PdaServerLimits shortLimits() {
    norvan::PdaServerLimits limits;
    limits.headTime = std::chrono::milliseconds(100);
    limits.bodyTime = std::chrono::milliseconds(100);
    limits.keptIdle = std::chrono::milliseconds(100);
    limits.refusalFlush = std::chrono::milliseconds(2);
    limits.headBytes = 2048;
    limits.bodyBytes = 1024;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    listener = new QTcpServer;
    if (!listener->listen(QHostAddress::LocalHost, 0))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using norvan::PdaHttpConnection;
    static const norvan::PdaServerLimits limits = shortLimits();

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    if (!client.waitForConnected(5000) || !listener->waitForNewConnection(5000))
        std::abort();
    QPointer<PdaHttpConnection> connection =
        new PdaHttpConnection(listener->nextPendingConnection(), limits, nullptr);

    bool reading = false;
    connection->onHead = [&](PdaHttpConnection& head) {
        const auto& request = head.request();
        // What the server looks at before it admits a request.
        const std::string seen = std::string(request.method_string()) + std::string(request.target()) +
                                 std::string(request[boost::beast::http::field::content_type]);
        if (seen.size() > std::size_t(limits.headBytes))
            std::abort(); // a head over its limit got through
        if (head.announcedTooLarge())
            return head.refuse(413);
        reading = true;
        head.readBody();
    };
    client.write(reinterpret_cast<const char*>(data), qint64(size));
    client.flush();
    ::shutdown(int(client.socketDescriptor()), SHUT_WR);

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!connection)
            break;
        if (clock.elapsed() > 5000)
            std::abort(); // a connection outlived every deadline
        client.readAll();
        if (reading && connection->bodyRead().done()) {
            reading = false;
            switch (connection->bodyOutcome()) {
            case PdaHttpConnection::BodyOutcome::complete:
                connection->takeBody();
                connection->answer(200, "{}", connection->keepAliveAsked());
                break;
            case PdaHttpConnection::BodyOutcome::tooLarge:
                connection->refuse(413);
                break;
            default:
                connection->drop();
                break;
            }
            continue;
        }
        // The connection's own timers and the sockets wake it; nothing else is waited for.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return 0;
}
