#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace norvan {

// Starts a flow of the main screen from a button or a key. What escapes it (act never lets a
// refusal through) is written to the error log beside the database; nothing reaches the Qt slot.
void startMainFlow(QCoro::Task<void> task, const QString& databasePath);

} // namespace norvan
