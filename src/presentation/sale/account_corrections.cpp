/*
 * Takes a person through correcting the method of a recorded payment, or through reducing a price
 * by a discount or an invitation. Each form collects its answers from awaited prompts and, after
 * each one, goes on only if the object is alive, the access key is unchanged and an answer came.
 * The write is then packed into an operation and handed to the context's act. That operation
 * captures copies and plain pointers instead of this object, and leaves its outcome in a shared
 * pointer that the form reads once act returns.
 */
#include "data/sale/line_attribute_operations.h"
#include "data/sale/payment_correction_operations.h"
#include "data/store/pos_store.h"
#include "domain/date_text.h"
#include "domain/ids.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/prompts.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/line_rules.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"

#include <QPointer>
#include <memory>

namespace norvan {
namespace {

using Operation = MainContext::Operation;

// The argument counts the payments left out of the list, not those in it. With 5 payments of which
// 3 are correctable it is 2, giving "2 cobros son de otro turno y no se pueden corregir."; 1
// switches both noun and verb to the singular.
QString paymentSubtitle(qsizetype others) {
    if (others == 0)
        return QStringLiteral("El cobro original no se modifica: se guarda una corrección.");
    const bool one = others == 1;
    return QString::number(others) + QStringLiteral(" ") +
           (one ? QStringLiteral("cobro es") : QStringLiteral("cobros son")) +
           QStringLiteral(" de otro turno y no se ") +
           (one ? QStringLiteral("puede") : QStringLiteral("pueden")) + QStringLiteral(" corregir.");
}

// Builds one row of the payment list. The method shown is the current one, so a payment corrected
// before appears with its corrected method and a mark, and can be corrected again while it stays
// correctable.
QString paymentOption(const CorrectablePayment& payment) {
    return QStringLiteral("Cobro ") + QString::number(payment.position) + QStringLiteral(" de ") +
           QString::number(payment.of) + QStringLiteral(" · ") + money(payment.amount) +
           QStringLiteral(" · ahora ") + paymentMethodLabel(payment.currentMethod) +
           (payment.corrected ? QStringLiteral(" (ya corregido)") : QString()) + QStringLiteral(" · ") +
           formatLocalDateTime(payment.at) + QStringLiteral(" · ") + payment.employee;
}

} // namespace

// Returns true only when the store call finished without throwing. A refusal, an account with
// nothing to correct, a cancelled prompt or a changed access key all give false.
QCoro::Task<bool> AccountOptions::correctPayment(QString orderId) {
    // The coroutine can be resumed after this object was destroyed. QPointer turns null then, so
    // self must be tested before any member, still() included, is touched.
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    QList<CorrectablePayment> payments;
    try {
        // This read happens outside act, so a refusal thrown by it has to be caught and told here.
        payments = PaymentCorrectionOperations(m_context.store()).paymentsForCorrection(orderId);
    } catch (const PosException& refusal) {
        m_context.message(refusal.message(), true);
        co_return false;
    }
    // The rows are built from this filtered list, so the picked index belongs to it and not to
    // payments.
    QList<CorrectablePayment> correctable;
    for (const CorrectablePayment& payment : std::as_const(payments)) {
        if (payment.correctable)
            correctable.append(payment);
    }
    // Two reasons lead here and each has its own message: there are no payments at all, or there
    // are some and none is correctable.
    if (correctable.isEmpty()) {
        m_context.message(payments.isEmpty()
                              ? QStringLiteral("Esta cuenta no tiene cobros.")
                              : QStringLiteral("Solo se pueden corregir cobros del turno abierto."),
                          true);
        co_return false;
    }
    Prompts& prompts = m_context.prompts();
    ChooseRequest which;
    which.title = QStringLiteral("Cobro a corregir");
    which.subtitle = paymentSubtitle(payments.size() - correctable.size());
    for (const CorrectablePayment& payment : std::as_const(correctable))
        which.options.append(paymentOption(payment));
    const std::optional<int> picked = co_await prompts.choose(std::move(which));
    if (!self || !still(accessKey) || !picked || *picked < 0 || *picked >= correctable.size())
        co_return false;
    const CorrectablePayment payment = correctable.at(*picked);

    // Offers the three methods in this fixed order, without the current one and those not enabled.
    // With cash as current and cash and card enabled, card alone is left. If none is left, no
    // index can pass the range check below.
    const QStringList enabled = paymentMethodsFrom(m_context.data().paymentMethods);
    QStringList methods;
    for (const QString& method : {QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")}) {
        if (method != payment.currentMethod && enabled.contains(method))
            methods.append(method);
    }
    ChooseRequest how;
    how.title = QStringLiteral("Forma correcta · cobro de ") + money(payment.amount);
    for (const QString& method : std::as_const(methods))
        how.options.append(paymentMethodLabel(method));
    const std::optional<int> method = co_await prompts.choose(std::move(how));
    if (!self || !still(accessKey) || !method || *method < 0 || *method >= methods.size())
        co_return false;
    // The index counts the rows offered, not the three fixed methods, so it must be read from the
    // filtered list.
    const QString newMethod = methods.at(*method);

    TextRequest why;
    why.title = paymentMethodLabel(payment.currentMethod) + QStringLiteral(" → ") +
                paymentMethodLabel(newMethod) + QStringLiteral(" · ") + money(payment.amount);
    why.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> reason = co_await prompts.text(std::move(why));
    if (!self || !still(accessKey) || !reason)
        co_return false;

    PosStore* store = &m_context.store();
    // Created outside the lambda, so that every run of the same operation carries the same id.
    const QString operationId = newId();
    // Shared because the lambda is moved into act. It turns true only after the store call has
    // returned, so an exception leaves it false.
    auto saved = std::make_shared<bool>(false);
    Operation correct = [store, paymentId = payment.id, newMethod, reason = *reason, operationId,
                         saved](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        PaymentCorrectionOperations(*store).correctPaymentMethod(paymentId, newMethod, reason, operationId,
                                                                 authorization);
        *saved = true;
        co_return;
    };
    ActOptions options;
    options.action = QStringLiteral("Corregir forma de pago");
    options.success = QStringLiteral("Corrección guardada; el cobro original se conserva.");
    co_await m_context.act(std::move(correct), std::move(options));
    // Reads nothing but the shared flag, so self needs no test after act.
    co_return *saved;
}

// An empty lineId means the whole account. A discount keeps the lineId it was given, while an
// invitation may replace it with the one chosen in invitationChoice.
QCoro::Task<void> AccountOptions::reductionForm(TabOrder account, bool invitation,
                                                std::optional<QString> lineId) {
    QPointer<AccountOptions> self(this);
    const QString accessKey = m_context.store().accessKey();
    Prompts& prompts = m_context.prompts();
    // A discount sets exactly one of these two; an invitation leaves both empty.
    std::optional<qint64> amount;
    std::optional<qint64> percent;
    // Every sheet of a discount names what it reduces: a line's discount read as the account's.
    QString reduced = QStringLiteral("toda la cuenta");
    for (const OrderLine& line : account.lines)
        if (lineId && line.id == *lineId)
            reduced = lineCaption(line);
    if (!invitation) {
        ChooseRequest kind;
        kind.title = QStringLiteral("Descuento · ") + reduced;
        kind.options = {QStringLiteral("Importe en euros"), QStringLiteral("Porcentaje")};
        const std::optional<int> chosen = co_await prompts.choose(std::move(kind));
        if (!self || !still(accessKey) || !chosen || *chosen < 0 || *chosen > 1)
            co_return;
        if (*chosen == 0) {
            AmountRequest request;
            request.title = QStringLiteral("Descuento · ") + reduced;
            request.label = QStringLiteral("Importe con IVA");
            amount = co_await prompts.amount(std::move(request));
            if (!self || !still(accessKey) || !amount)
                co_return;
        } else {
            TextRequest request;
            request.title = QStringLiteral("Descuento porcentual · ") + reduced;
            request.label = QStringLiteral("Porcentaje entero · 1–100");
            request.validator = percentError;
            const std::optional<QString> text = co_await prompts.text(std::move(request));
            if (!self || !still(accessKey) || !text)
                co_return;
            // percentError trims as well, so " 15 " passes it and becomes 15 here.
            percent = text->trimmed().toLongLong();
        }
    }
    // An invitation names what it gives away, and its amount, before anything is written.
    QString invited;
    qint64 invitedAmount = 0;
    if (invitation) {
        const std::optional<InvitationChoice> choice = co_await invitationChoice(account, lineId);
        if (!self || !still(accessKey) || !choice)
            co_return;
        // Overwrites the argument in both directions: it becomes the id of the line chosen, or
        // empty when the whole account is invited.
        lineId = choice->lineId;
        invited = choice->description;
        invitedAmount = choice->amount;
    }
    // The title has three forms, picked by which value is set. A 15 percent discount on the
    // account reads "Descuento del 15 % · toda la cuenta".
    TextRequest why;
    if (invitation)
        why.title = invited;
    else if (amount)
        why.title = QStringLiteral("Descuento de ") + money(*amount) + QStringLiteral(" · ") + reduced;
    else
        why.title = QStringLiteral("Descuento del ") + QString::number(percent.value_or(0)) +
                    QStringLiteral(" % · ") + reduced;
    why.label = invitation ? QStringLiteral("Invitación de la casa · motivo obligatorio")
                           : QStringLiteral("Motivo obligatorio");
    // The supervisor is asked for what the sheet named: the line or the account, and how much.
    const QString action = why.title;
    // The title was copied into action before this move, after which why may no longer be read.
    const std::optional<QString> reason = co_await prompts.text(std::move(why));
    // The missing reason is tested apart from these two, because telling of a dropped invitation
    // needs a live object and the same access.
    if (!self || !still(accessKey))
        co_return;
    // What was chosen and typed for an invitation is dropped by a cancel: it is said, as the PIN's is.
    const QString dropped = QStringLiteral("Invitación no guardada.");
    if (!reason) {
        if (invitation)
            m_context.notify(Notice{dropped, false, 4000, true});
        co_return;
    }

    PriceReduction reduction;
    reduction.orderId = account.id;
    reduction.reason = *reason;
    reduction.operationId = newId();
    reduction.lineId = lineId;
    reduction.amount = amount;
    reduction.percent = percent;
    reduction.invitation = invitation;
    // The operation holds these pointers instead of this object, so it can finish after the object
    // is gone; the context and the store must outlive it.
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    auto receipt = std::make_shared<std::optional<Receipt>>();
    Operation reduce = [context, store, reduction,
                        receipt](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *receipt = LineAttributeOperations(*store).reducePrice(reduction, authorization);
        // Runs after the reduction is written and its receipt kept, so a failure here does not
        // lose the receipt.
        co_await flushPreparation(*context, reduction.orderId);
    };
    ActOptions options;
    options.action = action;
    if (invitation)
        options.failureDetail = [dropped]() -> QString { return u' ' + dropped; };
    // The sentence is set for the invitation of a single line alone; discounts and whole-account
    // invitations leave it unset.
    if (invitation && lineId) {
        options.success = QStringLiteral("Invitación · ") + money(invitedAmount);
        options.successAloud = true;
    }
    co_await m_context.act(std::move(reduce), std::move(options));
    if (self && *receipt && still(accessKey))
        co_await m_sale.flows().receiptDialog(**receipt);
}

// Decides what an invitation covers. A line passed in is taken without asking, a line merely
// selected on screen leads to a question, and with neither the whole account is taken. An empty
// result means the question was dismissed.
QCoro::Task<std::optional<AccountOptions::InvitationChoice>>
AccountOptions::invitationChoice(TabOrder account, std::optional<QString> lineId) {
    // The lines the store would invite: neither voided nor negative.
    const auto invitable = [](const OrderLine& line) { return !line.voided && !line.negative(); };
    // Sums the invitable lines only: a line of 1200, a voided one of 300 and a negative one give
    // 1200.
    qint64 whole = 0;
    std::optional<OrderLine> candidate;
    // A line passed in wins over the one selected on screen.
    const std::optional<QString> wanted = lineId ? lineId : m_sale.tactil().selectedLineId;
    for (const OrderLine& line : account.lines) {
        if (!invitable(line))
            continue;
        whole += line.total();
        if (wanted && line.id == *wanted)
            candidate = line;
    }
    const InvitationChoice wholeAccount{std::nullopt,
                                        QStringLiteral("Invitar toda la cuenta · ") + money(whole), whole};
    // Also reached when the wanted line is voided or negative. The whole account is then returned
    // unasked, and the caller's reason sheet names it before anything is written.
    if (!candidate)
        co_return wholeAccount;
    const InvitationChoice oneLine{candidate->id,
                                   QStringLiteral("Invitar ") + lineCaption(*candidate) +
                                       QStringLiteral(" · ") + money(candidate->total()),
                                   candidate->total()};
    if (lineId)
        co_return oneLine;
    QPointer<AccountOptions> self(this);
    ChooseRequest request;
    request.title = QStringLiteral("¿Qué se invita?");
    // The order fixes the meaning of the index tested below: 0 is the line, 1 the account.
    request.options = {oneLine.description, wholeAccount.description};
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(request));
    // The access key is left to the caller, which tests it as soon as this returns.
    if (!self || !chosen || *chosen < 0 || *chosen > 1)
        co_return std::nullopt;
    if (*chosen == 0)
        co_return oneLine;
    co_return wholeAccount;
}

} // namespace norvan
