// The pairing code, random identifiers and the addresses the handheld server may listen on.
#include "shared/pda_protocol/pda_pairing.h"

#include <QByteArray>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <stdexcept>

namespace norvan {

// The prefix stays readable in front of the encoded JSON. The ordered type keeps the members as
// listed here, where the plain one would sort them by name. Unlike in pdaId, trailing equals signs
// are kept.
QString PdaPairing::encode() const {
    const nlohmann::ordered_json payload{{"host", host.toStdString()},
                                         {"port", port},
                                         {"device", device.toStdString()},
                                         {"key", key.toStdString()}};
    return QStringLiteral("NORVAN-PDA1:") +
           QString::fromLatin1(
               QByteArray::fromStdString(payload.dump()).toBase64(QByteArray::Base64UrlEncoding));
}

QString pdaId() {
    QByteArray bytes(12, Qt::Uninitialized);
    // Fails rather than return an identifier that could be predicted.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw std::runtime_error("no secure random bytes");
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool pdaLocalAddress(const QString& address, bool loopback) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    int bytes[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        // Leading zeros are refused because some parsers read "010" as octal 8, which would make
        // the address ambiguous. Three digits at most also keep toInt from overflowing.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        // Checked by hand so that only ASCII digits pass, with no sign or space.
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        bytes[i] = part.toInt();
        if (bytes[i] > 255)
            return false;
    }
    // The private ranges start with 10, with 192.168, or with 172 and a second byte of 16 to 31:
    // 172.31 passes and 172.32 does not.
    if (bytes[0] == 10 || (bytes[0] == 192 && bytes[1] == 168) ||
        (bytes[0] == 172 && bytes[1] >= 16 && bytes[1] <= 31))
        return true;
    return loopback && bytes[0] == 127;
}

} // namespace norvan
