/*
 * Turns a signed manifest into a verified update and fetches the package it describes.
 * Verification reads the payload only once the signature holds, and the cache lookup and the
 * download work from the resulting object, so size, digest and address come from signed data. A
 * download registers its target, takes a lock file, looks for a package already stored, streams
 * into a temporary folder, checks length and digest, looks once more and only then renames.
 * Digests are computed on worker threads, while the transfer is driven by network and timer
 * signals that finally complete the object the coroutine waits on.
 */
#include "services/platform/platform_updates.h"

#include "data/store/durable_files.h"
#include "data/store/schema_sql.h"
#include "domain/format_error.h"
#include "domain/json.h"
#include "services/app_version.h"
#include "services/handheld/pda_completion.h"
#include "services/platform/platform_gateway.h"
#include "services/terminal_lock.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <limits>
#include <memory>
#include <openssl/evp.h>

#ifndef NORVAN_UPDATE_KEYS
// An empty object parses to an empty key set, with which verify finds no key and refuses each
// manifest.
#define NORVAN_UPDATE_KEYS "{}"
#endif

namespace norvan {

namespace {

// Compared with the size of the QString, before the text is converted, split or decoded.
constexpr qsizetype kManifestLimit = 16'384;
// Bounds the size a manifest may declare; the transfer is then held to the declared size.
constexpr qint64 kPackageLimit = 256'000'000;
constexpr qsizetype kNotesLimit = 5'000;
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString alreadyDownloading() {
    return QStringLiteral("Esta actualización ya se está descargando.");
}

QString differentPackage() {
    return QStringLiteral("Ya existe un paquete distinto con ese nombre. No se sobrescribe.");
}

QString notDownloaded() {
    return QStringLiteral("No se ha podido descargar el paquete firmado.");
}

QString overLimit() {
    return QStringLiteral("El paquete supera el tamaño o tiempo permitido.");
}

QString tampered() {
    return QStringLiteral("El paquete está incompleto o manipulado. No se instala.");
}

// Each failed manifest check ends here with the same sentence, so the message does not tell which
// one failed.
[[noreturn]] void refuse() {
    throw FormatError(PlatformUpdateVerifier::untrusted());
}

// Strict unpadded base64url: the one text that encodes the bytes, nothing else.
std::optional<QByteArray> base64Url(const QByteArray& text) {
    // A remainder of 1 cannot encode anything: one character carries 6 bits, less than a byte.
    if (text.isEmpty() || text.size() % 4 == 1)
        return std::nullopt;
    // "=" is outside this alphabet, so text that arrives already padded is refused.
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return std::nullopt;
    QByteArray padded = text;
    while (padded.size() % 4 != 0)
        padded.append('=');
    auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::Base64UrlEncoding |
                                                              QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again catches stray bits in the last character. "QQ" stands for the byte "A" and
    // comes back unchanged; "QR" holds the same byte, would come back as "QQ" and is refused.
    if (!decoded || decoded.decoded.toBase64(kBase64Url) != text)
        return std::nullopt;
    return decoded.decoded;
}

QByteArray segmentBytes(const QByteArray& segment) {
    auto bytes = base64Url(segment);
    if (!bytes)
        refuse();
    return *bytes;
}

// An object of exactly `members` members written in its one compact form.
Json compactObject(const QByteArray& bytes, size_t members) {
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object() || value.size() != members)
        refuse();
    try {
        // Writing the value again and comparing refuses added spaces and repeated names:
        // {"a":1,"a":2} keeps one member and comes back shorter. Thus one content has no second
        // accepted spelling through them.
        if (QByteArray::fromStdString(value.dump()) != bytes)
            refuse();
    } catch (const Json::exception&) {
        refuse();
    }
    return value;
}

// The reference points into the object, which must outlive it; a missing name refuses the
// manifest.
const Json& member(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end())
        refuse();
    return *found;
}

// Unsigned is tested first because is_number_integer is true for those values too, and one above
// the qint64 maximum would not fit. A number written as 12.0 is a floating one and gives nothing.
std::optional<qint64> integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// Refuses a value outside int, where a plain cast would change it.
int smallInteger(const Json& value) {
    const auto number = integer(value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        refuse();
    return int(*number);
}

QString text(const Json& value) {
    if (!value.is_string())
        refuse();
    return toQString(value.get<std::string>());
}

// Empty text fails even when no length is asked for; a negative length means any other length will
// do.
bool textMatches(const QString& value, bool (*allowed)(QChar), qsizetype length = -1) {
    if (value.isEmpty() || (length >= 0 && value.size() != length))
        return false;
    for (const QChar c : value)
        if (!allowed(c))
            return false;
    return true;
}

// Ed25519 signs the message as a whole, so no digest is named and the check is one call. A key the
// library rejects gives false.
bool signatureHolds(const QByteArray& key, const QByteArray& message, const QByteArray& signature) {
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.constData()),
                                                 size_t(key.size()));
    if (!pkey)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> owned(pkey, EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Both calls report success as 1; other results, negative ones included, count as failure,
    // hence the comparison.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

// The absolute paths of the downloads running in this process.
QSet<QString>& downloads() {
    // Has no mutex. It is touched by the body of download and its clean-up, not by the worker
    // functions, so downloads must be started from one thread.
    static QSet<QString> running;
    return running;
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// What stands at a path, links not followed.
enum class Standing { nothing, regular, other };

Standing standing(const QString& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(fsPath(path), error);
    // Tested before the error, because a missing path may also set the error code; otherwise an
    // absent file would be reported as a failure.
    if (status.type() == std::filesystem::file_type::not_found)
        return Standing::nothing;
    if (error)
        throw PlatformDownloadError(error.message());
    return status.type() == std::filesystem::file_type::regular ? Standing::regular : Standing::other;
}

// With no flag set and no failure, nothing is stored at the path. The exception travels as a
// pointer, so that the waiting coroutine can throw it again on its own side.
struct CachedOutcome {
    bool found = false;
    bool mismatch = false;
    std::exception_ptr failure;
};

CachedOutcome checkCached(const QString& path, qint64 bytes, const QString& sha256) {
    CachedOutcome outcome;
    try {
        switch (standing(path)) {
        case Standing::nothing:
            return outcome;
        case Standing::other:
            outcome.mismatch = true;
            return outcome;
        case Standing::regular:
            break;
        }
        // The size is compared first, so a truncated file is recognised without reading it
        // through.
        outcome.mismatch =
            QFileInfo(path).size() != bytes || QString::fromLatin1(fileDigest(path).toHex()) != sha256;
        outcome.found = !outcome.mismatch;
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

// The existing check of a download: the valid package, none, or the wrong one moved aside.
QCoro::Task<std::optional<QString>> existingPackage(const VerifiedPlatformUpdate& update,
                                                    const QString& folder) {
    // Update and folder are references, so the caller must keep both alive until this task ends. A
    // FormatError only sets this flag; the wrong package is dealt with after the handler.
    bool mismatch = false;
    try {
        QCoro::Task<std::optional<QString>> check = PlatformUpdateVerifier::cached(update, folder);
        std::optional<QString> found = co_await std::move(check);
        if (found)
            co_return found;
        mismatch = false;
    } catch (const FormatError&) {
        mismatch = true;
    }
    if (!mismatch)
        co_return std::nullopt;
    const QString target = PlatformUpdateVerifier::targetFile(update, folder);
    // Only a regular file is moved aside. A folder or link under that name stays where it is and
    // ends the download.
    if (standing(target) != Standing::regular)
        throw FormatError(differentPackage());
    // The random suffix keeps an earlier rejected file from being in the way, and the move frees
    // the target name for the new package.
    const QString aside =
        target + QStringLiteral(".rechazado-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    renameNew(target, aside);
    co_return std::nullopt;
}

// One package transfer into a file. It holds everything the transfer touches, so that the waiting
// coroutine needs nothing else when it resumes.
struct Transfer {
    QNetworkAccessManager client;
    // Null once the transfer has ended, or if the reply is destroyed elsewhere.
    QPointer<QNetworkReply> reply;
    // One timer for the phases in turn: connecting, waiting for the request to leave, waiting for
    // the headers, then the pause between data.
    QTimer limit;
    // Starts only when the headers are accepted, so the time spent connecting is not part of it.
    QTimer total;
    QFile file;
    qint64 expected = 0;
    qint64 received = 0;
    bool headChecked = false;
    std::function<void(qint64, qint64)> progress;
    // Stays empty on success; download looks at it after the wait.
    std::exception_ptr failure;
    PdaCompletion done;

    // The first outcome stands: a failure reported after the end is dropped.
    template <typename Error> void fail(Error error) {
        if (done.done())
            return;
        failure = std::make_exception_ptr(std::move(error));
        end();
    }

    // The handlers are disconnected before abort, because abort emits finished and would lead back
    // into them. The reply is deleted later since this may run inside one of its own signals.
    // Completion comes last, so the waiting coroutine finds the state settled.
    void end() {
        limit.stop();
        total.stop();
        if (reply) {
            QObject::disconnect(reply, nullptr, &limit, nullptr);
            reply->abort();
            reply->deleteLater();
            reply = nullptr;
        }
        done.complete();
    }

    // Judges status and length once. Later calls return true even after a refusal, so callers must
    // also test whether the transfer is done.
    bool checkHead() {
        if (headChecked)
            return true;
        headChecked = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Only "identity" is accepted, so the length declared is the length that arrives.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // An error without any status means that no HTTP answer came, so the network's own text is
        // reported.
        if (!status.isValid() && reply->error() != QNetworkReply::NoError) {
            fail(PlatformDownloadError(reply->errorString().toStdString()));
            return false;
        }
        // A redirect such as 302 is refused like any other status but 200. A missing length is
        // accepted, because the bytes are counted anyway.
        if (status.toInt() != 200 || (length.isValid() && length.toLongLong() != expected)) {
            fail(FormatError(notDownloaded()));
            return false;
        }
        return true;
    }

    // Empties what the reply has buffered, in pieces of up to 1 MiB. The headers are judged first,
    // so no body of a refused answer reaches the file.
    void take() {
        if (!reply || done.done() || !checkHead())
            return;
        while (reply && reply->bytesAvailable() > 0 && !done.done()) {
            const QByteArray chunk = reply->read(1 << 20);
            received += chunk.size();
            // Counted before writing: with 1000 bytes expected, a chunk that brings the total to
            // 1001 is not stored. The return matters, as fail has already cleared the reply.
            if (received > expected) {
                fail(FormatError(overLimit()));
                return;
            }
            if (progress)
                progress(received, expected);
            if (file.write(chunk) != chunk.size()) {
                fail(PlatformDownloadError(file.errorString().toStdString()));
                return;
            }
        }
    }

    // The timer serves as receiver of the connections. It is declared after the client and so
    // destroyed before it, which removes the handlers before the client's reply goes.
    void watch(QNetworkReply* started, const PlatformDownloadLimits& limits) {
        reply = started;
        limit.setSingleShot(true);
        total.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &limit,
                         [this] { fail(PlatformDownloadError("tiempo de espera agotado")); });
        QObject::connect(&total, &QTimer::timeout, &limit, [this] { fail(FormatError(overLimit())); });
        limit.start(limits.connect);
        // Once the headers are accepted, this signal and the next must not replace the stall limit
        // with that of an earlier phase.
        QObject::connect(started, &QNetworkReply::encrypted, &limit, [this, open = limits.open] {
            if (!headChecked)
                limit.start(open);
        });
        QObject::connect(started, &QNetworkReply::requestSent, &limit, [this, head = limits.head] {
            if (!headChecked)
                limit.start(head);
        });
        // The first accepted headers switch the timer to the stall limit and start the overall
        // one; later header signals change nothing.
        QObject::connect(started, &QNetworkReply::metaDataChanged, &limit, [this, limits] {
            if (headChecked || !checkHead())
                return;
            limit.start(limits.stall);
            total.start(limits.total);
        });
        // Each arrival restarts the stall limit, so a slow but steady transfer goes on until the
        // overall limit.
        QObject::connect(started, &QNetworkReply::readyRead, &limit, [this, stall = limits.stall] {
            take();
            if (!done.done())
                limit.start(stall);
        });
        QObject::connect(started, &QNetworkReply::finished, &limit, [this] {
            // Takes the remaining bytes before ending, and judges the headers even when the body
            // was empty.
            take();
            if (done.done())
                return;
            if (reply->error() != QNetworkReply::NoError) {
                fail(PlatformDownloadError(reply->errorString().toStdString()));
                return;
            }
            end();
        });
    }
};

} // namespace

// Looks only at the path of the address: "/a/Setup.EXE?x=1" counts as an installer. The answer
// also decides the suffix in targetFile.
bool VerifiedPlatformUpdate::isInstaller() const {
    return m_url.path().toLower().endsWith(QLatin1String(".exe"));
}

// All or nothing: one entry that is not strict base64url voids the whole set. An empty object is a
// valid empty set, and the length of a key is left to verify.
std::optional<PlatformKeys> parsePlatformKeys(const QByteArray& json) {
    const Json value = Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    PlatformKeys keys;
    for (const auto& [id, key] : value.items()) {
        if (!key.is_string())
            return std::nullopt;
        const auto bytes = base64Url(QByteArray::fromStdString(key.get<std::string>()));
        if (!bytes)
            return std::nullopt;
        keys.insert(toQString(id), *bytes);
    }
    return keys;
}

PlatformKeys configuredPlatformKeys() {
    // The build refuses anything else when it is configured.
    return parsePlatformKeys(QByteArrayLiteral(NORVAN_UPDATE_KEYS)).value_or(PlatformKeys{});
}

// "2.4.1+87" gives 87. Without "+", indexOf is -1 and the whole text is converted: "2.4.1" gives
// 0.
int runningBuild() {
    const QString version = QString::fromLatin1(applicationVersion);
    return version.mid(version.indexOf(u'+') + 1).toInt();
}

PlatformUpdateVerifier::PlatformUpdateVerifier(PlatformKeys keys, QList<QSslCertificate> authorities,
                                               PlatformDownloadLimits limits)
    : m_keys(std::move(keys)), m_authorities(std::move(authorities)), m_limits(limits) {
    // An empty list means the certificate authorities of the system.
    if (m_authorities.isEmpty())
        m_authorities = QSslConfiguration::systemCaCertificates();
}

QString PlatformUpdateVerifier::untrusted() {
    return QStringLiteral(
        "No se puede confiar en esta actualización o no es compatible. No se ha instalado nada.");
}

QString PlatformUpdateVerifier::storedMismatch() {
    return QStringLiteral("La descarga guardada está incompleta o no coincide. Vuelve a descargarla.");
}

// The minimum build is exclusive. Each failed check throws, so a returned update has passed them
// all.
VerifiedPlatformUpdate PlatformUpdateVerifier::verify(const QString& manifest, qint64 minimumBuild) const {
    if (manifest.size() > kManifestLimit)
        refuse();
    const QByteArray whole = manifest.toUtf8();
    const QList<QByteArray> segments = whole.split('.');
    if (segments.size() != 3)
        refuse();
    // The header has to be read before the signature is checked, since it names the key; the
    // payload is not decoded until the signature holds.
    const Json header = compactObject(segmentBytes(segments[0]), 3);
    // The algorithm is fixed here, so a manifest cannot choose another.
    if (member(header, "alg") != "EdDSA" || member(header, "typ") != "NORVAN-TPV-UPDATE+JWS")
        refuse();
    const Json& kid = member(header, "kid");
    const QByteArray signature = segmentBytes(segments[2]);
    if (!kid.is_string())
        refuse();
    const auto key = m_keys.constFind(toQString(kid.get<std::string>()));
    // Ed25519 public keys have 32 bytes and signatures 64; other sizes are refused before the
    // library is called.
    if (key == m_keys.constEnd() || key->size() != 32 || signature.size() != 64)
        refuse();
    // The signature covers the two encoded parts with their dot, as received, not the decoded
    // bytes.
    if (!signatureHolds(*key, segments[0] + '.' + segments[1], signature))
        refuse();
    // The 11 members are exactly those read below, so an additional one is refused just as a
    // missing one is.
    const Json payload = compactObject(segmentBytes(segments[1]), 11);

    const Json& v = member(payload, "v");
    if (!v.is_number() || v.get<double>() != 1.0 || member(payload, "product") != "vantela-windows")
        refuse();
    VerifiedPlatformUpdate update;
    update.m_version = text(member(payload, "version"));
    // "1.4.0" passes, "1.4" and "1..0" do not. The version becomes part of a file name, and digits
    // and dots bring no path separator into it. Its order is not compared; only the build decides
    // which is newer.
    const QStringList parts = update.m_version.split(u'.');
    if (parts.size() != 3)
        refuse();
    for (const QString& part : parts)
        if (!textMatches(part, [](QChar c) { return c >= u'0' && c <= u'9'; }))
            refuse();
    const auto build = integer(member(payload, "build"));
    // With a minimum of 120, build 120 is refused and 121 accepted. The upper bound keeps the cast
    // below from changing the value.
    if (!build || *build < 1 || *build <= minimumBuild || *build > std::numeric_limits<int>::max())
        refuse();
    update.m_build = int(*build);
    const auto bytes = integer(member(payload, "bytes"));
    if (!bytes || *bytes < 1 || *bytes > kPackageLimit)
        refuse();
    update.m_bytes = *bytes;
    // Lower case only, because toHex writes lower case and the digests are compared as text.
    update.m_sha256 = text(member(payload, "sha256"));
    if (!textMatches(
            update.m_sha256, [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); },
            64))
        refuse();
    update.m_notes = text(member(payload, "notes"));
    if (update.m_notes.size() > kNotesLimit)
        refuse();
    update.m_schemaMin = smallInteger(member(payload, "schemaMin"));
    update.m_schemaMax = smallInteger(member(payload, "schemaMax"));
    // The release must be able to open this terminal's database as it is now.
    if (update.m_schemaMin > schema::currentVersion || update.m_schemaMax < schema::currentVersion)
        refuse();
    if (member(payload, "channel") != "pilot")
        refuse();
    // Strict parsing does not repair a malformed address. User information or a fragment in it is
    // refused as well.
    update.m_url = QUrl(text(member(payload, "url")), QUrl::StrictMode);
    if (!update.m_url.isValid() || update.m_url.scheme() != QLatin1String("https") ||
        update.m_url.host().isEmpty() || !update.m_url.userInfo().isEmpty() || update.m_url.hasFragment())
        refuse();
    return update;
}

// Version 1.4.0 with build 120 gives "Norvan-1.4.0-120.exe". The digest is not in the name, so
// differing packages of one build share it; existingPackage handles that case.
QString PlatformUpdateVerifier::targetFile(const VerifiedPlatformUpdate& update, const QString& folder) {
    return folder + QStringLiteral("/Norvan-") + update.version() + u'-' + QString::number(update.build()) +
           (update.isInstaller() ? QStringLiteral(".exe") : QStringLiteral(".zip"));
}

// Three outcomes: the path when the file matches, nothing when there is none, FormatError when
// something else stands there. It moves and deletes nothing.
QCoro::Task<std::optional<QString>> PlatformUpdateVerifier::cached(VerifiedPlatformUpdate update,
                                                                   QString folder) {
    const QString path = targetFile(update, folder);
    QFuture<CachedOutcome> reading = QtConcurrent::run(checkCached, path, update.bytes(), update.sha256());
    const CachedOutcome outcome = co_await reading;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if (outcome.mismatch)
        throw FormatError(storedMismatch());
    if (!outcome.found)
        co_return std::nullopt;
    co_return std::optional(path);
}

// The parameters are taken by value because the coroutine needs them after its first wait, when
// the caller's own may be gone.
QCoro::Task<QString> PlatformUpdateVerifier::download(VerifiedPlatformUpdate update, QString folder,
                                                      std::function<void(qint64, qint64)> progress) {
    if (!QDir().mkpath(folder))
        throw PlatformDownloadError("no se puede crear la carpeta de actualizaciones");
    const QString target = targetFile(update, folder);
    const QString absolute = QFileInfo(target).absoluteFilePath();
    // No wait lies between this test and the insertion, so two downloads on one thread cannot both
    // pass.
    if (downloads().contains(absolute))
        throw FormatError(alreadyDownloading());
    downloads().insert(absolute);
    // Declared after everything it outlives, so it runs last: the folder and the lock go first.
    struct Registered {
        QString path;
        ~Registered() { downloads().remove(path); }
    } registered{absolute};

    // The set above is known only to this process, whereas the lock file beside the target can be
    // seen by others. Only the link error is reworded; other exceptions pass through.
    const TerminalLock lock = [&] {
        try {
            return TerminalLock::acquireFile(target + QStringLiteral(".lock"));
        } catch (const LockFileLinkError&) {
            throw FormatError(
                QStringLiteral("El bloqueo de la descarga es un enlace a otro sitio; no se descarga."));
        }
    }();
    QCoro::Task<std::optional<QString>> before = existingPackage(update, folder);
    const std::optional<QString> existing = co_await std::move(before);
    if (existing)
        co_return *existing;

    // Inside the target folder, so the final rename stays on one file system. The directory
    // removes itself on leaving, and with it a partial file after a failure.
    QTemporaryDir temporary(folder + QStringLiteral("/norvan-download-XXXXXX"));
    if (!temporary.isValid())
        throw PlatformDownloadError(temporary.errorString().toStdString());
    const QString partial = temporary.filePath(QStringLiteral("package.partial"));
    {
        auto transfer = std::make_shared<Transfer>();
        transfer->expected = update.bytes();
        transfer->progress = std::move(progress);
        transfer->file.setFileName(partial);
        if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw PlatformDownloadError(transfer->file.errorString().toStdString());
        transfer->client.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkRequest get(update.url());
        get.setSslConfiguration(platformTls(m_authorities));
        get.setRawHeader("Accept-Encoding", "identity");
        // Redirects are not followed, so the bytes come only from the address in the signed
        // manifest.
        get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        get.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // The handlers are attached before control returns to the event loop, so the reply's
        // signals find them in place.
        transfer->watch(transfer->client.get(get), m_limits);
        co_await transfer->done;
        // The result is kept because a failure of the transfer is reported first.
        const bool flushed = transfer->file.flush();
        transfer->file.close();
        if (transfer->failure)
            std::rethrow_exception(transfer->failure);
        if (!flushed)
            throw PlatformDownloadError(transfer->file.errorString().toStdString());
        // Catches a body that ended early, say 900 of 1000 bytes with no length declared; an
        // excess has already been stopped in take.
        if (transfer->received != update.bytes())
            throw FormatError(tampered());
    }
    // The path is captured by copy for the worker. An unreadable file gives an empty digest, which
    // cannot equal the 64 characters required and is refused below.
    QFuture<QByteArray> reading = QtConcurrent::run([partial]() -> QByteArray {
        try {
            return fileDigest(partial).toHex();
        } catch (...) {
            return {};
        }
    });
    const QByteArray digest = co_await reading;
    if (QString::fromLatin1(digest) != update.sha256())
        throw FormatError(tampered());
    // Another writer may have finished first.
    QCoro::Task<std::optional<QString>> after = existingPackage(update, folder);
    const std::optional<QString> finished = co_await std::move(after);
    if (finished)
        co_return *finished;
    // The final name is given last, so this download puts nothing there that has not passed the
    // length and digest checks.
    renameNew(partial, target);
    co_return target;
}

} // namespace norvan
