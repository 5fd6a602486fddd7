#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

class AutomaticCopySchedule;
class MainContext;

// The automatic copies as the main screen shows them, and what the owner's copies page runs.
struct CopiesWatch {
    // From the copy check: the sentence of the last failed copy, and no verified copy in the last
    // 24 hours.
    std::optional<QString> error;
    bool overdue = false;
    // The copies of the open store (PosApp's); none where no copies are taken.
    AutomaticCopySchedule* schedule = nullptr;
    // The program's restore of a copy with the owner's PIN, and its restart.
    std::function<QCoro::Task<void>(QString path, QString pin)> restorer;

    // What the frame's backup strip says, if anything.
    std::optional<QString> notice() const;
};

// The copy check's outcome, drawn at once.
void setCopyState(MainContext& context, std::optional<QString> error, bool overdue);
// The owner's copies and restores; the copy check runs again when the page closes.
QCoro::Task<void> showBackups(MainContext& context);

} // namespace norvan
