/*
 * Opens the personal favourites and the service diagnostics, and gathers the rows the latter
 * shows. Each page is given callbacks for its work and leaves through the shared service host when
 * its back signal comes. Favourites are written to the store as they are changed, and the screen
 * reloads afterwards. The diagnostics only read states already known, and say so where these prove
 * nothing about the devices.
 */
#include "data/catalogue/personal_service.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "presentation/main/fixed_buttons_bar.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/shell/terminal_access.h"
#include "service_ui/personal_favorites_page.h"
#include "service_ui/service_host.h"
#include "service_ui/service_notes_page_model.h"
#include "services/handheld/pda_server.h"
#include "services/platform/platform_controller.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> PosAppState::openMyFavorites() {
    if (!inService())
        co_return;
    const QPointer<PosAppState> self(this);
    // Ties the page to the session that opened it: once the key changes or nobody is signed in,
    // sessionValid turns false.
    const QString key = m_store.accessKey();
    PosStore* store = &m_store;
    PersonalFavoritesInputs inputs;
    for (const Product& product : m_data.products)
        inputs.products.append({product.id, product.name, product.code});
    inputs.favorites = m_data.favorites;
    inputs.sessionValid = [store, key] {
        return store->session().actor.has_value() && store->accessKey() == key;
    };
    // Each change is a write of its own under a new id. A refusal by the store leaves as an
    // exception, so the returned value is true or nothing.
    inputs.setFavorite = [store](QString productId, bool favorite) -> QCoro::Task<bool> {
        PersonalService(*store).setPersonalFavorite(productId, favorite, newId());
        co_return true;
    };
    auto* page = new PersonalFavoritesPage(std::move(inputs), new FixedButtonsGap);
    // Lets the page react to a change of access while it is open.
    connect(&TerminalAccess::instance(), &TerminalAccess::changed, page,
            &PersonalFavoritesPage::sessionChanged);
    ServiceHost* host = &serviceHost();
    // The page is also the context of the connection, so the lambda cannot run once the page has
    // been deleted.
    connect(page, &PersonalFavoritesPage::backRequested, page, [host, page] { host->leave(page); });
    co_await openPage(page);
    if (self)
        co_await self->reload(true);
}

QCoro::Task<QList<ServiceDiagnostic>> PosAppState::serviceDiagnostics() {
    QList<ServiceDiagnostic> rows;
    // Tells only whether the server runs here, not whether a phone can reach it; the row's text
    // keeps to that.
    const bool listening = services().handheld().server().running();
    rows.append(
        {QStringLiteral("Servidor de comanderos"),
         listening
             ? QStringLiteral("Encendido. La recepción desde cada móvil debe comprobarse en su red.")
             : QStringLiteral("Apagado. Enciéndelo desde Servidor; el arranque automático es opcional."),
         listening ? DiagnosticState::ok : DiagnosticState::warning});
    const PlatformController* platform = services().platform().controller();
    // Only a recorded synchronisation counts as ok. No controller, or one that has not
    // synchronised yet, gives unknown and not a warning.
    if (platform && platform->lastSync())
        rows.append({QStringLiteral("Sincronización online"),
                     QStringLiteral("Última sincronización ") +
                         serviceNoteTime(Json(platform->lastSync()->toUTC().toString(Qt::ISODateWithMs))) +
                         QStringLiteral(". ") + platform->status(),
                     DiagnosticState::ok});
    else
        rows.append({QStringLiteral("Sincronización online"),
                     QStringLiteral("Sin sincronización comprobada en esta apertura."),
                     DiagnosticState::unknown});
    // A push status is shown as a warning whenever there is one. Its absence proves nothing about
    // delivery, so that is unknown, not ok.
    if (platform && platform->pushStatus())
        rows.append({QStringLiteral("Avisos Android"), *platform->pushStatus(), DiagnosticState::warning});
    else
        rows.append(
            {QStringLiteral("Avisos Android"),
             QStringLiteral("Sin error de relay registrado. Esto no prueba recepción, sonido ni vibración."),
             DiagnosticState::unknown});
    // Nothing in this method tries the devices, so this row is the same on every run.
    rows.append(
        {QStringLiteral("Wi-Fi, impresión y sonido físicos"),
         QStringLiteral("Comprueba un móvil y Cocina en el bar. No se han enviado pruebas ni cambiado "
                        "configuraciones desde este diagnóstico."),
         DiagnosticState::unknown});
    co_return rows;
}

QCoro::Task<void> PosAppState::openServiceDiagnostics() {
    if (!inService())
        co_return;
    const QPointer<PosAppState> self(this);
    // The page keeps this callback and may run it when the screen has gone, so the pointer is
    // tested on each run.
    DiagnosticChecks checks = [self]() -> QCoro::Task<QList<ServiceDiagnostic>> {
        if (!self)
            throw std::runtime_error("Pantalla cerrada");
        QList<ServiceDiagnostic> rows = co_await self->serviceDiagnostics();
        co_return rows;
    };
    auto* page = new ServiceDiagnosticsPage(std::move(checks), new FixedButtonsGap);
    ServiceHost* host = &serviceHost();
    connect(page, &ServiceDiagnosticsPage::backRequested, page, [host, page] { host->leave(page); });
    co_await openPage(page);
}

} // namespace norvan
