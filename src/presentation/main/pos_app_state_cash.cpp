/*
 * Leads the user through opening the till, cash movements, counts that close the day or hand over
 * the shift, and the reading and printing of reports. Each flow that changes cash gathers its
 * answers first and then gives act one operation on CashOperations, which act may repeat with an
 * authorisation. Results come back through shared optionals, where empty means the operation did
 * not complete. m_cashBusy covers the time spent in prompts, since act raises m_busy only while it
 * works. Opening and counting also compare the access key with the one read at the start and stop
 * if it has changed.
 */
#include "data/cash/cash_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/platform_sentences.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/cash/cash_prints.h"
#include "presentation/cash/cash_report_table.h"
#include "presentation/main/main_flow.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts.h"
#include "presentation/shell/flow_flag.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <memory>

namespace norvan {
namespace {

// A missing field reads as an empty string, which callers use as "not there". Strings are returned
// without JSON quotes; other types go through jsonTextForm.
QString jsonText(const Json& report, const char* key) {
    const Json* field = jsonField(report, key);
    if (!field)
        return QString();
    return field->is_string() ? QString::fromStdString(field->get<std::string>()) : jsonTextForm(*field);
}

} // namespace

QCoro::Task<void> PosAppState::openCashDialog() {
    if (m_busy || m_cashBusy)
        co_return;
    const QPointer<PosAppState> self(this);
    if (!signedIn() || !m_store.can(permission::cashOpen)) {
        co_await adminLogin();
        // Tested again because the login may be abandoned or may end with a user who lacks the
        // right to open the till.
        if (!self || !signedIn() || !m_store.can(permission::cashOpen))
            co_return;
    }
    if (m_data.shift)
        co_return;
    // Cleared on every way out, a refusal or a vanished screen included.
    const FlowFlag clear(this, m_cashBusy);
    // Ties the flow to the access it began with: if the key differs after the proposal or the
    // count, the answers are dropped and no shift is opened.
    const QString key = m_store.accessKey();
    PosStore* store = &m_store;
    // Stays empty when act turns the call away or the operation fails. The flow then stops here,
    // act having already dealt with any failure.
    auto proposal = std::make_shared<std::optional<Json>>();
    // The operation and its options are named: GCC 12 mishandles temporaries in a co_await.
    Operation load = [store, proposal](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *proposal = CashOperations(*store).cashOpeningProposal(authorization);
        co_return;
    };
    ActOptions loadOptions;
    co_await act(std::move(load), std::move(loadOptions));
    if (!self || !*proposal || m_store.accessKey() != key)
        co_return;
    CashAmountRequest request;
    request.title = QStringLiteral("Abrir caja");
    request.label = QStringLiteral("Fondo inicial para empezar");
    request.explanation = QStringLiteral(
        "Indica el efectivo con el que empiezas ahora. No es la recaudación anterior. Si hay diferencia con "
        "el último recuento, se registra como ajuste sin cambiar el Z cerrado.");
    request.acceptLabel = QStringLiteral("Abrir caja");
    // The earlier figure is passed on only when it is a whole number; a missing or differently
    // typed field leaves the request as it was built.
    if (const Json* last = jsonField(**proposal, "lastOpening"); last && last->is_number_integer())
        request.lastOpening = last->get<qint64>();
    request.openingFund = true;
    const std::optional<CashCountInput> count = co_await m_prompts.cashAmount(std::move(request));
    if (!self || !count || m_store.accessKey() != key)
        co_return;
    // Made once: an authorised second run replays the same opening instead of opening twice.
    const QString operationId = newId();
    const qint64 declared = count->value();
    // Sent back with the declared amount, so openShift knows which previous record the proposal
    // shown to the user was based on. It is empty if the proposal had none.
    const QString previousId = jsonText(**proposal, "previousId");
    Operation open = [store, declared, operationId,
                      previousId](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        CashOperations(*store).openShift(declared, operationId, previousId, authorization);
        co_return;
    };
    ActOptions openOptions;
    co_await act(std::move(open), std::move(openOptions));
}

QCoro::Task<void> PosAppState::cashMovement(bool withdrawal) {
    if (m_busy || m_cashBusy)
        co_return;
    const QPointer<PosAppState> self(this);
    const FlowFlag clear(this, m_cashBusy);
    AmountRequest amount;
    amount.title = withdrawal ? QStringLiteral("Retirada") : QStringLiteral("Entrada");
    const std::optional<qint64> cents = co_await m_prompts.amount(std::move(amount));
    if (!self || !cents)
        co_return;
    TextRequest reasonRequest;
    reasonRequest.title = QStringLiteral("Movimiento de efectivo");
    reasonRequest.label = QStringLiteral("Motivo");
    const std::optional<QString> reason = co_await m_prompts.text(std::move(reasonRequest));
    if (!self || !reason)
        co_return;
    // The direction is carried by the sign alone: an entered 2500 reaches cashMove as -2500 for a
    // withdrawal and as 2500 for an entry.
    const qint64 moved = withdrawal ? -*cents : *cents;
    // Made outside the operation and captured by value, so an authorised second run sends the same
    // id, amount and reason as the first.
    const QString operationId = newId();
    const QString text = *reason;
    PosStore* store = &m_store;
    Operation move = [store, moved, text,
                      operationId](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        CashOperations(*store).cashMove(moved, text, operationId, authorization);
        co_return;
    };
    ActOptions moveOptions;
    co_await act(std::move(move), std::move(moveOptions));
}

QCoro::Task<void> PosAppState::cashCount(bool close) {
    // Without an open shift, both a close and a handover become an opening. This must come before
    // the flag is raised below, because openCashDialog returns at once when m_cashBusy is set.
    if (!m_data.shift) {
        co_await openCashDialog();
        co_return;
    }
    if (m_busy || m_cashBusy)
        co_return;
    const QPointer<PosAppState> self(this);
    const FlowFlag clear(this, m_cashBusy);
    const QString key = m_store.accessKey();
    // Read once, so the button text and the carry-over question agree even if m_data changes while
    // a prompt is open.
    const qsizetype openAccounts = m_data.orders.size();
    CashAmountRequest request;
    request.title =
        close ? QStringLiteral("Efectivo contado · cierre Z") : QStringLiteral("Efectivo contado · relevo");
    request.label = QStringLiteral("Total que has contado en el cajón");
    request.explanation =
        close ? QStringLiteral("No es una retirada. Cuenta el efectivo real para detectar el descuadre. El Z "
                               "cerrado no se puede editar.")
              : QStringLiteral("El efectivo contado pasa al siguiente turno; las cuentas siguen abiertas.");
    // With 0 open accounts, accepting the count of a close goes straight to closeDay, so the
    // button says so. With 3, the transfer question, its reason and a last confirmation still
    // follow.
    request.acceptLabel =
        close && openAccounts == 0 ? QStringLiteral("Cerrar Z") : QStringLiteral("Continuar");
    // The expected amount is shown only to those allowed to see the balance; others count without
    // a figure to compare with.
    if (m_store.can(permission::cashBalance))
        request.reference = m_data.expectedCash;
    request.breakdown = true;
    const std::optional<CashCountInput> count = co_await m_prompts.cashAmount(std::move(request));
    if (!self || !count || m_store.accessKey() != key)
        co_return;

    HandoverRequest handover;
    if (!close) {
        // A copy, so the index picked in the chooser still matches the list that was offered if
        // m_data is replaced meanwhile.
        const QList<Employee> employees = m_data.employees;
        ChooseRequest choice;
        choice.title = QStringLiteral("Empleado entrante");
        for (const Employee& employee : employees)
            choice.options.append(employee.name);
        const std::optional<int> chosen = co_await m_prompts.choose(std::move(choice));
        if (!self || !chosen || *chosen < 0 || *chosen >= employees.size())
            co_return;
        const Employee incoming = employees.at(*chosen);
        TextRequest pinRequest;
        pinRequest.title = QStringLiteral("Firma de ") + incoming.name;
        pinRequest.label = QStringLiteral("PIN del empleado entrante");
        pinRequest.secret = true;
        const std::optional<QString> pin = co_await m_prompts.text(std::move(pinRequest));
        if (!self || !pin)
            co_return;
        handover.incomingId = incoming.id;
        // Travels with the count to handoverShift, so a refusal there comes back through act,
        // after the final confirmation rather than at this prompt.
        handover.incomingPin = *pin;
    }
    CloseDayOptions options;
    // Closing with open accounts needs both a yes and a reason. Giving up either one ends the flow
    // before anything is written, and carryOpen is set only once both are there.
    if (close && openAccounts > 0) {
        ConfirmRequest carry;
        carry.title = QStringLiteral("Traspasar ") + countLabel(openAccounts, u"cuenta", u"cuentas") +
                      QStringLiteral(" al día siguiente");
        carry.text =
            QStringLiteral("El Z no cobrará estas cuentas ni las eliminará. Quedarán en la siguiente "
                           "jornada; al abrir caja declararás el fondo inicial.");
        carry.yesLabel = QStringLiteral("Traspasar");
        const bool carried = co_await m_prompts.confirm(std::move(carry));
        if (!self || !carried)
            co_return;
        TextRequest reasonRequest;
        reasonRequest.title = QStringLiteral("Traspaso de cuentas");
        reasonRequest.label = QStringLiteral("Motivo obligatorio");
        const std::optional<QString> reason = co_await m_prompts.text(std::move(reasonRequest));
        if (!self || !reason)
            co_return;
        options.carryOpen = true;
        options.reason = *reason;
    }
    // Covers the prompts since the count, and is the last key check for a close without open
    // accounts, which skips the confirmation below.
    if (m_store.accessKey() != key)
        co_return;
    // A handover, or a close that carries accounts over, repeats the amount for a last
    // confirmation. A plain close was already accepted under the "Cerrar Z" button.
    if (!close || options.carryOpen) {
        ConfirmRequest last;
        last.title =
            close ? QStringLiteral("Cerrar jornada definitivamente") : QStringLiteral("Confirmar relevo");
        last.text = QStringLiteral("Contado: ") + money(count->value()) +
                    QStringLiteral("\nEl arqueo quedará registrado e inmutable.");
        last.yesLabel = QStringLiteral("Confirmar");
        const bool confirmed = co_await m_prompts.confirm(std::move(last));
        if (!self || !confirmed || m_store.accessKey() != key)
            co_return;
    }
    PosStore* store = &m_store;
    // Created after the last prompt and captured by whichever operation runs, so a rerun after
    // authorisation keeps the same id.
    const QString operationId = newId();
    if (close) {
        options.countedTotal = count->countedTotal;
        options.deferNextOpening = true;
        const DenominationCount breakdown = count->breakdown;
        // Filled only when closeDay returns, so a refused or failed close opens no report.
        auto report = std::make_shared<std::optional<Json>>();
        ActOptions notice;
        notice.success = QStringLiteral("Jornada cerrada; Z guardado.");
        Operation closeDay = [store, breakdown, operationId, options,
                              report](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            *report = CashOperations(*store).closeDay(breakdown, operationId, options, authorization);
            co_return;
        };
        co_await act(std::move(closeDay), std::move(notice));
        if (!self || !*report)
            co_return;
        Json shown = **report;
        // act has lowered m_busy by now, and printing from the report depends on that:
        // printCashReport goes through act, which does nothing while busy. m_cashBusy stays raised
        // until the dialog is left, keeping other cash flows out.
        co_await cashReportDialog(std::move(shown));
        co_return;
    }
    handover.count = count->breakdown;
    handover.countedTotal = count->countedTotal;
    handover.operationId = operationId;
    ActOptions notice;
    notice.success =
        QStringLiteral("Turno relevado. Las cuentas siguen abiertas; identifica al siguiente camarero "
                       "con su PIN.");
    Operation hand = [store, handover](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // Unlike the other cash operations, the handover is awaited, so this object is kept in the
        // coroutine frame until it ends.
        CashOperations cash(*store);
        co_await cash.handoverShift(handover, authorization);
    };
    co_await act(std::move(hand), std::move(notice));
}

// Needs no busy test of its own: if act turns the call away, the holder stays empty and no dialog
// opens.
QCoro::Task<void> PosAppState::xReport() {
    const QPointer<PosAppState> self(this);
    PosStore* store = &m_store;
    auto report = std::make_shared<std::optional<Json>>();
    Operation read = [store, report](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *report = CashOperations(*store).xReport(authorization);
        co_return;
    };
    ActOptions readOptions;
    co_await act(std::move(read), std::move(readOptions));
    if (!self || !*report)
        co_return;
    Json shown = **report;
    co_await cashReportDialog(std::move(shown));
}

QCoro::Task<void> PosAppState::cashReportDialog(Json report) {
    const QString number = jsonText(report, "number");
    CashReportRequest request;
    // A report without a number is titled as an X report; a numbered one shows its number instead.
    request.title = (number.isEmpty() ? QStringLiteral("Informe X") : number) + QStringLiteral(" · ") +
                    cashReportDay(report) + QStringLiteral(" · FISCAL NO CONECTADO");
    request.report = report;
    const QPointer<PosAppState> self(this);
    const QString path = m_store.databasePath();
    // May be called at any time while the dialog holds it, so it owns copies of the report and the
    // path, and starts nothing once the state is gone.
    request.print = [self, report, path] {
        if (self)
            startMainFlow(self->printCashReport(report), path);
    };
    co_await m_prompts.cashReport(std::move(request));
}

QCoro::Task<void> PosAppState::openZReport(QString id) {
    const QPointer<PosAppState> self(this);
    PosStore* store = &m_store;
    auto report = std::make_shared<std::optional<Json>>();
    Operation read = [store, id, report](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *report = CashOperations(*store).zReport(id, authorization);
        co_return;
    };
    ActOptions readOptions;
    // Reading a stored report changes nothing on the screen behind it, so the reload after success
    // is left out. A failure still reloads in handleFailure.
    readOptions.reloadAfter = false;
    co_await act(std::move(read), std::move(readOptions));
    if (!self || !*report)
        co_return;
    Json shown = **report;
    co_await cashReportDialog(std::move(shown));
}

// Runs directly rather than through act, so it neither raises m_busy nor offers a supervisor's
// authorisation. A refusal gives a message and an empty page; other exceptions reach the caller.
QList<CashLedgerEntry> PosAppState::moreCashLedger(const CashLedgerEntry& last) {
    try {
        return CashOperations(m_store).cashLedgerPage(last, cashLedgerPage);
    } catch (const PosException& refused) {
        message(refused.message(), true);
        return {};
    }
}

// Handles refusals as moreCashLedger does: an empty list can mean a refusal that has already been
// told to the user.
QList<ZReportSummary> PosAppState::moreZReports(const QString& lastId) {
    try {
        return CashOperations(m_store).zReportSummaries(lastId, zReportPage);
    } catch (const PosException& refused) {
        message(refused.message(), true);
        return {};
    }
}

// Built on first use and owned by the state. While it exists, later calls return the same object
// and do not read the session's demo setting again.
PosPrintService& PosAppState::printService() {
    if (!m_printService) {
        // A public demo shows previews only: no paper, no printer status, no drawer.
        PrintServiceOptions options;
        options.demoOnly = m_store.session().publicDemo;
        m_printService = std::make_shared<PosPrintService>(std::move(options));
    }
    return *m_printService;
}

// Both notices are handed over ready-made because the outcome is known only after printing. Paper
// and holder belong to the operation, so an authorised rerun prints the same text.
QCoro::Task<void> PosAppState::printUnderReports(CashPrint paper, QString printedNotice,
                                                 QString cancelledNotice) {
    const QPointer<PosAppState> self(this);
    PosStore* store = &m_store;
    PosPrintService* printer = &printService();
    // True when it reached a printer, false when the print dialog was cancelled.
    auto printed = std::make_shared<std::optional<bool>>();
    Operation print = [store, printer, paper = std::move(paper),
                       printed](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // Comes before printing, so a missing right sends act to the supervisor prompt before any
        // paper comes out, and the rerun passes here with the authorisation.
        store->requirePermission(permission::cashReports, authorization);
        const DesignedPrint result = co_await printer->printConfigured(*store, paper.title, paper.text);
        *printed = result.printed;
    };
    ActOptions options;
    options.reloadAfter = false;
    co_await act(std::move(print), std::move(options));
    // Empty means that printing did not complete, and nothing is added here. Otherwise true picks
    // the delivered notice and false the cancelled one.
    if (self && *printed)
        message(**printed ? printedNotice : cancelledNotice);
}

QCoro::Task<void> PosAppState::printCashReport(Json report) {
    co_await printUnderReports(cashReportPrint(report),
                               platformSentence(PlatformSentence::cashReportDelivered),
                               QStringLiteral("Impresión cancelada. El informe sigue guardado."));
}

QCoro::Task<void> PosAppState::printCashVoucher(CashLedgerEntry entry) {
    co_await printUnderReports(cashVoucherPrint(entry), platformSentence(PlatformSentence::voucherDelivered),
                               QStringLiteral("Impresión cancelada."));
}

} // namespace norvan
