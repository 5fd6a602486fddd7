/*
 * Watches for activity on the terminal, locks the session when there is none and puts the employee
 * grid up. Keys and pointer input reach `activity`, which restarts two independent timers: one
 * leads to a warning and then to the lock, the other takes a forgotten sale back to the home
 * screen. Locking and changing employee both end in `signOutToGrid`, which clears the actor, waits
 * for the grid and reloads the state. The fixed buttons' actions are published from here too,
 * since they depend on whether the terminal is in service.
 */
#include "presentation/main/session_watch.h"

#include "data/settings/tpv_config_changes.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "presentation/main/section_navigation.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/fixed_buttons.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/terminal_access.h"
#include "services/printing/ticket_block.h"

#include <QPointer>

namespace norvan {
namespace {

using std::chrono::milliseconds;

// Part of the lock period, not added to it. The warning text spells out the same 15 seconds, so
// both must change together.
constexpr qint64 warningMs = 15'000;

} // namespace

const QString SessionWatch::lockWarningText =
    QStringLiteral("El TPV se bloqueará en 15 segundos. Lo que estás escribiendo se conservará.");

SessionWatch::SessionWatch(PosAppState& state, const PosAppState::GridOpener& grid,
                           std::function<void()> forget)
    : m_state(state), m_grid(grid), m_forget(std::move(forget)) {
    // Connected here and not in `start`, so a change of access key before the start also reaches
    // `accessChanged`.
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, this, &SessionWatch::accessChanged);
}

void SessionWatch::start() {
    PosStore& store = m_state.store();
    setTrainingPrints(store.session().inTraining());
    connect(&TpvConfigChanges::instance(), &TpvConfigChanges::changed, this,
            [this, &store](PosStore* changed) {
                // A handheld session's store has options of its own.
                if (changed == &store)
                    updateFixedHidden();
            });
    updateFixedHidden();
    // The notifiers are a shared instance, so the action holds the state weakly and a press after
    // the state is gone does nothing.
    const QPointer<PosAppState> state(&m_state);
    PosAppNotifiers::instance().setSectionAction(
        [state](const QString& name) {
            if (state)
                startMainFlow(state->navigation().openFixedSection(name), state->store().databasePath());
        },
        &m_state);
}

bool SessionWatch::inService() const {
    return m_state.signedIn() && !m_locked;
}

void SessionWatch::activity() {
    if (m_state.exiting())
        return;
    // Dropped before the checks below, so a signed-out or locked terminal, or one with auto-lock
    // at 0, is left without a lock timer.
    m_lockTimer.reset();
    restartIdleReturn();
    hideLockWarning();
    if (!m_state.signedIn() || m_locked)
        return;
    const qint64 seconds = m_state.data().autoLockSeconds;
    if (seconds == 0)
        return;
    // With 60 seconds configured the warning comes after 45 and the lock 15 later. With 10 the
    // difference would be negative, so the warning comes at once and the lock still waits its 15
    // seconds.
    m_lockTimer = m_state.timers().start(milliseconds(std::max<qint64>(0, seconds * 1000 - warningMs)),
                                         [this] { showLockWarning(); });
}

// A lock period already running is not extended, unlike with a direct call to `activity`.
void SessionWatch::activityIfIdle() {
    if (!m_lockTimer)
        activity();
}

void SessionWatch::stop() {
    m_lockTimer.reset();
    m_idleTimer.reset();
}

// The signal goes out only when a warning was really showing, as `activity` calls this on every
// key and pointer event.
void SessionWatch::hideLockWarning() {
    if (!m_lockWarning)
        return;
    m_lockWarning = false;
    Q_EMIT lockWarningChanged(false);
}

void SessionWatch::showLockWarning() {
    if (!m_state.signedIn())
        return;
    // Never during an operation: a whole new period instead.
    if (m_state.busy()) {
        activity();
        return;
    }
    m_lockWarning = true;
    Q_EMIT lockWarningChanged(true);
    // Kept in the same member as the first stage, so any activity during the warning cancels the
    // lock by resetting it. An operation under way at the end starts a whole new period, which
    // also hides the warning.
    m_lockTimer = m_state.timers().start(milliseconds(warningMs), [this] {
        if (!m_state.signedIn())
            return;
        if (m_state.busy())
            activity();
        else
            startMainFlow(m_state.suspendSession(), m_state.store().databasePath());
    });
}

void SessionWatch::restartIdleReturn() {
    m_idleTimer.reset();
    if (!m_state.signedIn())
        return;
    // Read at each restart, so a changed setting counts from the next activity. Zero or less turns
    // the return off.
    const qint64 seconds = TpvOperations(m_state.store()).tpvInt(option::volverSalonSegundos);
    if (seconds <= 0)
        return;
    m_idleTimer = m_state.timers().start(std::chrono::seconds(seconds), [this] {
        SectionNavigation& navigation = m_state.navigation();
        // Only the sale, at index 1, is left this way, and not while an operation runs or a page
        // or sheet lies over it.
        if (m_state.busy() || navigation.sectionIndex() != 1 || navigation.overScreen())
            return;
        // The empty bar sale already is the home screen.
        if (navigation.homeIsBar() && m_state.account().none())
            return;
        // With the bar as home this still has an effect when an account is open: `goQuickBar`
        // leaves it.
        navigation.goHome();
    });
}

QCoro::Task<void> SessionWatch::suspend() {
    // Without a grid hook nobody could sign in again, so the session is left as it is.
    if (m_locked || !m_state.signedIn() || m_state.exiting() || !m_grid)
        co_return;
    co_await signOutToGrid(AccessPurpose::lock, false);
}

QCoro::Task<void> SessionWatch::switchEmployee(bool adminOnly) {
    if (m_state.busy() || m_locked || m_state.exiting() || !m_grid || !m_state.signedIn())
        co_return;
    co_await signOutToGrid(AccessPurpose::switchUser, adminOnly);
}

QCoro::Task<void> SessionWatch::signOutToGrid(AccessPurpose purpose, bool adminOnly) {
    const QPointer<SessionWatch> self(this);
    PosAppState& state = m_state;
    PosStore& store = state.store();
    const Session& session = store.session();
    // Copied now because `session` refers to the store's live session, whose actor is cleared
    // below. The copy also serves as the fallback for the grid.
    const Employee was = *session.actor;
    // A change of employee hands the terminal over: whoever stands at the grid gets no rights of
    // the person who left, and she comes back only through the PIN she entered with.
    if (purpose == AccessPurpose::switchUser)
        m_returning = ReturningEmployee{was, !session.service && !session.ownerWorkingAsManager()};
    PosAppNotifiers::instance().setNoteAlert(std::nullopt);
    // The window's menu would wait under the grid and lie over the next session's top bar.
    if (const auto& closeMenu = state.wiring().windowMenu.close)
        closeMenu();
    // Set before the actor is cleared and the actions are published, so `inService` is already
    // false for whatever reacts to those steps.
    m_locked = true;
    m_lockTimer.reset();
    hideLockWarning();
    store.setActor(std::nullopt);
    // The key is read after the actor is cleared, so it is the one without an employee. Setting it
    // can lead to `accessChanged`, which runs `m_forget`.
    TerminalAccess::instance().set(store.accessKey());
    publishActions();
    Q_EMIT state.changed();
    // An empty list falls back to the employee who just left, so the grid has at least one person
    // to show.
    const QList<Employee> employees =
        state.data().employees.isEmpty() ? QList<Employee>{was} : state.data().employees;
    try {
        co_await m_grid(purpose, adminOnly, employees);
    } catch (...) {
        // A failed grid must not leave the terminal marked as locked. The flags are put back if
        // this object still exists, and the error goes on to the caller.
        if (self) {
            m_locked = false;
            m_returning.reset();
        }
        throw;
    }
    if (!self)
        co_return;
    m_locked = false;
    m_returning.reset();
    // Reloaded before `activity`, which reads the auto-lock seconds from the state's data to start
    // the new period.
    co_await state.reload();
    if (self)
        activity();
}

// Presses and releases both count as activity, but only a press of F10 is consumed. Other keys
// return false and go on to whoever has the focus.
bool SessionWatch::onGlobalKey(int key, bool press) {
    if (m_state.exiting())
        return false;
    activity();
    if (!press || key != Qt::Key_F10)
        return false;
    startMainFlow(switchEmployee(), m_state.store().databasePath());
    return true;
}

void SessionWatch::onGlobalPointer() {
    activity();
}

// Builds the whole set anew from the options, so a button switched on again drops out of it.
void SessionWatch::updateFixedHidden() {
    TpvOperations options(m_state.store());
    QSet<QString> hidden;
    for (const auto& [name, key] : FixedButtons::hideable()) {
        if (!options.tpvBool(key))
            hidden.insert(name);
    }
    PosAppNotifiers::instance().setFixedHidden(std::move(hidden));
}

void SessionWatch::accessChanged(const QString& key) {
    if (m_accessKey == key)
        return;
    // Stored before `m_forget` runs, so a repeated notice of the same key during it returns at the
    // check above.
    m_accessKey = key;
    m_forget();
}

void SessionWatch::publishActions() {
    // Taken once per call, so the actions must be published again when service starts or stops.
    // While locked, empty actions replace the four below.
    const bool open = inService();
    const QPointer<PosAppState> state(&m_state);
    // The fixed buttons' own pages, as the registry has them.
    const auto action = [open, state](const QString& name) -> PosAppNotifiers::Action {
        const std::optional<RegisteredAction> fixed =
            ActionRegistry::instance().find(ActionSection::fixed, name);
        if (!open || !fixed)
            return {};
        // Takes its own copy of the run, so a press does not look in the registry again.
        return [state, run = fixed->run] {
            if (state)
                startMainFlow(run(*state), state->store().databasePath());
        };
    };
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    notifiers.setAction(ScreenAction::switchEmployee, action(QStringLiteral("PIN")), &m_state);
    notifiers.setAction(ScreenAction::clock, action(QStringLiteral("Fichar")), &m_state);
    notifiers.setAction(ScreenAction::messages, action(QStringLiteral("Notas")), &m_state);
    notifiers.setAction(ScreenAction::server, action(QStringLiteral("Servidor")), &m_state);
}

} // namespace norvan
