/*
 * Runs the cash flows of the main screen: opening a shift, moving cash, handing over, closing the
 * day, and showing or printing reports. A flow collects its answers through prompts, then gives a
 * store operation to MainContext::act, which may run it with a one-off authorization; results
 * return in shared values that stay unset when the operation did not complete. The screen may
 * vanish during an await, so a QPointer is tested before the context is used again. Opening,
 * movements and counts share the cashBusy flag and so exclude one another.
 */
#include "presentation/cash/cash_entries.h"

#include "data/cash/cash_operations.h"
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/platform_sentences.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/cash/cash_amount_model.h"
#include "presentation/cash/cash_prints.h"
#include "presentation/cash/cash_report_table.h"
#include "presentation/prompts.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/main_screen_data.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <algorithm>
#include <memory>

namespace norvan {
namespace {

// A missing field gives an empty string, which callers read as "none"; a value that is not a
// string, such as a number, goes through jsonTextForm.
QString jsonText(const Json& report, const char* key) {
    const Json* field = jsonField(report, key);
    if (!field)
        return QString();
    return field->is_string() ? QString::fromStdString(field->get<std::string>()) : jsonTextForm(*field);
}

// The report dialog's "Imprimir" and a ledger row's voucher, under the right to the reports.
QCoro::Task<void> printUnderReports(MainContext& context, CashPrint paper, QString printedNotice,
                                    QString cancelledNotice) {
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    PosPrintService* printer = &context.printService();
    // True when it reached a printer, false when the print dialog was cancelled.
    auto printed = std::make_shared<std::optional<bool>>();
    // The permission is checked inside the operation, not before it, so that the check sees
    // whatever authorization act passes to this run.
    MainContext::Operation print = [store, printer, paper = std::move(paper),
                                    printed](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        store->requirePermission(permission::cashReports, authorization);
        const DesignedPrint result = co_await printer->printConfigured(*store, paper.title, paper.text);
        *printed = result.printed;
    };
    ActOptions options;
    options.reloadAfter = false;
    co_await context.act(std::move(print), std::move(options));
    // Three outcomes: unset means the operation stopped before a print result, and nothing more is
    // said here; true and false choose between the printed and the cancelled notice.
    if (self && *printed)
        context.message(**printed ? printedNotice : cancelledNotice);
}

// The last word before a count is stored: with the difference its sheet showed, when it showed one.
QCoro::Task<bool> confirmCount(MainContext& context, QString title, qint64 counted,
                               std::optional<qint64> reference) {
    // Without a reference the text has only the counted total and the warning. With 100,00
    // expected and 95,00 counted it also shows both the expected cash and -5,00, in the same words
    // as the count's sheet.
    ConfirmRequest last;
    last.title = std::move(title);
    last.text = QStringLiteral("Contado: ") + money(counted) + QLatin1Char('\n') +
                (reference ? countAgainstDrawer(*reference, counted, u"\n") + QLatin1Char('\n') : QString()) +
                QStringLiteral("El arqueo quedará registrado e inmutable.");
    last.yesLabel = QStringLiteral("Confirmar");
    const bool confirmed = co_await context.prompts().confirm(std::move(last));
    co_return confirmed;
}

// The incoming employee's PIN checked while the signature's sheet stays open: a wrong PIN or a
// lock-out is said there and costs no count.
QCoro::Task<QString> incomingRefusal(PosStore* store, QString employeeId, QString pin) {
    // Only whether the check throws matters; the employee it returns is not used. An empty answer
    // means the PIN was accepted, and other text is the refusal to show in the open sheet.
    try {
        const Employee checked = co_await store->verifyEmployeePin(employeeId, pin);
    } catch (const PosException& refused) {
        co_return refused.message();
    }
    co_return QString();
}

// After the count: who takes the drawer, their signature, the confirmation and the handover. A
// refusal of the handover itself comes back to the choice of the incoming employee with the count
// kept, as long as the session and the shift are the ones counted.
QCoro::Task<void> handOver(MainContext& context, CashCountInput count, std::optional<qint64> reference) {
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    // The session and shift the count belongs to. They are read once, before the first prompt, and
    // same() compares against them after each one.
    const QString key = store->accessKey();
    const QString shiftId = context.data().shift ? context.data().shift->id : QString();
    // The lifetime is tested first because the store and the context may be gone with the screen;
    // the order of these conditions must stay.
    const auto same = [&] {
        return self && store->accessKey() == key && context.data().shift &&
               context.data().shift->id == shiftId;
    };
    // Whoever counted hands the drawer over: they are not the one to take it.
    const QString outgoing = store->session().actor ? store->session().actor->id : QString();
    // One pass is one attempt with one incoming employee. A cancelled PIN or a refused handover
    // starts another pass with the same count; a cancelled choice or confirmation ends the flow.
    while (same()) {
        // A copy, so the index that comes back still points at the right person if the context
        // reloads its employees during the prompt. The options must be added in the order of this
        // filtered list.
        QList<Employee> employees = context.data().employees;
        employees.removeIf([&outgoing](const Employee& employee) { return employee.id == outgoing; });
        ChooseRequest choice;
        choice.title = QStringLiteral("Empleado entrante");
        choice.subtitle = QStringLiteral("Contado: ") + money(count.value());
        for (const Employee& employee : employees)
            choice.options.append(employee.name);
        const std::optional<int> chosen = co_await context.prompts().choose(std::move(choice));
        if (!same() || !chosen || *chosen < 0 || *chosen >= employees.size())
            co_return;
        const Employee incoming = employees.at(*chosen);
        PinRequest signature;
        signature.title = QStringLiteral("Firma de ") + incoming.name;
        signature.subtitle = QStringLiteral("PIN del empleado entrante");
        signature.submitLabel = QStringLiteral("Firmar");
        // The callback captures the store and the id by value because it runs later, while the PIN
        // sheet is open, and may run several times. It only checks the PIN; the handover itself
        // happens after the confirmation.
        signature.check = [store, id = incoming.id](QString typed) {
            return incomingRefusal(store, id, std::move(typed));
        };
        const std::optional<QString> pin = co_await context.prompts().pin(std::move(signature));
        if (!same())
            co_return;
        if (!pin)
            continue; // back to the choice: another employee may take the drawer
        const QString title = QStringLiteral("Confirmar relevo");
        const qint64 counted = count.value();
        const bool confirmed = co_await confirmCount(context, title, counted, reference);
        if (!same() || !confirmed)
            co_return;
        HandoverRequest handover;
        handover.incomingId = incoming.id;
        handover.incomingPin = *pin;
        // A count by denominations fills the breakdown and a typed amount fills the total, so both
        // are passed on and one of them is empty.
        handover.count = count.breakdown;
        handover.countedTotal = count.countedTotal;
        // Created outside the operation and captured with the request, so if act runs the
        // operation again with an authorization it carries the same id. A new pass of the loop
        // makes a new one.
        handover.operationId = newId();
        // Set only after handoverShift has returned without throwing. A refusal leaves it false,
        // and the loop goes back to the choice of employee.
        auto done = std::make_shared<bool>(false);
        ActOptions notice;
        notice.success =
            QStringLiteral("Turno relevado. Las cuentas siguen abiertas; identifica al siguiente camarero "
                           "con su PIN.");
        notice.successAloud = true; // it says what to do next
        MainContext::Operation hand = [store, handover,
                                       done](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            CashOperations cash(*store);
            co_await cash.handoverShift(handover, authorization);
            *done = true;
        };
        co_await context.act(std::move(hand), std::move(notice));
        if (*done)
            co_return;
    }
}

} // namespace

QCoro::Task<void> openCashDialog(MainContext& context) {
    // Another cash flow is under way, so a second tap is dropped without a message.
    if (context.busy() || context.features().cashBusy)
        co_return;
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    // Someone without the right to open may log in with another account. The right is tested again
    // afterwards because the login can be cancelled or bring in an account that lacks it too.
    if (!context.signedIn() || !store->can(permission::cashOpen)) {
        co_await context.adminLogin();
        if (!self || !context.signedIn() || !store->can(permission::cashOpen))
            co_return;
    }
    // Tested after the login, during which a shift may have appeared.
    if (context.data().shift)
        co_return;
    // Cleared on every way out, a refusal or a vanished screen included.
    const FlowFlag clear(context.lifetime(), context.features().cashBusy);
    // Taken after the possible login, so that the login's own change of session does not end the
    // flow at the comparisons below.
    const QString key = store->accessKey();
    auto proposal = std::make_shared<std::optional<Json>>();
    MainContext::Operation load = [store,
                                   proposal](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *proposal = CashOperations(*store).cashOpeningProposal(authorization);
        // Nothing above is awaited; this co_return is what makes the lambda a coroutine, as the
        // task it returns requires. The other operations around a synchronous call end the same
        // way.
        co_return;
    };
    ActOptions loadOptions;
    co_await context.act(std::move(load), std::move(loadOptions));
    // The proposal stays unset when the operation was refused, and a changed key means it was read
    // for another session.
    if (!self || !*proposal || store->accessKey() != key)
        co_return;
    CashAmountRequest request;
    request.title = QStringLiteral("Abrir caja");
    request.label = QStringLiteral("Fondo inicial para empezar");
    request.explanation = QStringLiteral(
        "Indica el efectivo con el que empiezas ahora. No es la recaudación anterior. Si hay diferencia con "
        "el último recuento, se registra como ajuste sin cambiar el Z cerrado.");
    request.acceptLabel = QStringLiteral("Abrir caja");
    // A missing or non-integer value leaves lastOpening unset, and the amount sheet then offers no
    // button for the last float.
    if (const Json* last = jsonField(**proposal, "lastOpening"); last && last->is_number_integer())
        request.lastOpening = last->get<qint64>();
    request.openingFund = true;
    const std::optional<CashCountInput> count = co_await context.prompts().cashAmount(std::move(request));
    if (!self || !count || store->accessKey() != key)
        co_return;
    // Made once: an authorised second run replays the same opening instead of opening twice.
    const QString operationId = newId();
    const qint64 declared = count->value();
    // Read from the same proposal that supplied the suggested float, so the opening refers to the
    // state the user was shown.
    const QString previousId = jsonText(**proposal, "previousId");
    MainContext::Operation open = [store, declared, operationId, previousId](
                                      const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        CashOperations(*store).openShift(declared, operationId, previousId, authorization);
        co_return;
    };
    ActOptions openOptions;
    co_await context.act(std::move(open), std::move(openOptions));
}

QCoro::Task<void> cashMovement(MainContext& context, bool withdrawal) {
    if (context.busy() || context.features().cashBusy)
        co_return;
    const QPointer<QObject> self(context.lifetime());
    const FlowFlag clear(context.lifetime(), context.features().cashBusy);
    const QString direction = withdrawal ? QStringLiteral("Retirada") : QStringLiteral("Entrada");
    AmountRequest amount;
    amount.title = direction;
    // Amount and reason are asked in turn, and cancelling either ends the flow before anything is
    // stored.
    const std::optional<qint64> cents = co_await context.prompts().amount(std::move(amount));
    if (!self || !cents)
        co_return;
    // Whoever types the reason sees what it will be recorded against.
    TextRequest reasonRequest;
    reasonRequest.title =
        QStringLiteral("Movimiento de efectivo · ") + direction + QLatin1Char(' ') + money(*cents);
    reasonRequest.label = QStringLiteral("Motivo");
    const std::optional<QString> reason = co_await context.prompts().text(std::move(reasonRequest));
    if (!self || !reason)
        co_return;
    // Direction is carried by the sign: 20,00 is stored as -2000 cents for a withdrawal and 2000
    // for an entry.
    const qint64 moved = withdrawal ? -*cents : *cents;
    // Made before the operation, so a repeated run under an authorization records the same
    // movement rather than a second one.
    const QString operationId = newId();
    const QString text = *reason;
    PosStore* store = &context.store();
    MainContext::Operation move =
        [store, moved, text, operationId](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        CashOperations(*store).cashMove(moved, text, operationId, authorization);
        co_return;
    };
    ActOptions moveOptions;
    co_await context.act(std::move(move), std::move(moveOptions));
}

namespace {

// The accounts a Z would carry, as the staff know them, with what is still to be collected.
QString carriedAccountLines(const QList<TabOrder>& accounts) {
    // A long night's list stays a sheet, not a page: the rest are counted.
    constexpr qsizetype shown = 8;
    QStringList lines;
    // QList::first(n) needs n within the size, hence the minimum. Eleven accounts give eight lines
    // and a last one for the other 3.
    for (const TabOrder& account : accounts.first(std::min(shown, accounts.size())))
        lines.append(account.label + QStringLiteral(" · ") + money(account.pending()));
    if (accounts.size() > shown)
        lines.append(QStringLiteral("y ") +
                     countLabel(accounts.size() - shown, u"cuenta más", u"cuentas más"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Counts the drawer for a handover, or for the Z when close is true. The Z path asks in a fixed
// order: the count, the carrying of open accounts with its reason, then the final confirmation.
// Nothing is stored until that last answer, so each earlier step can still be cancelled.
QCoro::Task<void> cashCount(MainContext& context, bool close) {
    // Handled before cashBusy is set below: openCashDialog tests that flag itself and would return
    // at once if this flow already held it.
    if (!context.data().shift) {
        co_await openCashDialog(context);
        co_return;
    }
    if (context.busy() || context.features().cashBusy)
        co_return;
    const QPointer<QObject> self(context.lifetime());
    const FlowFlag clear(context.lifetime(), context.features().cashBusy);
    PosStore* store = &context.store();
    const QString key = store->accessKey();
    const qsizetype openAccounts = context.data().orders.size();
    // Asked before the count: a handover with nobody to take the drawer would throw the count away.
    const QString counting = store->session().actor ? store->session().actor->id : QString();
    if (!close && std::none_of(context.data().employees.cbegin(), context.data().employees.cend(),
                               [&counting](const Employee& employee) { return employee.id != counting; })) {
        context.message(QStringLiteral("No hay otro empleado que reciba la caja: da de alta a quien entra o "
                                       "cierra la jornada con la Z."),
                        true);
        co_return;
    }
    CashAmountRequest request;
    request.title =
        close ? QStringLiteral("Efectivo contado · cierre Z") : QStringLiteral("Efectivo contado · relevo");
    request.label = QStringLiteral("Total que has contado en el cajón");
    request.explanation =
        close ? QStringLiteral("No es una retirada. Cuenta el efectivo real para detectar el descuadre. El Z "
                               "cerrado no se puede editar.")
              : QStringLiteral("El efectivo contado pasa al siguiente turno; las cuentas siguen abiertas.");
    // The Z closes at its confirmation only, whether accounts are carried or not.
    request.acceptLabel = QStringLiteral("Continuar");
    // Without the right to the balance the reference stays empty, and neither the sheet nor the
    // confirmation reveals the expected cash.
    if (store->can(permission::cashBalance))
        request.reference = context.data().expectedCash;
    request.breakdown = true;
    // Kept before the request is moved away, so the confirmation compares with the figure the
    // sheet showed even if the context has reloaded since.
    const std::optional<qint64> reference = request.reference;
    const std::optional<CashCountInput> count = co_await context.prompts().cashAmount(std::move(request));
    // A count made under one session is not carried into another: a changed key ends the flow here
    // without a message.
    if (!self || !count || store->accessKey() != key)
        co_return;

    if (!close) {
        const CashCountInput counted = *count;
        co_await handOver(context, counted, reference);
        co_return;
    }
    CloseDayOptions options;
    // Cancelled after the count: the count is gone, and the user is told so in words, not by the app
    // bar's mark that one may glance past.
    const auto dropped = [&context, counted = count->value()] {
        // Holds the counted amount by value but the context by reference, so it may be called only
        // after self has been tested, as the callers below do.
        Notice told;
        told.text = QStringLiteral("Z sin cerrar: el recuento de ") + money(counted) +
                    QStringLiteral(" no se ha guardado.");
        told.aloud = true;
        context.notify(told);
    };
    // Accounts still open need a clear yes and a reason. With none open, carryOpen and reason keep
    // their defaults and the flow goes straight to the confirmation.
    if (openAccounts > 0) {
        ConfirmRequest carry;
        carry.title = QStringLiteral("Traspasar ") + countLabel(openAccounts, u"cuenta", u"cuentas") +
                      QStringLiteral(" al día siguiente");
        carry.text =
            carriedAccountLines(context.data().orders) + QStringLiteral("\n\n") +
            QStringLiteral("El Z no cobrará estas cuentas ni las eliminará. Quedarán en la siguiente "
                           "jornada; al abrir caja declararás el fondo inicial.");
        carry.yesLabel = QStringLiteral("Traspasar");
        const bool carried = co_await context.prompts().confirm(std::move(carry));
        if (!self)
            co_return;
        if (!carried) {
            dropped();
            co_return;
        }
        TextRequest reasonRequest;
        reasonRequest.title = QStringLiteral("Traspaso de cuentas");
        reasonRequest.label = QStringLiteral("Motivo obligatorio");
        const std::optional<QString> reason = co_await context.prompts().text(std::move(reasonRequest));
        if (!self)
            co_return;
        if (!reason) {
            dropped();
            co_return;
        }
        options.carryOpen = true;
        options.reason = *reason;
    }
    // The two prompts above test only the lifetime, so the session is compared here before the
    // last question is asked.
    if (store->accessKey() != key)
        co_return;
    {
        const QString title = QStringLiteral("Cerrar jornada definitivamente");
        const qint64 counted = count->value();
        const bool confirmed = co_await confirmCount(context, title, counted, reference);
        // Tested before the answer itself, so the notice about the lost count is not shown to
        // whoever has signed in meanwhile.
        if (!self || store->accessKey() != key)
            co_return;
        if (!confirmed) {
            dropped();
            co_return;
        }
    }
    // Made once outside the operation, as in openCashDialog, so that a second run under an
    // authorization refers to the same closing.
    const QString operationId = newId();
    options.countedTotal = count->countedTotal;
    options.deferNextOpening = true;
    const DenominationCount breakdown = count->breakdown;
    // Filled only when closeDay returns. After a refusal it stays unset, and the flow ends without
    // opening a report.
    auto report = std::make_shared<std::optional<Json>>();
    ActOptions notice;
    notice.success = QStringLiteral("Jornada cerrada; Z guardado.");
    MainContext::Operation closeDay = [store, breakdown, operationId, options, report](
                                          const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *report = CashOperations(*store).closeDay(breakdown, operationId, options, authorization);
        co_return;
    };
    co_await context.act(std::move(closeDay), std::move(notice));
    if (!self || !*report)
        co_return;
    Json shown = **report;
    co_await cashReportDialog(context, std::move(shown));
}

// Reads the report through act and shows it. It neither tests nor sets cashBusy, so a count in
// progress does not block it.
QCoro::Task<void> xReport(MainContext& context) {
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    auto report = std::make_shared<std::optional<Json>>();
    MainContext::Operation read = [store,
                                   report](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *report = CashOperations(*store).xReport(authorization);
        co_return;
    };
    ActOptions readOptions;
    co_await context.act(std::move(read), std::move(readOptions));
    if (!self || !*report)
        co_return;
    Json shown = **report;
    co_await cashReportDialog(context, std::move(shown));
}

QCoro::Task<void> cashReportDialog(MainContext& context, Json report) {
    const QString number = jsonText(report, "number");
    CashReportRequest request;
    // A report without a number is titled as an X; a numbered one shows its own number.
    request.title = (number.isEmpty() ? QStringLiteral("Informe X") : number) + QStringLiteral(" · ") +
                    cashReportDay(report) + QStringLiteral(" · FISCAL NO CONECTADO");
    request.report = report;
    const QPointer<QObject> self(context.lifetime());
    MainContext* shown = &context;
    const QString path = context.store().databasePath();
    // The callback may run while the dialog is open, so it tests the lifetime before it uses the
    // raw context pointer. It holds its own copy of the report and starts the printing as a
    // separate flow, because a plain callback cannot await one.
    request.print = [self, shown, report, path] {
        if (self)
            startMainFlow(printCashReport(*shown, report), path);
    };
    co_await context.prompts().cashReport(std::move(request));
}

// Fetches a stored Z by its id and shows it in the same dialog as a fresh one. An unset report
// after act means the read did not complete, and no dialog opens.
QCoro::Task<void> openZReport(MainContext& context, QString id) {
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    auto report = std::make_shared<std::optional<Json>>();
    MainContext::Operation read = [store, id,
                                   report](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *report = CashOperations(*store).zReport(id, authorization);
        co_return;
    };
    ActOptions readOptions;
    readOptions.reloadAfter = false;
    co_await context.act(std::move(read), std::move(readOptions));
    if (!self || !*report)
        co_return;
    Json shown = **report;
    co_await cashReportDialog(context, std::move(shown));
}

// Asks for the page that follows the given entry, directly and without act, so a refusal has to be
// caught here. It is shown as a message and the caller gets an empty list, the same answer as when
// no entries remain.
QList<CashLedgerEntry> moreCashLedger(MainContext& context, const CashLedgerEntry& last) {
    try {
        return CashOperations(context.store()).cashLedgerPage(last, cashLedgerPage);
    } catch (const PosException& refused) {
        context.message(refused.message(), true);
        return {};
    }
}

// Continues after the report with the given id and treats a refusal as moreCashLedger does: a
// message and an empty list.
QList<ZReportSummary> moreZReports(MainContext& context, const QString& lastId) {
    try {
        return CashOperations(context.store()).zReportSummaries(lastId, zReportPage);
    } catch (const PosException& refused) {
        context.message(refused.message(), true);
        return {};
    }
}

// The report is taken by value because the coroutine goes on after its first suspension, when the
// caller's own copy may already be gone.
QCoro::Task<void> printCashReport(MainContext& context, Json report) {
    co_await printUnderReports(context, cashReportPrint(report),
                               platformSentence(PlatformSentence::cashReportDelivered),
                               QStringLiteral("Impresión cancelada. El informe sigue guardado."));
}

// Takes the entry by value for the same reason: the ledger row it came from may be reloaded while
// the print dialog is open.
QCoro::Task<void> printCashVoucher(MainContext& context, CashLedgerEntry entry) {
    co_await printUnderReports(context, cashVoucherPrint(entry),
                               platformSentence(PlatformSentence::voucherDelivered),
                               QStringLiteral("Impresión cancelada."));
}

} // namespace norvan
