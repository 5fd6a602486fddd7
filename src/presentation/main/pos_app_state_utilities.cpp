/*
 * Builds the utilities menu for the current session and account, runs the entry the employee
 * picks, and opens two date-range reports. utilitiesRequest() takes a snapshot: it copies the open
 * account into the entries, leaves out actions that have nothing to work on and then removes those
 * the session may not open. openUtilities() shows that list and gets back an index, which it
 * applies to its own copy after checking that the access key is unchanged. The reports share
 * openReport(), which gets a loader and the matching columns from its caller.
 */
#include "data/sale/sale_report_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/money.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts.h"
#include "presentation/reports/simple_report_page.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/staff/staff_entries.h"
#include "presentation/training/training_entries.h"

#include <QPointer>

namespace norvan {
namespace {

using Run = UtilityAction::Run;

// A report page over the main screen that closes itself; the opener waits for it to go.
QCoro::Task<void> openReport(PosAppState& state, QString title, ReportLoader loader, ReportColumns columns) {
    // The holder is made before the page because the close callback needs it and the page needs
    // the callback. Once the page is gone the QPointer is null, so a second close does nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    *page = new SimpleReportPage(std::move(title), std::move(loader), std::move(columns), [page] {
        if (*page)
            (*page)->deleteLater();
    });
    QWidget* opened = page->data();
    co_await state.openPage(opened);
}

} // namespace

// An entry is known to the caller by its position, so the order of the appends below is the order
// of the indexes that come back. Entries are added or left out while the list is built, and
// nothing reorders it afterwards.
UtilitiesRequest PosAppState::utilitiesRequest() {
    std::optional<TabOrder> account = current();
    if (account && account->id.isEmpty())
        account.reset(); // a pending account has nothing to work on yet
    const QPointer<PosAppState> self(this);
    const TpvOperations options(m_store);
    // This chooses the wording of the working-hours entry and nothing else here; whether an entry
    // may be opened is settled by mayOpen() near the end.
    const bool reports = m_store.can(permission::reports);

    // Each entry runs on the state while it lives; `then` gets it.
    const auto run = [self](std::function<QCoro::Task<void>(PosAppState&)> then) -> Run {
        // The coroutine reads self and then from the lambda object, not from its own frame, so
        // whoever calls a Run must keep it alive until the task ends. openUtilities() does so with
        // a local copy.
        return [self, then]() -> QCoro::Task<void> {
            if (self)
                co_await then(*self);
        };
    };
    // Makes the run for an account option named by key. Without a stored account it returns an
    // empty Run, so the entry stays in the list but has nothing to start.
    const auto accountOption = [&](const QString& key) -> Run {
        if (!account)
            return {};
        // Copied out because account is a local of this function, while the run starts after the
        // menu has been answered. The work therefore gets the account as it was when the menu was
        // built.
        const TabOrder order = *account;
        return run(
            [order, key](PosAppState& state) { return state.sale().accounts().orderAction(order, key); });
    };
    // The counterpart of accountOption for work that needs the order itself instead of an option
    // key. It follows the same rule: no stored account, empty Run.
    const auto onAccount = [&](std::function<QCoro::Task<void>(PosAppState&, TabOrder)> then) -> Run {
        if (!account)
            return {};
        const TabOrder order = *account;
        return run([order, then](PosAppState& state) { return then(state, order); });
    };
    const auto section = [&](const QString& name) {
        return run([name](PosAppState& state) { return state.goSection(name); });
    };
    // Same shape as section, but routed through openTerminalSection() instead of goSection().
    const auto terminalSection = [&](const QString& name) {
        return run([name](PosAppState& state) { return state.openTerminalSection(name); });
    };

    const QString table = QStringLiteral("Mesa y cuenta");
    const QString service = QStringLiteral("Servicio");
    const QString documents = QStringLiteral("Documentos");
    const QString till = QStringLiteral("Caja");
    const QString general = QStringLiteral("General");
    // This and noCash are attached to their entries whatever the rights are. They matter when the
    // loop at the end takes the action away and the text is left as the reason.
    const QString noHistory = QStringLiteral("Tu perfil no tiene permiso");
    const QString noCash = QStringLiteral("Tu perfil no tiene acceso a Caja");
    const QString saleHint = QStringLiteral("Abre el ticket y pulsa «Factura» o «Albarán».");
    // Shared by the invoice and delivery note entries: both start from a ticket in the history,
    // and the hint tells the employee which button to press there.
    const Run customerDocuments = run([saleHint](PosAppState& state) {
        return openHistory(state, HistoryPeriod::jornada, QStringLiteral("sale"), saleHint);
    });
    // Read once for the whole list; it decides below whether a new round can be started by hand.
    const bool kitchen = options.tpvBool(QString::fromLatin1(option::comandasOrdenador));

    QList<UtilityAction> actions;
    actions.append({general,
                    QStringLiteral("Diagnóstico de servicio"),
                    QStringLiteral("Consultar conexión y avisos; no cambia la configuración"),
                    Symbol::service,
                    run([](PosAppState& state) { return state.openServiceDiagnostics(); }),
                    {}});
    // mayOpen() is asked by title further down, so both wordings of this entry must be known to
    // it. Changing either text here changes what is asked.
    actions.append(
        {general,
         reports ? QStringLiteral("Registro de jornada") : QStringLiteral("Mi registro de jornada"),
         QStringLiteral("Fichajes y horas trabajadas"),
         Symbol::administration,
         run([](PosAppState& state) { return openStaffPanel(state); }),
         {}});
    // Offered in a training session, except in the public demo, where the entry is left out
    // altogether instead of being shown without an action.
    if (m_store.session().training && !m_store.session().publicDemo)
        actions.append({general,
                        QStringLiteral("Salir de formación"),
                        QStringLiteral("Volver a la base del día"),
                        Symbol::back,
                        run([](PosAppState& state) { return exitTraining(state); }),
                        {}});
    actions.append({table,
                    QStringLiteral("Mis favoritos"),
                    QStringLiteral("Tus accesos, sin cambiar la carta general"),
                    Symbol::articles,
                    run([](PosAppState& state) { return state.openMyFavorites(); }),
                    {}});
    actions.append({table,
                    QStringLiteral("Traspasar mesa"),
                    {},
                    Symbol::forward,
                    accountOption(QStringLiteral("move")),
                    {}});
    // Both functions of the window menu may be unset, so offered is tested before it is called.
    // Without it, or when it answers false, the entry is not added.
    if (m_windowMenu.offered && m_windowMenu.offered())
        actions.append({general,
                        QStringLiteral("Pantalla y salida"),
                        QStringLiteral("Modo ventana, minimizar o salir con confirmación"),
                        Symbol::windowed,
                        run([](PosAppState& state) -> QCoro::Task<void> {
                            // Tested when the entry runs, since the check made while building the
                            // list was on offered and not on open.
                            if (state.m_windowMenu.open)
                                co_await state.m_windowMenu.open();
                        }),
                        {}});
    actions.append(
        {table, QStringLiteral("Unir mesa"), {}, Symbol::add, accountOption(QStringLiteral("join")), {}});
    actions.append({table,
                    QStringLiteral("Separar mesa"),
                    {},
                    Symbol::remove,
                    accountOption(QStringLiteral("separate")),
                    {}});
    actions.append({table,
                    QStringLiteral("Dividir cuenta"),
                    QStringLiteral("unidades, comensal o partes"),
                    Symbol::expand,
                    onAccount([](PosAppState& state, TabOrder order) {
                        return state.sale().flows().divideAccount(std::move(order));
                    }),
                    {}});
    actions.append({table,
                    QStringLiteral("Mover unidades"),
                    {},
                    Symbol::moveDown,
                    accountOption(QStringLiteral("moveUnits")),
                    {}});
    actions.append({table,
                    QStringLiteral("Comensales"),
                    {},
                    Symbol::administration,
                    accountOption(QStringLiteral("guests")),
                    {}});
    actions.append({table,
                    QStringLiteral("Liberar mesa"),
                    QStringLiteral("cancelar sin consumo"),
                    Symbol::clear,
                    accountOption(QStringLiteral("cancel")),
                    {}});
    actions.append({table,
                    QStringLiteral("Otra cuenta en la mesa"),
                    {},
                    Symbol::add,
                    accountOption(QStringLiteral("newTableAccount")),
                    {}});
    actions.append({documents, QStringLiteral("Tickets de la jornada"),
                    QStringLiteral("ficha, reimprimir, devolver"), Symbol::tickets,
                    run([](PosAppState& state) { return openHistory(state, HistoryPeriod::jornada); }),
                    noHistory});
    actions.append({documents, QStringLiteral("Histórico"), QStringLiteral("todos los tickets, filtros"),
                    Symbol::reports,
                    run([](PosAppState& state) { return openHistory(state, HistoryPeriod::todo); }),
                    noHistory});
    actions.append({documents,
                    QStringLiteral("Cuentas abiertas"),
                    QStringLiteral("pendientes de cobro"),
                    Symbol::floor,
                    section(salon),
                    {}});
    actions.append({documents,
                    QStringLiteral("Convertir a factura"),
                    QStringLiteral("ficha de cliente"),
                    Symbol::edit,
                    customerDocuments,
                    {}});
    actions.append({documents,
                    QStringLiteral("Albarán"),
                    QStringLiteral("documento local"),
                    Symbol::archive,
                    customerDocuments,
                    {}});
    actions.append({documents, QStringLiteral("Líneas eliminadas"), QStringLiteral("siempre activo"),
                    Symbol::remove, run([](PosAppState& state) { return state.openDeletedLinesReport(); }),
                    QStringLiteral("Necesitas permiso para consultar informes")});
    // This entry and the next open the same section; they differ in title, detail and symbol, and
    // each title is put to mayOpen() separately.
    actions.append({till, QStringLiteral("Movimientos de caja"), QStringLiteral("entradas y retiradas"),
                    Symbol::cash, section(QStringLiteral("Caja")), noCash});
    actions.append({till, QStringLiteral("Informe X y cierre Z"), QStringLiteral("relevo y arqueo"),
                    Symbol::reports, section(QStringLiteral("Caja")), noCash});
    // The option changes the description and not the action: drawer() is called in both cases.
    actions.append({till,
                    QStringLiteral("Abrir cajón"),
                    options.tpvText(QString::fromLatin1(option::cajonSinVenta)) == QStringLiteral("sinMotivo")
                        ? QStringLiteral("sin venta · apertura directa registrada")
                        : QStringLiteral("sin venta · con permiso y motivo"),
                    Symbol::storage,
                    run([](PosAppState& state) { return state.sale().flows().drawer(); }),
                    {}});
    actions.append({service,
                    QStringLiteral("Invitación"),
                    QStringLiteral("con motivo y permiso"),
                    Symbol::service,
                    accountOption(QStringLiteral("invite")),
                    {}});
    actions.append({service,
                    QStringLiteral("Descuento"),
                    QStringLiteral("con motivo y permiso"),
                    Symbol::edit,
                    accountOption(QStringLiteral("discount")),
                    {}});
    actions.append({service,
                    QStringLiteral("Consumo de personal"),
                    QStringLiteral("a 0 € por empleado"),
                    Symbol::administration,
                    onAccount([](PosAppState& state, TabOrder order) {
                        return state.sale().flows().staffConsumption(std::move(order));
                    }),
                    {}});
    actions.append({service,
                    QStringLiteral("Notas de la cuenta"),
                    QStringLiteral("para llevar, factura a nombre…"),
                    Symbol::edit,
                    onAccount([](PosAppState& state, TabOrder order) {
                        return state.sale().flows().accountNotes(std::move(order));
                    }),
                    {}});
    actions.append({service,
                    QStringLiteral("Cliente con alergia"),
                    {},
                    Symbol::service,
                    accountOption(QStringLiteral("allergy")),
                    {}});
    // send() gets just the account's id, unlike the other account actions here, which hand over
    // the copied order.
    actions.append(
        {service,
         QStringLiteral("Enviar a preparación"),
         QStringLiteral("también si ocultas el botón de barra"),
         Symbol::printing,
         onAccount([](PosAppState& state, TabOrder order) { return state.sale().flows().send(order.id); }),
         {}});
    // With the kitchen on the action is empty, and the reason is given if an account is open. With
    // the kitchen on and no account there is neither action nor reason. With it off, accountOption
    // decides as for the other entries.
    actions.append({service, QStringLiteral("Nueva ronda"),
                    QStringLiteral("otro pedido en la misma cuenta, sin imprimir comanda"), Symbol::reload,
                    kitchen ? Run() : accountOption(QStringLiteral("newRound")),
                    kitchen && account ? QStringLiteral("Con cocina activa, cada Enviar registra una ronda.")
                                       : QString()});
    actions.append({service,
                    QStringLiteral("Repetir ronda"),
                    QStringLiteral("bebidas"),
                    Symbol::reload,
                    accountOption(QStringLiteral("repeat")),
                    {}});
    // Opens the same section as the replenishment entry below; marking an item as sold out is done
    // there.
    actions.append({service,
                    QStringLiteral("Marcar agotado"),
                    QStringLiteral("86 · reponer"),
                    Symbol::clear,
                    terminalSection(QStringLiteral("Reposición")),
                    {}});
    actions.append({service,
                    QStringLiteral("Reposición y lista de compra"),
                    {},
                    Symbol::storage,
                    terminalSection(QStringLiteral("Reposición")),
                    {}});
    // Kept in a variable so that the title asked about and the title shown cannot drift apart.
    // Unlike the entries above, this one is missing from the list when the session may not open
    // it.
    const QString staffReport = QStringLiteral("Informe de consumo de personal");
    if (mayOpen(RoutePlace::action, staffReport))
        actions.append({documents,
                        staffReport,
                        {},
                        Symbol::reports,
                        run([](PosAppState& state) { return state.openStaffConsumptionReport(); }),
                        {}});

    // Whatever the session may not open is shown without its action, with the reason given.
    for (UtilityAction& action : actions) {
        // The title is the lookup key, so a reworded entry has to be reworded where mayOpen() gets
        // its answer too. Only the action is emptied: without the right, "Movimientos de caja"
        // stays visible and keeps its noCash text.
        if (!mayOpen(RoutePlace::action, action.title))
            action.action = {};
    }

    UtilitiesRequest request;
    request.actions = std::move(actions);
    // Opens on the table group when there is an account to work on, and otherwise on documents,
    // whose entries do not need one.
    request.initialSection = account ? table : documents;
    // A pending account was reset at the top, so it gets the text for no open account.
    request.hint =
        account
            ? QStringLiteral("Cuenta abierta: ") + account->label + QStringLiteral(" · ") +
                  money(account->pending()) + QStringLiteral(" pendiente")
            : QStringLiteral("Sin cuenta abierta · las acciones de mesa y cuenta se activan al abrir una");
    // Stored with the list so that openUtilities() can tell whether the session that was offered
    // these entries is still the one answering.
    request.accessKey = m_store.accessKey();
    return request;
}

QCoro::Task<void> PosAppState::openUtilities() {
    if (m_exiting || !inService())
        co_return;
    const QPointer<PosAppState> self(this);
    UtilitiesRequest request = utilitiesRequest();
    // Copied before the request is moved into the prompt. The index that comes back is applied to
    // this copy, so it refers to exactly the entries that were shown.
    const QList<UtilityAction> actions = request.actions;
    const QString key = request.accessKey;
    const std::optional<int> chosen = co_await m_prompts.utilities(std::move(request));
    // An entry chosen under another session is not this employee's.
    if (!self || !chosen || *chosen < 0 || *chosen >= actions.size() || m_store.accessKey() != key)
        co_return;
    // Taken by value into this frame, because the coroutine it starts keeps reading the captures
    // of the function object while it is suspended. It is empty for an entry shown without an
    // action, and then nothing happens.
    const UtilityAction::Run run = actions.at(*chosen).action;
    if (run)
        co_await run();
}

QCoro::Task<void> PosAppState::openDeletedLinesReport() {
    // The loader captures the store and not this screen, so it touches no member of the state when
    // the page asks for another range. The store has to outlive the page.
    PosStore* store = &m_store;
    ReportLoader loader = [store](QDateTime from, QDateTime to) -> QCoro::Task<QList<ReportRow>> {
        QList<ReportRow> rows;
        for (const DeletedLineRow& line : SaleReportOperations(*store).deletedLinesReport(from, to)) {
            // The keys must match those in the columns below. A line without an account gets a
            // null QVariant, which keeps the key in the row.
            rows.append({{QStringLiteral("at"), line.at},
                         {QStringLiteral("employee"), line.employee},
                         {QStringLiteral("account"), line.account ? QVariant(*line.account) : QVariant()},
                         {QStringLiteral("action"), line.action},
                         {QStringLiteral("detail"), line.detail}});
        }
        co_return rows;
    };
    // Each pair is the row key and the heading shown for it; the order here is separate from the
    // order in which the loader fills a row.
    const ReportColumns columns{{QStringLiteral("at"), QStringLiteral("Fecha")},
                                {QStringLiteral("employee"), QStringLiteral("Empleado")},
                                {QStringLiteral("account"), QStringLiteral("Cuenta")},
                                {QStringLiteral("action"), QStringLiteral("Tipo")},
                                {QStringLiteral("detail"), QStringLiteral("Detalle")}};
    // This is the page's own title. The menu entry is called "Líneas eliminadas", and that shorter
    // text is the one mayOpen() is asked about.
    const QString title = QStringLiteral("Histórico de líneas eliminadas");
    co_await openReport(*this, title, std::move(loader), columns);
}

QCoro::Task<void> PosAppState::openStaffConsumptionReport() {
    PosStore* store = &m_store;
    // Built like the loader above, with one row for each StaffConsumptionRow of the range. The
    // operations object is created anew on each call, so nothing is kept between two ranges.
    ReportLoader loader = [store](QDateTime from, QDateTime to) -> QCoro::Task<QList<ReportRow>> {
        QList<ReportRow> rows;
        for (const StaffConsumptionRow& row : SaleReportOperations(*store).staffConsumptionReport(from, to)) {
            rows.append({{QStringLiteral("employee"), row.employee},
                         {QStringLiteral("accounts"), row.accounts},
                         {QStringLiteral("amount"), row.amount}});
        }
        co_return rows;
    };
    // The same three keys as in the loader; a column added here needs its value added there.
    const ReportColumns columns{{QStringLiteral("employee"), QStringLiteral("Empleado")},
                                {QStringLiteral("accounts"), QStringLiteral("Cuentas")},
                                {QStringLiteral("amount"), QStringLiteral("Importe a precio de venta")}};
    // Shorter than the menu title held in staffReport, which is the text the permission check
    // uses.
    const QString title = QStringLiteral("Consumo de personal");
    co_await openReport(*this, title, std::move(loader), columns);
}

} // namespace norvan
