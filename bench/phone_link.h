#pragma once

// A handheld as the benchmarks drive it: a blocking socket from its own loopback address with one
// kept-alive connection, sealing requests and opening replies as a phone does.
#include "shared/pda_protocol/pda_cipher.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvan::bench {

struct Phone {
    QString device;
    QString employee;
    QString key;
};

// An IPv4 socket address from a host-order address.
inline sockaddr_in inet(quint32 address, int port = 0) {
    sockaddr_in made{};
    made.sin_family = AF_INET;
    made.sin_port = htons(quint16(port));
    made.sin_addr.s_addr = htonl(address);
    return made;
}

// One handheld's kept-alive connection from its own loopback address, blocking.
class PhoneLink {
public:
    PhoneLink(const Phone& phone, int index, int port) : m_device(phone.device), m_cipher(phone.key) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = inet(0x7F000000u | quint32(10 + index)); // 127.0.0.(10 + index)
        sockaddr_in server = inet(INADDR_LOOPBACK, port);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const timeval wait{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
               ::connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~PhoneLink() { ::close(m_fd); }

    // The request sealed and ready to go; its send is timed apart from its sealing.
    QByteArray request(const char* method, const PdaJson& args) {
        const PdaJson inner = {
            {"id", QStringLiteral("request-%1").arg(++m_sent, 6, 10, QLatin1Char('0')).toStdString()},
            {"at", QDateTime::currentMSecsSinceEpoch()},
            {"method", method},
            {"args", args}};
        const QByteArray body =
            QByteArray::fromStdString(m_cipher.seal(inner, QStringLiteral("request/") + m_device).dump());
        return "POST /v1/" + m_device.toUtf8() +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    // Sends and opens the reply; the HTTP status, 0 when the connection failed.
    int exchange(const QByteArray& request, PdaJson& reply) {
        reply = PdaJson();
        if (!m_ok ||
            ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
            m_ok = false;
            return 0;
        }
        qsizetype end = -1;
        while ((end = m_received.indexOf("\r\n\r\n")) < 0)
            if (!receive())
                return 0;
        qsizetype length = 0;
        for (const QByteArray& line : m_received.left(end).toLower().split('\n'))
            if (line.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        while (m_received.size() < end + 4 + length)
            if (!receive())
                return 0;
        const int status = m_received.mid(9, 3).toInt();
        const QByteArray body = m_received.mid(end + 4, length);
        m_received.remove(0, end + 4 + length);
        if (!body.isEmpty())
            reply = m_cipher.open(parsePdaJson(body), QStringLiteral("response/") + m_device);
        return status;
    }
    bool ok() const { return m_ok; }

private:
    bool receive() {
        char chunk[16 * 1024];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            m_ok = false;
            return false;
        }
        m_received.append(chunk, got);
        return true;
    }

    QString m_device;
    PdaCipher m_cipher;
    int m_fd = -1;
    bool m_ok = false;
    int m_sent = 0;
    QByteArray m_received;
};

} // namespace norvan::bench
