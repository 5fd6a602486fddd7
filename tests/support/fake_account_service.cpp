/*
 * Serves scripted HTTPS answers on loopback. Each accepted socket gets its own buffer, where bytes
 * collect until a whole request is there; the request is then recorded, a reply is chosen for it,
 * and the head is written at once while timers send the parts. Everything runs on the event loop
 * of the owning thread, so a test must keep that loop turning while it waits for an answer.
 */
#include "support/fake_account_service.h"

#include "support/test_certificates.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace norvan::test {

namespace {

// Parts go out one after another, each after its pause, while the socket lives.
void sendPart(QPointer<QSslSocket> socket, std::shared_ptr<const FakeReply> reply, qsizetype index) {
    // The pointer turns null when the socket is deleted, which can happen between two parts.
    if (!socket)
        return;
    // A reply without parts ends here straight away. Complete and Stall both leave the connection
    // open; only Cut acts.
    if (index == reply->parts.size()) {
        if (reply->ending == FakeReply::Ending::Cut)
            socket->disconnectFromHost();
        return;
    }
    // Pauses add up: parts with 0, 50 and 100 ms leave at about 0, 50 and 150 ms. The socket is
    // the timer's context, so deleting it drops the pending part, and the shared pointer keeps the
    // reply alive from one timer to the next.
    QTimer::singleShot(reply->parts[index].pause, socket, [socket, reply, index] {
        socket->write(reply->parts[index].bytes);
        sendPart(socket, reply, index + 1);
    });
}

} // namespace

FakeReply FakeReply::bytes(int status, QByteArray body) {
    FakeReply reply;
    reply.status = status;
    reply.parts = {{std::chrono::milliseconds(0), std::move(body)}};
    return reply;
}

FakeReply FakeReply::json(int status, const Json& body) {
    return bytes(status, QByteArray::fromStdString(body.dump()));
}

FakeReply FakeReply::result(const Json& result) {
    return json(200, Json{{"result", result}});
}

FakeReply FakeReply::refusal(int status, const QString& code, const QString& message) {
    return json(status, Json{{"error", {{"code", code}, {"message", message}}}});
}

FakeReply FakeReply::silence() {
    FakeReply reply;
    reply.silent = true;
    return reply;
}

FakeReply FakeReply::hangUp() {
    // Silence supplies the missing head; the ending is what makes `answer` close the connection
    // instead of leaving it open.
    FakeReply reply = silence();
    reply.ending = Ending::Cut;
    return reply;
}

FakeAccountService::FakeAccountService(FakeServiceCertificate presented) {
    const auto& certificates = TestCertificates::shared();
    const TestServerCertificate& served =
        presented == FakeServiceCertificate::Loopback    ? certificates.loopback
        : presented == FakeServiceCertificate::OtherName ? certificates.otherName
                                                         : certificates.foreignLoopback;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(served.certificate);
    tls.setPrivateKey(served.key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // The client is not asked for a certificate of its own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(tls);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    // Port 0 lets the system choose a free one, which `endpoint` reads back from the server.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake account service: cannot listen on 127.0.0.1");
}

FakeAccountService::~FakeAccountService() {
    m_server.close();
    // `keys()` is a copy, which the loop needs: `abort()` emits `disconnected`, and that handler
    // removes the socket from `m_buffers`.
    for (QSslSocket* socket : m_buffers.keys())
        socket->abort();
}

QUrl FakeAccountService::endpoint() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1/norvanTerminal").arg(m_server.serverPort()));
}

QList<QSslCertificate> FakeAccountService::authorities() {
    return {TestCertificates::shared().authority};
}

void FakeAccountService::script(FakeReply reply) {
    m_script.push_back(std::move(reply));
}

void FakeAccountService::setHandler(std::function<FakeReply(const FakeRequest&)> handler) {
    m_handler = std::move(handler);
}

QList<Json> FakeAccountService::envelopes() const {
    QList<Json> all;
    for (const FakeRequest& request : m_requests)
        all.append(request.envelope);
    return all;
}

void FakeAccountService::accept() {
    // Several connections may be waiting at once, so the queue is drained.
    while (QTcpSocket* next = m_server.nextPendingConnection()) {
        auto* socket = static_cast<QSslSocket*>(next);
        socket->setParent(this);
        ++m_connections;
        m_buffers.insert(socket, {});
        QObject::connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
        QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before `readyRead` was connected are not signalled again, so they are
        // read now.
        readFrom(socket);
    }
}

void FakeAccountService::readFrom(QSslSocket* socket) {
    // Without this check the `[]` below would create a new buffer for a socket already removed on
    // disconnection.
    if (!m_buffers.contains(socket))
        return;
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may hold several requests or only a piece of one; an incomplete request stays in
    // the buffer until the next `readyRead`.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        FakeRequest request;
        // "POST /norvanTerminal HTTP/1.1" gives the method and the path; trimming removes the
        // carriage return left by the split.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line after the head: with the head ending at 120 and a length of 30,
        // 154 bytes are needed. A request without Content-Length counts as having no body.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        request.envelope = Json::parse(request.body.begin(), request.body.end(), nullptr, false);
        // Recorded before the reply is chosen, so a handler already finds the current request in
        // `requests()`.
        m_requests.append(request);
        FakeReply reply;
        // Each scripted reply is used once, and the handler is not called while any remain.
        if (!m_script.empty()) {
            reply = std::move(m_script.front());
            m_script.pop_front();
        } else if (m_handler) {
            reply = m_handler(request);
        } else {
            reply = FakeReply::result(Json::object());
        }
        answer(socket, std::move(reply));
    }
}

void FakeAccountService::answer(QSslSocket* socket, FakeReply reply) {
    if (reply.silent) {
        if (reply.ending == FakeReply::Ending::Cut)
            socket->disconnectFromHost();
        return;
    }
    qsizetype size = 0;
    for (const auto& part : reply.parts)
        size += part.bytes.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                      " Scripted\r\nContent-Type: application/json; charset=utf-8\r\n";
    // The announced length wins over the real size: 50 announced with 10 bytes of parts leaves the
    // client waiting for 40 more.
    if (!reply.undeclared)
        head += "Content-Length: " + QByteArray::number(reply.announced.value_or(size)) + "\r\n";
    for (const QByteArray& line : reply.headers)
        head += line + "\r\n";
    socket->write(head + "\r\n");

    sendPart(socket, std::make_shared<const FakeReply>(std::move(reply)), 0);
}

} // namespace norvan::test
