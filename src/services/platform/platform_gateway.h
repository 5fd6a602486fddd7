#pragma once

#include "domain/json.h"
#include "services/platform/platform_identity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <memory>
#include <string>

class QNetworkAccessManager;

namespace norvan {

// A failed exchange with the account service: the service's own code or "unavailable" /
// "resource-exhausted", and one sentence shown unchanged.
class PlatformGatewayFailure : public std::exception {
public:
    PlatformGatewayFailure(QString code, QString message)
        : m_code(std::move(code)), m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

    const QString& code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

    // Nothing reached the service or nothing usable came back.
    static PlatformGatewayFailure unreachable();

private:
    QString m_code;
    QString m_message;
    std::string m_utf8;
};

// What the controller talks to; a test stands in for the network with its own.
class PlatformGateway {
public:
    virtual ~PlatformGateway() = default;
    // The reply's `result` object; fails only with PlatformGatewayFailure.
    virtual QCoro::Task<Json> request(QString action, Json body) = 0;
    // Aborts every request in flight (they fail "unavailable") and refuses later ones.
    virtual void close() = 0;
};

// The three limits of one request: until the connection is encrypted, then until the reply head,
// then between two chunks of the body.
struct PlatformGatewayLimits {
    std::chrono::milliseconds open{10'000};
    std::chrono::milliseconds head{15'000};
    std::chrono::milliseconds gap{15'000};
};

// The account service over HTTPS: one signed envelope per request, TLS 1.2 or later against the
// given authorities only, no proxy, no redirects followed, replies bounded at 1,000,000 bytes.
class HttpPlatformGateway final : public PlatformGateway {
public:
    // An endpoint that is not "https", or carries user information or a fragment, throws
    // std::invalid_argument with the sentence of `httpsRequired()`. An empty endpoint makes a
    // gateway whose every request fails "unavailable" without sending anything. No authorities
    // given: the system's.
    HttpPlatformGateway(QUrl endpoint, PlatformIdentity identity, QList<QSslCertificate> authorities = {},
                        PlatformGatewayLimits limits = {});
    ~HttpPlatformGateway() override;
    HttpPlatformGateway(const HttpPlatformGateway&) = delete;
    HttpPlatformGateway& operator=(const HttpPlatformGateway&) = delete;

    QCoro::Task<Json> request(QString action, Json body) override;
    void close() override;

    static QString httpsRequired();

    struct Exchange;

private:
    // The envelope as sent, signed now.
    QByteArray envelope(const QString& action, const Json& body) const;

    QUrl m_endpoint;
    PlatformIdentity m_identity;
    PlatformGatewayLimits m_limits;
    QList<QSslCertificate> m_authorities;
    std::unique_ptr<QNetworkAccessManager> m_client;
    QList<std::weak_ptr<Exchange>> m_inFlight;
    bool m_closed = false;
};

// The TLS the online link speaks: 1.2 or later, the peer verified against these authorities only.
QSslConfiguration platformTls(const QList<QSslCertificate>& authorities);

// The deployment's endpoint of the account service; empty when this build has none.
QUrl builtInPlatformEndpoint();
// The deployment's host of the maker's web application, which pairing offers must name; empty when
// this build has none (then no offer is accepted).
QString builtInPlatformWebHost();

} // namespace norvan
