/*
 * Keeps one current controller for the online link and shares it between start-up, the account
 * page and the exit. `start` decides whether this terminal needs it and goes through `ensure`,
 * which creates it once and makes callers arriving meanwhile wait on the same completion. `stop`
 * waits for that creation as well, and `resume` sets a stopped controller aside and runs `start`
 * again. The controller calls back through `mayApply` and `dataChanged`. Most waits are followed
 * by a QPointer check, because this object can go while a coroutine is suspended.
 */
#include "presentation/main/platform_service.h"

#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/platform/platform_link.h"
#include "presentation/shell/main_flow.h"
#include "services/app_version.h"
#include "services/error_log.h"
#include "services/platform/platform_controller.h"

#include <QPointer>

namespace norvan {

PlatformService::PlatformService(PosAppState& state) : m_state(state) {}

PlatformService::~PlatformService() {
    if (m_controller)
        m_controller->dispose();
}

QString PlatformService::status() const {
    return m_controller ? m_controller->status() : QStringLiteral("Cuenta online no conectada");
}

// The controller's `canApply` answer: no while an operation is running, while the terminal is
// leaving, or while navigation reports something over the screen.
bool PlatformService::mayApply() const {
    return !m_state.busy() && !m_state.exiting() && !m_state.navigation().overScreen();
}

void PlatformService::dataChanged() {
    if (m_state.exiting())
        return;
    // With nobody signed in nothing is reloaded here; the signal alone makes the root widget
    // redraw.
    if (!m_state.signedIn()) {
        Q_EMIT m_state.changed();
        return;
    }
    if (!m_state.busy())
        m_state.reload(true).then([] {});
}

QCoro::Task<void> PlatformService::start() {
    PosStore& store = m_state.store();
    const Session& session = store.session();
    // A paused link is still a link: its status belongs on screen.
    const bool linked =
        session.onlineLinked || !store.setting(QStringLiteral("platform.establishmentId")).isEmpty();
    // Training ends it in any case. A store that is not linked goes on only if a link object is
    // set and says it starts unlinked.
    if (session.inTraining() || (!linked && !(m_link && m_link->startsUnlinked())))
        co_return;
    // The path is copied before the first wait, because the catch below may run when this object
    // and its state can no longer be asked.
    const QPointer<PlatformService> self(this);
    const QString path = store.databasePath();
    try {
        co_await ensure();
        if (self && m_controller && !m_state.exiting() && m_link)
            co_await m_link->checkStartupUpdates(*m_controller);
    } catch (const std::exception& error) {
        // The status strip tells the link's state; the log keeps why it did not start.
        recordUnexpectedError(path, {QStringLiteral("PlatformStart"), QString::fromUtf8(error.what())}, {},
                              QString::fromLatin1(applicationVersion), QStringLiteral("Cuenta online"));
    }
}

QCoro::Task<void> PlatformService::ensure() {
    const QPointer<PlatformService> self(this);
    // The controller is kept before it has initialised: a caller meanwhile waits for that start
    // rather than initialising it a second time.
    if (m_starting) {
        // The local copy keeps the completion alive: the creating call resets `m_starting` when it
        // finishes.
        const std::shared_ptr<PdaCompletion> pending = m_starting;
        co_await *pending;
        // The creator's own exception does not reach a waiter. A waiter fails only when no
        // controller was made at all.
        if (self && !m_controller)
            throw PosException(QStringLiteral("No se pudo abrir la cuenta online. Inténtalo de nuevo."));
        co_return;
    }
    if (m_controller)
        co_return;
    // Set before anything can suspend, so a second caller finds the creation under way.
    const auto pending = std::make_shared<PdaCompletion>();
    m_starting = pending;
    std::exception_ptr failure;
    try {
        std::function<bool()> canApply = [self] { return self && self->mayApply(); };
        std::function<void()> dataChanged = [self] {
            if (self)
                self->dataChanged();
        };
        PosStore& store = m_state.store();
        std::unique_ptr<PlatformController> made =
            m_factory ? m_factory(store, std::move(canApply), std::move(dataChanged))
                      : PlatformController::forStore(store, std::move(canApply), std::move(dataChanged));
        // The raw pointer is taken before ownership moves to the member. The signal is connected
        // ahead of `initialise`, so changes during it are passed on too.
        PlatformController* controller = made.get();
        m_controller = std::move(made);
        connect(controller, &PlatformController::changed, this, &PlatformService::changed);
        co_await controller->initialise();
    } catch (...) {
        // Kept rather than let out at once: the waiters must be released and `m_starting` cleared
        // on failure too, or later callers would wait for ever.
        failure = std::current_exception();
    }
    pending->complete();
    if (self) {
        m_starting.reset();
        if (!m_state.exiting())
            Q_EMIT changed();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> PlatformService::stop() {
    const QPointer<PlatformService> self(this);
    // A creation under way is allowed to finish first, so the stop finds the controller that it
    // made.
    if (m_starting) {
        const std::shared_ptr<PdaCompletion> pending = m_starting;
        co_await *pending;
        if (!self)
            co_return;
    }
    // The controller stays until the screen goes: its owner's pages may still hold it.
    if (m_controller && !m_controller->stopped())
        co_await m_controller->stop();
}

void PlatformService::resume() {
    if (!m_controller || !m_controller->stopped())
        return;
    // A stopped controller never starts again, and pages may still hold it.
    m_retired.push_back(std::move(m_controller));
    // The move left `m_controller` empty, so `ensure` builds a new one instead of returning early.
    startMainFlow(start(), m_state.store().databasePath());
}

QCoro::Task<void> PlatformService::installUpdate(Json update, QString installerFile) {
    if (!m_updateClose.offered || !m_updateClose.offered() || !m_updateClose.close || !m_controller ||
        !m_link || !m_link->updateReadyToInstall(*m_controller, update, installerFile))
        throw PosException(prepareAgain);
    PosStore* store = &m_state.store();
    // The session's key is remembered here and compared after the verification, which may last
    // long enough for somebody else to sign in.
    const QString key = store->accessKey();
    const PlatformInstallerSteps installer = m_link->installer(*store, update, installerFile);
    const QPointer<PosAppState> state(&m_state);
    std::function<QCoro::Task<void>()> step = [state, store, key, installer]() -> QCoro::Task<void> {
        store->requireActor(true);
        co_await installer.verify();
        if (!state || store->accessKey() != key)
            throw PosException(QStringLiteral("La sesión cambió."));
        co_await installer.launch();
        if (state)
            co_await state->terminalExit().prepare();
    };
    // The copy keeps the function and its captures alive during the wait, even if `setUpdateClose`
    // replaces the member.
    const auto close = m_updateClose.close;
    co_await close(std::move(step));
}

} // namespace norvan
