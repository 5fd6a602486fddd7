#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class MainContext;

// The copy check's outcome, drawn at once.
void setCopyState(MainContext& context, std::optional<QString> error, bool overdue);
// The owner's copies and restores; the copy check runs again when the page closes.
QCoro::Task<void> showBackups(MainContext& context);

} // namespace norvan
