/*
 * Checks that an identity built from a secret map is stable, signs so that its public key verifies
 * the result, and refuses maps of the wrong shape. One helper turns a refusal into its message, so
 * a table of maps can be compared as plain text. The other verifies signatures with OpenSSL from
 * the raw public key, which keeps that check independent of the signing code under test.
 */
#include "services/platform/platform_identity.h"

#include "domain/format_error.h"

#include <QCryptographicHash>
#include <gmock/gmock.h>
#include <openssl/evp.h>

using namespace norvan;

namespace {

// Returns the refusal's message, or a marker when the map is accepted. An exception of another
// type passes through and fails the calling test.
QString formatErrorOf(const Json& secret) {
    try {
        PlatformIdentity::fromSecret(secret);
    } catch (const FormatError& error) {
        return error.message();
    }
    return QStringLiteral("<passed>");
}

bool verifies(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                                static_cast<size_t>(publicKey.size()));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // The digest argument stays null because Ed25519 does its own hashing, and the message is
    // checked in one call. A key that OpenSSL refuses is null and ends the chain as false; both
    // free calls accept null, so they need no guard.
    const bool ok = key && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                     static_cast<size_t>(signature.size()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     static_cast<size_t>(message.size())) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return ok;
}

TEST(PlatformIdentityTest, ANewSecretGivesAStableIdentityThatSigns) {
    const Json secret = PlatformIdentity::newSecret();
    EXPECT_EQ(secret["v"], 1);
    // 32 bytes are 256 bits; at 6 bits a character that needs 43 characters when the padding is
    // left out.
    EXPECT_EQ(secret["seed"].get<std::string>().size(), 43u);
    EXPECT_NE(PlatformIdentity::newSecret()["terminalId"], secret["terminalId"]);

    const PlatformIdentity identity = PlatformIdentity::fromSecret(secret);
    EXPECT_EQ(identity.terminalId(), QString::fromStdString(secret["terminalId"].get<std::string>()));
    EXPECT_EQ(identity.publicKey().size(), 32);
    EXPECT_EQ(identity.fingerprint().size(), 43);
    EXPECT_EQ(PlatformIdentity::fromSecret(secret).fingerprint(), identity.fingerprint());
    // The hash is taken over the raw 32 key bytes, not over an encoded key, and written as
    // unpadded base64url.
    EXPECT_EQ(
        identity.fingerprint(),
        QString::fromLatin1(QCryptographicHash::hash(identity.publicKey(), QCryptographicHash::Sha256)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    const QByteArray message = QByteArrayLiteral("NORVAN");
    EXPECT_TRUE(verifies(identity.publicKey(), message, identity.sign(message)));
    EXPECT_FALSE(verifies(identity.publicKey(), message + "!", identity.sign(message)));
}

TEST(PlatformIdentityTest, RefusesMapsThatAreNotAnIdentity) {
    const std::string seed(43, 'A');
    struct Case {
        const char* name;
        Json secret;
        QString result;
    };
    // The first row is the accepted map that the others depart from. The "not base64url" seed is
    // also 44 characters long (42 plus 2), yet it gets a different message from the plain 44, so
    // the alphabet must be judged before the length.
    const QList<Case> cases = {
        {"43 characters", {{"v", 1}, {"terminalId", "t"}, {"seed", seed}}, QStringLiteral("<passed>")},
        {"42 characters",
         {{"v", 1}, {"terminalId", "t"}, {"seed", std::string(42, 'A')}},
         QStringLiteral("Identidad incompleta.")},
        {"44 characters",
         {{"v", 1}, {"terminalId", "t"}, {"seed", std::string(44, 'A')}},
         QStringLiteral("Identidad incompleta.")},
        {"v as text",
         {{"v", "1"}, {"terminalId", "t"}, {"seed", seed}},
         QStringLiteral("Identidad no válida.")},
        {"v 2", {{"v", 2}, {"terminalId", "t"}, {"seed", seed}}, QStringLiteral("Identidad no válida.")},
        {"no terminal", {{"v", 1}, {"seed", seed}}, QStringLiteral("Identidad no válida.")},
        {"seed a number",
         {{"v", 1}, {"terminalId", "t"}, {"seed", 5}},
         QStringLiteral("Identidad no válida.")},
        {"not base64url",
         {{"v", 1}, {"terminalId", "t"}, {"seed", std::string(42, 'A') + "+/"}},
         QStringLiteral("Identidad no válida.")},
        {"not a map", Json::array(), QStringLiteral("Identidad no válida.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatErrorOf(c.secret), c.result) << c.name;
}

} // namespace
