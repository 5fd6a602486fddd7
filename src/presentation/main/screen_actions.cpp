/*
 * Fills the action registry with what the main screen can do: the utilities catalogue, the "Más"
 * menu, the hub and the fixed buttons. Entries are registered once and hold no screen or account;
 * when one runs it gets a MainContext, from which screenState() finds the screen and
 * storedAccount() the account of that moment. The helpers stateRun() and accountRun() wrap work on
 * these two so that it does nothing when they are missing. Availability, visibility and changing
 * texts are functions of the context as well, so they follow the current settings.
 * registerScreenActions() is the entry point and fixes the order of the groups.
 */
#include "presentation/main/screen_actions.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/plural.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/catalogue_import_entries.h"
#include "presentation/configuration/business_settings.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/diagnostics/diagnostics_entries.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/favorites/favorites_entries.h"
#include "presentation/floor/floor_editor_entries.h"
#include "presentation/handheld/handheld_entries.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/notes_inbox.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/notes/notes_entries.h"
#include "presentation/platform/platform_entries.h"
#include "presentation/reports/sale_reports_entries.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_column_actions.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/fixed_buttons.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/training/training_entries.h"
#include "presentation/utilities/utilities_entries.h"
#include "services/handheld/pda_server.h"

#include <QPointer>
#include <stdexcept>

namespace norvan {
namespace {

using Run = RegisteredAction::Run;
using StateWork = std::function<QCoro::Task<void>(PosAppState& state)>;
using AccountWork = std::function<QCoro::Task<void>(PosAppState& state, TabOrder account)>;

// Group names for the utilities catalogue. Entries are tied to a group by this text, so
// registrations share the constants instead of repeating the words.
const QString kGeneral = QStringLiteral("General");
const QString kTable = QStringLiteral("Mesa y cuenta");
const QString kService = QStringLiteral("Servicio");
const QString kDocuments = QStringLiteral("Documentos");
const QString kTill = QStringLiteral("Caja");

// The stored account on the sale; a pending one has nothing to work on yet.
std::optional<TabOrder> storedAccount(MainContext& context) {
    // Null when the context does not belong to a main screen; that case is treated as having no
    // account.
    const PosAppState* state = screenState(context);
    std::optional<TabOrder> account = state ? state->current() : std::nullopt;
    if (account && account->id.isEmpty())
        return std::nullopt;
    return account;
}

// Used as the ready test of the account entries. It looks at the account when it is asked, so an
// entry follows accounts being opened and closed without being registered again.
bool hasAccount(MainContext& context) {
    return storedAccount(context).has_value();
}

// Reads the option from the context's store on each call, so a changed setting counts from the
// next question on.
bool kitchen(MainContext& context) {
    return TpvOperations(context.store()).tpvBool(QString::fromLatin1(option::comandasOrdenador));
}

// Coroutines with their arguments in the frame: the run outlives the registry's copy it came from.
QCoro::Task<void> onState(MainContext& context, StateWork work) {
    if (PosAppState* state = screenState(context))
        co_await work(*state);
}

// The account is looked up when the action runs, not when it was offered. If it has gone by then,
// or is still pending, the action ends without doing anything.
QCoro::Task<void> onAccount(MainContext& context, AccountWork work) {
    PosAppState* state = screenState(context);
    const std::optional<TabOrder> account = storedAccount(context);
    if (state && account)
        co_await work(*state, *account);
}

// Turns work on the screen into a registry run. The lambda is no coroutine itself: it passes a
// copy of work to onState(), whose frame keeps that copy until the task ends.
Run stateRun(StateWork work) {
    return [work](MainContext& context) { return onState(context, work); };
}

// The server's page: the owner signs in with the full PIN first when needed.
QCoro::Task<void> openHandheldSettings(PosAppState& state) {
    // The login callback holds a plain reference, so the state must stay alive for as long as the
    // page can call it.
    return openPdaSettings(state, state.services().handheld(), [&state] { return state.adminLogin(); });
}

// Like stateRun(), but the work also gets its own copy of the stored account and is skipped when
// there is none.
Run accountRun(AccountWork work) {
    return [work](MainContext& context) { return onAccount(context, work); };
}

// The key is what orderAction() goes by. It happens to equal the entry's id in the registrations
// below, but the two are passed separately, so renaming an id leaves the behaviour alone.
Run accountOption(const QString& key) {
    return accountRun([key](PosAppState& state, TabOrder account) {
        return state.sale().accounts().orderAction(account, key);
    });
}

Run section(const QString& name) {
    return stateRun([name](PosAppState& state) { return state.goSection(name); });
}

// Goes through navigation() instead of goSection(); registerMore() uses it for the whole "Más"
// list.
Run terminalSection(const QString& name) {
    return stateRun([name](PosAppState& state) { return state.navigation().openTerminalSection(name); });
}

// Builds a catalogue entry from plain strings. Shown texts are read as UTF-8 because they contain
// accents, ids and permissions as Latin-1. Label, detail and refusal are functions in the
// registry, so constant text is wrapped by fixedText(); a caller can replace one with a lambda
// before adding the entry.
RegisteredAction entry(const char* id, int order, const QString& group, const char* title, const char* detail,
                       Symbol symbol, Run run, const char* permission = "", const char* refusal = "") {
    const QString refused = QString::fromUtf8(refusal);
    // Designated initialisers must follow the order in which the fields are declared. Fields not
    // named here, such as section, ready and visible, keep their defaults.
    return {.id = QString::fromLatin1(id),
            .order = order,
            .label = fixedText(QString::fromUtf8(title)),
            .symbol = symbol,
            .permission = QString::fromLatin1(permission),
            .run = std::move(run),
            .group = group,
            .detail = fixedText(QString::fromUtf8(detail)),
            .refusal = fixedText(refused)};
}

// One entry of the catalogue that works on the stored account.
RegisteredAction onAccountEntry(const char* id, int order, const QString& group, const char* title,
                                const char* detail, Symbol symbol, Run run, const char* permission = "") {
    RegisteredAction action = entry(id, order, group, title, detail, symbol, std::move(run), permission);
    // Callers with a stricter condition, such as the new round entry, overwrite this afterwards.
    action.ready = hasAccount;
    return action;
}

// The order numbers go up in tens, so an entry can be placed between two others without
// renumbering. 20, 30 and 190 are not used here.
void registerUtilities(ActionRegistry& registry) {
    registry.add(entry("diagnostics", 10, kGeneral, "Diagnóstico de servicio",
                       "Consultar conexión y avisos; no cambia la configuración", Symbol::service,
                       [](MainContext& context) -> QCoro::Task<void> {
                           // Held as a QPointer because the checks below run later, when the
                           // screen may already be closed.
                           const QPointer<PosAppState> state(screenState(context));
                           if (!state)
                               co_return;
                           DiagnosticChecks checks = [state]() -> QCoro::Task<QList<ServiceDiagnostic>> {
                               // Throwing reports that the checks could not be made. An empty list
                               // would look like a result.
                               if (!state)
                                   throw std::runtime_error("Pantalla cerrada");
                               co_return serviceDiagnostics(state->services().handheld().server().running(),
                                                            state->services().platform().controller());
                           };
                           co_await openServiceDiagnostics(context, std::move(checks));
                       }));
    registry.add(entry("favorites", 40, kTable, "Mis favoritos", "Tus accesos, sin cambiar la carta general",
                       Symbol::articles,
                       stateRun([](PosAppState& state) { return openMyFavorites(state, state.data()); })));
    registry.add(onAccountEntry("move", 50, kTable, "Traspasar mesa", "", Symbol::forward,
                                accountOption(QStringLiteral("move"))));
    RegisteredAction window =
        entry("window", 60, kGeneral, "Pantalla y salida", "Modo ventana, minimizar o salir con confirmación",
              Symbol::windowed, stateRun([](PosAppState& state) -> QCoro::Task<void> {
                  // The function is copied into the coroutine's frame, so it stays valid during
                  // the await even if the menu is replaced meanwhile.
                  if (const auto open = state.wiring().windowMenu.open)
                      co_await open();
              }));
    // Decides whether the entry is shown, while ready elsewhere decides whether it can be used. It
    // answers false without a screen, without an offered function, or when that function says no.
    window.visible = [](MainContext& context) {
        PosAppState* state = screenState(context);
        return state && state->wiring().windowMenu.offered && state->wiring().windowMenu.offered();
    };
    registry.add(window);
    registry.add(onAccountEntry("join", 70, kTable, "Unir mesa", "", Symbol::add,
                                accountOption(QStringLiteral("join"))));
    registry.add(onAccountEntry("separate", 80, kTable, "Separar mesa", "", Symbol::remove,
                                accountOption(QStringLiteral("separate"))));
    registry.add(onAccountEntry("split", 90, kTable, "Dividir cuenta", "unidades, comensal o partes",
                                Symbol::expand, accountRun([](PosAppState& state, TabOrder account) {
                                    return state.sale().flows().divideAccount(std::move(account));
                                })));
    registry.add(onAccountEntry("moveUnits", 100, kTable, "Mover unidades", "", Symbol::moveDown,
                                accountOption(QStringLiteral("moveUnits"))));
    registry.add(onAccountEntry("guests", 110, kTable, "Comensales", "", Symbol::administration,
                                accountOption(QStringLiteral("guests"))));
    RegisteredAction cancel = onAccountEntry("cancel", 120, kTable, "Liberar mesa", "cancelar sin consumo",
                                             Symbol::clear, accountOption(QStringLiteral("cancel")));
    // With dishes sent the table is freed by cancelling them: said, not promised away.
    cancel.detail = [](MainContext& context) {
        qint64 sent = 0;
        if (const std::optional<TabOrder> account = storedAccount(context)) {
            // The condition groups as (voided or negative) ? 0 : sent. Lines with 2 and 3 units
            // sent and a voided one with 4 add up to 5, so the text speaks of 5 units sent.
            // Without a stored account the sum stays 0 and the plain text is used.
            for (const OrderLine& line : account->lines)
                sent += line.voided || line.negative() ? 0 : line.sent;
        }
        return sent == 0 ? QStringLiteral("cancelar sin consumo")
                         : QStringLiteral("cancela la cuenta con ") +
                               countLabel(sent, u"unidad enviada", u"unidades enviadas");
    };
    registry.add(cancel);
    registry.add(onAccountEntry("newTableAccount", 130, kTable, "Otra cuenta en la mesa", "", Symbol::add,
                                accountOption(QStringLiteral("newTableAccount"))));

    const char* noHistory = "Tu perfil no tiene permiso";
    registry.add(entry("tickets-day", 140, kDocuments, "Tickets de la jornada", "ficha, reimprimir, devolver",
                       Symbol::tickets, stateRun([](PosAppState& state) {
                           return openHistory(state, HistoryPeriod::jornada);
                       }),
                       permission::history, noHistory));
    registry.add(entry("history", 150, kDocuments, "Histórico", "todos los tickets, filtros", Symbol::reports,
                       stateRun([](PosAppState& state) { return openHistory(state, HistoryPeriod::todo); }),
                       permission::history, noHistory));
    registry.add(entry("open-accounts", 160, kDocuments, "Cuentas abiertas", "pendientes de cobro",
                       Symbol::floor, section(PosAppState::salon)));
    // Invoices and delivery notes start from a charged ticket.
    const StateWork customerDocuments = [](PosAppState& state) {
        return openHistory(state, HistoryPeriod::jornada, QStringLiteral("sale"),
                           QStringLiteral("Abre el ticket y pulsa «Factura» o «Albarán»."));
    };
    // Shares its run and its permission with the delivery note below. Neither gives a refusal
    // text, so that field holds the empty default.
    registry.add(entry("invoice", 170, kDocuments, "Convertir a factura", "ficha de cliente", Symbol::edit,
                       stateRun(customerDocuments), permission::invoice));
    registry.add(entry("delivery-note", 180, kDocuments, "Albarán", "documento local", Symbol::tickets,
                       stateRun(customerDocuments), permission::invoice));

    const char* noCash = "Tu perfil no tiene acceso a Caja";
    // Opens the same section as the next entry but under another permission: cashMove here,
    // cashClose there. A profile can therefore have one of the two entries without the other.
    registry.add(entry("cash-moves", 200, kTill, "Movimientos de caja", "entradas y retiradas", Symbol::cash,
                       section(QStringLiteral("Caja")), permission::cashMove, noCash));
    registry.add(entry("cash-close", 210, kTill, "Informe X y cierre Z", "relevo y arqueo", Symbol::reports,
                       section(QStringLiteral("Caja")), permission::cashClose, noCash));
    // Created with an empty detail, which is replaced below before the entry is added.
    RegisteredAction drawer =
        entry("drawer", 220, kTill, "Abrir cajón", "", Symbol::storage,
              stateRun([](PosAppState& state) { return state.sale().flows().drawer(); }), permission::drawer);
    // The option is read when the text is asked for, so a change in the settings shows up in the
    // description. The action is the same in both cases.
    drawer.detail = [](MainContext& context) {
        return TpvOperations(context.store()).tpvText(QString::fromLatin1(option::cajonSinVenta)) ==
                       QStringLiteral("sinMotivo")
                   ? QStringLiteral("sin venta · apertura directa registrada")
                   : QStringLiteral("sin venta · con permiso y motivo");
    };
    registry.add(drawer);

    // This entry and the discount need two things: a stored account, through ready, and their own
    // permission.
    registry.add(onAccountEntry("invite", 230, kService, "Invitación", "con motivo y permiso",
                                Symbol::service, accountOption(QStringLiteral("invite")),
                                permission::invite));
    registry.add(onAccountEntry("discount", 240, kService, "Descuento", "con motivo y permiso", Symbol::edit,
                                accountOption(QStringLiteral("discount")), permission::discount));
    registry.add(onAccountEntry("staff-consumption", 250, kService, "Consumo de personal",
                                "a 0 € por empleado", Symbol::administration,
                                accountRun([](PosAppState& state, TabOrder account) {
                                    return state.sale().flows().staffConsumption(std::move(account));
                                })));
    registry.add(onAccountEntry("account-notes", 260, kService, "Notas de la cuenta",
                                "para llevar, factura a nombre…", Symbol::edit,
                                accountRun([](PosAppState& state, TabOrder account) {
                                    return state.sale().flows().accountNotes(std::move(account));
                                })));
    registry.add(onAccountEntry("allergy", 270, kService, "Cliente con alergia", "", Symbol::service,
                                accountOption(QStringLiteral("allergy"))));
    // Only the id of the account is handed on, so send() does not receive the copied lines.
    registry.add(onAccountEntry("send", 280, kService, "Enviar a preparación",
                                "también si ocultas el botón de barra", Symbol::printing,
                                accountRun([](PosAppState& state, TabOrder account) {
                                    return state.sale().flows().send(account.id);
                                })));
    // With the kitchen on, each send is a round of its own.
    RegisteredAction round = onAccountEntry("newRound", 290, kService, "Nueva ronda",
                                            "otro pedido en la misma cuenta, sin imprimir comanda",
                                            Symbol::reload, accountOption(QStringLiteral("newRound")));
    // Replaces the plain account test: a round is started by hand only while the kitchen is off
    // and an account is open.
    round.ready = [](MainContext& context) { return !kitchen(context) && hasAccount(context); };
    // The reason is given just when the kitchen is what stands in the way. Without an account the
    // text is empty, even with the kitchen on, since opening one is the first thing needed.
    round.refusal = [](MainContext& context) {
        return kitchen(context) && hasAccount(context)
                   ? QStringLiteral("Con cocina activa, cada Enviar registra una ronda.")
                   : QString();
    };
    registry.add(round);
    registry.add(onAccountEntry("repeat", 300, kService, "Repetir ronda", "bebidas", Symbol::reload,
                                accountOption(QStringLiteral("repeat"))));
    // Leads to the same section as the replenishment entry; the separate title lets staff find it
    // by what they want to do.
    registry.add(entry("sold-out", 310, kService, "Marcar agotado", "o devolver a la venta", Symbol::clear,
                       terminalSection(QStringLiteral("Reposición"))));
    registry.add(entry("replenishment", 320, kService, "Reposición y lista de compra", "", Symbol::storage,
                       terminalSection(QStringLiteral("Reposición"))));
}

// "Más": the sections in the frame's order (Tickets lives in Acciones), then the terminal's tools.
void registerMore(ActionRegistry& registry) {
    int order = 0;
    for (const char* name : {"Salón", "Venta", "Artículos", "Caja", "Impresión", "Informes", "Configuración",
                             "Reposición", "Notas", "Servidor", "Calculadora", "Fichar"}) {
        // The Spanish name is both the id and the section name passed to terminalSection(), so
        // changing a word in the list changes where the entry leads.
        const QString id = QString::fromUtf8(name);
        // The counter is raised before it is stored: Salón gets 10, Venta 20 and Fichar, the
        // twelfth, 120. Moving a name in the list moves its number. Informes is the one entry here
        // with a permission; the others leave it empty.
        registry.add({.id = id,
                      .section = ActionSection::more,
                      .order = order += 10,
                      .permission = id == QStringLiteral("Informes")
                                        ? QString::fromLatin1(permission::reports)
                                        : QString(),
                      .run = terminalSection(id)});
    }
}

// The hub's entries whose work is still the main screen's own.
void registerHub(ActionRegistry& registry) {
    // Sets an id, the hub section, a permission and the work. Label, group and order are left at
    // their defaults.
    const auto hub = [&registry](const char* id, StateWork work, const char* permission = "") {
        registry.add({.id = QString::fromLatin1(id),
                      .section = ActionSection::hub,
                      .permission = QString::fromLatin1(permission),
                      .run = stateRun(std::move(work))});
    };
    // Has no permission of its own at this point, unlike the catalogue and floor entries below.
    hub("open-cash", [](PosAppState& state) { return state.goSection(QStringLiteral("Caja")); });
    hub(
        "catalogue", [](PosAppState& state) { return state.goSection(QStringLiteral("Artículos")); },
        permission::editCatalogue);
    hub(
        "tariffs",
        [](PosAppState& state) { return catalogueConfigurations(state, QStringLiteral("tariff")); },
        permission::editCatalogue);
    hub(
        "import", [](PosAppState& state) { return openCatalogueImport(state); }, permission::editCatalogue);
    // The room is read when the entry runs, so the editor opens on the one selected at that
    // moment.
    hub(
        "floor", [](PosAppState& state) { return openFloorEditor(state, state.floor().roomId()); },
        permission::editFloor);
    hub("devices", [](PosAppState& state) { return openHandheldSettings(state); });
    hub("new-employee", [](PosAppState& state) { return business_settings::employeeForm(&state); });
    hub("setup", [](PosAppState& state) {
        // The wizard's callback runs after other pages have been open, so it must not rely on the
        // reference.
        const QPointer<PosAppState> self(&state);
        return openSetupWizard(state, [self]() -> QCoro::Task<void> {
            // A product needs a family first. With no families the family form opens, and the
            // product form follows if one now exists; leaving the first form without creating any
            // ends the sequence. If families were there from the start, the product form opens
            // directly.
            if (self && CatalogueOperations(self->store()).families().isEmpty())
                co_await familyForm(*self);
            // Both tests are repeated because the screen may have closed and the catalogue may
            // have changed during the await.
            if (self && !CatalogueOperations(self->store()).families().isEmpty())
                co_await productForm(*self);
        });
    });
    // Opens the same page as the updates entry below; the final argument is the only difference
    // between the two calls.
    hub("online", [](PosAppState& state) { return openPlatform(state, state.services().platform(), false); });
    hub("updates", [](PosAppState& state) { return openPlatform(state, state.services().platform(), true); });
    // The same checks as the catalogue's entry.
    registry.add({.id = QStringLiteral("diagnostics"),
                  .section = ActionSection::hub,
                  .run = registry.find(ActionSection::utilities, QStringLiteral("diagnostics"))->run});
}

// The fixed buttons in the bar's order: the sections and the two menus through the bar's own
// opener, which first closes what lies over the screen; the others start their page.
void registerFixed(ActionRegistry& registry) {
    int order = 0;
    // The bar's own list supplies ids and order, so a new name there gets an entry without a
    // change here. It then uses openFixedSection() unless a branch below gives it other work.
    for (const QString& name : FixedButtons::names()) {
        StateWork work = [name](PosAppState& state) { return state.navigation().openFixedSection(name); };
        // Switching employee goes through the session watch, because it ends the session instead
        // of opening a section.
        if (name == QStringLiteral("PIN"))
            work = [](PosAppState& state) { return state.sessionWatch().switchEmployee(); };
        else if (name == QStringLiteral("Fichar"))
            work = [](PosAppState& state) { return openStaffPanel(state); };
        else if (name == QStringLiteral("Notas"))
            work = [](PosAppState& state) { return openServiceNotes(state, state.services().notes()); };
        else if (name == QStringLiteral("Servidor"))
            work = [](PosAppState& state) { return openHandheldSettings(state); };
        // work is copied into the run, and the number again rises by ten for each name.
        registry.add(
            {.id = name, .section = ActionSection::fixed, .order = order += 10, .run = stateRun(work)});
    }
}

} // namespace

// The cast gives null when the context's lifetime object is missing or is not a PosAppState. The
// helpers above test for that before they use the result.
PosAppState* screenState(MainContext& context) {
    return qobject_cast<PosAppState*>(context.lifetime());
}

void registerScreenActions() {
    // The registry is shared by the whole process, so a second main screen must not add the same
    // entries again. The flag lasts as long as the process.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ActionRegistry& registry = ActionRegistry::instance();
    registerStaffActions(registry);
    registerTrainingActions(registry);
    registerSaleReportActions(registry);
    // Has to come before registerHub(), which looks up the diagnostics entry added here and uses
    // the result without a test.
    registerUtilities(registry);
    registerMore(registry);
    registerConfigurationActions(registry);
    registerHub(registry);
    registerSaleColumnActions(registry);
    registerUtilitiesSaleKey(registry);
    registerFixed(registry);
}

} // namespace norvan
