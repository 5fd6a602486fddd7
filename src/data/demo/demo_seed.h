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

} // namespace norvan
