#pragma once

#include <QString>

namespace norvan {

// What a handheld reads from the pairing QR code or manual code.
struct PdaPairing {
    QString host;
    int port = 0;
    QString device;
    QString key;

    QString encode() const;
};

// 16 base64url characters from 12 secure random bytes: device ids, login tokens, operation ids.
QString pdaId();

// Whether the dotted quad is a private IPv4 address (or, when asked, a loopback one).
bool pdaLocalAddress(const QString& address, bool loopback = false);

} // namespace norvan
