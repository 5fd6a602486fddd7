/*
 * Checks a downloaded installer against its verified description, exports a recovery copy of the
 * database and starts the installer as a process of its own. The launch path runs in a fixed
 * order: session, data path, file check, copy, second file check, start; a step that fails throws,
 * so the later ones do not happen. The session is checked again before folders are created, before
 * the copy is taken and before the process starts, because it may have changed during a wait. What
 * depends on the platform is held in the package kind and the data path rule given to the
 * constructor.
 */
#include "services/platform/platform_update_installer.h"

#include "data/backups/verified_backups.h"
#include "data/store/durable_files.h"
#include "data/store/pos_store.h"
#include "data/store/schema_sql.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>

namespace norvan {

namespace {

QString installerMismatch() {
    return QStringLiteral("El instalador no coincide con la actualización verificada. Vuelve a descargarla; "
                          "no se ha instalado nada.");
}

// The path becomes part of one argument, and on Windows a process receives its arguments as a
// single command line in which quotation marks delimit. Such a path is refused, not escaped.
bool safeText(const QString& path) {
    return !path.contains(u'"') && !path.contains(u'\n') && !path.contains(u'\r');
}

// What the worker found in the file: whether it is the package described, then whether it
// begins with the kind's bytes.
struct FileCheck {
    bool matches = false;
    // Can be true while matches is false, since a wrong digest does not stop the check; verify
    // therefore looks at matches first.
    bool kindBytes = false;
};

// Runs on a worker thread and answers by value. Type and size are tested first, so the digest is
// computed only for a file of the right length.
FileCheck checkFile(const QString& path, qint64 bytes, const QString& sha256, const QByteArray& magic) {
    FileCheck check;
    std::error_code error;
    // Links are not followed, so a link to a regular file has the type of a link and does not
    // match.
    const auto status =
        std::filesystem::symlink_status(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error || status.type() != std::filesystem::file_type::regular || QFileInfo(path).size() != bytes)
        return check;
    // A file that cannot be read counts as not matching; no exception leaves the worker.
    try {
        check.matches = QString::fromLatin1(fileDigest(path).toHex()) == sha256;
    } catch (...) {
        return check;
    }
    QFile file(path);
    // A file shorter than the expected bytes yields a shorter read, which compares unequal.
    if (file.open(QIODevice::ReadOnly))
        check.kindBytes = file.read(magic.size()) == magic;
    return check;
}

} // namespace

QString updateSessionChanged() {
    return QStringLiteral("La sesión cambió. Vuelve a Administración para instalar.");
}

PlatformPackageKind windowsInstallerKind() {
    return {QStringLiteral(".exe"), QByteArrayLiteral("MZ"),
            QStringLiteral("La descarga no es un instalador de Windows."),
            [](qint64 pid, const QString& database, const QString& log) {
                return QStringList{QStringLiteral("/SP-"),
                                   QStringLiteral("/SILENT"),
                                   QStringLiteral("/NORESTART"),
                                   QStringLiteral("/NOCLOSEAPPLICATIONS"),
                                   QStringLiteral("/NORVANUPDATE=1"),
                                   QStringLiteral("/NORVANPID=") + QString::number(pid),
                                   QStringLiteral("/NORVANDATA=") + database,
                                   QStringLiteral("/LOG=") + log};
            }};
}

std::optional<PlatformPackageKind> runningPackageKind() {
#ifdef Q_OS_WIN
    return windowsInstallerKind();
#else
    return std::nullopt;
#endif
}

QString noInstallerHere() {
    return QStringLiteral(
        "Este equipo no tiene instalador de actualizaciones para Linux. No se descarga ni se instala nada.");
}

// "C:\datos" and "C:/datos" pass; "C:datos" fails on its third character and "\\equipo\datos" on
// its first. The limit of 128 is needed because isLetter also accepts letters such as "é".
bool windowsDataPath(const QString& path) {
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == u':' &&
           (path[2] == u'\\' || path[2] == u'/') && safeText(path);
}

bool unixDataPath(const QString& path) {
    return path.startsWith(u'/') && safeText(path);
}

bool runningDataPath(const QString& path) {
#ifdef Q_OS_WIN
    return windowsDataPath(path);
#else
    return unixDataPath(path);
#endif
}

// A missing kind is accepted here and refused only when verify or launch is called.
PlatformUpdateInstaller::PlatformUpdateInstaller(ProcessStarter start,
                                                 std::optional<PlatformPackageKind> kind,
                                                 std::function<bool(const QString&)> dataPathRule)
    : m_start(std::move(start)), m_kind(std::move(kind)), m_dataPathRule(std::move(dataPathRule)) {}

bool PlatformUpdateInstaller::startDetached(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

QCoro::Task<void> PlatformUpdateInstaller::verify(VerifiedPlatformUpdate update, QString file) const {
    if (!m_kind)
        throw FormatError(noInstallerHere());
    // The description is tested before the file is read. Build 120 is refused while 120 is
    // running, and the current schema must lie within the range, both ends included.
    if (!update.isInstaller() || update.build() <= runningBuild() ||
        update.schemaMin() > schema::currentVersion || update.schemaMax() < schema::currentVersion ||
        !QFileInfo(file).isAbsolute() || !file.toLower().endsWith(m_kind->suffix))
        throw FormatError(installerMismatch());
    QFuture<FileCheck> reading =
        QtConcurrent::run(checkFile, file, update.bytes(), update.sha256(), m_kind->magic);
    const FileCheck check = co_await reading;
    if (!check.matches)
        throw FormatError(installerMismatch());
    if (!check.kindBytes)
        throw FormatError(m_kind->notThisKind);
}

QCoro::Task<QString> PlatformUpdateInstaller::launch(QString file, VerifiedPlatformUpdate update,
                                                     PosStore& store) const {
    if (!m_kind)
        throw PosException(noInstallerHere());
    // The key read at the start is the reference for each later check, so another session, or one
    // in training, ends the launch.
    const QString key = store.accessKey();
    const auto accessCheck = [&store, key] {
        store.requireActor(true);
        if (store.accessKey() != key || store.session().inTraining())
            throw PosException(updateSessionChanged());
    };
    accessCheck();
    const QString database = store.databasePath();
    if (!QFileInfo(database).isAbsolute() || !m_dataPathRule(database))
        throw PosException(QStringLiteral("No se puede conservar la ruta de datos de este terminal."));
    const QString dataFolder = QFileInfo(database).absolutePath();
    QCoro::Task<void> first = verify(update, file);
    co_await std::move(first);
    accessCheck();
    const QString copies = QDir(dataFolder).filePath(QStringLiteral("copias"));
    if (!QDir().mkpath(copies))
        throw PosException(QStringLiteral("No se puede crear la carpeta de copias."));
    accessCheck();
    QCoro::Task<QString> copying = VerifiedBackups(store).exportRecoveryCopy(copies);
    const QString copy = co_await std::move(copying);
    // The file may have changed while the copy was taken.
    QCoro::Task<void> again = verify(update, file);
    co_await std::move(again);
    accessCheck();
    const QString diagnostics = QDir(dataFolder).filePath(QStringLiteral("diagnostico"));
    if (!QDir().mkpath(diagnostics))
        throw PosException(QStringLiteral("No se puede crear la carpeta de diagnóstico."));
    accessCheck();
    // The random part gives each attempt its own log.
    const QString log =
        QDir(diagnostics)
            .filePath(QStringLiteral("instalacion-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                      QStringLiteral(".log"));
    const QStringList arguments = m_kind->arguments(QCoreApplication::applicationPid(), database, log);
    // True means only that the process started, not that the installation succeeded.
    if (!m_start(file, arguments))
        throw PosException(
            QStringLiteral("No se ha podido iniciar el instalador. La copia comprobada se conserva."));
    co_return copy;
}

} // namespace norvan
