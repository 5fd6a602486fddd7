#pragma once

#include "domain/json.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace norvan {

// The terminal's own Ed25519 key pair, read-only once built. The secret map it comes from holds
// `v` 1, `terminalId` and the 32-byte `seed` in base64url without padding; other members are the
// link's and are kept by whoever holds the map.
class PlatformIdentity {
public:
    // A new key pair from the secure random source and a new terminal id; nothing is stored.
    static Json newSecret();
    // The identity of a secret map, or FormatError "Identidad no válida." / "Identidad incompleta.".
    static PlatformIdentity fromSecret(const Json& secret);

    const QString& terminalId() const { return m_terminalId; }
    // The 32 bytes of the public key.
    const QByteArray& publicKey() const { return m_publicKey; }
    // SHA-256 of the public key in base64url without padding: what the owner compares on the phone.
    QString fingerprint() const;
    // The 64-byte Ed25519 signature of the message.
    QByteArray sign(const QByteArray& message) const;

    struct Key;

private:
    PlatformIdentity() = default;

    QString m_terminalId;
    QByteArray m_publicKey;
    std::shared_ptr<const Key> m_key;
};

} // namespace norvan
