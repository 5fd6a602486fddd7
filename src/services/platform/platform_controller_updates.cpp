/*
 * Finds, downloads and restores verified updates for this program. The manual check and the
 * startup check both go through lookupUpdate, which lets callers that overlap share one request,
 * and readUpdate turns the service's answer into a verified release or nothing. A found release
 * goes into m_availableUpdate; downloadUpdate or restoreDownloaded then fills m_downloadedFile and
 * m_downloadedUpdate, and updateReadyToInstall compares the two releases. The manual operations
 * need an authorised actor and check the session again after waiting, while the startup check
 * needs no actor and reports a failure as a note.
 */
#include "data/store/pos_store.h"
#include "domain/format_error.h"
#include "domain/pos_exception.h"
#include "services/platform/platform_controller.h"
#include "services/platform/platform_update_installer.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <stdexcept>

namespace norvan {

namespace {

QString nothingNewer() {
    return QStringLiteral("No hay una versión más reciente publicada para este canal");
}

QString downloadedAndVerified() {
    return QStringLiteral(
        "Actualización descargada y verificada. Ya puedes instalarla desde aquí, sin buscar carpetas.");
}

// A request and its overall limit, whichever ends first.
struct LimitedRequest {
    PdaCompletion done;
    std::optional<Json> result;
    std::exception_ptr failure;
};

// Catches whatever the request throws, because withinLimit does not await this task: the outcome
// travels through the shared state instead. An answer that arrives after the time limit is
// dropped.
QCoro::Task<void> feedLimited(QCoro::Task<Json> request, std::shared_ptr<LimitedRequest> into) {
    try {
        Json result = co_await std::move(request);
        if (!into->done.done())
            into->result = std::move(result);
    } catch (...) {
        if (!into->done.done())
            into->failure = std::current_exception();
    }
    into->done.complete();
}

// Reaching the limit ends the wait, not the request, which runs on in feedLimited with its own
// hold on the state. The caller gets the answer, the request's own exception, or a runtime_error
// for the timeout.
QCoro::Task<Json> withinLimit(QCoro::Task<Json> request, std::chrono::milliseconds limit) {
    auto state = std::make_shared<LimitedRequest>();
    QTimer::singleShot(limit, [state] {
        if (state->done.done())
            return;
        state->failure = std::make_exception_ptr(std::runtime_error("update lookup timed out"));
        state->done.complete();
    });
    feedLimited(std::move(request), state);
    co_await state->done;
    if (state->failure)
        std::rethrow_exception(state->failure);
    // Without a failure, done can only have been completed by feedLimited after it stored a
    // result, so the optional is filled here.
    co_return std::move(*state->result);
}

// Both the digest and the build number must agree, so a package published again under the same
// build with other content counts as a different release.
bool sameRelease(const VerifiedPlatformUpdate& one, const VerifiedPlatformUpdate& other) {
    return one.sha256() == other.sha256() && one.build() == other.build();
}

} // namespace

// One request for the current release, shared by whoever asks while it runs.
struct PlatformController::UpdateLookup {
    PdaCompletion done;
    std::optional<VerifiedPlatformUpdate> result;
    std::exception_ptr failure;
};

// The folder sits beside the database: for /data/pos.db it is /data/actualizaciones-verificadas.
// Downloading and restoring must use the same folder, or a finished download would not be found
// again.
QString PlatformController::updateFolder() const {
    return QFileInfo(m_store.databasePath()).absolutePath() + QStringLiteral("/actualizaciones-verificadas");
}

PlatformUpdateVerifier PlatformController::updateVerifier() const {
    return PlatformUpdateVerifier(m_parts.trustedUpdateKeys, m_parts.updateAuthorities,
                                  m_parts.downloadLimits);
}

// The comparison matters because startupCheck can replace m_availableUpdate without clearing an
// earlier download. A file for build 41 is then not offered once build 42 is the available one.
bool PlatformController::updateReadyToInstall() const {
    return m_downloadedFile && m_availableUpdate && m_availableUpdate->isInstaller() && m_downloadedUpdate &&
           sameRelease(*m_downloadedUpdate, *m_availableUpdate);
}

// Gives nullopt when the catalogue is empty or holds nothing newer than the running build, and
// throws when the catalogue cannot be asked or believed. The configuration checks come before the
// request, so without update keys nothing is sent.
QCoro::Task<std::optional<VerifiedPlatformUpdate>> PlatformController::readUpdate() {
    if (!m_gateway) {
        if (m_store.session().inTraining())
            throw PlatformGatewayFailure(QStringLiteral("demo"),
                                         QStringLiteral("Sal de la demo para consultar actualizaciones."));
        throw PlatformGatewayFailure(QStringLiteral("unavailable"), identityUnreadable());
    }
    if (m_parts.trustedUpdateKeys.isEmpty())
        throw PlatformGatewayFailure(
            QStringLiteral("configuration"),
            QStringLiteral(
                "El canal de actualizaciones todavía no está habilitado en esta versión: falta la clave "
                "pública de Norvan. No se descarga ni instala nada."));
    const PlatformUpdateVerifier verifier = updateVerifier();
    QCoro::Task<Json> asking = m_gateway->request(QStringLiteral("updates"), Json::object());
    // The whole request has its own limit.
    QCoro::Task<Json> limited = withinLimit(std::move(asking), std::chrono::seconds(15));
    const Json result = co_await std::move(limited);
    // An absent member and a JSON null are treated alike, as not offered.
    const auto read = [&result](const char* name) {
        const auto found = result.find(name);
        return found == result.end() || found->is_null() ? std::optional<Json>()
                                                         : std::optional<Json>(*found);
    };
    const std::optional<Json> installer = read("installerRelease");
    const std::optional<Json> release = read("release");
    // The installer is preferred, and the plain release is used only when no installer is offered.
    const std::optional<Json> taken = installer ? installer : release;
    if (!taken)
        co_return std::nullopt;
    if (!taken->is_string())
        throw FormatError(QStringLiteral("No se puede verificar el catálogo de actualizaciones."));
    VerifiedPlatformUpdate update = verifier.verify(toQString(taken->get<std::string>()), -1);
    // An installer is accepted only beside a plain release that verifies too and has the same
    // build and version. If the installer says build 42 and the release says 41, the whole answer
    // is refused.
    if (installer) {
        if (!update.isInstaller() || !release || !release->is_string())
            throw FormatError(QStringLiteral("El catálogo no ofrece un instalador compatible."));
        const VerifiedPlatformUpdate plain = verifier.verify(toQString(release->get<std::string>()), -1);
        if (plain.build() != update.build() || plain.version() != update.version())
            throw FormatError(QStringLiteral("El instalador pertenece a otra publicación."));
    }
    // An equal build is not an update: running 42 against a published 42 gives nullopt, and only
    // 43 or higher is returned.
    if (runningBuild() >= update.build())
        co_return std::nullopt;
    co_return update;
}

// Keeps any exception in the lookup, since lookupUpdate starts this task without awaiting it and
// each waiter rethrows the failure for itself.
QCoro::Task<void> PlatformController::runLookup(std::shared_ptr<UpdateLookup> lookup) {
    QPointer<PlatformController> self(this);
    try {
        QCoro::Task<std::optional<VerifiedPlatformUpdate>> reading = readUpdate();
        lookup->result = co_await std::move(reading);
    } catch (...) {
        lookup->failure = std::current_exception();
    }
    // The slot is freed before the waiters are released, so one that asks again at once starts a
    // new request instead of receiving this finished answer.
    if (self && m_updateLookup == lookup)
        m_updateLookup.reset();
    lookup->done.complete();
}

QCoro::Task<std::optional<VerifiedPlatformUpdate>> PlatformController::lookupUpdate() {
    std::shared_ptr<UpdateLookup> lookup = m_updateLookup;
    if (!lookup) {
        lookup = std::make_shared<UpdateLookup>();
        // Stored before runLookup starts, because a QCoro task runs at once up to its first
        // suspension and readUpdate can fail without suspending. Stored afterwards, that finished
        // lookup would stay in the slot and be answered to later callers.
        m_updateLookup = lookup;
        runLookup(lookup);
    }
    // From here on only the local lookup is used, so the controller may be gone when the wait
    // ends.
    co_await lookup->done;
    if (lookup->failure)
        std::rethrow_exception(lookup->failure);
    co_return lookup->result;
}

QCoro::Task<void> PlatformController::checkUpdates() {
    std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> {
        QPointer<PlatformController> self(this);
        const QString key = m_store.accessKey();
        m_store.requireActor(true);
        // Earlier results are dropped before anything is awaited, so a failed check leaves no old
        // release or file on offer.
        m_availableUpdate.reset();
        m_downloadedFile.reset();
        m_downloadedUpdate.reset();
        m_updateStatus.reset();
        if (!m_initialised) {
            co_await initialise();
            if (!self)
                co_return;
        }
        QCoro::Task<std::optional<VerifiedPlatformUpdate>> looking = lookupUpdate();
        const std::optional<VerifiedPlatformUpdate> found = co_await std::move(looking);
        if (!self)
            co_return;
        // The lookup may outlast the session, so the actor's rights and the access key are checked
        // again before the result is shown.
        m_store.requireActor(true);
        if (m_store.accessKey() != key)
            throw PosException(QStringLiteral("La sesión cambió. Repite la búsqueda desde Administración."));
        if (!found) {
            m_updateStatus = nothingNewer();
            co_return;
        }
        m_availableUpdate = found;
        m_startupUpdateNote.reset();
        m_updateStatus = QStringLiteral("Nueva versión verificada: ") + found->version();
        // If the package is already in the folder, this replaces the status just set with the one
        // that says it can be installed.
        co_await restoreDownloaded();
    };
    co_await action(std::move(work));
}

// Looks for an earlier download of the available installer and does not use the network request.
// It does not wrap itself in action, because checkUpdates calls it from inside its own.
QCoro::Task<void> PlatformController::restoreDownloaded() {
    QPointer<PlatformController> self(this);
    const QString key = m_store.accessKey();
    m_store.requireActor(true);
    if (!m_availableUpdate || !m_availableUpdate->isInstaller())
        co_return;
    // A copy, because m_availableUpdate can be replaced during the wait. The file found is kept
    // only if the available release is still this one.
    const VerifiedPlatformUpdate looked = *m_availableUpdate;
    m_downloadedFile.reset();
    m_downloadedUpdate.reset();
    QCoro::Task<std::optional<QString>> finding = PlatformUpdateVerifier::cached(looked, updateFolder());
    const std::optional<QString> file = co_await std::move(finding);
    if (!self)
        co_return;
    m_store.requireActor(true);
    if (m_store.accessKey() != key)
        throw PosException(QStringLiteral("La sesión cambió."));
    if (file && m_availableUpdate && sameRelease(*m_availableUpdate, looked)) {
        m_downloadedFile = file;
        m_downloadedUpdate = looked;
        m_updateStatus = downloadedAndVerified();
    }
}

QCoro::Task<void> PlatformController::restoreDownloadedUpdate() {
    std::function<QCoro::Task<void>()> work = [this] { return restoreDownloaded(); };
    co_await action(std::move(work));
}

QCoro::Task<void> PlatformController::downloadUpdate() {
    std::function<QCoro::Task<void>()> work = [this]() -> QCoro::Task<void> {
        QPointer<PlatformController> self(this);
        const Employee owner = m_store.requireActor(true);
        const QString key = m_store.accessKey();
        if (!m_availableUpdate)
            throw FormatError(QStringLiteral("Primero comprueba las actualizaciones."));
        if (!m_availableUpdate->isInstaller())
            throw FormatError(
                QStringLiteral("Esta publicación antigua solo ofrece un ZIP. Usa el instalador de "
                               "Norvan Web una vez; no tienes que descomprimir paquetes."));
        // Nothing is fetched that this system could not start.
        if (!m_parts.packageKind)
            throw FormatError(noInstallerHere());
        // The release is copied for the same reason as in restoreDownloaded: file and release must
        // be stored as a matching pair after the wait.
        const VerifiedPlatformUpdate update = *m_availableUpdate;
        m_downloadedFile.reset();
        m_downloadedUpdate.reset();
        m_downloadProgress = 0.0;
        // Called while the download runs. The self check has to come first, since m_stopped is
        // itself a member. For 512 of 2048 bytes the progress is 0.25 and the text says 25 %; the
        // integer division rounds down, so 999 of 1000 shows 99 %.
        std::function<void(qint64, qint64)> progress = [this, self](qint64 received, qint64 total) {
            if (!self || m_stopped)
                return;
            m_downloadProgress = double(received) / double(total);
            m_updateStatus = QStringLiteral("Descargando actualización · ") +
                             QString::number(received * 100 / total) + QStringLiteral(" %");
            notify();
        };
        PlatformUpdateVerifier verifier = updateVerifier();
        std::optional<QString> file;
        std::exception_ptr failure;
        // The exception is held back so that the progress is cleared on success and on failure
        // alike, and only then rethrown.
        try {
            QCoro::Task<QString> downloading = verifier.download(update, updateFolder(), std::move(progress));
            file = co_await std::move(downloading);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        m_downloadProgress.reset();
        if (failure)
            std::rethrow_exception(failure);
        // A download finished under another actor or key is not offered to the new session, as
        // neither m_downloadedFile nor m_downloadedUpdate is set.
        const auto& actor = m_store.session().actor;
        if (!actor || actor->id != owner.id || m_store.accessKey() != key)
            throw PosException(updateSessionChanged());
        m_store.requireActor(true);
        m_downloadedFile = file;
        m_downloadedUpdate = update;
        m_updateStatus = downloadedAndVerified();
    };
    co_await action(std::move(work));
}

// Runs outside action and turns a failed lookup into m_startupUpdateNote, so starting the program
// does not depend on the service. After each wait it stops without notifying if the controller is
// gone or stopped.
QCoro::Task<void> PlatformController::startupCheck() {
    QPointer<PlatformController> self(this);
    try {
        // Only the exact text "0" switches the check off; any other value lets it go on.
        if (m_store.setting(QStringLiteral("updates.checkOnStartup")) == QLatin1String("0")) {
            if (!m_stopped)
                notify();
            co_return;
        }
        // A build without update keys has no update channel: nothing to look for, nothing failed.
        if (m_parts.trustedUpdateKeys.isEmpty()) {
            if (!m_stopped)
                notify();
            co_return;
        }
        if (!m_initialised) {
            co_await initialise();
            if (!self || m_stopped)
                co_return;
        }
        QCoro::Task<std::optional<VerifiedPlatformUpdate>> looking = lookupUpdate();
        const std::optional<VerifiedPlatformUpdate> found = co_await std::move(looking);
        if (!self || m_stopped)
            co_return;
        // An empty result is stored too, which clears a release found earlier.
        m_availableUpdate = found;
        m_startupUpdateNote.reset();
        notify();
    } catch (...) {
        if (!self || m_stopped)
            co_return;
        m_startupUpdateNote =
            QStringLiteral("No se pudo buscar la actualización · puedes reintentar en Actualizaciones");
        notify();
    }
}

// The first call does the check and later calls wait for that same one, or return once it is done.
// A first call in training or after the stop completes without looking, and still counts as the
// check.
QCoro::Task<void> PlatformController::checkStartupUpdates() {
    if (!m_startupUpdateCheck) {
        PdaCompletion done;
        // Stored before the check starts, so a call that arrives during the check finds it and
        // waits.
        m_startupUpdateCheck = done;
        if (!m_store.session().inTraining() && !m_stopped) {
            QCoro::Task<void> checking = startupCheck();
            co_await std::move(checking);
        }
        // Completes through the local copy, so no member is read after the wait.
        done.complete();
        co_return;
    }
    const PdaCompletion running = *m_startupUpdateCheck;
    co_await running;
}

} // namespace norvan
