#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace norvan {

// Turns plain bytes into bytes that only the signed-in user of this computer turns back, and back.
// Every call blocks (a system service, a key file), so callers run it on a background worker. A
// failure in either direction throws PosException with one sentence, and no secret is in it.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    virtual QByteArray protect(const QByteArray& plain) const = 0;
    virtual QByteArray unprotect(const QByteArray& sealed) const = 0;
};

// The user's protection of this platform: the Windows data-protection service on Windows; on
// Linux AES-256-GCM under a key file of the user in `folder`, made by the first protect only.
std::shared_ptr<const DataProtection> userDataProtection(const QString& folder);
// The key file that protection keeps in `folder`; empty where the system keeps the key.
QString userDataProtectionKeyFile(const QString& folder);

// What both directions answer when the protection refuses.
QString dataProtectionRefusal();

} // namespace norvan
