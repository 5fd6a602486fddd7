/*
 * Reads the program's switches and starts the program again on a given database. The argument
 * readers are plain lookups in the list they are given; restartArguments writes the switches that
 * restoreRestartRequested and databasePathArgument read in the new process. restartProgram goes
 * through startRestart and turns its answer into the exit status.
 */
#include "services/launch.h"

#include "services/app_version.h"
#include "services/error_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace norvan {
namespace {

std::optional<QString> firstValue(const QStringList& arguments, QLatin1String prefix) {
    // The first match wins even when its value is empty, so a later "--data=x" does not replace an
    // earlier "--data=".
    for (const QString& argument : arguments) {
        if (argument.startsWith(prefix))
            return argument.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

TerminalLaunch terminalLaunch(const QStringList& arguments) {
    // The order of the tests is the precedence: with both "--self-test" and "--demo" the self-test
    // wins.
    if (arguments.contains(QLatin1String("--self-test")))
        return TerminalLaunch::selfTest;
    if (arguments.contains(QLatin1String("--demo")))
        return TerminalLaunch::demo;
    if (arguments.contains(QLatin1String("--seed-demo")))
        return TerminalLaunch::seedDemo;
    return TerminalLaunch::service;
}

std::optional<QString> diagnosticReportPath(const QStringList& arguments) {
    return firstValue(arguments, QLatin1String("--report="));
}

std::optional<QString> databasePathArgument(const QStringList& arguments) {
    auto path = firstValue(arguments, QLatin1String("--data="));
    // SQLite would take an empty name for a throw-away database: everything sold would be lost.
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

bool restoreRestartRequested(const QStringList& arguments) {
    return arguments.contains(QLatin1String("--restore-restart"));
}

QString defaultDatabasePath() {
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(support).filePath(QStringLiteral("NorvanVantela/training/pos.sqlite"));
}

QStringList restartArguments(const QString& databasePath) {
    return {QStringLiteral("--restore-restart"), QStringLiteral("--data=") + databasePath};
}

bool startRestart(const QString& databasePath, const ProcessStarter& start) {
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = restartArguments(databasePath);
    // A detached child outlives this process. The arguments go as a list, so a path with spaces
    // stays one argument.
    const bool started = start ? start(program, arguments) : QProcess::startDetached(program, arguments);
    if (!started) {
        recordUnexpectedError(
            databasePath,
            {QStringLiteral("RestartError"), QStringLiteral("No se pudo iniciar el programa de nuevo.")}, {},
            QString::fromLatin1(applicationVersion), QStringLiteral("Reinicio"));
    }
    return started;
}

} // namespace norvan

namespace norvan {

void restartProgram(const QString& databasePath, const ProcessStarter& start) {
    // The new process is started before the exit is requested, so for a moment both may run.
    QCoreApplication::exit(startRestart(databasePath, start) ? 0 : 1);
}

} // namespace norvan
