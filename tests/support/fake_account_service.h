#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class QSslSocket;

namespace norvan::test {

// One scripted answer of the fake account service. The head goes out at once; then each part
// after its pause; then the connection is kept, left hanging or cut.
struct FakeReply {
    struct Part {
        std::chrono::milliseconds pause{0};
        QByteArray bytes;
    };
    enum class Ending {
        Complete, // the connection stays open for the next request
        Stall,    // nothing more is sent and the connection stays open
        Cut,      // the connection is closed
    };

    int status = 200;
    QList<QByteArray> headers; // extra header lines, e.g. "Location: https://…"
    QList<Part> parts;
    // Content-Length announced; none: the size of the parts.
    std::optional<qsizetype> announced;
    // No Content-Length at all: the body ends when the connection does (give it Ending::Cut).
    bool undeclared = false;
    Ending ending = Ending::Complete;
    // The request is read and never answered, not even with a head (then the ending applies).
    bool silent = false;

    static FakeReply bytes(int status, QByteArray body);
    static FakeReply json(int status, const Json& body);
    // 200 {"result": result}.
    static FakeReply result(const Json& result);
    // {"error": {"code", "message"}} with the status given.
    static FakeReply refusal(int status, const QString& code, const QString& message);
    static FakeReply silence();
    // The request is read and the connection closed without a word.
    static FakeReply hangUp();
};

// One request as it reached the fake.
struct FakeRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    Json envelope; // the body parsed; discarded when it is not JSON
};

// Which certificate the fake presents.
enum class FakeServiceCertificate {
    Loopback,         // for 127.0.0.1, from the authority tests trust
    OtherName,        // for another name, same authority
    ForeignAuthority, // for 127.0.0.1, from an authority nobody trusts
};

// The online account service as tests need it: HTTPS on 127.0.0.1, a port of the system's
// choosing, answers from a script (then from the handler, then 200 {"result": {}}), and every
// request kept in arrival order.
class FakeAccountService : public QObject {
public:
    explicit FakeAccountService(FakeServiceCertificate presented = FakeServiceCertificate::Loopback);
    ~FakeAccountService() override;

    // "https://127.0.0.1:<port>/norvanTerminal".
    QUrl endpoint() const;
    // The authorities a gateway to this fake trusts: the test authority only.
    static QList<QSslCertificate> authorities();

    void script(FakeReply reply);
    // Answers requests once the script is used up; the request's envelope is given.
    void setHandler(std::function<FakeReply(const FakeRequest&)> handler);

    const QList<FakeRequest>& requests() const { return m_requests; }
    QList<Json> envelopes() const;
    // Connections that completed the TLS handshake.
    int connections() const { return m_connections; }

private:
    void accept();
    void readFrom(QSslSocket* socket);
    void answer(QSslSocket* socket, FakeReply reply);

    QSslServer m_server;
    std::deque<FakeReply> m_script;
    std::function<FakeReply(const FakeRequest&)> m_handler;
    QList<FakeRequest> m_requests;
    QMap<QSslSocket*, QByteArray> m_buffers;
    int m_connections = 0;
};

} // namespace norvan::test
