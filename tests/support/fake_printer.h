#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace norvan::test {

// A receipt printer on loopback: records every byte and answers DLE EOT n with the status bytes of
// its mode, as the shared fake-printer tool does. `talker` is some other service that answers
// whatever it is sent with text. Header only: the one test program that uses it links the network.
class FakePrinter {
public:
    enum class Mode { ready, offline, paperEnd, coverOpen, silent, closeAfterRead, talker };

    explicit FakePrinter(Mode mode) : m_mode(mode) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer] { read(peer); });
            }
        });
    }

    int port() const { return m_server.serverPort(); }
    const QByteArray& received() const { return m_received; }
    // Every connection made to it: a status query and a print open one each.
    int connections() const { return m_connections; }

private:
    void read(QTcpSocket* peer) {
        const QByteArray chunk = peer->readAll();
        m_received += chunk;
        if (m_mode == Mode::closeAfterRead) {
            peer->abort();
            peer->deleteLater();
            return;
        }
        if (m_mode == Mode::talker) {
            peer->write("HTTP/1.1 400 Bad Request\r\n\r\n");
            return;
        }
        for (; m_scanned + 2 < m_received.size(); ++m_scanned) {
            if (m_received[m_scanned] != 0x10 || m_received[m_scanned + 1] != 0x04)
                continue;
            const auto answer = statusByte(m_received[m_scanned + 2]);
            if (answer)
                peer->write(QByteArray(1, static_cast<char>(*answer)));
            m_scanned += 2;
        }
    }

    std::optional<int> statusByte(int n) const {
        static const QHash<Mode, QList<int>> table = {{Mode::ready, {0x16, 0x12, 0x12}},
                                                      {Mode::offline, {0x1E, 0x12, 0x12}},
                                                      {Mode::paperEnd, {0x1E, 0x32, 0x72}},
                                                      {Mode::coverOpen, {0x1E, 0x16, 0x12}}};
        if (!table.contains(m_mode))
            return std::nullopt;
        return table[m_mode].value(n == 4 ? 2 : n - 1, 0x12);
    }

    Mode m_mode;
    QTcpServer m_server;
    QByteArray m_received;
    qsizetype m_scanned = 0;
    int m_connections = 0;
};

// A loopback port that nothing listens on: a printer that cannot be reached.
inline int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace norvan::test
