/*
 * Keeps one JSON secret map in a protected file and does the file work away from the event loop.
 * read and write queue readFile or writeFile on a single-thread pool, await the Outcome and let
 * raise turn a refusal into an exception on the awaiting side. A write goes to a temporary file
 * first and is then swapped in by renames, with the old version kept under ".previous". A read
 * uses that name to recover from a swap cut short.
 */
#include "services/platform/platform_secret_store.h"

#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "os/data_protection.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace norvan {

namespace {

// What a queued operation hands back to the event loop: a value, or the failure to raise there.
struct Outcome {
    std::optional<Json> secret;
    std::optional<QString> refusal;
    bool formatError = false;
};

// Failures travel as values because QtConcurrent delivers an exception not derived from QException
// as QUnhandledException, which would hide its type from the caller's handlers.
void raise(const Outcome& outcome) {
    if (!outcome.refusal)
        return;
    if (outcome.formatError)
        throw FormatError(*outcome.refusal);
    throw PosException(*outcome.refusal);
}

QString unreadable() {
    return QStringLiteral("No se ha podido abrir la identidad protegida. No se cambia el enlace ni se borran "
                          "datos.");
}

QString unwritable() {
    return QStringLiteral("No se ha podido guardar la identidad protegida. No se ha borrado nada.");
}

Outcome readFile(const QString& path, const DataProtection& protection) {
    const QString previous = path + QStringLiteral(".previous");
    // The file can be missing with ".previous" present when a write ended between its two renames.
    // The old version is then moved back into place before it is read.
    if (!QFileInfo::exists(path)) {
        if (!QFileInfo::exists(previous))
            return {};
        if (!QFile::rename(previous, path))
            return {std::nullopt, unreadable(), false};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, unreadable(), false};
    const QByteArray sealed = file.readAll();
    QByteArray plain;
    try {
        plain = protection.unprotect(sealed);
    } catch (const PosException& refused) {
        return {std::nullopt, refused.message(), false};
    }
    // With exceptions turned off, malformed text comes back as a discarded value and is refused
    // below together with arrays and scalars.
    const Json secret = Json::parse(plain.toStdString(), nullptr, false);
    plain.fill('\0');
    if (secret.is_discarded() || !secret.is_object())
        return {std::nullopt, QStringLiteral("Identidad no válida."), true};
    return {secret, std::nullopt, false};
}

bool writeDurably(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // NewOnly fails if the name is taken, so nothing existing is overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
#ifndef _WIN32
    // flush only hands Qt's buffer to the system; fsync waits for the device. It has to come
    // before the renames, or a power cut could leave the final name on incomplete content.
    if (::fsync(file.handle()) != 0)
        return false;
#endif
    return true;
}

Outcome writeFile(const QString& path, QByteArray plain, const DataProtection& protection) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return {std::nullopt, unwritable(), false};
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QByteArray sealed;
    try {
        sealed = protection.protect(plain);
    } catch (const PosException& refused) {
        plain.fill('\0');
        return {std::nullopt, refused.message(), false};
    }
    plain.fill('\0');
    const QString temporary =
        path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    if (!writeDurably(temporary, sealed))
        return {std::nullopt, unwritable(), false};
    const QString previous = path + QStringLiteral(".previous");
    // QFile::rename does not replace an existing target, so the old ".previous" has to go first.
    // The current file is still in place at this point.
    if (QFileInfo::exists(previous) && !QFile::remove(previous))
        return {std::nullopt, unwritable(), false};
    const bool existed = QFileInfo::exists(path);
    if (existed && !QFile::rename(path, previous))
        return {std::nullopt, unwritable(), false};
    if (!QFile::rename(temporary, path)) {
        // Puts the old version back under its own name; the write still reports failure.
        if (existed && !QFileInfo::exists(path))
            QFile::rename(previous, path);
        return {std::nullopt, unwritable(), false};
    }
    return {};
}

} // namespace

QString platformIdentityFile(const QString& identityFolder, const QString& instanceId) {
    // The id becomes a file name, so the whole text must match: \z, unlike $, does not accept a
    // trailing line break, and separators or dots cannot occur.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\z"));
    if (instanceId != QLatin1String("demo-local") && !uuid.match(instanceId).hasMatch())
        throw PosException(unreadable());
    return identityFolder + QLatin1Char('/') + instanceId + QStringLiteral(".bin");
}

QString platformIdentityFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/NorvanVantela-identidad");
}

FilePlatformSecretStore::FilePlatformSecretStore(QString file,
                                                 std::shared_ptr<const DataProtection> protection)
    : m_file(std::move(file)), m_protection(std::move(protection)) {
    // One thread is what makes operations run in call order and keeps a read from meeting another
    // operation's renames half done.
    m_queue.setMaxThreadCount(1);
}

FilePlatformSecretStore::~FilePlatformSecretStore() {
    m_queue.waitForDone();
}

QFuture<Outcome> queueRead(QThreadPool* queue, const QString& path,
                           const std::shared_ptr<const DataProtection>& protection) {
    return QtConcurrent::run(queue, [path, protection] { return readFile(path, *protection); });
}

QFuture<Outcome> queueWrite(QThreadPool* queue, const QString& path, const QByteArray& plain,
                            const std::shared_ptr<const DataProtection>& protection) {
    return QtConcurrent::run(queue,
                             [path, plain, protection] { return writeFile(path, plain, *protection); });
}

QCoro::Task<std::optional<Json>> FilePlatformSecretStore::read() {
    QFuture<Outcome> pending = queueRead(&m_queue, m_file, m_protection);
    const Outcome outcome = co_await pending;
    raise(outcome);
    co_return outcome.secret;
}

QCoro::Task<void> FilePlatformSecretStore::write(Json secret) {
    // A QCoro task starts running at the call, so the map is serialised and queued before the
    // caller continues.
    QFuture<Outcome> pending =
        queueWrite(&m_queue, m_file, QByteArray::fromStdString(secret.dump()), m_protection);
    const Outcome outcome = co_await pending;
    raise(outcome);
}

} // namespace norvan
