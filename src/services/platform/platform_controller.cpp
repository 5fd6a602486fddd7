/*
 * Runs the terminal's online account: initialise loads or creates the identity secret and builds
 * the gateway, timers then drive synchronisation and push passes, and stop or dispose end it.
 * Owner actions and sync cycles pass through action, which runs one at a time and turns exceptions
 * into the message; background work passes through single, which lets callers of one kind share a
 * run. Once m_stopped is set, neither starts anything new. The object can be destroyed while a
 * coroutine waits, so those that use members afterwards hold a QPointer and test it first.
 */
#include "services/platform/platform_controller.h"

#include "data/platform/platform_operations.h"
#include "data/store/pos_store.h"
#include "domain/format_error.h"
#include "domain/platform_sentences.h"
#include "domain/pos_exception.h"
#include "os/data_protection.h"
#include "services/platform/platform_push_relay.h"
#include "services/platform/platform_sync_cycle.h"

#include <QPointer>
#include <QStandardPaths>

namespace norvan {

namespace {

QString notConnected() {
    return QStringLiteral("Cuenta online no conectada");
}

// A member of the secret that must be text when present; none when absent or null.
std::optional<QString> optionalText(const Json& secret, const char* name) {
    const auto member = secret.find(name);
    if (member == secret.end() || member->is_null())
        return std::nullopt;
    // A wrong type is an error, not an absent member: reading it as none would make a damaged
    // linked secret look unlinked, and initialise would then write over it.
    if (!member->is_string())
        throw FormatError(identityUnreadable());
    return toQString(member->get<std::string>());
}

// Waits for a running piece of work, if there is one.
QCoro::Task<void> waitFor(std::optional<PdaCompletion> running) {
    // The parameter is a copy, because the field it came from may be reset or destroyed during the
    // wait.
    if (running)
        co_await *running;
}

} // namespace

QString identityUnreadable() {
    return QStringLiteral(
        "No se ha podido abrir la identidad protegida. No se cambia el enlace ni se borran datos.");
}

PlatformController::PlatformController(PosStore& store, PlatformControllerParts parts)
    : m_store(store), m_parts(std::move(parts)), m_status(notConnected()) {}

PlatformController::~PlatformController() {
    dispose();
}

std::unique_ptr<PlatformController> PlatformController::forStore(PosStore& store,
                                                                 std::function<bool()> canApplyRemoteChange,
                                                                 std::function<void()> onDataChanged,
                                                                 QString identityFolder) {
    const QString instance = store.session().publicDemo ? QStringLiteral("demo-local")
                                                        : PlatformOperations(store).platformInstanceId();
    if (identityFolder.isEmpty()) {
        if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
            throw PosException(platformSentence(PlatformSentence::identityFolderMissing));
        identityFolder = platformIdentityFolder();
    }
    // Checks the instance id before any path is built from it.
    const QString file = platformIdentityFile(identityFolder, instance);
    PlatformControllerParts parts;
    parts.secretStore = std::make_shared<FilePlatformSecretStore>(file, userDataProtection(identityFolder));
    parts.gatewayFactory = [](const PlatformIdentity& identity) -> std::unique_ptr<PlatformGateway> {
        return std::make_unique<HttpPlatformGateway>(builtInPlatformEndpoint(), identity);
    };
    parts.canApplyRemoteChange = std::move(canApplyRemoteChange);
    parts.onDataChanged = std::move(onDataChanged);
    parts.cycle = platformSyncCycle;
    parts.pushPass = platformPushPass;
    parts.webHost = builtInPlatformWebHost();
    parts.trustedUpdateKeys = configuredPlatformKeys();
    return std::make_unique<PlatformController>(store, std::move(parts));
}

bool PlatformController::linked() const {
    return establishmentId().has_value();
}

std::optional<QString> PlatformController::establishmentId() const {
    // Before initialise, or after it failed, m_secret is not an object and the answer is none.
    // Unlike optionalText, a wrong type gives none here too.
    const auto member = m_secret.is_object() ? m_secret.find("establishmentId") : m_secret.end();
    if (!m_secret.is_object() || member == m_secret.end() || !member->is_string())
        return std::nullopt;
    return toQString(member->get<std::string>());
}

std::optional<QString> PlatformController::identityFingerprint() const {
    return m_identity ? std::optional(m_identity->fingerprint()) : std::nullopt;
}

void PlatformController::setStatus(QString status) {
    m_status = std::move(status);
}

void PlatformController::setPushState(std::optional<QString> status, std::optional<QDateTime> retryAt) {
    m_pushStatus = std::move(status);
    // Without a new moment the earlier one stays in force.
    if (retryAt)
        m_pushRetryAt = std::move(retryAt);
}

void PlatformController::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<void> PlatformController::initialise() {
    if (m_initialised || m_stopped)
        co_return;
    QPointer<PlatformController> self(this);
    if (m_store.session().inTraining()) {
        m_status = QStringLiteral("Demo local · no se conecta ni envía datos");
    } else {
        try {
            std::optional<Json> stored = co_await m_parts.secretStore->read();
            if (!self || m_stopped)
                co_return;
            Json secret = stored ? std::move(*stored) : PlatformIdentity::newSecret();
            if (!secret.is_object())
                throw FormatError(identityUnreadable());
            const bool unlinked = !optionalText(secret, "establishmentId");
            m_secret = secret;
            // A linked secret is left as stored. An unlinked one, new or not, is written first, so
            // a failed write ends in the catch without identity or gateway.
            if (unlinked) {
                co_await m_parts.secretStore->write(secret);
                if (!self || m_stopped)
                    co_return;
            }
            m_identity = PlatformIdentity::fromSecret(secret);
            m_gateway = m_parts.gatewayFactory(*m_identity);
            m_establishmentName = optionalText(secret, "establishmentName");
            // Anything but "1" counts as paused.
            m_paused = m_store.setting(QStringLiteral("platform.enabled")) != QLatin1String("1");
            // No timers start in this case, so nothing synchronises by itself until resume or
            // another step starts them.
            if (m_store.setting(QStringLiteral("initialRestoreNeedsLink")) == QLatin1String("1")) {
                m_status = QStringLiteral("Copia restaurada: confirma el enlace de este ordenador con el "
                                          "establecimiento antes de trabajar.");
            } else if (linked()) {
                m_status = QStringLiteral("Enlazado con ") +
                           m_establishmentName.value_or(QStringLiteral("Norvan")) +
                           QStringLiteral(" · sincronización pendiente");
                // The timers run even while paused: backgroundSync skips its ticks then, and
                // resume only has to clear the flag.
                startTimers();
                if (m_paused)
                    m_status =
                        QStringLiteral("Enlace guardado · sincronización pausada o pendiente de confirmar");
            }
        } catch (...) {
            // Without an identity nothing is sent; the unreadable file is never replaced.
            m_secret = Json();
            m_identity.reset();
            m_gateway.reset();
            m_establishmentName.reset();
            m_message = identityUnreadable();
        }
    }
    if (!self)
        co_return;
    // Also set after a failure, so this controller does not read the identity again.
    m_initialised = true;
    notify();
}

QCoro::Task<void> PlatformController::action(std::function<QCoro::Task<void>()> work) {
    // A second action is dropped, not queued, and its caller gets no message.
    if (m_busy || m_stopped)
        co_return;
    QPointer<PlatformController> self(this);
    m_busy = true;
    // stop waits on this signal. It is shared because it must outlive the controller if that is
    // destroyed during the work.
    const auto signal = std::make_shared<PdaCompletion>();
    m_runningAction = signal;
    m_message.reset();
    notify();
    std::optional<QString> failure;
    try {
        // `work` is a parameter and so lives in this coroutine's frame. A lambda coroutine reads
        // its captures through the function object, which therefore has to last until the task
        // ends.
        QCoro::Task<void> task = work();
        co_await std::move(task);
    } catch (const PlatformGatewayFailure& refusal) {
        failure = refusal.message();
    } catch (const FormatError& malformed) {
        failure = malformed.message();
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure =
            QStringLiteral("No se ha podido completar la conexión. Los datos locales se conservan; revisa el "
                           "enlace y vuelve a intentarlo.");
    }
    // Completed before the self test, so that waiters wake even when the controller is gone.
    signal->complete();
    if (!self)
        co_return;
    if (failure)
        m_message = failure;
    m_busy = false;
    if (m_runningAction == signal)
        m_runningAction.reset();
    if (!m_stopped)
        notify();
}

QCoro::Task<void> PlatformController::runCycle() {
    if (m_parts.cycle) {
        QCoro::Task<void> cycle = m_parts.cycle(*this);
        co_await std::move(cycle);
    }
}

QCoro::Task<void> PlatformController::single(std::optional<PdaCompletion> PlatformController::*running,
                                             std::function<QCoro::Task<void>()> work) {
    // The caller joins the running work, and its own `work` is not run afterwards.
    if (this->*running) {
        co_await waitFor(this->*running);
        co_return;
    }
    if (m_stopped)
        co_return;
    QPointer<PlatformController> self(this);
    PdaCompletion done;
    // Later callers wait on the copy in the field, and completing `done` is what wakes them.
    this->*running = done;
    try {
        QCoro::Task<void> task = work();
        co_await std::move(task);
    } catch (...) {
        // Background work keeps its own state; what failed is tried again at the next tick.
    }
    done.complete();
    if (self)
        (this->*running).reset();
}

QCoro::Task<void> PlatformController::synchronize() {
    // A running cycle is waited for; otherwise only a linked, running terminal starts one.
    if (!m_runningSync && (m_busy || m_stopped || m_paused || !linked()))
        co_return;
    // Two guards nest here: single lets callers share the cycle, action keeps it apart from the
    // owner's actions. A failed cycle becomes the message in action, so single sees a normal end.
    std::function<QCoro::Task<void>()> work = [this] {
        std::function<QCoro::Task<void>()> cycle = [this] { return runCycle(); };
        return action(std::move(cycle));
    };
    co_await single(&PlatformController::m_runningSync, std::move(work));
}

QCoro::Task<void> PlatformController::backgroundSync() {
    std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> {
        // A tick during the owner's action is skipped, not queued.
        if (!m_busy && linked() && !m_paused)
            co_await synchronize();
    };
    // This needs its own field. With m_runningSync the inner synchronize would find the run that
    // contains it and wait for itself for ever.
    co_await single(&PlatformController::m_runningBackgroundSync, std::move(work));
}

QCoro::Task<void> PlatformController::flushServicePush() {
    const std::optional<QString> before = m_pushStatus;
    // A call that only joins a running pass does not notify, so one change of status gives one
    // signal.
    const bool started = !m_runningPush;
    std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> {
        if (m_parts.pushPass) {
            QCoro::Task<void> pass = m_parts.pushPass(*this);
            co_await std::move(pass);
        }
    };
    QPointer<PlatformController> self(this);
    // The pass does not go through action, so it can run during an owner's action, and its
    // exceptions end in single without a message.
    co_await single(&PlatformController::m_runningPush, std::move(work));
    if (self && started && !m_stopped && m_pushStatus != before)
        notify();
}

void PlatformController::startTimers() {
    if (m_syncTimer)
        return;
    m_syncTimer = std::make_unique<QTimer>();
    QObject::connect(m_syncTimer.get(), &QTimer::timeout, this, [this] { backgroundSync(); });
    m_syncTimer->start(m_parts.syncInterval);
    if (!m_pushTimer) {
        m_pushTimer = std::make_unique<QTimer>();
        QObject::connect(m_pushTimer.get(), &QTimer::timeout, this, [this] { flushServicePush(); });
        m_pushTimer->start(m_parts.pushInterval);
    }
    // The first cycle does not wait for the first interval. It goes through the event loop because
    // m_busy is still set when resume calls this, and a direct backgroundSync would be skipped.
    QTimer::singleShot(0, this, [this] { backgroundSync(); });
}

QCoro::Task<void> PlatformController::pause() {
    std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> {
        // The store goes first: if it throws, m_paused and the status stay as they were and action
        // sets the message.
        PlatformOperations(m_store).pausePlatform();
        m_paused = true;
        m_status = QStringLiteral("Enlace guardado · sincronización pausada");
        // With no co_await in the body, this co_return is what makes the lambda a coroutine.
        co_return;
    };
    co_await action(std::move(work));
}

QCoro::Task<void> PlatformController::resume() {
    std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> {
        const std::optional<QString> establishment = establishmentId();
        if (!establishment || !m_identity)
            throw PosException(QStringLiteral("Este ordenador no está enlazado con ningún establecimiento."));
        PlatformOperations(m_store).connectPlatform(*establishment, m_identity->terminalId(), false);
        m_paused = false;
        m_status = QStringLiteral("Enlace guardado · sincronización reanudada");
        // Needed after a restored copy, when initialise started no timers; with timers already
        // running it returns at once.
        startTimers();
        co_return;
    };
    co_await action(std::move(work));
}

QCoro::Task<void> PlatformController::stop() {
    // Set first, so no new work starts while the work in flight is awaited. Do not await stop from
    // inside an action: the action would wait for its own end.
    m_stopped = true;
    m_syncTimer.reset();
    m_pushTimer.reset();
    QPointer<PlatformController> self(this);
    // One after another: a pass or a cycle may still be using the gateway.
    co_await waitFor(m_runningPush);
    if (!self)
        co_return;
    co_await waitFor(m_runningBackgroundSync);
    if (!self)
        co_return;
    co_await waitFor(m_runningSync);
    if (!self)
        co_return;
    co_await waitFor(m_startupUpdateCheck);
    if (!self)
        co_return;
    if (m_runningAction) {
        // action clears the field when it ends, so the local pointer keeps the signal alive during
        // the wait.
        const std::shared_ptr<PdaCompletion> running = m_runningAction;
        co_await *running;
        if (!self)
            co_return;
    }
    if (m_gateway)
        m_gateway->close();
}

void PlatformController::dispose() {
    m_stopped = true;
    m_syncTimer.reset();
    m_pushTimer.reset();
    if (m_gateway)
        m_gateway->close();
    // The destructor also comes here, so this may be a repeated call; the listeners are dropped
    // only the first time.
    if (!m_disposed) {
        m_disposed = true;
        QObject::disconnect(this, &PlatformController::changed, nullptr, nullptr);
    }
}

} // namespace norvan
