/*
 * Runs the online account for the main screen: it starts and stops the controller, shows its page
 * and installs prepared updates. Both startup and the page go through ensurePlatform, where
 * callers that arrive during a start wait for it through m_platformStart. A stopped controller is
 * set aside by resumePlatform, which leaves room for a new one. An update is checked first and
 * then handed as a step to the window's close hook, which ends in prepareExit.
 */
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/platform_link.h"
#include "presentation/main/pos_app_state.h"
#include "services/app_version.h"
#include "services/error_log.h"
#include "services/platform/platform_controller.h"

#include <QPointer>

namespace norvan {
namespace {

const QString kPrepareAgain = QStringLiteral("Vuelve a Actualizaciones para preparar la instalación.");

// A PosException carries a sentence fit for the screen; any other failure gets the general one, so
// technical text is not shown.
QString failureSentence(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PosException& refusal) {
        return refusal.message();
    } catch (...) {
    }
    return QStringLiteral("No se pudo abrir la cuenta online. Inténtalo de nuevo.");
}

} // namespace

QString PosAppState::platformStatus() const {
    return m_platform ? m_platform->status() : QStringLiteral("Cuenta online no conectada");
}

// Given to the controller as its canApply test: false during an operation, on the way out, or
// while a page or dialog is open.
bool PosAppState::platformMayApply() const {
    return !m_busy && !m_exiting && !overScreen();
}

// Signed out there is nothing to reload, so only a redraw is signalled. During an operation no
// reload is started.
void PosAppState::platformDataChanged() {
    if (m_exiting)
        return;
    if (!signedIn()) {
        Q_EMIT changed();
        return;
    }
    if (!m_busy)
        reload(true).then([] {});
}

QCoro::Task<void> PosAppState::startPlatform() {
    const Session& session = m_store.session();
    // A paused link is still a link: its status belongs on screen.
    const bool linked =
        session.onlineLinked || !m_store.setting(QStringLiteral("platform.establishmentId")).isEmpty();
    // A training session starts nothing. An unlinked terminal goes on only if the platform link
    // itself asks to start unlinked.
    if (session.inTraining() || (!linked && !(m_platformLink && m_platformLink->startsUnlinked())))
        co_return;
    const QPointer<PosAppState> self(this);
    // Copied before the first await, so a failure can still be logged when the screen has gone by
    // then.
    const QString path = m_store.databasePath();
    try {
        co_await ensurePlatform();
        if (self && m_platform && !m_exiting && m_platformLink)
            co_await m_platformLink->checkStartupUpdates(*m_platform);
    } catch (const std::exception& error) {
        // The status strip tells the link's state; the log keeps why it did not start.
        recordUnexpectedError(path, {QStringLiteral("PlatformStart"), QString::fromUtf8(error.what())}, {},
                              QString::fromLatin1(applicationVersion), QStringLiteral("Cuenta online"));
    }
}

// Returns once a controller is there and no start is under way. The caller whose start fails gets
// the original exception; those waiting for it do not.
QCoro::Task<void> PosAppState::ensurePlatform() {
    const QPointer<PosAppState> self(this);
    // The controller is kept before it has initialised: a caller meanwhile waits for that start
    // rather than initialising it a second time.
    if (m_platformStart) {
        // This copy keeps the completion alive, as the starting call resets the member when it
        // finishes.
        const std::shared_ptr<PdaCompletion> pending = m_platformStart;
        co_await *pending;
        if (self && !m_platform)
            throw PosException(QStringLiteral("No se pudo abrir la cuenta online. Inténtalo de nuevo."));
        co_return;
    }
    if (m_platform)
        co_return;
    const auto pending = std::make_shared<PdaCompletion>();
    // Published before the controller is made, so that a call arriving from here on finds it and
    // waits.
    m_platformStart = pending;
    std::exception_ptr failure;
    try {
        std::function<bool()> canApply = [self] { return self && self->platformMayApply(); };
        std::function<void()> dataChanged = [self] {
            if (self)
                self->platformDataChanged();
        };
        std::unique_ptr<PlatformController> made =
            m_platformFactory
                ? m_platformFactory(m_store, std::move(canApply), std::move(dataChanged))
                : PlatformController::forStore(m_store, std::move(canApply), std::move(dataChanged));
        // The plain pointer is taken before the move, which leaves made empty.
        PlatformController* controller = made.get();
        m_platform = std::move(made);
        connect(controller, &PlatformController::changed, this, &PosAppState::platformChanged);
        co_await controller->initialise();
    } catch (...) {
        failure = std::current_exception();
    }
    // Completed after success and failure alike, and even if the screen has gone; otherwise the
    // coroutines waiting for this start would never resume.
    pending->complete();
    if (self) {
        m_platformStart.reset();
        if (!m_exiting)
            Q_EMIT platformChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// A start under way is awaited first, so that stop() does not cut into the controller's
// initialisation.
QCoro::Task<void> PosAppState::stopPlatform() {
    const QPointer<PosAppState> self(this);
    if (m_platformStart) {
        const std::shared_ptr<PdaCompletion> pending = m_platformStart;
        co_await *pending;
        if (!self)
            co_return;
    }
    // The controller stays until the screen goes: its owner's pages may still hold it.
    if (m_platform && !m_platform->stopped())
        co_await m_platform->stop();
}

void PosAppState::resumePlatform() {
    if (!m_platform || !m_platform->stopped())
        return;
    // A stopped controller never starts again, and pages may still hold it.
    m_retiredPlatforms.push_back(std::move(m_platform));
    // Moving the controller out left m_platform empty, which is what lets ensurePlatform build a
    // new one.
    startMainFlow(startPlatform(), m_store.databasePath());
}

QCoro::Task<void> PosAppState::openPlatform(bool updatesFirst) {
    const QPointer<PosAppState> self(this);
    std::exception_ptr failure;
    QWidget* page = nullptr;
    try {
        m_store.requireActor(true);
        co_await ensurePlatform();
        if (!self)
            co_return;
        // Checked a second time because the session may have changed while the controller was
        // starting.
        m_store.requireActor(true);
        if (!m_platformLink)
            throw PosException(unavailableAction);
        const PlatformInstall install = [self](Json update, QString file) -> QCoro::Task<void> {
            if (!self)
                throw PosException(kPrepareAgain);
            co_await self->installPlatformUpdate(std::move(update), std::move(file));
        };
        page = m_platformLink->page(m_store, *m_platform, updatesFirst, install);
    } catch (...) {
        // Held and shown as a message below, so a caller sees no exception from a page that could
        // not be prepared.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        message(failureSentence(failure), true);
        co_return;
    }
    co_await openPage(page);
}

QCoro::Task<void> PosAppState::openOfferedUpdate() {
    const QPointer<PosAppState> self(this);
    // The login may end without a full owner signed in, so the same test decides again before the
    // page opens.
    if (!m_store.session().fullOwner())
        co_await adminLogin();
    if (self && m_store.session().fullOwner())
        co_await openPlatform(true);
}

QCoro::Task<void> PosAppState::installPlatformUpdate(Json update, QString installerFile) {
    // All of this must hold at the moment of installing: the update is still offered, the window
    // can close for it, and the link reports this very file ready. Otherwise the user is sent back
    // to prepare it again.
    if (!m_windowMenu.updateOffered || !m_windowMenu.updateOffered() || !m_windowMenu.closeForUpdate ||
        !m_platform || !m_platformLink ||
        !m_platformLink->updateReadyToInstall(*m_platform, update, installerFile))
        throw PosException(kPrepareAgain);
    const QString key = m_store.accessKey();
    const PlatformInstallerSteps installer = m_platformLink->installer(m_store, update, installerFile);
    const QPointer<PosAppState> self(this);
    PosStore* store = &m_store;
    // Runs later, from inside the close hook, so it carries its own copies of the key and the
    // installer steps. The order matters: the session is compared after verify(), which may take
    // time, and launch() comes before prepareExit(), so an installer that fails to start does not
    // take the terminal down with it.
    std::function<QCoro::Task<void>()> step = [self, store, key, installer]() -> QCoro::Task<void> {
        store->requireActor(true);
        co_await installer.verify();
        if (!self || store->accessKey() != key)
            throw PosException(QStringLiteral("La sesión cambió."));
        co_await installer.launch();
        if (self)
            co_await self->prepareExit();
    };
    // Copied into the coroutine, so the hook stays valid while it runs even if m_windowMenu
    // changes.
    const auto close = m_windowMenu.closeForUpdate;
    co_await close(std::move(step));
}

} // namespace norvan
