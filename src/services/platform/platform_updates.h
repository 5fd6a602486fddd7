#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace norvan {

// A release whose signed manifest was checked; made only by PlatformUpdateVerifier::verify.
class VerifiedPlatformUpdate {
public:
    const QString& version() const { return m_version; }
    // 64 lower-case hexadecimal digits.
    const QString& sha256() const { return m_sha256; }
    const QString& notes() const { return m_notes; }
    int build() const { return m_build; }
    qint64 bytes() const { return m_bytes; }
    int schemaMin() const { return m_schemaMin; }
    int schemaMax() const { return m_schemaMax; }
    const QUrl& url() const { return m_url; }
    // The package is the Windows installer (else an old ZIP).
    bool isInstaller() const;

private:
    friend class PlatformUpdateVerifier;
    QString m_version;
    QString m_sha256;
    QString m_notes;
    int m_build = 0;
    qint64 m_bytes = 0;
    int m_schemaMin = 0;
    int m_schemaMax = 0;
    QUrl m_url;
};

using PlatformKeys = QMap<QString, QByteArray>;

// The trusted keys of this build (NORVAN_UPDATE_KEYS); empty: the update channel is off.
PlatformKeys configuredPlatformKeys();
// Key id → Ed25519 public key from a JSON object of unpadded base64url texts; none when the text is
// anything else.
std::optional<PlatformKeys> parsePlatformKeys(const QByteArray& json);

// The running program's build (the number after "+" in its version).
int runningBuild();

// The limits of one package download: until the connection is encrypted, until the request is
// sent, until the reply head, between two chunks of the body, and for the whole body.
struct PlatformDownloadLimits {
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds open{15'000};
    std::chrono::milliseconds head{20'000};
    std::chrono::milliseconds stall{30'000};
    std::chrono::milliseconds total{300'000};
};

// A network or file failure of a download, as the system reported it.
class PlatformDownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decides whether a release manifest is signed by a trusted key and fits this terminal, and brings
// its package into a folder, checked before it takes its final name.
class PlatformUpdateVerifier {
public:
    explicit PlatformUpdateVerifier(PlatformKeys keys, QList<QSslCertificate> authorities = {},
                                    PlatformDownloadLimits limits = {});

    // Every refusal is one FormatError with one sentence.
    VerifiedPlatformUpdate verify(const QString& manifest, qint64 minimumBuild) const;
    static QString targetFile(const VerifiedPlatformUpdate& update, const QString& folder);
    // The package already at the target path; none when nothing is there. A wrong one (size,
    // digest, not a regular file) fails with FormatError. Read on a worker.
    static QCoro::Task<std::optional<QString>> cached(VerifiedPlatformUpdate update, QString folder);
    // Makes sure the checked package is at the target path and gives it. `progress` gets
    // (received, total) after each accepted chunk.
    QCoro::Task<QString> download(VerifiedPlatformUpdate update, QString folder,
                                  std::function<void(qint64, qint64)> progress);

    const PlatformKeys& keys() const { return m_keys; }

    static QString untrusted();
    static QString storedMismatch();

private:
    PlatformKeys m_keys;
    QList<QSslCertificate> m_authorities;
    PlatformDownloadLimits m_limits;
};

} // namespace norvan
