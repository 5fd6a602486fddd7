// A signed-in waiter handheld's work on the open accounts. Every write goes to the store under the
// handheld's operation id, so a retry gets the first result; every answer carries the account.
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/personal_service.h"
#include "data/handheld/pda_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/open_account.h"
#include "data/sale/payment_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/sale/send_operations.h"
#include "domain/format_error.h"
#include "domain/platform_sentences.h"
#include "services/handheld/handheld_projection.h"
#include "services/handheld/pda_device_session.h"
#include "services/handheld/pda_server.h"

namespace norvan {

namespace {

const QString kPrintUnconfirmed = platformSentence(PlatformSentence::handheldPrintUnconfirmed);

QString orderArg(const PdaCall& call) {
    return pda_args::text(call.args, "order", 80);
}

// A member sent as null counts as not given, the same as one left out.
bool given(const Json& args, const char* name) {
    const auto found = args.find(name);
    return found != args.end() && !found->is_null();
}

// The account as the terminal now holds it, or that it is closed; then the personal lists.
Json currentAccount(const PdaCall& call, const QString& orderId) {
    PosStore& store = call.session->store();
    // Read from the store again on each call, so after a write the answer shows what was saved. A
    // closed account gives just its id and the closed mark, but the personal lists and the link
    // state are added in both cases.
    const std::optional<TabOrder> open = openAccount(store, orderId);
    Json data =
        open ? HandheldProjection::account(*open) : Json{{"id", orderId.toStdString()}, {"closed", true}};
    data["personal"] = HandheldProjection::personal(PersonalService(store).personalService());
    data["onlineLinked"] = store.session().onlineLinked;
    return data;
}

// The change is announced before the account is read for the answer. The methods below that write
// end here, directly or through afterSend or noticeAfterNote.
Json changedAccount(const PdaCall& call, const QString& orderId) {
    notifyPdaChanged(call);
    return currentAccount(call, orderId);
}

// After a note change: the preparation notice, or the sentence that its paper is unconfirmed.
QCoro::Task<Json> noticeAfterNote(PdaCall call, QString orderId) {
    // The call and the id are taken by value because the coroutine goes on using them after the
    // wait. The note is already saved by now, so a failed notice becomes a sentence in the answer;
    // an error would make the handheld take the saved note for a failed one.
    const auto& prepare = call.server->options().onPreparation;
    bool failed = false;
    if (prepare) {
        try {
            co_await prepare(call.session->store(), orderId);
        } catch (...) {
            failed = true;
        }
    }
    // Read after the wait, so the answer includes what others changed on the account while the
    // notice was being prepared.
    Json data = changedAccount(call, orderId);
    if (failed)
        data["delivery"] = platformSentence(PlatformSentence::handheldNotePrintUnconfirmed).toStdString();
    co_return data;
}

// The round's paper: none once it printed, else the sentence of its failure, which the terminal
// was told.
QCoro::Task<std::optional<QString>>
roundUnprinted(PosStore& store, std::function<QCoro::Task<void>(PosStore&, QString)> prepare,
               std::function<void(QString)> tell, QString orderId) {
    // The store is held by reference, so the caller must keep it alive until the task ends; the
    // callbacks and the id are copied. A PosException keeps its own message, while other
    // exceptions are replaced by one fixed sentence. The caller gets the same sentence that tell
    // received.
    QString failure;
    try {
        co_await prepare(store, orderId);
        co_return std::nullopt;
    } catch (const PosException& refusal) {
        failure = refusal.message();
    } catch (...) {
        failure = QStringLiteral("Revisa los destinos pendientes en Impresión.");
    }
    if (tell)
        tell(failure);
    co_return failure;
}

// The paper of a round, read back from the queue so that a repeat says it again: the sentence of the
// account's tickets left unprinted, else the print's own failure, else that paper went out unseen
// (nothing when the tickets are not printed at all).
std::optional<QString> roundPaper(PosStore& store, const QString& orderId,
                                  const std::optional<QString>& failure) {
    // The queue is asked even when a failure was passed in, because its list of unprinted tickets
    // takes precedence over the exception's text.
    const PdaRoundPaper paper = PdaOperations(store).roundPaper(orderId);
    if (!paper.unprinted.isEmpty())
        return PrintJobOperations(store).unprintedSentence(paper.unprinted);
    if (failure)
        return failure;
    if (paper.submitted)
        return handheldPaperUnconfirmed();
    return std::nullopt;
}

// Runs on a store of its own so that the device's session goes on serving and a later sign-out
// does not change who prints.
QCoro::Task<void> printRound(std::unique_ptr<PosStore> store, PdaServerOptions options, QString orderId) {
    // The coroutine owns the store, which therefore lives until printing ends. The result is not
    // needed here, since roundUnprinted has already passed a failure on through onRoundUnprinted.
    co_await roundUnprinted(*store, options.onPreparation, options.onRoundUnprinted, orderId);
    if (options.onChanged)
        options.onChanged();
}

Json afterSend(const PdaCall& call, const QString& orderId, qint64 queued) {
    const PdaServerOptions& options = call.server->options();
    if (options.onPreparation) {
        // The session for printing is taken before the answer is built, while the waiter is still
        // signed in. The task is then handed to the server, and the answer does not wait for the
        // paper; that is why delivery says it is unconfirmed whatever happens later.
        QCoro::Task<void> print =
            printRound(PdaOperations::pdaPreparationSession(call.session->store()), options, orderId);
        call.server->trackBackground(std::move(print));
    }
    Json data = changedAccount(call, orderId);
    data["queuedUnits"] = queued;
    data["delivery"] = kPrintUnconfirmed.toStdString();
    return data;
}

QCoro::Task<Json> accountOrder(PdaCall call) {
    const QString orderId = orderArg(call);
    // Asking for an account that is not open is an error here. After a write the same state is a
    // normal answer from currentAccount, as the write itself may have closed the account.
    if (!openAccount(call.session->store(), orderId))
        throw PdaFailure(QStringLiteral("closed"),
                         QStringLiteral("La cuenta ya no está abierta. Compruébala en el TPV."));
    co_return currentAccount(call, orderId);
}

QCoro::Task<Json> accountOpen(PdaCall call) {
    PosStore& store = call.session->store();
    PosStore::OpenOrderRequest request;
    if (given(call.args, "table")) {
        const QString table = pda_args::text(call.args, "table", 80);
        // The table is checked against the store's current list before the account is opened, so
        // an unknown id creates nothing. Without a table the request keeps tableId unset.
        const QList<DiningTable> tables = store.tables();
        if (std::none_of(tables.begin(), tables.end(), [&](const DiningTable& t) { return t.id == table; }))
            throw PosException(QStringLiteral("Mesa no disponible."));
        request.tableId = table;
    }
    request.label = pda_args::text(call.args, "label", 60, QStringLiteral("Barra PDA"));
    request.guests = pda_args::integer(call.args, "guests", 0, 100, 0);
    request.operationId = pda_operation::account(call, call.args);
    // The operation id travels in the request, and the id that openOrder gives back is the one
    // answered.
    const QString orderId = store.openOrder(request);
    co_return changedAccount(call, orderId);
}

// Group id to chosen option ids; anything else is refused as malformed before anything is written.
Json selectionsArg(const Json& args) {
    // Missing or null selections give an empty object. The values are copied group by group as
    // they are checked, so a single option that is not a string refuses the whole call.
    Json selections = Json::object();
    const auto found = args.find("selections");
    if (found == args.end() || found->is_null())
        return selections;
    if (!found->is_object())
        throw pda_args::badData();
    for (auto it = found->begin(); it != found->end(); ++it) {
        if (!it->is_array())
            throw pda_args::badData();
        Json options = Json::array();
        for (const Json& option : *it) {
            if (!option.is_string())
                throw pda_args::badData();
            options.push_back(option);
        }
        selections[it.key()] = std::move(options);
    }
    return selections;
}

// All arguments are read and checked before addConfiguredProduct runs, so a malformed one leaves
// the account as it was. The format is optional, but if sent it must be a string.
QCoro::Task<Json> accountAdd(PdaCall call) {
    const QString orderId = orderArg(call);
    ProductChoices choices;
    choices.selections = selectionsArg(call.args);
    const QString product = pda_args::text(call.args, "product", 80);
    if (given(call.args, "format")) {
        if (!call.args["format"].is_string())
            throw pda_args::badData();
        choices.formatId = toQString(call.args["format"].get<std::string>());
    }
    choices.note = pda_args::text(call.args, "note", 250, QString());
    choices.quantity = pda_args::integer(call.args, "quantity", 1, 99, 1);
    // Stays unset when not given, which differs from a price of 0; a price that is sent must be at
    // least 1.
    if (given(call.args, "askedPrice"))
        choices.askedPrice = pda_args::integer(call.args, "askedPrice", 1, 10'000'000);
    const QString operation = pda_operation::account(call, call.args);
    CatalogueOperations(call.session->store()).addConfiguredProduct(orderId, product, choices, operation);
    co_return changedAccount(call, orderId);
}

QCoro::Task<Json> accountQuantity(PdaCall call) {
    const QString orderId = orderArg(call);
    const QString line = pda_args::text(call.args, "line", 80);
    // One call moves the quantity by a single unit at most. The revision has no default, so the
    // handheld has to say which state of the account it was looking at.
    const qint64 delta = pda_args::integer(call.args, "delta", -1, 1);
    const QString revision = pda_args::text(call.args, "expectedRevision", 80);
    const QString operation = pda_operation::account(call, call.args);
    QuantityOperations(call.session->store()).adjustPdaQuantity(orderId, line, delta, revision, operation);
    co_return changedAccount(call, orderId);
}

QCoro::Task<Json> accountNote(PdaCall call) {
    const QString orderId = orderArg(call);
    const QString lineId = pda_args::text(call.args, "line", 80);
    const QString text = pda_args::text(call.args, "note", 250, QString());
    PosStore& store = call.session->store();
    const std::optional<TabOrder> account = store.order(orderId);
    // A voided line counts as gone. The check comes before the write, so a handheld with an old
    // view is told to refresh and no note is changed.
    if (!account || std::none_of(account->lines.begin(), account->lines.end(),
                                 [&](const OrderLine& line) { return line.id == lineId && !line.voided; }))
        throw PosException(QStringLiteral("El artículo ya no está en la cuenta. Actualízala."));
    const QString operation = pda_operation::account(call, call.args);
    LineOperations(store).changeLineNote(orderId, lineId, text, operation);
    // The call is moved into the notice and must not be used after this point.
    const Json data = co_await noticeAfterNote(std::move(call), orderId);
    co_return data;
}

QCoro::Task<Json> accountNotes(PdaCall call) {
    const QString orderId = orderArg(call);
    const auto found = call.args.find("notes");
    // An empty array is accepted and passes on an empty list; a missing or null member is refused,
    // so a forgotten field cannot be taken for an empty one.
    if (found == call.args.end() || !found->is_array() || found->size() > 8)
        throw pda_args::badData();
    QStringList texts;
    for (const Json& item : *found) {
        if (!item.is_string())
            throw pda_args::badData();
        texts.append(toQString(item.get<std::string>()));
        // QString counts UTF-16 units, so a character outside the basic plane, such as most emoji,
        // takes two of the 80. The list is complete and checked before anything is written.
        if (texts.last().size() > 80)
            throw pda_args::badData();
    }
    const QString operation = pda_operation::account(call, call.args);
    NoteOperations(call.session->store()).setAccountNotes(orderId, texts, operation);
    const Json data = co_await noticeAfterNote(std::move(call), orderId);
    co_return data;
}

QCoro::Task<Json> accountSend(PdaCall call) {
    const QString orderId = orderArg(call);
    const QString operation = pda_operation::account(call, call.args);
    // The round is saved first and printed afterwards by afterSend, so a printer failure does not
    // undo the sending.
    const qint64 queued = SendOperations(call.session->store()).sendOrder(orderId, operation);
    co_return afterSend(call, orderId, queued);
}

QCoro::Task<Json> accountMarch(PdaCall call) {
    const QString orderId = orderArg(call);
    const qint64 course = pda_args::integer(call.args, "course", 0, 20);
    const QString operation = pda_operation::account(call, call.args);
    // Answers like accountSend, with the units queued for this course and paper that is not yet
    // confirmed.
    const qint64 queued = SendOperations(call.session->store()).marchCourse(orderId, course, operation);
    co_return afterSend(call, orderId, queued);
}

QCoro::Task<Json> accountRemove(PdaCall call) {
    const QString orderId = orderArg(call);
    const QString scope = pda_args::text(call.args, "scope", 10);
    // Any other word is refused instead of being read as "unsent", which the comparison below
    // would otherwise do.
    if (scope != QLatin1String("unsent") && scope != QLatin1String("sent"))
        throw pda_args::badData();
    const bool sent = scope == QLatin1String("sent");
    LineRemoval removal;
    removal.orderId = orderId;
    removal.lineId = pda_args::text(call.args, "line", 80);
    removal.reason = pda_args::text(call.args, "reason", 250);
    removal.scope = sent ? RemovalScope::sent : RemovalScope::unsent;
    removal.units = pda_args::integer(call.args, "units", 1, 9999);
    // The handheld states the total, pending amount, quantity and sent units it was showing. They
    // go with the request, so that the removal can be judged against the account as the waiter saw
    // it.
    removal.expectedTotal = pda_args::integer(call.args, "expectedTotal", 0, 1'000'000'000);
    removal.expectedPending = pda_args::integer(call.args, "expectedPending", 0, 1'000'000'000);
    removal.expectedQuantity = pda_args::integer(call.args, "expectedQuantity", 1, 9999);
    removal.expectedSent = pda_args::integer(call.args, "expectedSent", 0, 9999);
    removal.operationId = pda_operation::account(call, call.args);
    // Set through the callback when the removal is carried out for the first time. A repeated
    // operation leaves it false, and the notice is then not printed again. The callback refers to
    // this local, which stays in place for the whole of voidLine.
    bool fresh = false;
    removal.onNewRemoval = [&fresh] { fresh = true; };
    PosStore& store = call.session->store();
    try {
        LineOperations(store).voidLine(removal);
    } catch (const PermissionDenied& denied) {
        // Lacking one of these two permissions is answered with a sentence about authorization;
        // other denials go on unchanged.
        if (denied.permission() == QLatin1String(permission::voidSent) ||
            denied.permission() == QLatin1String(permission::deleteLines))
            throw PdaFailure(QStringLiteral("rejected"),
                             platformSentence(PlatformSentence::handheldCorrectionNeedsAuthorization));
        throw;
    }
    const auto& prepare = call.server->options().onPreparation;
    bool printFailed = false;
    // A notice is needed only for sent units; unsent ones are removed without paper.
    if (fresh && sent && prepare) {
        try {
            co_await prepare(store, orderId);
        } catch (...) {
            printFailed = true;
        }
    }
    Json data = changedAccount(call, orderId);
    // A failed print wins over the plain confirmation. A repeat for sent units prints nothing and
    // gets the usual sentence for sent units.
    if (printFailed)
        data["delivery"] = platformSentence(PlatformSentence::handheldVoidPrintUnconfirmed).toStdString();
    else if (sent)
        data["delivery"] = platformSentence(PlatformSentence::handheldVoidSent).toStdString();
    else
        data["delivery"] = "Unidades sin enviar quitadas de la cuenta. Guardado en el TPV.";
    co_return data;
}

QCoro::Task<Json> accountPay(PdaCall call) {
    PosStore& store = call.session->store();
    // Asked before the arguments are read, so someone without the permission gets this answer
    // whatever else the call contains.
    if (!store.can(QString::fromLatin1(permission::pdaPay)))
        throw PdaFailure(QStringLiteral("forbidden"),
                         platformSentence(PlatformSentence::handheldChargePermission));
    PdaPaymentRequest request;
    request.print = pda_args::flag(call.args, "print");
    request.orderId = orderArg(call);
    // Both amounts must be at least 1, while the payment means below may each be 0, which allows a
    // payment split among them.
    request.expectedTotal = pda_args::integer(call.args, "expectedTotal", 1, 1'000'000'000);
    request.expectedPending = pda_args::integer(call.args, "expectedPending", 1, 1'000'000'000);
    request.cash = pda_args::integer(call.args, "cash", 0, 1'000'000'000);
    request.card = pda_args::integer(call.args, "card", 0, 1'000'000'000);
    request.bizum = pda_args::integer(call.args, "bizum", 0, 1'000'000'000);
    request.tendered = pda_args::integer(call.args, "tendered", 0, 1'000'000'000);
    request.label = pda_args::text(call.args, "label", 80, QString());
    request.operationId = pda_operation::account(call, call.args);
    // The payment is saved here. What follows prints and words the answer, and print failures are
    // caught, so a paper problem is not shown to the waiter as a failed charge that should be made
    // again.
    const PdaPaymentResult result = PdaOperations(store).payFromPda(request);

    // A receipt exists only once the account is paid in full; a partial payment has none, and so
    // skips the receipt printing below even when print was asked.
    QString delivery =
        result.receipt
            ? QStringLiteral("Cobro ") + result.receipt->number + QStringLiteral(" guardado en el TPV.")
            : QStringLiteral(
                  "Cobro parcial guardado. La cuenta sigue abierta; el ticket se emite al terminar.");
    if (result.receipt && request.print) {
        const auto& printReceipt = call.server->options().onReceipt;
        // A repeat of a saved payment does not print the receipt a second time and says that the
        // payment was recovered.
        if (!result.fresh) {
            delivery += QStringLiteral(" ") + platformSentence(PlatformSentence::handheldPaymentRecovered);
        } else if (!printReceipt) {
            delivery += QStringLiteral(" ") + platformSentence(PlatformSentence::handheldPrintFromTickets);
        } else {
            bool failed = false;
            QString printed;
            try {
                // The callback gives the sentence about the printed receipt, which is added to the
                // answer as it comes.
                printed = co_await printReceipt(store, *result.receipt);
            } catch (...) {
                failed = true;
            }
            delivery += failed ? QString(QStringLiteral(" ") +
                                         platformSentence(PlatformSentence::handheldPaymentPrintUnconfirmed))
                               : QString(QStringLiteral(" ") + printed);
        }
    }
    // The round this payment sent is printed before the answer, which says how its paper went. A
    // repeat prints nothing again and says what the first answer said, from the journal and the queue.
    const PdaServerOptions& options = call.server->options();
    if (result.sentUnits > 0) {
        delivery += QStringLiteral(" ") + sentAtCloseSentence(result.sentUnits);
        if (options.onPreparation) {
            std::optional<QString> failure;
            if (result.fresh) {
                // As the background print: a sign-out from the phone meanwhile does not change who prints.
                const std::unique_ptr<PosStore> printing = PdaOperations::pdaPreparationSession(store);
                // The store made for printing is a local of this coroutine and so outlives the
                // wait, as roundUnprinted needs. Unlike afterSend, this print is awaited.
                failure = co_await roundUnprinted(*printing, options.onPreparation, options.onRoundUnprinted,
                                                  request.orderId);
            }
            // On a repeat failure is empty, so the sentence comes from the queue alone.
            if (const std::optional<QString> paper = roundPaper(store, request.orderId, failure))
                delivery += QStringLiteral(" ") + *paper;
        }
    }
    // Read after the printing. If the payment closed the account, the answer has its id and the
    // closed mark in place of lines and totals.
    Json data = changedAccount(call, request.orderId);
    data["delivery"] = delivery.toStdString();
    data["paymentSaved"] = true;
    data["receiptNumber"] = result.receipt ? Json(result.receipt->number.toStdString()) : Json();
    // Change is worked out from the cash part alone: with 5000 tendered and 3750 in cash it is
    // 1250, whatever was paid by card or Bizum.
    data["change"] = request.tendered - request.cash;
    co_return data;
}

} // namespace

void addPdaAccountMethods(PdaMethods& methods) {
    // Added to the waiter's methods only. Each name leads to one handler, so a new account method
    // needs its entry here to be reachable.
    addPdaMethods(methods.waiter, {{"order", accountOrder},
                                   {"open", accountOpen},
                                   {"add", accountAdd},
                                   {"quantity", accountQuantity},
                                   {"note", accountNote},
                                   {"notes", accountNotes},
                                   {"send", accountSend},
                                   {"march", accountMarch},
                                   {"remove", accountRemove},
                                   {"pay", accountPay}});
}

} // namespace norvan
