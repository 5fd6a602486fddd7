#pragma once

#include "presentation/main/pos_app_state.h"
#include "presentation/main/waiter_grid_model.h"
#include "presentation/shell/timer_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace norvan {

// The session at the terminal, watched: the user's activity, the auto-lock and its warning, the
// idle return to the home screen, the window's keys, the lock and the change of employee, and
// the change of the session's access key.
class SessionWatch : public QObject {
    Q_OBJECT

public:
    static const QString lockWarningText;

    // `grid` is the state's sign-in grid, read at each use; `forget` drops from the screen what
    // belonged to the previous session.
    SessionWatch(PosAppState& state, const PosAppState::GridOpener& grid, std::function<void()> forget);

    // What the main screen starts once it is shown.
    void start();
    // User activity; the auto-lock and the idle return hang here.
    void activity();
    // A reload starts the lock period unless one runs already.
    void activityIfIdle();
    // The lock period and the idle return end: the terminal is leaving.
    void stop();
    bool lockWarning() const { return m_lockWarning; }
    // A key or a pointer event of the window; a handled key goes no further.
    bool onGlobalKey(int key, bool press);
    void onGlobalPointer();

    // Nobody is signed in and a grid lies over everything: the lock or a change of employee.
    bool locked() const { return m_locked; }
    // Somebody is signed in and no sign-in grid lies over the screen.
    bool inService() const;
    // The person a change of employee signed out, while its grid is up.
    const std::optional<ReturningEmployee>& returning() const { return m_returning; }
    // Locks the terminal now: nobody signed in, the lock grid over everything.
    QCoro::Task<void> suspend();
    // Signs the employee out as the lock does and shows the grid; "Volver" asks her PIN again.
    QCoro::Task<void> switchEmployee(bool adminOnly = false);

    // The session's access key changed: the screen drops what belonged to the previous employee.
    void accessChanged(const QString& key);
    // The session the screen data was last read for.
    const std::optional<QString>& dataKey() const { return m_accessKey; }
    void setDataKey(const QString& key) { m_accessKey = key; }
    // The fixed buttons' own pages, open while somebody is in service.
    void publishActions();

Q_SIGNALS:
    void lockWarningChanged(bool shown);

private:
    void showLockWarning();
    void hideLockWarning();
    // The touch sale's return to the home screen after its idle time.
    void restartIdleReturn();
    void updateFixedHidden();
    QCoro::Task<void> signOutToGrid(AccessPurpose purpose, bool adminOnly);

    PosAppState& m_state;
    const PosAppState::GridOpener& m_grid;
    std::function<void()> m_forget;
    TimerHandle m_lockTimer;
    TimerHandle m_idleTimer;
    bool m_lockWarning = false;
    bool m_locked = false;
    std::optional<ReturningEmployee> m_returning;
    std::optional<QString> m_accessKey;
};

} // namespace norvan
