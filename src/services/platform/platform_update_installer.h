#pragma once

#include "services/launch.h"
#include "services/platform/platform_updates.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// What an installer package of one platform is: its file suffix, its first bytes, the sentence
// for a file without them, and its switches (process id, database path, log path).
struct PlatformPackageKind {
    QString suffix;
    QByteArray magic;
    QString notThisKind;
    std::function<QStringList(qint64 pid, const QString& database, const QString& log)> arguments;
};

// The Windows installer: ".exe", "MZ", its eight switches.
PlatformPackageKind windowsInstallerKind();
// The kind of the running program: the Windows installer on Windows; none elsewhere.
std::optional<PlatformPackageKind> runningPackageKind();
// Said wherever an update would be fetched or started on a system without an installer.
QString noInstallerHere();
// The refusal when the owner who asked for the update is no longer the one signed in.
QString updateSessionChanged();

// Whether a database path can be handed to the installer: Windows, the drive letter as written;
// elsewhere, absolute from "/"; never a double quotation mark or a line break.
bool windowsDataPath(const QString& path);
bool unixDataPath(const QString& path);
bool runningDataPath(const QString& path);

// Checks a downloaded installer once more, takes a verified copy of the database and starts the
// installer silently; the program then closes so that it can replace it.
class PlatformUpdateInstaller {
public:
    explicit PlatformUpdateInstaller(ProcessStarter start = startDetached,
                                     std::optional<PlatformPackageKind> kind = runningPackageKind(),
                                     std::function<bool(const QString&)> dataPathRule = runningDataPath);

    // Completes when the file is the package the update describes; FormatError otherwise.
    QCoro::Task<void> verify(VerifiedPlatformUpdate update, QString file) const;
    // The whole start; gives the path of the recovery copy taken.
    QCoro::Task<QString> launch(QString file, VerifiedPlatformUpdate update, PosStore& store) const;

    // A separate process with exactly these arguments, no shell.
    static bool startDetached(const QString& program, const QStringList& arguments);

private:
    ProcessStarter m_start;
    std::optional<PlatformPackageKind> m_kind;
    std::function<bool(const QString&)> m_dataPathRule;
};

} // namespace norvan
