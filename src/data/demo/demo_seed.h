#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace norvan {

// The demo owner's PIN, printed with the demo's path; a build setting, fictitious like the data.
QString demoOwnerPin();
// The demo owner's name.
QString demoOwnerName();

// Builds a sealed public demo in a new temporary folder, with three closed business days of
// fictitious service written by the ordinary store operations, closes it and returns its path.
// Leaves no store open; a failure is passed on unchanged and leaves the folder where it is.
QCoro::Task<QString> seedServiceDemo();

// Deletes the folder of a demo that `seedServiceDemo` made, given the demo's database path: only
// a real folder (no link) directly in the temporary folder and named as a demo's. False, with
// nothing deleted, for any other path.
bool removeDemoFolder(const QString& databasePath);
// The same once the program has ended, after its store was closed; for the demo this run made.
void removeDemoFolderAtExit(const QString& databasePath);

} // namespace norvan
