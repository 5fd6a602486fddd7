/*
 * Builds the account page and ties the update confirmed there to the installer steps run later.
 * The page's install action fills the shared slot and then calls the main screen's install with a
 * JSON summary. That summary comes back through updateReadyToInstall and installer, which compare
 * it with the slot. The page action has to run first: while the slot is empty,
 * updateReadyToInstall answers false and installer throws.
 */
#include "presentation/platform/platform_page_link.h"

#include "domain/pos_exception.h"
#include "presentation/platform/platform_page.h"
#include "services/platform/platform_controller.h"

#include <QPointer>

namespace norvan {
namespace {

// A missing field falls back to an empty text or 0 and is compared like the rest; anything but an
// object is no match, because value() throws on other JSON kinds.
bool sameUpdate(const VerifiedPlatformUpdate& kept, const Json& update) {
    return update.is_object() && update.value("sha256", std::string()) == kept.sha256().toStdString() &&
           update.value("build", 0) == kept.build() &&
           update.value("version", std::string()) == kept.version().toStdString();
}

// Coroutines over copies: a lambda's captures die with the function object that holds them.
QCoro::Task<void> confirmAndInstall(std::shared_ptr<std::optional<VerifiedPlatformUpdate>> confirmed,
                                    PlatformInstall install, VerifiedPlatformUpdate update, QString file) {
    *confirmed = update;
    QCoro::Task<void> installing = install(PlatformPageLink::updateJson(update), std::move(file));
    co_await std::move(installing);
}

QCoro::Task<void> verifyStep(PlatformUpdateInstaller installer, VerifiedPlatformUpdate update, QString file) {
    QCoro::Task<void> verifying = installer.verify(std::move(update), std::move(file));
    co_await std::move(verifying);
}

QCoro::Task<void> launchStep(PlatformUpdateInstaller installer, VerifiedPlatformUpdate update, QString file,
                             PosStore* store) {
    QCoro::Task<QString> launching = installer.launch(std::move(file), std::move(update), *store);
    co_await std::move(launching);
}

} // namespace

PlatformPageLink::PlatformPageLink(PlatformUpdateInstaller installer) : m_installer(std::move(installer)) {}

bool PlatformPageLink::startsUnlinked() const {
    return !configuredPlatformKeys().isEmpty();
}

QCoro::Task<void> PlatformPageLink::checkStartupUpdates(PlatformController& controller) {
    co_await controller.checkStartupUpdates();
}

Json PlatformPageLink::updateJson(const VerifiedPlatformUpdate& update) {
    return Json{{"sha256", update.sha256()}, {"build", update.build()}, {"version", update.version()}};
}

QWidget* PlatformPageLink::page(PosStore& store, PlatformController& controller, bool updatesFirst,
                                PlatformInstall install) {
    // The close action is needed to construct the page it closes, so both share a holder that is
    // filled afterwards. The QPointer turns null when the page is destroyed, which makes a late
    // close do nothing.
    auto opened = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [opened] {
        if (*opened)
            (*opened)->deleteLater();
    };
    // The action captures the shared slot and not this link, so it does not depend on the link's
    // lifetime.
    const auto confirmed = m_confirmed;
    PlatformPageInstall confirm = [confirmed, install](VerifiedPlatformUpdate update, QString file) {
        return confirmAndInstall(confirmed, install, std::move(update), std::move(file));
    };
    *opened = new PlatformPage(store, controller, updatesFirst, std::move(confirm), close);
    return opened->data();
}

bool PlatformPageLink::updateReadyToInstall(PlatformController& controller, const Json& update,
                                            const QString& installerFile) {
    // The order matters: the slot is tested before it is dereferenced, and readiness before
    // availableUpdate() is.
    return *m_confirmed && sameUpdate(**m_confirmed, update) && controller.updateReadyToInstall() &&
           controller.availableUpdate()->sha256() == (*m_confirmed)->sha256() &&
           controller.downloadedFile() == installerFile;
}

PlatformInstallerSteps PlatformPageLink::installer(PosStore& store, const Json& update,
                                                   const QString& installerFile) {
    if (!*m_confirmed || !sameUpdate(**m_confirmed, update))
        throw PosException(QStringLiteral("Vuelve a Actualizaciones para preparar la instalación."));
    // The steps hold copies, so a later confirmation in the slot does not change them. The store
    // is held by plain pointer and must outlive them.
    const VerifiedPlatformUpdate kept = **m_confirmed;
    const PlatformUpdateInstaller installer = m_installer;
    PosStore* on = &store;
    PlatformInstallerSteps steps;
    steps.verify = [installer, kept, installerFile] { return verifyStep(installer, kept, installerFile); };
    steps.launch = [installer, kept, installerFile, on] {
        return launchStep(installer, kept, installerFile, on);
    };
    return steps;
}

} // namespace norvan
