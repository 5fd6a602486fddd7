/*
 * Turns the controller's state into the texts and switches of the account page, and runs the
 * page's own actions. Most getters compute their answer on each call from the controller, the
 * store and a few flags kept here, so a view rereads them after changed(), which also relays the
 * controller's own signal. Actions that ask a question suspend while it is open, and then look
 * again at what may have changed meanwhile. Call open() first: it starts the controller and reads
 * the start-up preference, and until that read succeeds the preference switch stays disabled.
 */
#include "presentation/platform/platform_page_model.h"

#include "data/store/pos_store.h"
#include "domain/format_error.h"
#include "domain/json_whole_number.h"
#include "domain/pos_exception.h"
#include "services/app_version.h"
#include "services/error_log.h"

#include <QDateTime>
#include <QPointer>

namespace norvan {

namespace {

// Reads one text from a pairing offer. No offer, an offer that is not an object, a missing field
// and a field that is not text all give nullopt, so callers need no checks of their own.
std::optional<QString> offerText(const std::optional<Json>& offer, const char* name) {
    if (!offer || !offer->is_object())
        return std::nullopt;
    const auto found = offer->find(name);
    if (found == offer->end() || !found->is_string())
        return std::nullopt;
    return toQString(found->get<std::string>());
}

} // namespace

// The store and the controller are kept by reference and must outlive the model. Without a nowMs
// function the time comes from the store's own time source, so expiry follows the same clock as
// the store.
PlatformPageModel::PlatformPageModel(PosStore& store, PlatformController& controller, bool updatesFirst,
                                     PlatformPageInstall install, PlatformPageDialogs dialogs,
                                     std::function<qint64()> nowMs, QObject* parent)
    : QObject(parent), m_store(store), m_controller(controller), m_install(std::move(install)),
      m_dialogs(std::move(dialogs)),
      m_nowMs(nowMs ? std::move(nowMs) : [&store] { return store.timeSource()().toMSecsSinceEpoch(); }),
      m_section(updatesFirst ? Section::updates : Section::linking) {
    connect(&controller, &PlatformController::changed, this, &PlatformPageModel::changed);
}

void PlatformPageModel::open() {
    m_controller.initialise();
    // Restoring a download is tried just for an installer package; a ZIP release is left alone. It
    // comes after initialise() and before notify(), so the view's first reading already reflects
    // the outcome.
    if (m_controller.availableUpdate() && m_controller.availableUpdate()->isInstaller())
        m_controller.restoreDownloadedUpdate();
    loadPreference();
    notify();
}

void PlatformPageModel::loadPreference() {
    try {
        // Any value other than "0" counts as on. The read flag is set after the setting was
        // fetched, so an exception leaves it false and the switch disabled beside the message.
        m_preference = m_store.setting(QStringLiteral("updates.checkOnStartup")) != QLatin1String("0");
        m_preferenceRead = true;
    } catch (...) {
        m_pageMessage = QStringLiteral("No se pudo leer la preferencia de inicio. Cierra y vuelve a abrir "
                                       "Actualizaciones para reintentar.");
    }
}

void PlatformPageModel::setSection(Section section) {
    m_section = section;
    notify();
}

void PlatformPageModel::setIncludeHistory(bool on) {
    m_includeHistory = on;
    notify();
}

std::optional<QString> PlatformPageModel::offerUrl() const {
    return offerText(m_controller.pairing(), "url");
}

std::optional<QString> PlatformPageModel::offerCode() const {
    return offerText(m_controller.pairing(), "code");
}

bool PlatformPageModel::demo() const {
    return m_store.session().inTraining();
}

qint64 pairSecondsLeft(const std::optional<Json>& offer, qint64 nowMs) {
    if (!offer || !offer->is_object() || !offer->contains("expiresAt"))
        return 0;
    const Json& expires = (*offer)["expiresAt"];
    if (!expires.is_number_integer())
        return 0;
    const WholeNumber expiry = jsonWholeNumber(expires);
    // An expiry too large for the whole-number type counts as expired, which keeps it out of the
    // subtraction below.
    if (!expiry.fits)
        return 0;
    // Adding 999 before the division rounds up: 1 ms left gives 1, 1000 ms gives 1 and 1001 ms
    // gives 2. The offer therefore stays live until the expiry instant itself, and the max turns a
    // past expiry into 0.
    return std::max<qint64>((expiry.value - nowMs + 999) / 1000, 0);
}

QString pairExpiryLine(qint64 left) {
    if (left <= 0)
        return QStringLiteral(
            "El QR ha caducado. Si aún no lo autorizaste, genera uno nuevo. Si ya lo autorizaste, "
            "puedes comprobar el enlace debajo.");
    // Minutes are not padded and seconds take two digits: 125 seconds left reads 2:05.
    return QStringLiteral("El QR caduca en ") + QString::number(left / 60) + u':' +
           QStringLiteral("%1").arg(left % 60, 2, 10, QLatin1Char('0')) +
           QStringLiteral(". Comprueba el nombre y la huella del terminal en el móvil antes de autorizar.");
}

qint64 PlatformPageModel::secondsLeft() const {
    return pairSecondsLeft(m_controller.pairing(), m_nowMs());
}

QString PlatformPageModel::expiryLine() const {
    return pairExpiryLine(secondsLeft());
}

QString PlatformPageModel::createPairLabel() const {
    // The wording for a new QR needs an offer that is there but no longer live; an offer without a
    // readable expiry counts as such, since its seconds are 0.
    return m_controller.pairing() && !offerLive() ? QStringLiteral("Generar un QR nuevo")
                                                  : QStringLiteral("Mostrar QR de enlace");
}

bool PlatformPageModel::createPairEnabled() const {
    return !m_controller.busy() && m_controller.initialised() && !demo();
}

QString PlatformPageModel::identityText() const {
    const QString terminal = m_controller.identity() ? m_controller.identity()->terminalId() : QString();
    return QStringLiteral("Terminal: ") + terminal + QStringLiteral("\nHuella: ") +
           m_controller.identityFingerprint().value_or(QString()) +
           QStringLiteral("\nComprueba esta misma identidad al aprobar en el móvil.");
}

QString PlatformPageModel::linkedText() const {
    const QString terminal = m_controller.identity() ? m_controller.identity()->terminalId() : QString();
    // The establishment's name falls back to its id, and then to an empty text.
    return QStringLiteral("Establecimiento: ") +
           m_controller.establishmentName().value_or(m_controller.establishmentId().value_or(QString())) +
           QStringLiteral("\nTerminal: ") + terminal;
}

bool PlatformPageModel::copyEnabled() const {
    return offerLive() && !m_controller.busy();
}

std::optional<QString> PlatformPageModel::channelNotice() const {
    // Demo is tested first, so a demo without update keys shows the demo sentence and not the one
    // about the pending channel.
    if (demo())
        return QStringLiteral("Demo local: no consulta ni descarga actualizaciones reales.");
    if (m_controller.parts().trustedUpdateKeys.isEmpty())
        return QStringLiteral(
            "Canal pendiente de habilitar. Antes de ofrecer actualizaciones reales hay que configurar "
            "la firma, publicar el catálogo y verificar la instalación y recuperación.");
    return std::nullopt;
}

bool PlatformPageModel::startupSwitchEnabled() const {
    // Without a successful read the shown value is just the default, so the switch stays off
    // limits until the real one is known.
    return m_preferenceRead && !m_controller.busy() && !demo() && !m_installing;
}

bool PlatformPageModel::checkEnabled() const {
    return !m_controller.busy() && m_controller.initialised() && !m_installing;
}

bool PlatformPageModel::showZipSentence() const {
    return m_controller.availableUpdate() && !m_controller.availableUpdate()->isInstaller();
}

bool PlatformPageModel::showNoInstaller() const {
    // An installer release is on offer but this build has no package kind to install it with. Both
    // the download and the install button are withheld in that case.
    return m_controller.availableUpdate() && m_controller.availableUpdate()->isInstaller() &&
           !m_controller.parts().packageKind;
}

bool PlatformPageModel::showDownload() const {
    // Download and install split on updateReadyToInstall(), so the two buttons are never shown
    // together.
    return m_controller.availableUpdate() && m_controller.availableUpdate()->isInstaller() &&
           !showNoInstaller() && !m_controller.updateReadyToInstall();
}

bool PlatformPageModel::downloadEnabled() const {
    return !m_controller.busy();
}

bool PlatformPageModel::showInstall() const {
    return !showNoInstaller() && m_controller.updateReadyToInstall();
}

bool PlatformPageModel::installEnabled() const {
    return !m_controller.busy() && !m_installing;
}

QCoro::Task<void> PlatformPageModel::createPair() {
    // The button's condition is tested again here, so a call that arrives while the controller is
    // busy or not initialised, or in a demo, does nothing.
    if (!createPairEnabled())
        co_return;
    co_await m_controller.createPair(m_name);
}

QCoro::Task<void> PlatformPageModel::finishPair() {
    co_await m_controller.finishPair(m_dialogs.reviewPair, m_includeHistory);
}

QCoro::Task<void> PlatformPageModel::pause() {
    // The model can be destroyed while the question is open. The guarded pointer turns null then,
    // and the coroutine ends before it touches a member.
    QPointer<PlatformPageModel> self(this);
    ConfirmRequest request{
        QStringLiteral("Pausar sincronización"),
        QStringLiteral("El servicio local continúa. Se conserva el establecimiento vinculado, el "
                       "historial y los pendientes; no se trasladarán a otro bar."),
        QStringLiteral("Pausar")};
    QCoro::Task<bool> asking = m_dialogs.confirm(std::move(request));
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    co_await m_controller.pause();
    // The funnel drops a pause while busy and turns a refusal into the controller's message.
    if (self && m_controller.paused()) {
        m_pageMessage = QStringLiteral("Sincronización pausada. El enlace y los datos se conservan.");
        notify();
    }
}

// A failure that is not one of the program's own refusals: logged for support, told in Spanish.
QString PlatformPageModel::unexpectedFailure(const QString& sentence) const {
    // std::current_exception() is null outside a handler, so this has to be called from within a
    // catch block.
    recordUnexpectedError(m_store.databasePath(), describeError(std::current_exception()), QString(),
                          QString::fromLatin1(applicationVersion), QStringLiteral("Cuenta online"));
    return sentence;
}

QCoro::Task<void> PlatformPageModel::savePreference(bool on) {
    try {
        // The store is written before the member changes, so a failed write leaves the old
        // preference in place. The notify() below runs on failure too, which lets the view put its
        // switch back.
        m_store.setSetting(QStringLiteral("updates.checkOnStartup"),
                           on ? QStringLiteral("1") : QStringLiteral("0"));
        m_preference = on;
    } catch (const PosException& failure) {
        m_pageMessage = failure.message();
    } catch (const std::exception&) {
        m_pageMessage =
            unexpectedFailure(QStringLiteral("No se pudo guardar la preferencia. Inténtalo de nuevo."));
    }
    notify();
    co_return;
}

QCoro::Task<void> PlatformPageModel::install() {
    // Readiness is required before the update and the file are dereferenced below. The flag also
    // turns away a second call while the first is still waiting for its answer.
    if (m_installing || m_controller.busy() || !m_controller.updateReadyToInstall())
        co_return;
    QPointer<PlatformPageModel> self(this);
    // Key, update and file are copied before the question is asked, to be compared with the
    // current ones once it is answered.
    const QString key = m_store.accessKey();
    const VerifiedPlatformUpdate update = *m_controller.availableUpdate();
    const QString file = *m_controller.downloadedFile();
    // Set before the first suspension, so the install, check and start-up controls are disabled
    // while the question is open.
    m_installing = true;
    m_pageMessage.reset();
    notify();
    std::optional<QString> failure;
    try {
        ConfirmRequest request{
            QStringLiteral("Instalar Norvan ") + update.version(),
            QStringLiteral(
                "Guardaremos una copia comprobada y cerraremos Norvan de forma segura. Verás el progreso de "
                "la instalación y se abrirá la nueva versión con tus mismos datos.\n\nLas cuentas abiertas "
                "se conservan. No se cierra la caja ni se hace el Z. El comandero estará desconectado "
                "mientras dure la actualización."),
            QStringLiteral("Instalar y reiniciar Norvan"), QStringLiteral("Ahora no")};
        request.dismissible = false;
        QCoro::Task<bool> asking = m_dialogs.confirm(std::move(request));
        const bool yes = co_await std::move(asking);
        if (!self)
            co_return;
        if (yes) {
            m_store.requireActor(true);
            // The session or the download may have changed while the question was open. A
            // different access key, lost readiness, another hash or another file stops the
            // install, and the exception becomes the page's message through the handler below.
            // Readiness comes before the hash because the update is dereferenced there.
            if (m_store.accessKey() != key || !m_controller.updateReadyToInstall() ||
                m_controller.availableUpdate()->sha256() != update.sha256() ||
                m_controller.downloadedFile() != file)
                throw PosException(QStringLiteral(
                    "La sesión o la actualización cambió. Revisa la descarga antes de instalar."));
            QCoro::Task<void> installing = m_install(update, file);
            co_await std::move(installing);
        }
    } catch (const PosException& refusal) {
        // The program's own refusals keep their sentence; other standard exceptions are logged and
        // replaced by a general one.
        failure = refusal.message();
    } catch (const FormatError& refusal) {
        failure = refusal.message();
    } catch (const std::exception&) {
        failure =
            unexpectedFailure(QStringLiteral("No se pudo preparar la instalación. Inténtalo de nuevo."));
    }
    if (!self)
        co_return;
    if (failure)
        m_pageMessage = failure;
    // A declined question, a refusal and a finished install all arrive here, so the controls come
    // back after each of them.
    m_installing = false;
    notify();
}

} // namespace norvan
