/*
 * Sends signed requests to the Norvan service over HTTPS and turns each answer into a JSON object
 * or a PlatformGatewayFailure. request builds and signs the envelope, posts it and waits on an
 * Exchange, which follows the network reply through its phases with one restarted timer and
 * collects the body. readReply then interprets status and body. The coroutine owns the Exchange
 * and the gateway keeps only weak references, so close and the destructor can end requests in
 * flight while their waiters still resume with a failure.
 */
#include "services/platform/platform_gateway.h"

#include "domain/canonical_json.h"
#include "domain/ids.h"
#include "services/handheld/pda_completion.h"

#include <QDateTime>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#ifndef NORVAN_PLATFORM_ENDPOINT
// A build may define these two macros itself; the fallbacks apply only when it does not.
#define NORVAN_PLATFORM_ENDPOINT ""
#endif
#ifndef NORVAN_PLATFORM_WEB_HOST
#define NORVAN_PLATFORM_WEB_HOST ""
#endif

namespace norvan {

namespace {

constexpr qsizetype kReplyLimit = 1'000'000;
// Deeper replies are refused before a tree is built: whatever reads them later recurses.
constexpr int kReplyDepth = 64;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString refusedWithoutMessage() {
    return QStringLiteral("La conexión con Norvan no está disponible. Tus datos se conservan.");
}

// The parser reports the outermost container at depth 0, so 64 nested objects or arrays pass and
// the 65th ends the parsing.
struct ReplyDepthGuard {
    bool operator()(int depth, Json::parse_event_t event, Json&) const {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kReplyDepth)
            throw PlatformGatewayFailure::unreachable();
        return true;
    }
};

// The text form of a refusal's code: a text as it is, any other value as its JSON.
QString codeText(const Json& error) {
    // A missing or null code gives "unavailable", and a numeric code 7 becomes the text "7".
    const auto code = error.find("code");
    if (code == error.end() || code->is_null())
        return QStringLiteral("unavailable");
    return code->is_string() ? toQString(code->get<std::string>()) : toQString(code->dump());
}

// Success needs all of this: status 200, no error member or a null one, and a result that is an
// object. Status 200 with an error object is still a refusal, and so is status 201 with a result.
// A refusal keeps the service's code and message where it gives them.
Json readReply(int status, const QByteArray& body) {
    Json reply;
    try {
        reply = Json::parse(body.begin(), body.end(), ReplyDepthGuard{});
    } catch (const Json::exception&) {
        throw PlatformGatewayFailure::unreachable();
    }
    if (!reply.is_object())
        throw PlatformGatewayFailure::unreachable();
    const auto error = reply.find("error");
    if (status == 200 && (error == reply.end() || error->is_null())) {
        const auto result = reply.find("result");
        if (result == reply.end() || !result->is_object())
            throw PlatformGatewayFailure::unreachable();
        return *result;
    }
    if (error == reply.end() || !error->is_object())
        throw PlatformGatewayFailure(QStringLiteral("unavailable"), refusedWithoutMessage());
    const auto message = error->find("message");
    throw PlatformGatewayFailure(codeText(*error), message != error->end() && message->is_string()
                                                       ? toQString(message->get<std::string>())
                                                       : refusedWithoutMessage());
}

// The envelope as an upload that cannot be read twice: Qt's client would otherwise send it again
// by itself when a connection closes before the reply head, and nothing is retried here.
class OneShotUpload : public QIODevice {
public:
    explicit OneShotUpload(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // Adds the base class's count because QIODevice may already hold bytes in its own buffer that
    // were read from here.
    qint64 bytesAvailable() const override { return m_data.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* into, qint64 most) override {
        const qint64 count = std::min(most, qint64(m_data.size() - m_at));
        // For a sequential device -1 marks the end of the data, where 0 would mean that more may
        // come later.
        if (count <= 0)
            return -1;
        std::memcpy(into, m_data.constData() + m_at, size_t(count));
        m_at += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qsizetype m_at = 0;
};

// A transport failure, as opposed to a reply whose status Qt reports as an error.
bool transportFailed(QNetworkReply::NetworkError error, const QVariant& status) {
    // Qt numbers the HTTP content errors from ContentAccessDenied upwards. A 404 with its status
    // is therefore no transport failure and its body is read for the service's own message, while
    // a refused connection or an error without any status is one.
    return error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied ||
                                               error == QNetworkReply::ProtocolFailure || !status.isValid());
}

} // namespace

PlatformGatewayFailure PlatformGatewayFailure::unreachable() {
    return {QStringLiteral("unavailable"),
            QStringLiteral("No se ha podido contactar con Norvan. Tus datos se conservan.")};
}

// One request in flight. It gathers what the reply brings as it comes, so that the waiting
// coroutine needs neither the reply nor the gateway once it resumes.
struct HttpPlatformGateway::Exchange {
    // The phases only move forward, and each has its own time limit: open while connecting, head
    // until the reply head arrives, gap between pieces of the body.
    enum class Phase { Opening, AwaitingHead, Reading };

    QPointer<QNetworkReply> reply;
    Phase phase = Phase::Opening;
    // Also the context object of the signal connections, so they end together with the exchange
    // whose address their handlers hold.
    QTimer limit;
    QByteArray body;
    int status = 0;
    std::optional<PlatformGatewayFailure> failure;
    PdaCompletion done;

    // The first failure wins. It must be set before abort, because abort emits finished at once
    // and that handler would otherwise treat the broken reply as an ordinary end.
    void fail(PlatformGatewayFailure why) {
        if (!failure && !done.done())
            failure = std::move(why);
        if (reply)
            reply->abort();
        end();
    }

    void end() {
        limit.stop();
        if (reply) {
            // Also cuts the destroyed handler, so the deletion asked for on the next line is not
            // taken for a lost client.
            QObject::disconnect(reply, nullptr, &limit, nullptr);
            reply->deleteLater();
            reply = nullptr;
        }
        // Comes last: completing lets the waiting coroutine go on, and that coroutine holds the
        // owning pointer to this exchange.
        done.complete();
    }

    void watch(QNetworkReply* started, const PlatformGatewayLimits& limits) {
        reply = started;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &limit,
                         [this] { fail(PlatformGatewayFailure::unreachable()); });
        limit.start(limits.open);
        // Connected to two signals because a reused connection makes no new TLS handshake and so
        // emits no encrypted. The phase test makes the second signal harmless, so the head limit
        // is not started twice.
        const auto opened = [this, head = limits.head] {
            if (phase != Phase::Opening)
                return;
            phase = Phase::AwaitingHead;
            limit.start(head);
        };
        QObject::connect(started, &QNetworkReply::encrypted, &limit, opened);
        QObject::connect(started, &QNetworkReply::requestSent, &limit, opened);
        QObject::connect(started, &QNetworkReply::metaDataChanged, &limit, [this, gap = limits.gap] {
            if (phase == Phase::Reading)
                return;
            phase = Phase::Reading;
            limit.start(gap);
        });
        // Each piece restarts the gap limit, so a slow reply may take long in total as long as
        // data keeps coming. A caller that needs an overall limit adds its own, as readUpdate
        // does.
        QObject::connect(started, &QNetworkReply::readyRead, &limit, [this, gap = limits.gap] {
            if (!take())
                return;
            limit.start(gap);
        });
        QObject::connect(started, &QNetworkReply::finished, &limit, [this] {
            if (!take())
                return;
            // Status and error are read before end, which lets go of the reply. The failure is set
            // directly, since a finished reply needs no abort.
            const QVariant code = statusOf();
            if (transportFailed(reply->error(), code))
                failure = PlatformGatewayFailure::unreachable();
            status = code.toInt();
            end();
        });
        // The client went away with the request (the gateway was destroyed).
        QObject::connect(started, &QObject::destroyed, &limit, [this] {
            // Cleared first so that fail does not call abort on an object that is being destroyed.
            reply = nullptr;
            fail(PlatformGatewayFailure::unreachable());
        });
    }

    QVariant statusOf() const { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); }

    // Appends what arrived; false once the body is over the limit (the reply is then aborted).
    bool take() {
        if (!reply || failure)
            return false;
        // The size is tested after each piece: a body of exactly 1'000'000 bytes is accepted, and
        // one byte more drops it all and ends the exchange.
        body += reply->readAll();
        if (body.size() <= kReplyLimit)
            return true;
        body.clear();
        fail({QStringLiteral("resource-exhausted"), QStringLiteral("Respuesta demasiado grande.")});
        return false;
    }
};

HttpPlatformGateway::HttpPlatformGateway(QUrl endpoint, PlatformIdentity identity,
                                         QList<QSslCertificate> authorities, PlatformGatewayLimits limits)
    : m_endpoint(std::move(endpoint)), m_identity(std::move(identity)), m_limits(limits),
      m_authorities(std::move(authorities)) {
    // An empty endpoint is accepted here and makes each request fail as unreachable. Any other
    // must be a valid https address with a host, without user data or fragment, or the constructor
    // throws.
    if (!m_endpoint.isEmpty() &&
        (!m_endpoint.isValid() || m_endpoint.scheme() != QLatin1String("https") ||
         m_endpoint.host().isEmpty() || !m_endpoint.userInfo().isEmpty() || m_endpoint.hasFragment()))
        throw std::invalid_argument(httpsRequired().toStdString());
    // The system's authorities are used only when the caller names none; the two lists are not
    // combined.
    if (m_authorities.isEmpty())
        m_authorities = QSslConfiguration::systemCaCertificates();
    m_client = std::make_unique<QNetworkAccessManager>();
    m_client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

HttpPlatformGateway::~HttpPlatformGateway() {
    close();
}

QString HttpPlatformGateway::httpsRequired() {
    return QStringLiteral("La API del TPV necesita HTTPS. HTTP solo se permite en un test local explícito.");
}

// The signature covers a fixed first line followed by the canonical form of the envelope as it
// stands before the signature is added. Adding or changing a field after that point would make the
// signature no longer match. A null body is sent as an empty object, and any other body that is
// not an object is refused.
QByteArray HttpPlatformGateway::envelope(const QString& action, const Json& body) const {
    Json envelope = {
        {"v", 1},
        {"action", action},
        {"terminalId", m_identity.terminalId()},
        {"publicKey", QString::fromLatin1(m_identity.publicKey().toBase64(kBase64Url))},
        {"requestId", newId()},
        {"issuedAt", QDateTime::currentMSecsSinceEpoch()},
        {"body", body.is_null() ? Json::object() : body},
    };
    if (!envelope["body"].is_object())
        throw PlatformGatewayFailure::unreachable();
    std::string message = "NORVAN-TPV-REQUEST-1\n";
    appendCanonical(message, envelope);
    envelope["signature"] =
        QString::fromLatin1(m_identity.sign(QByteArray::fromStdString(message)).toBase64(kBase64Url));
    return QByteArray::fromStdString(envelope.dump());
}

// Does not retry: each call sends one envelope with its own requestId and time. A failure while
// building or signing it is reported as unreachable too.
QCoro::Task<Json> HttpPlatformGateway::request(QString action, Json body) {
    if (m_closed || m_endpoint.isEmpty())
        throw PlatformGatewayFailure::unreachable();
    QByteArray sent;
    try {
        sent = envelope(action, body);
    } catch (...) {
        throw PlatformGatewayFailure::unreachable();
    }
    QNetworkRequest post(m_endpoint);
    post.setSslConfiguration(platformTls(m_authorities));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // Compressed replies would slip past the size limit, which counts what arrives.
    post.setRawHeader("Accept-Encoding", "identity");
    // A redirect is not followed, so the signed envelope goes to the configured address alone; the
    // redirect's own status then reaches readReply as a refusal.
    post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    post.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    post.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    post.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // The upload is sequential and not buffered, so Qt cannot find out its length and has to be
    // told.
    post.setHeader(QNetworkRequest::ContentLengthHeader, sent.size());
    auto* upload = new OneShotUpload(sent);

    // Drops the entries of requests that have ended, which keeps the list from growing.
    m_inFlight.removeIf([](const std::weak_ptr<Exchange>& held) { return held.expired(); });
    auto exchange = std::make_shared<Exchange>();
    m_inFlight.append(exchange);
    QNetworkReply* reply = m_client->post(post, upload);
    // Ties the upload to the reply, which needs it while sending and deletes it with itself.
    upload->setParent(reply);
    exchange->watch(reply, m_limits);
    // From here on the gateway may be gone: only the exchange is touched.
    co_await exchange->done;
    if (exchange->failure)
        throw *exchange->failure;
    try {
        co_return readReply(exchange->status, exchange->body);
    } catch (const PlatformGatewayFailure&) {
        throw;
    } catch (...) {
        throw PlatformGatewayFailure::unreachable();
    }
}

void HttpPlatformGateway::close() {
    m_closed = true;
    // The list is emptied before the exchanges fail, so the loop runs over its own copy whatever
    // the resumed waiters do. A second close, as from the destructor, finds nothing left to end.
    for (const auto& held : std::exchange(m_inFlight, {}))
        if (const auto exchange = held.lock())
            exchange->fail(PlatformGatewayFailure::unreachable());
    m_client->clearConnectionCache();
}

// Starts from Qt's default and requires TLS 1.2 or later and a server certificate that leads to
// one of the given authorities.
QSslConfiguration platformTls(const QList<QSslCertificate>& authorities) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setCaCertificates(authorities);
    return tls;
}

QUrl builtInPlatformEndpoint() {
    return QUrl(QStringLiteral(NORVAN_PLATFORM_ENDPOINT));
}

QString builtInPlatformWebHost() {
    return QStringLiteral(NORVAN_PLATFORM_WEB_HOST);
}

} // namespace norvan
