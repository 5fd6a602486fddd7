#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

enum class TerminalLaunch { selfTest, demo, seedDemo, service };

// Switches are whole arguments compared case-sensitively, wherever they stand.
TerminalLaunch terminalLaunch(const QStringList& arguments);
// The text after the first "--report=" (possibly empty); none without one.
std::optional<QString> diagnosticReportPath(const QStringList& arguments);
// The text after the first "--data="; none without one or when it is empty.
std::optional<QString> databasePathArgument(const QStringList& arguments);
bool restoreRestartRequested(const QStringList& arguments);

// The database of normal service: NorvanVantela/training/pos.sqlite in the user's data folder.
QString defaultDatabasePath();

// The arguments of a restart onto a database.
QStringList restartArguments(const QString& databasePath);

// Starts the program's own executable on the database (no shell). False when it did not start;
// the failure is then in the error log.
using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
bool startRestart(const QString& databasePath, const ProcessStarter& start = {});

} // namespace norvan

namespace norvan {

// Restarts onto the database and ends the event loop: status 0 when the new process started,
// 1 when it did not (the failure is in the error log).
void restartProgram(const QString& databasePath, const ProcessStarter& start = {});

} // namespace norvan
