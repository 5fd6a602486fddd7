// Documents: the history, one document's page, and what turns a stored receipt into a refund or a
// customer document.
#include "presentation/documents/documents_entries.h"

#include "data/documents/customer_document_operations.h"
#include "data/documents/document_header.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/refund_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/documents/document_actions_model.h"
#include "presentation/documents/document_detail_page.h"
#include "presentation/documents/document_history_view.h"
#include "presentation/documents/invoice_dialog_model.h"
#include "presentation/prompts.h"
#include "presentation/prompts/sale_dialog_inputs.h"
#include "presentation/shell/main_context.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <algorithm>
#include <memory>

namespace norvan {

namespace {

// A page that closes itself: the opener waits for it to go.
std::function<void()> documentPageCloser(std::shared_ptr<QPointer<QWidget>> page) {
    // The holder is captured by shared pointer because the page receives this function in its
    // constructor, before the opener can store the page's address. deleteLater keeps the page
    // alive until control is back in the event loop, so a handler of the page itself can call
    // this.
    return [page] {
        if (*page)
            (*page)->deleteLater();
    };
}

// Gives a value only for an integer: an absent field, 2.5 or the text "250" gives nothing, and the
// callers choose their own fallback. It also reads quantities and VAT, not just cents.
std::optional<qint64> snapshotCents(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_number_integer() ? std::optional(value->get<qint64>()) : std::nullopt;
}

// What earlier refunds of a receipt gave back: units by line index, and money (positive).
struct RefundedBefore {
    // The key is the line's position in the receipt's "lines" array, counted from 0.
    QMap<qint64, qint64> units;
    qint64 amount = 0;
};

RefundedBefore refundedByEarlierRefunds(const QList<Receipt>& refunds) {
    RefundedBefore before;
    for (const Receipt& refund : refunds) {
        // Refund totals are negative, so subtracting them builds a positive sum: totals of -500
        // and -250 leave 750.
        before.amount = subtractCents(before.amount, refund.total);
        // The selection is JSON kept as text inside the snapshot, so it needs parsing of its own.
        // A refund without such an object still counts in the money but adds no units.
        const Json* selectionText = jsonField(refund.snapshot, "selection");
        const Json selection =
            selectionText && selectionText->is_string() ? parseJson(jsonTextForm(*selectionText)) : Json();
        if (!selection.is_object())
            continue;
        for (const auto& [index, units] : selection.items()) {
            if (units.is_number_integer())
                before.units[QString::fromStdString(index).toLongLong()] += units.get<qint64>();
        }
    }
    return before;
}

// The receipt's lines with units still to give back, as an account that is never stored: the
// units dialog takes accounts.
TabOrder refundableAccount(const Receipt& receipt, const RefundedBefore& before) {
    TabOrder account;
    account.label = receipt.label;
    account.tariff = Tariff::barra;
    const Json* lines = jsonField(receipt.snapshot, "lines");
    if (!lines || !lines->is_array())
        return account;
    for (qint64 index = 0; index < static_cast<qint64>(lines->size()); ++index) {
        const Json& sold = (*lines)[static_cast<size_t>(index)];
        const qint64 quantity = snapshotCents(sold, "quantity").value_or(0);
        // Three sold and one given back leave 2. A line with no integer quantity counts as 0 and
        // is left out, like one fully refunded.
        const qint64 remaining = quantity - before.units.value(index);
        if (remaining <= 0)
            continue;
        OrderLine line;
        line.id = QString::number(index);
        const Json* name = jsonField(sold, "name");
        line.name = name ? jsonTextForm(*name) : QString();
        line.quantity = remaining;
        line.unitCents = snapshotCents(sold, "unitCents").value_or(0);
        line.vat = snapshotCents(sold, "vat").value_or(0);
        const Json* note = jsonField(sold, "note");
        line.note = note && note->is_string() ? jsonTextForm(*note) : QString();
        account.lines.append(line);
    }
    return account;
}

// Whether the employee may refund now: under their own right, or a supervisor's authorisation that
// the refund then carries. A supervisor not granted leaves it undone, and the funnel says so.
struct RefundRight {
    // Stays false unless the permission check passed; an empty authorization with settled true
    // means the employee's own right was enough.
    bool settled = false;
    std::optional<OneOffAuthorization> authorization;
};

QCoro::Task<RefundRight> refundRight(MainContext& context) {
    PosStore* store = &context.store();
    // Shared with the operation, so what it writes can still be read here once act has finished.
    auto right = std::make_shared<RefundRight>();
    MainContext::Operation ask = [store,
                                  right](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        // When this throws, the next line is not reached and settled stays false.
        store->requirePermission(permission::refund, authorization);
        right->settled = true;
        // Copied by value, because the operation is only lent a pointer and refundForm needs the
        // authorisation later, after another prompt.
        if (authorization)
            right->authorization = *authorization;
        co_return;
    };
    ActOptions options;
    // This operation only checks a right and saves no refund, so there is no new data to read
    // again.
    options.reloadAfter = false;
    options.failureDetail = [] { return QStringLiteral(" Devolución no registrada."); };
    co_await context.act(std::move(ask), std::move(options));
    co_return RefundRight(*right);
}

// With a limit of 1500 and 300 unpaid, the sentence names both amounts; with nothing unpaid, the
// middle part is dropped.
QString refundLimitSentence(qint64 limit, qint64 unpaid) {
    QString sentence = QStringLiteral("Solo se puede devolver lo cobrado: ") + money(limit);
    if (unpaid >= 1)
        sentence += QStringLiteral(". El impago (") + money(unpaid) + QStringLiteral(") no se devuelve");
    return sentence + QStringLiteral(". Elige menos unidades.");
}

} // namespace

QWidget* receiptList(MainContext& context, QWidget* parent) {
    return new DocumentHistoryView(context, HistoryPeriod::jornada, QStringLiteral("all"), std::nullopt,
                                   parent);
}

QCoro::Task<void> openHistory(MainContext& context, HistoryPeriod period, QString type,
                              std::optional<QString> hint) {
    if (context.busy() || context.exiting() || !context.signedIn())
        co_return;
    auto page = std::make_shared<QPointer<QWidget>>();
    *page =
        new DocumentHistoryPage(context, period, std::move(type), std::move(hint), documentPageCloser(page));
    QWidget* opened = page->data();
    co_await context.openPage(opened);
}

QCoro::Task<void> openDocument(MainContext& context, QString id, std::function<void()> changed,
                               QString notice) {
    // A busy context does not stop this page, whereas openHistory returns at once in that case.
    if (context.exiting() || !context.signedIn())
        co_return;
    auto page = std::make_shared<QPointer<QWidget>>();
    auto* detail = new DocumentDetailPage(context, id, std::move(changed), documentPageCloser(page));
    // The notice is set before openPage, so the page already carries it when it appears.
    if (!notice.isEmpty())
        detail->showNotice(notice);
    *page = detail;
    QWidget* opened = page->data();
    co_await context.openPage(opened);
}

// The steps run in a fixed order: units, amount check, method, reason, permission, confirmation,
// and only then the write. Each early return comes before the last act, so it answers none with no
// refund saved.
QCoro::Task<std::optional<Receipt>> refundForm(MainContext& context, Receipt receipt) {
    const QPointer<QObject> self(context.lifetime());
    PosStore* store = &context.store();
    const QString accessKey = store->accessKey();
    // Tested after each wait, since the coroutine may resume when the context is gone or the
    // store's access key has changed. self comes first, so the store is not read once the lifetime
    // object has been destroyed.
    const auto shown = [&self, store, accessKey] { return self && store->accessKey() == accessKey; };
    // What the store would refuse whatever units are chosen is said before anything is asked, and
    // again before money leaves: a card or Bizum refund is made outside before it is recorded.
    const auto refused = [&context, store, receiptId = receipt.id] {
        // True means the reason has already been shown and the caller just stops. A refusal can
        // arrive as a returned sentence or as an exception, and both end the same way.
        try {
            if (const std::optional<QString> refusal = RefundOperations(*store).refundRefusal(receiptId)) {
                context.message(*refusal, true);
                return true;
            }
            return false;
        } catch (const PosException& refusal) {
            context.message(refusal.message(), true);
            return true;
        }
    };
    if (refused())
        co_return std::nullopt;
    RefundedBefore before;
    try {
        before = refundedByEarlierRefunds(RefundOperations(*store).refundsOf(receipt.id));
    } catch (const PosException& refusal) {
        context.message(refusal.message(), true);
        co_return std::nullopt;
    }
    const TabOrder account = refundableAccount(receipt, before);
    if (account.lines.isEmpty()) {
        context.message(QStringLiteral("Todas las unidades ya están devueltas."));
        co_return std::nullopt;
    }
    // A snapshot without an integer "paid" falls back to the receipt's total.
    const qint64 paid = snapshotCents(receipt.snapshot, "paid").value_or(receipt.total);
    const qint64 unpaid = snapshotCents(receipt.snapshot, "writeOff").value_or(0);
    // With 2000 paid and 500 already given back, 1500 remains. The floor of 0 keeps a negative
    // amount out of the texts.
    const qint64 limit = std::max<qint64>(0, subtractCents(paid, before.amount));

    SplitUnitsRequest units;
    units.order = account;
    units.title = QStringLiteral("Devolver unidades · ") + receipt.number;
    units.confirmLabel = QStringLiteral("Continuar devolución");
    units.explanation = QStringLiteral("Solo unidades aún no devueltas. Se puede devolver hasta ") +
                        money(limit) + QStringLiteral(": lo realmente cobrado") +
                        (unpaid >= 1 ? QStringLiteral(", sin el impago") : QString()) + QLatin1Char('.');
    const std::optional<UnitsByLine> chosen = co_await context.prompts().splitUnits(std::move(units));
    if (!shown() || !chosen)
        co_return std::nullopt;

    const Json* soldLines = jsonField(receipt.snapshot, "lines");
    QMap<qint64, qint64> selection;
    qint64 amount = 0;
    try {
        for (auto it = chosen->cbegin(); it != chosen->cend(); ++it) {
            // Lines left at zero units take no part in the refund and are not put in the
            // selection.
            if (it.value() <= 0)
                continue;
            bool number = false;
            // The key is the id given by refundableAccount. It must parse as a number and lie
            // inside the sold lines before it is used to index the array.
            const qint64 index = it.key().toLongLong(&number);
            if (!number || !soldLines || !soldLines->is_array() || index < 0 ||
                index >= static_cast<qint64>(soldLines->size()))
                throw PosException(QStringLiteral("No puedes devolver más unidades de las vendidas."));
            // The price comes from the sold line in the snapshot, and the call gets both counts:
            // for a line with one unit given back and two chosen now, it receives 1 and 2.
            amount = addCents(amount, refundUnitAmount((*soldLines)[static_cast<size_t>(index)],
                                                       before.units.value(index), it.value()));
            selection.insert(index, it.value());
        }
    } catch (const PosException& refusal) {
        context.message(refusal.message(), true);
        co_return std::nullopt;
    }
    // Earlier refunds count against what was paid: with 2000 paid, 1500 given back and 600 chosen,
    // 2100 exceeds 2000 and the refund is refused. An amount of 0 is refused too, which also
    // covers a choice with no units.
    if (amount < 1 || paid < addCents(amount, before.amount)) {
        context.message(refundLimitSentence(limit, unpaid), true);
        co_return std::nullopt;
    }

    // The position picked in the dialog indexes this list, so it must keep the same order as the
    // options below.
    const QStringList methods{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")};
    ChooseRequest how;
    how.title = QStringLiteral("Devolver mediante");
    how.options = {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta · devolver fuera del TPV"),
                   QStringLiteral("Bizum · devolver fuera del TPV")};
    const std::optional<int> picked = co_await context.prompts().choose(std::move(how));
    if (!shown() || !picked || *picked < 0 || *picked >= methods.size())
        co_return std::nullopt;
    const QString method = methods.at(*picked);

    TextRequest why;
    why.title = QStringLiteral("Devolución");
    why.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> reason = co_await context.prompts().text(std::move(why));
    if (!shown() || !reason)
        co_return std::nullopt;

    if (refused())
        co_return std::nullopt;

    // The right is settled before any sheet that declares money out: a card or Bizum refund is made
    // outside on the strength of the confirmation, so the supervisor is asked (and named) first, and
    // the refund carries that authorisation.
    const RefundRight right = co_await refundRight(context);
    // Without a settled right the form ends before the confirmation, so nobody is asked to declare
    // money handed over for a refund that may not be allowed.
    if (!shown() || !right.settled)
        co_return std::nullopt;

    // Cash leaves the drawer after the refund is saved, so it is asked for here and its handing over
    // confirmed after the drawer opens; a card or Bizum refund is made outside before this.
    ConfirmRequest sure;
    const bool cash = method == QLatin1String("cash");
    sure.title = cash ? QStringLiteral("Confirmar devolución") : QStringLiteral("Confirmar salida de dinero");
    sure.text =
        money(amount) + QStringLiteral(" · ") + receipt.number +
        (cash ? QStringLiteral("\n¿Devolver este importe en efectivo? Se conserva el original.")
              : QStringLiteral("\nConfirma que has devuelto el dinero al cliente. Se conserva el original."));
    sure.yesLabel = cash ? QStringLiteral("Devolver") : QStringLiteral("Confirmar");
    const bool confirmed = co_await context.prompts().confirm(std::move(sure));
    if (!shown() || !confirmed)
        co_return std::nullopt;

    // Made once for the confirmed form, so an authorised rerun replays instead of refunding twice.
    const QString operationId = newId();
    // Filled by the operation only when refundUnits returns; if it fails, this stays empty.
    auto refund = std::make_shared<std::optional<Receipt>>();
    // An authorisation passed by act wins over the one granted earlier, and null is passed when
    // neither exists. The values are captured by copy, so a rerun sends the same units, method,
    // reason and operation id.
    MainContext::Operation give =
        [store, receiptId = receipt.id, selection, method, reason = *reason, operationId, refund,
         granted = right.authorization](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *refund = RefundOperations(*store).refundUnits(receiptId, selection, method, reason, operationId,
                                                       authorization ? authorization
                                                       : granted     ? &*granted
                                                                     : nullptr);
        co_return;
    };
    ActOptions options;
    options.success = QStringLiteral("Devolución guardada.");
    options.action = QStringLiteral("Devolver ") + money(amount) + QStringLiteral(" · ") + receipt.number;
    co_await context.act(std::move(give), std::move(options));
    // Empty when the refund was not saved, so the caller can tell that from a document.
    co_return *refund;
}

// Asks for the data and converts in a loop, then offers to print. The answer tells only whether
// the document was made, so declining or failing to print still gives true.
QCoro::Task<bool> invoiceFor(MainContext& context, Receipt receipt, QString kind) {
    const QPointer<QObject> self(context.lifetime());
    MainContext* shown = &context;
    PosStore* store = &context.store();
    // Declared outside the loop so that the next pass can fill the dialog with the previous
    // answer.
    std::optional<InvoiceInput> input;
    auto made = std::make_shared<std::optional<Json>>();
    // A supervisor who does not come (cancelled, refused) leaves the dialog to open again with
    // what was typed, rather than losing the customer's data.
    for (bool again = true; again;) {
        // The first pass opens with the kind asked for and no customer data; later passes use the
        // kind and fields last submitted.
        InvoiceRequest request{receipt, input ? input->kind : kind,
                               input ? input->customer : QMap<QString, QString>()};
        input = co_await context.prompts().invoice(std::move(request));
        if (!self || !input)
            co_return false;
        // A match with the business's own tax id is only a warning, and the user may go on. Going
        // back leaves again true, so the continue starts another pass with input still filled.
        if (InvoiceDialogModel::isOwnTaxId(input->customer.value(QStringLiteral("taxId")),
                                           store->setting(QStringLiteral("businessTaxId")))) {
            ConfirmRequest own;
            own.title = QStringLiteral("NIF del cliente");
            own.text = QStringLiteral("El NIF del cliente es el del propio negocio. ¿Continuar?");
            own.yesLabel = QStringLiteral("Continuar");
            own.noLabel = QStringLiteral("Corregir");
            const bool go = co_await context.prompts().confirm(std::move(own));
            if (!self)
                co_return false;
            // The dialog opens again with what was typed, to mend the number.
            if (!go)
                continue;
        }
        // The id belongs to one submission: reruns inside act share it, while a reopened dialog
        // gets a new one for its possibly changed data.
        const QString operationId = newId();
        // Tells a denial that still lacks a supervisor from other failures. It is cleared at the
        // start of each run, so a rerun with an authorisation does not inherit the earlier denial.
        auto waiting = std::make_shared<bool>(false);
        MainContext::Operation convert =
            [store, receiptId = receipt.id, input = *input, operationId, made,
             waiting](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
            *waiting = false;
            try {
                *made = CustomerDocumentOperations(*store).convertToInvoice(
                    receiptId, input.customer, input.kind, operationId, authorization);
            } catch (const PermissionDenied&) {
                *waiting = !authorization;
                // Rethrown so that act still sees the denial; the catch only records it for the
                // loop.
                throw;
            }
            co_return;
        };
        ActOptions convertOptions;
        convertOptions.action =
            input->kind == QLatin1String("albaran") ? QStringLiteral("Albarán") : QStringLiteral("Factura");
        co_await context.act(std::move(convert), std::move(convertOptions));
        if (!self)
            co_return false;
        // Three outcomes: a document made ends the loop, a denial without authorisation opens the
        // dialog again, and another failure ends it with nothing made, which answers false below.
        again = !*made && *waiting;
    }
    if (!*made)
        co_return false;
    const Json document = **made;
    const Json* numberField = jsonField(document, "number");
    const QString number = numberField ? jsonTextForm(*numberField) : QString();

    ConfirmRequest offer;
    offer.title = number + QStringLiteral(" creado");
    offer.text = QStringLiteral("Documento para ") +
                 nameWithFullStop(input->customer.value(QStringLiteral("name"))) +
                 QStringLiteral(" ¿Imprimirlo ahora?");
    offer.yesLabel = QStringLiteral("Confirmar");
    const bool print = co_await context.prompts().confirm(std::move(offer));
    // The document is already stored by now, so both a declined print and a closed context answer
    // true.
    if (!self || !print)
        co_return true;
    // The number of copies depends on the kind finally submitted, which may differ from the one
    // the caller passed.
    const int copies = PrintJobOperations(*store).copiesFor(input->kind);
    auto printed = std::make_shared<std::optional<DesignedPrint>>();
    MainContext::Operation printing = [shown, store, document, copies, printed](
                                          const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *printed = co_await shown->printService().printInvoice(*store, document, copies, authorization);
    };
    ActOptions printOptions;
    co_await context.act(std::move(printing), std::move(printOptions));
    // The result stays empty when printing threw or did not run, and then no print notice is
    // shown. The context is used only if it still exists.
    if (self && *printed)
        context.message(
            invoicePrintNotice(number, (*printed)->printed, (*printed)->label, (*printed)->delivery));
    co_return true;
}

} // namespace norvan
