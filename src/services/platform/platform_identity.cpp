/*
 * Builds a terminal's Ed25519 signing identity from a JSON secret map and signs messages with it.
 * newSecret makes the map and keeps nothing; fromSecret checks the map, turns the seed into an
 * OpenSSL key and derives the public key from that. Afterwards sign works with the private key,
 * and fingerprint only with the public half. Failures surface as FormatError.
 */
#include "services/platform/platform_identity.h"

#include "domain/format_error.h"
#include "domain/ids.h"

#include <QCryptographicHash>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace norvan {

namespace {

constexpr int kSeedBytes = 32;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

[[noreturn]] void invalid() {
    throw FormatError(QStringLiteral("Identidad no válida."));
}

} // namespace

// Sole owner of the OpenSSL key: copying is disabled because a second owner would free the same
// handle twice. Copies of an identity share one Key through their shared_ptr.
struct PlatformIdentity::Key {
    explicit Key(EVP_PKEY* key) : pkey(key) {}
    ~Key() { EVP_PKEY_free(pkey); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    EVP_PKEY* pkey;
};

Json PlatformIdentity::newSecret() {
    QByteArray seed(kSeedBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), kSeedBytes) != 1)
        throw FormatError(QStringLiteral("No se ha podido generar la identidad del terminal."));
    // 32 seed bytes come out as 43 base64url characters, since the one '=' of padding is left off.
    Json secret = {
        {"v", 1}, {"terminalId", newId()}, {"seed", QString::fromLatin1(seed.toBase64(kBase64Url))}};
    seed.fill('\0');
    return secret;
}

PlatformIdentity PlatformIdentity::fromSecret(const Json& secret) {
    if (!secret.is_object())
        invalid();
    const auto v = secret.find("v");
    const auto terminal = secret.find("terminalId");
    const auto seedText = secret.find("seed");
    if (v == secret.end() || !v->is_number() || *v != 1 || terminal == secret.end() ||
        !terminal->is_string() || seedText == secret.end() || !seedText->is_string())
        invalid();
    QByteArray text = QByteArray::fromStdString(seedText->get<std::string>());
    // Brings the text to a multiple of four: 43 characters gain one '='.
    while (text.size() % 4 != 0)
        text.append('=');
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding |
                                                            QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        invalid();
    if (decoded.decoded.size() != kSeedBytes)
        throw FormatError(QStringLiteral("Identidad incompleta."));
    EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(decoded.decoded.constData()),
        kSeedBytes);
    decoded.decoded.fill('\0');
    if (!pkey)
        invalid();
    PlatformIdentity identity;
    // The identity takes the key over before the next check, so a throw from there on still frees
    // it.
    identity.m_key = std::make_shared<const Key>(pkey);
    QByteArray publicKey(kSeedBytes, Qt::Uninitialized);
    // In and out: first the room offered, then the bytes written. An Ed25519 public key is 32
    // bytes long, like the seed.
    size_t length = kSeedBytes;
    if (EVP_PKEY_get_raw_public_key(pkey, reinterpret_cast<unsigned char*>(publicKey.data()), &length) != 1 ||
        length != kSeedBytes)
        invalid();
    identity.m_publicKey = publicKey;
    identity.m_terminalId = QString::fromStdString(terminal->get<std::string>());
    return identity;
}

QString PlatformIdentity::fingerprint() const {
    return QString::fromLatin1(
        QCryptographicHash::hash(m_publicKey, QCryptographicHash::Sha256).toBase64(kBase64Url));
}

QByteArray PlatformIdentity::sign(const QByteArray& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = 64;
    // Ed25519 hashes internally, so no digest is named and the whole message goes through in one
    // call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key->pkey) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<size_t>(message.size())) != 1)
        throw FormatError(QStringLiteral("No se ha podido firmar la petición."));
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

} // namespace norvan
