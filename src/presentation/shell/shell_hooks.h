#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

// What the window guard asks of the main screen. The main screen fills them when it starts and
// empties them when it ends; while the boot page shows they stay empty.
struct ShellHooks {
    // The sentence that forbids closing now, or none.
    std::function<std::optional<QString>()> exitBlocker;
    // What the exit question adds (tickets still waiting to print), or empty.
    std::function<QString()> exitNote;
    // Stops services and closes the store before the window goes; throws when that failed.
    std::function<QCoro::Task<void>()> prepareExit;
    // A wake-up after sleep, a lock or a display change.
    std::function<void(const QString& reason, qint64 nativeMs, qint64 lockedMs)> wakeRecovery;
    // The main screen that filled them: one going away empties only its own.
    const QObject* owner = nullptr;
};

} // namespace norvan
