#pragma once

#include "shared/pda_protocol/pda_cipher.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <optional>

namespace norvan::test {

// What came back on a connection: a status with its headers and body, or nothing.
struct RawReply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(QByteArray(name.toLower() + ':')))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// A loopback client of the handheld server bound to its own 127.0.0.x, sending raw bytes and
// reading replies on the test's event loop (the server runs on the same thread). As a phone's HTTP
// client does, it sends on a new connection once the server has closed or announced closing the last one.
class PdaTestClient {
public:
    explicit PdaTestClient(int port, const QString& local = QStringLiteral("127.0.0.1"))
        : m_port(port), m_local(local) {
        open();
    }

    void send(const QByteArray& bytes) {
        if (m_closing || m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_received.clear();
            open();
        }
        m_socket->write(bytes);
        m_socket->flush();
    }
    bool connected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

    // The next reply, or none when the connection closed (or stayed silent) first.
    std::optional<RawReply> reply(int timeoutMs = 8000) {
        std::optional<RawReply> parsed;
        (void)QTest::qWaitFor(
            [&] {
                parsed = take();
                return parsed.has_value() || m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        if (!parsed)
            parsed = take();
        return parsed;
    }
    // Whether the server closed the connection within the time.
    bool closedWithin(int timeoutMs) {
        return QTest::qWaitFor([&] { return m_socket->state() == QAbstractSocket::UnconnectedState; },
                               timeoutMs);
    }
    QByteArray received() const { return m_received; }

private:
    void open() {
        m_closing = false;
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->bind(QHostAddress(m_local), 0);
        m_socket->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), quint16(m_port));
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead,
                         [this] { m_received += m_socket->readAll(); });
        (void)QTest::qWaitFor([&] { return m_socket->state() == QAbstractSocket::ConnectedState; }, 3000);
    }
    std::optional<RawReply> take() {
        const auto end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        RawReply reply;
        reply.head = m_received.left(end);
        reply.status = reply.head.mid(9, 3).toInt();
        const qsizetype length = reply.header("Content-Length").toLongLong();
        if (m_received.size() < end + 4 + length)
            return std::nullopt;
        reply.body = m_received.mid(end + 4, length);
        m_received.remove(0, end + 4 + length);
        m_closing = reply.header("Connection").toLower() == "close";
        if (reply.status == 100)
            return take();
        return reply;
    }

    int m_port;
    QString m_local;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_closing = false;
    QByteArray m_received;
};

inline QByteArray httpPost(const QString& path, const QByteArray& body,
                           const QByteArray& contentType = "application/json", const QByteArray& extra = {}) {
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

} // namespace norvan::test
