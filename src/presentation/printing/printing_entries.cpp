/*
 * Links the main screen to printing: it opens the printers page, resends or confirms print jobs,
 * and keeps count of papers that did not come out. The coroutines that act on jobs leave at once
 * when the context is busy or exiting, ask their question if they have one, then hand the real
 * work to `context.act` as an operation. The last three functions share the `unprintedPreBills`
 * map in the context's features, keyed by order id, where true means an uncertain print and false
 * a failed one.
 */
#include "presentation/printing/printing_entries.h"

#include "data/printing/print_job_operations.h"
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "presentation/printing/print_jobs_model.h"
#include "presentation/printing/printers_page.h"
#include "presentation/prompts.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_screen_data.h"
#include "services/printing/print_service.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace norvan {

QCoro::Task<void> printerSettings(MainContext& context) {
    if (context.busy() || context.exiting() || !context.signedIn())
        co_return;
    PosStore* store = &context.store();
    PosPrintService* printer = &context.printService();
    Prompts* prompts = &context.prompts();
    // The page closes itself ("Volver", a refused access): the opener waits for it to go.
    auto page = std::make_shared<QPointer<QWidget>>();
    // `close` exists before the page does, so both share a pointer that is filled just below. It
    // turns null once the page is destroyed, which makes a late or repeated close do nothing.
    // `deleteLater` is needed because the page itself calls this, and its code must finish before
    // it goes.
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    *page = new AccessScope(
        *store, QString(), true, false,
        [store, printer, prompts, close](QWidget* parent) {
            return new PrintersPage(*store, *printer, *prompts, close, parent);
        },
        close);
    QWidget* opened = page->data();
    co_await context.openPage(opened);
}

QCoro::Task<void> printJob(MainContext& context, PrintJob job, bool choosePrinter) {
    if (context.busy() || context.exiting())
        co_return;
    // The context may go away while the question is open, so `self` is tested after the wait and
    // before `context` is touched again.
    const QPointer<QObject> self(context.lifetime());
    if (PrintJobsModel::mayBeDuplicate(job)) {
        ConfirmRequest request;
        request.title = QStringLiteral("Posible duplicado");
        request.text = QStringLiteral(
            "Comprueba primero si ya salió esta comanda. La nueva copia se marcará como reimpresión.");
        request.yesLabel = QStringLiteral("Confirmar");
        const bool confirmed = co_await context.prompts().confirm(std::move(request));
        if (!self || !confirmed)
            co_return;
    }
    PosStore* store = &context.store();
    PosPrintService* printer = &context.printService();
    // Any job that needed the question got a "yes" to reach this line, so asking the same
    // predicate again gives the answer: true for a possible duplicate, false for a job that was
    // never asked about.
    const bool confirmed = PrintJobsModel::mayBeDuplicate(job);
    MainContext::Operation send = [store, printer, job, choosePrinter,
                                   confirmed](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        if (job.status == QLatin1String("sending")) {
            // A send of this process still holds it: the kitchen would get it twice.
            if (PosPrintService::sending(job.id))
                throw PosException(QStringLiteral("Este trabajo ya se está enviando."));
            // Reached only when no send of this process holds the job. Its stored status leaves
            // "sending" before the new submission, with the reason recorded beside it.
            PrintJobOperations(*store).setPrintStatus(
                job.id, QStringLiteral("uncertain"),
                QStringLiteral("Revisión manual: comprobar papel antes de reimprimir."));
        }
        co_await printer->submitJob(*store, job, confirmed, choosePrinter, authorization);
    };
    co_await context.act(std::move(send));
}

QCoro::Task<void> printPending(MainContext& context) {
    if (context.busy() || context.exiting())
        co_return;
    PosStore* store = &context.store();
    PosPrintService* printer = &context.printService();
    MainContext::Operation send = [store, printer](const OneOffAuthorization*) -> QCoro::Task<void> {
        // The list is read when the operation runs, not when the button was pressed. An empty list
        // throws, so the user gets a sentence instead of silence.
        const QList<PrintJob> jobs = PrintJobOperations(*store).pendingJobsToPrint();
        if (jobs.isEmpty())
            throw PosException(QStringLiteral("Ningún trabajo pendiente tiene dónde imprimirse: asigna una "
                                              "impresora a su destino en «Configurar impresoras»."));
        // Each job is awaited before the next starts, which keeps the order. With jobs A, B and C,
        // an exception from B leaves A submitted and C untried.
        for (const PrintJob& job : jobs)
            co_await printer->submitJob(*store, job);
    };
    co_await context.act(std::move(send));
}

QCoro::Task<void> confirmPrinted(MainContext& context, QString jobId) {
    if (context.busy() || context.exiting())
        co_return;
    const QPointer<QObject> self(context.lifetime());
    ConfirmRequest request;
    request.title = QStringLiteral("Confirmar salida física");
    request.text = QStringLiteral(
        "Confirma solo si has comprobado que esta comanda salió en papel. No se imprimirá de nuevo.");
    request.yesLabel = QStringLiteral("Confirmar");
    const bool confirmed = co_await context.prompts().confirm(std::move(request));
    if (!self || !confirmed)
        co_return;
    PosStore* store = &context.store();
    MainContext::Operation confirm = [store, jobId](const OneOffAuthorization*) -> QCoro::Task<void> {
        PrintJobOperations(*store).setPrintStatus(jobId, QStringLiteral("confirmed"),
                                                  QStringLiteral("Comprobada por el empleado."));
        // Nothing is awaited here; this statement makes the lambda a coroutine, so it can return
        // the task that an operation must be.
        co_return;
    };
    co_await context.act(std::move(confirm));
}

// An order has at most one entry, so a new result replaces the last: a failed print (false)
// followed by an uncertain one (true) leaves true, and a printed one removes the entry.
void notePreBillPrint(MainContext& context, const QString& orderId, std::optional<bool> uncertain) {
    MainFeatures& features = context.features();
    if (uncertain)
        features.unprintedPreBills.insert(orderId, *uncertain);
    else
        features.unprintedPreBills.remove(orderId);
    context.notifyChanged();
}

UnprintedDocuments unprintedPrints(MainContext& context) {
    // Works on a copy, so repeated calls never add up. With 1 failed and 2 uncertain documents
    // from the reload, and pre-bills {A: true, B: false}, the result is 2 failed and 3 uncertain.
    UnprintedDocuments counts = context.data().unprintedDocuments;
    for (const bool uncertain : std::as_const(context.features().unprintedPreBills))
        ++(uncertain ? counts.uncertain : counts.failed);
    return counts;
}

void keepOpenPreBills(MainContext& context) {
    const QList<TabOrder>& orders = context.data().orders;
    // An entry survives only while its order is among the loaded ones; an empty order list clears
    // the map. Listeners are not notified from here.
    context.features().unprintedPreBills.removeIf([&orders](const auto& entry) {
        return std::none_of(orders.begin(), orders.end(),
                            [&entry](const TabOrder& order) { return order.id == entry.key(); });
    });
}

} // namespace norvan
