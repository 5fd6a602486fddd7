#pragma once

#include <QString>
#include <optional>

namespace norvan {

// A PIN as stored: never the PIN itself, only a random salt and the derived key, both base64.
struct PinCredentials {
    QString salt;
    QString pinHash;
};

// PBKDF2-HMAC-SHA-256, 120,000 iterations, 32 bytes. Deliberately slow: call it on a worker
// (see derivePinAsync). Without a salt a fresh 24-byte one is drawn.
PinCredentials derivePin(const QString& pin, const std::optional<QString>& salt = std::nullopt);

// Constant-time comparison of two base64 hashes: equal length and every byte equal.
bool sameHash(const QString& storedBase64, const QString& derivedBase64);

// Refuses anything but 6 to 12 ASCII digits.
void validatePin(const QString& pin);

} // namespace norvan
