/*
 * Handles who is signed in at the main screen and how long an idle terminal stays open. Key and
 * pointer input go to activity(), which restarts the countdown; when it runs out,
 * showLockWarning() raises the warning and starts a second timer that ends in suspendSession().
 * Locking and changing employee both go through signOutToGrid(), which clears the actor, waits for
 * the grid and then reloads. The flags m_busy, m_locked and m_exiting decide which of these steps
 * may start.
 */
#include "data/settings/tpv_config_changes.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/store_ping.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_notifiers.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/fixed_buttons.h"
#include "presentation/shell/terminal_access.h"
#include "services/error_log.h"
#include "services/printing/ticket_block.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

namespace norvan {

namespace {

using std::chrono::milliseconds;

// Used twice: taken off the configured period for the first timer, and as the length of the
// second. The warning text names the same 15 seconds, so the two change together.
constexpr qint64 warningMs = 15'000;

} // namespace

const QString PosAppState::lockWarningText =
    QStringLiteral("El TPV se bloqueará en 15 segundos. Lo que estás escribiendo se conservará.");

void PosAppState::startSession() {
    setTrainingPrints(m_store.session().inTraining());
    m_optionChanges =
        connect(&TpvConfigChanges::instance(), &TpvConfigChanges::changed, this, [this](PosStore* store) {
            // A handheld session's store has options of its own.
            if (store == &m_store)
                updateFixedHidden();
        });
    // The connection above reports later changes, so the current options are applied here once.
    updateFixedHidden();
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    const QPointer<PosAppState> self(this);
    // The notifier is a process-wide singleton, so the handler holds a QPointer and does nothing
    // once this state is gone.
    notifiers.setSectionAction(
        [self](const QString& name) {
            if (self)
                startMainFlow(self->openFixedSection(name), self->store().databasePath());
        },
        this);
}

void PosAppState::activity() {
    if (m_exiting)
        return;
    // Released before the early returns below, so a signed-out or locked screen does not keep the
    // old countdown.
    m_lockTimer.reset();
    restartIdleReturn();
    if (m_lockWarning) {
        m_lockWarning = false;
        Q_EMIT lockWarningChanged(false);
    }
    if (!signedIn() || m_locked)
        return;
    const qint64 seconds = m_data.autoLockSeconds;
    if (seconds == 0)
        return;
    // With 60 seconds the warning comes after 45,000 ms and the lock at 60,000. A setting of 10 is
    // clamped to 0, so the warning shows at once and the lock follows 15 seconds later.
    m_lockTimer = m_wiring.timers->start(milliseconds(std::max<qint64>(0, seconds * 1000 - warningMs)),
                                         [this] { showLockWarning(); });
}

void PosAppState::showLockWarning() {
    if (!signedIn())
        return;
    // Never during an operation: a whole new period instead.
    if (m_busy) {
        activity();
        return;
    }
    m_lockWarning = true;
    Q_EMIT lockWarningChanged(true);
    m_lockTimer = m_wiring.timers->start(milliseconds(warningMs), [this] {
        if (!signedIn())
            return;
        // Checked again because an operation may have begun while the warning was up.
        if (m_busy)
            activity();
        else
            startMainFlow(suspendSession(), m_store.databasePath());
    });
}

QCoro::Task<void> PosAppState::suspendSession() {
    if (m_locked || !signedIn() || m_exiting || !m_wiring.gridOpener)
        co_return;
    co_await signOutToGrid(AccessPurpose::lock, false);
}

QCoro::Task<void> PosAppState::switchEmployee(bool adminOnly) {
    if (m_busy || m_locked || m_exiting || !m_wiring.gridOpener || !signedIn())
        co_return;
    co_await signOutToGrid(AccessPurpose::switchUser, adminOnly);
}

// Callers check signedIn() first, because the actor is dereferenced without a test.
QCoro::Task<void> PosAppState::signOutToGrid(AccessPurpose purpose, bool adminOnly) {
    const QPointer<PosAppState> self(this);
    const Session& session = m_store.session();
    const Employee was = *session.actor;
    // A change of employee hands the terminal over: whoever stands at the grid gets no rights of
    // the person who left, and she comes back only through the PIN she entered with.
    if (purpose == AccessPurpose::switchUser)
        m_returning = ReturningEmployee{was, !session.service && !session.ownerWorkingAsManager()};
    PosAppNotifiers::instance().setNoteAlert(std::nullopt);
    // Raised before the signals below, so their listeners already see a locked screen and a second
    // lock or switch is refused.
    m_locked = true;
    m_lockTimer.reset();
    if (m_lockWarning) {
        m_lockWarning = false;
        Q_EMIT lockWarningChanged(false);
    }
    m_store.setActor(std::nullopt);
    // The key is read after the actor is cleared, so it belongs to the signed-out session.
    TerminalAccess::instance().set(m_store.accessKey());
    publishActions();
    Q_EMIT changed();
    const QList<Employee> employees = m_data.employees.isEmpty() ? QList<Employee>{was} : m_data.employees;
    try {
        co_await m_wiring.gridOpener(purpose, adminOnly, employees);
    } catch (...) {
        if (self) {
            m_locked = false;
            m_returning.reset();
        }
        throw;
    }
    // The screen may have been destroyed while the grid was open.
    if (!self)
        co_return;
    // Cleared before activity(), which starts no countdown while the screen is locked.
    m_locked = false;
    m_returning.reset();
    co_await reload();
    if (self)
        activity();
}

bool PosAppState::onGlobalKey(int key, bool press) {
    if (m_exiting)
        return false;
    activity();
    if (!press || key != Qt::Key_F10)
        return false;
    startMainFlow(switchEmployee(), m_store.databasePath());
    return true;
}

void PosAppState::onGlobalPointer() {
    activity();
}

void PosAppState::updateFixedHidden() {
    TpvOperations options(m_store);
    QSet<QString> hidden;
    for (const auto& [name, key] : FixedButtons::hideable()) {
        if (!options.tpvBool(key))
            hidden.insert(name);
    }
    PosAppNotifiers::instance().setFixedHidden(std::move(hidden));
}

} // namespace norvan
