#pragma once

#include "services/self_test/native_smoke.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QTcpServer>

class QTcpSocket;

namespace norvan {

// The self-test's receipt printer on the IPv4 loopback: keeps every byte it receives, except each
// real-time status request (DLE EOT n), which it answers at once with 18. A request split over
// several reads is still recognised.
class SelfTestPrinter {
public:
    SelfTestPrinter();
    ~SelfTestPrinter();
    SelfTestPrinter(const SelfTestPrinter&) = delete;
    SelfTestPrinter& operator=(const SelfTestPrinter&) = delete;

    // On 127.0.0.1, on a port the system chooses; false when nothing could listen.
    bool listen();
    int port() const { return m_server.serverPort(); }
    const QByteArray& collected() const { return m_collected; }
    // Stops listening and drops every connection.
    void close();

private:
    void read(QTcpSocket* peer);

    QTcpServer m_server;
    QByteArray m_collected;
    // Per connection, the start of a status request held back until its last byte arrives.
    QHash<QTcpSocket*, QByteArray> m_heldBack;
};

// On the probe store after the restores: network and missing raw printers, the training
// database, designed tickets, the history and its print log, privacy, tariffs, asked prices, the
// error log, floor items and the pre-update copy.
QCoro::Task<void> printingSmoke(SelfTestRun& run);

} // namespace norvan
