/*
 * Builds signed update manifests for tests, as compact tokens of three base64url parts: header,
 * payload and signature. payload() describes a package, manifest() serialises that description and
 * adds the default header, and sign() joins and signs the parts. Each instance makes its own key
 * pair, so a token verifies only against keys() of the same object.
 */
#pragma once

#include "data/store/schema_sql.h"
#include "domain/json.h"
#include "services/platform/platform_identity.h"
#include "services/platform/platform_updates.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace norvan::test {

// Release manifests signed by a key pair made for this run only.
class UpdateSigner {
public:
    UpdateSigner() : m_key(PlatformIdentity::fromSecret(PlatformIdentity::newSecret())) {}

    PlatformKeys keys() const { return {{QStringLiteral("vantela-1"), m_key.publicKey()}}; }

    static QByteArray encode(const QByteArray& bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    }

    // The header and payload as written; signed over their encodings.
    QString sign(const QByteArray& header, const QByteArray& payload) const {
        // The signature covers the encoded text with its dot, not the raw JSON, so altering either
        // encoded part afterwards invalidates it.
        const QByteArray signed_ = encode(header) + '.' + encode(payload);
        return QString::fromLatin1(signed_ + '.' + encode(m_key.sign(signed_)));
    }

    // The default kid has to match the entry in keys(); passing another one gives a correctly
    // signed token that names a key absent from that set.
    static QByteArray header(const char* kid = "vantela-1") {
        return QByteArray(R"({"alg":"EdDSA","typ":"NORVAN-TPV-UPDATE+JWS","kid":")") + kid + "\"}";
    }

    // A valid payload for a package of these bytes, at the url given.
    static Json payload(const QByteArray& package, int build = 120,
                        const QString& url = QStringLiteral("https://127.0.0.1/Norvan.exe"),
                        const QString& version = QStringLiteral("1.4.0")) {
        return Json{
            {"v", 1},
            {"product", "vantela-windows"},
            {"version", version},
            {"build", build},
            {"bytes", package.size()},
            {"sha256", QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toStdString()},
            {"notes", "Mejoras"},
            {"schemaMin", 1},
            {"schemaMax", schema::currentVersion},
            {"channel", "pilot"},
            {"url", url}};
    }

    QString manifest(const Json& payload) const {
        return sign(header(), QByteArray::fromStdString(payload.dump()));
    }

private:
    PlatformIdentity m_key;
};

} // namespace norvan::test
