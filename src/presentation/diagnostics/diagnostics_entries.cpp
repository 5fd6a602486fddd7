/*
 * Builds the rows of the service diagnostics and opens the page that shows them.
 * serviceDiagnostics only reads the state it is given and turns it into wording and a level, while
 * openServiceDiagnostics puts a page, fed by the caller's checks, on the main context.
 */
#include "presentation/diagnostics/diagnostics_entries.h"

#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_context.h"
#include "services/platform/platform_controller.h"
#include "shared/service_ui/service_host.h"
#include "shared/service_ui/service_notes_page_model.h"

namespace norvan {

// A null platform is accepted: the sync and Android rows then fall back to their unknown wording,
// so the list has four rows in the same order either way.
QList<ServiceDiagnostic> serviceDiagnostics(bool serverListening, const PlatformController* platform) {
    QList<ServiceDiagnostic> rows;
    rows.append(
        {QStringLiteral("Servidor de comanderos"),
         serverListening
             ? QStringLiteral("Encendido. La recepción desde cada móvil debe comprobarse en su red.")
             : QStringLiteral("Apagado. Enciéndelo desde Servidor; el arranque automático es opcional."),
         serverListening ? DiagnosticState::ok : DiagnosticState::warning});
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
    // A recorded push status is shown as a warning. Its absence gives unknown rather than ok,
    // because no registered error does not prove that a notice arrived.
    if (platform && platform->pushStatus())
        rows.append({QStringLiteral("Avisos Android"), *platform->pushStatus(), DiagnosticState::warning});
    else
        rows.append(
            {QStringLiteral("Avisos Android"),
             QStringLiteral("Sin error de relay registrado. Esto no prueba recepción, sonido ni vibración."),
             DiagnosticState::unknown});
    rows.append(
        {QStringLiteral("Wi-Fi, impresión y sonido físicos"),
         QStringLiteral("Comprueba un móvil y Cocina en el bar. No se han enviado pruebas ni cambiado "
                        "configuraciones desde este diagnóstico."),
         DiagnosticState::unknown});
    return rows;
}

QCoro::Task<void> openServiceDiagnostics(MainContext& context, DiagnosticChecks checks) {
    // Tested before the page is created, so a refused call allocates nothing.
    if (!context.signedIn() || context.locked())
        co_return;
    auto* page = new ServiceDiagnosticsPage(std::move(checks), new FixedButtonsGap);
    ServiceHost* host = &context.serviceHost();
    // The page is also the connection's context object, so the lambda's page pointer is not used
    // after the page is destroyed.
    QObject::connect(page, &ServiceDiagnosticsPage::backRequested, page, [host, page] { host->leave(page); });
    co_await context.openPage(page);
}

} // namespace norvan
