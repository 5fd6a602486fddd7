/*
 * Turns a PIN into a salt and a derived key: derivePin run again with the stored salt gives the
 * same key for the same PIN, and sameHash compares that key with the stored one.
 */
#include "data/store/pin_credentials.h"

#include "domain/pos_exception.h"

#include <QByteArray>
#include <QRegularExpression>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace norvan {

namespace {
// Stored hashes match only under the iteration count and key length they were made with; the salt
// length affects new salts alone.
constexpr int kIterations = 120000;
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 24;
} // namespace

PinCredentials derivePin(const QString& pin, const std::optional<QString>& salt) {
    QByteArray saltBytes;
    if (salt) {
        saltBytes = QByteArray::fromBase64(salt->toLatin1());
    } else {
        saltBytes.resize(kSaltBytes);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(saltBytes.data()), kSaltBytes) != 1)
            throw std::runtime_error("secure random source unavailable");
    }
    const QByteArray password = pin.toUtf8();
    QByteArray key(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(saltBytes.constData()),
                          static_cast<int>(saltBytes.size()), kIterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw std::runtime_error("PIN derivation failed");
    return {QString::fromLatin1(saltBytes.toBase64()), QString::fromLatin1(key.toBase64())};
}

bool sameHash(const QString& storedBase64, const QString& derivedBase64) {
    const QByteArray stored = QByteArray::fromBase64(storedBase64.toLatin1());
    const QByteArray derived = QByteArray::fromBase64(derivedBase64.toLatin1());
    if (stored.size() != derived.size())
        return false;
    // Differences gather by OR with no early exit, so the time taken does not tell where the first
    // unequal byte is: 0x41 against 0x43 leaves 0x02, hence false.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < stored.size(); ++i)
        difference |= static_cast<unsigned char>(stored[i] ^ derived[i]);
    return difference == 0;
}

void validatePin(const QString& pin) {
    // Anchored so that the whole text must match: 13 digits would otherwise pass on their first
    // 12.
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{6,12}")));
    if (!digits.match(pin).hasMatch())
        throw PosException(QStringLiteral("El PIN debe tener entre 6 y 12 cifras."));
}

} // namespace norvan
