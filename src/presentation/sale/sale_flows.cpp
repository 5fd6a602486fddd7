/*
 * Runs what the sale screen's keys start: sending and marching courses, the pre-bill, the drawer
 * and the charge. Store work is mostly wrapped in an Operation given to act, with its ids made
 * beforehand so that a rerun repeats nothing. A charge goes from checkout, which asks, to
 * paymentOperation, which records and flushes tickets, then back to charge, which reads
 * m_partTaken and m_sentAtPayment, and on to afterReceipt, which prints and moves the screen on.
 * Flows that use members after a wait often hold a QPointer to this object and test it first.
 */
#include "presentation/sale/sale_flows.h"

#include "data/printing/print_job_operations.h"
#include "data/sale/floor_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/pre_bill_operations.h"
#include "data/sale/send_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/ordinary_send.h"
#include "domain/platform_sentences.h"
#include "domain/plural.h"
#include "domain/pos_exception.h"
#include "presentation/payment/payment_entry.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/prompts.h"
#include "presentation/sale/keypad_rules.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/sale/ticket_rows.h"
#include "presentation/shell/flow_flag.h"
#include "presentation/shell/main_context.h"
#include "services/printing/escpos_connection.h"
#include "services/printing/print_service.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <memory>

namespace norvan {
namespace {

using Operation = MainContext::Operation;

// For failures that bring no sentence of their own, caught by the catch-all branches below.
const QString kPrintFailed = QStringLiteral("No se pudo imprimir. El cobro sigue guardado.");

// How a print attempt ended when it did not return.
struct PrintFailure {
    // True when the paper may have come out after all: that failure is put to the waiter as a
    // choice, the others are only told.
    bool uncertain = false;
    QString sentence;
};

} // namespace

// A cancelled print ignores `delivery`. Otherwise the sentence follows the phrase found in it,
// receipt by the printer being tested before an unconfirmed sending, and a text with neither
// phrase gets the platform's own sentence.
QString preBillNotice(bool printed, const QString& delivery) {
    if (!printed)
        return QStringLiteral("Mesa marcada: cuenta pedida. Impresión cancelada.");
    // A network printer answers for itself; a queue of the system only took the job.
    if (delivery.contains(receivedByPrinter()))
        return QStringLiteral("Pre-cuenta: ") + delivery + QLatin1Char('.');
    if (delivery.contains(sentUnconfirmed()))
        return QStringLiteral("Pre-cuenta: ") + delivery + QStringLiteral(". Comprueba el papel.");
    return platformSentence(PlatformSentence::preBillDelivered);
}

// With course 1 fully sent, course 2 at 0 of 1 and course 3 being marched, the answer is {2}.
// Course 0 is left out because it is not a course to wait for: marchCourse treats it as the
// drinks. Each course comes once, and sorting is needed because the lines stand in the order of
// the account.
QList<qint64> unsentCoursesBefore(const TabOrder& account, qint64 course) {
    QList<qint64> courses;
    for (const OrderLine& line : account.lines) {
        if (!line.voided && line.course > 0 && line.course < course && line.sent < line.quantity &&
            !courses.contains(line.course))
            courses.append(line.course);
    }
    std::sort(courses.begin(), courses.end());
    return courses;
}

namespace {

// An earlier course part of which already went: only its new units wait, and saying the course
// "has not been sent" told the cook's waiter something false.
bool partlySent(const TabOrder& account, qint64 course) {
    // The two tests may be met by different lines of the course or by a single one, such as 1 sent
    // of 3.
    const auto some = [&account, course](auto test) {
        return std::any_of(account.lines.cbegin(), account.lines.cend(),
                           [course, &test](const OrderLine& line) {
                               return !line.voided && line.course == course && test(line);
                           });
    };
    return some([](const OrderLine& line) { return line.sent > 0; }) &&
           some([](const OrderLine& line) { return line.sent < line.quantity; });
}

} // namespace

bool marchAheadOfNewUnitsOnly(const TabOrder& account, const QList<qint64>& earlier) {
    // all_of is true for an empty list, so without the first test an account with no earlier
    // course would count as partly sent.
    return !earlier.isEmpty() && std::all_of(earlier.cbegin(), earlier.cend(), [&account](qint64 course) {
        return partlySent(account, course);
    });
}

// Writes one sentence for each earlier course sent in part, then one shared by the courses with
// nothing sent, then one naming who will receive the marched course first. `earlier` is expected
// to come from unsentCoursesBefore, so each course in it has units waiting.
QString marchAheadText(const TabOrder& account, qint64 course, const QList<qint64>& earlier) {
    const qint64 first = account.firstCourse();
    QStringList sentences;
    QList<qint64> whole;
    for (const qint64 held : earlier) {
        if (!partlySent(account, held)) {
            whole.append(held);
            continue;
        }
        // What is missing of it, by article, as the waiter added it.
        QStringList items;
        qint64 units = 0;
        for (const OrderLine& line : account.lines) {
            if (line.voided || line.course != held || line.sent >= line.quantity)
                continue;
            // Only the rest counts: a line with 1 of 3 sent adds 2 units and the item "2 × " with
            // its name.
            units += line.quantity - line.sent;
            items.append(QString::number(line.quantity - line.sent) + QStringLiteral(" × ") + line.name);
        }
        // Up to three articles are named; from the fourth on only the total of units is given. The
        // verb agrees with the units, not with the articles, so one article with two units takes
        // the plural.
        sentences.append(
            QStringLiteral("Del pase ") + QString::number(held) +
            (units == 1 ? QStringLiteral(" falta por enviar ") : QStringLiteral(" faltan por enviar ")) +
            (items.size() <= 3 ? listedNames(items) : countLabel(units, u"unidad", u"unidades")) +
            QLatin1Char('.'));
    }
    // These courses have sent nothing. With a first course of 1, {2, 3} is told as held, while {1,
    // 2} is told as not sent: a single course that does not come after the first changes the
    // wording for the whole list.
    if (!whole.isEmpty()) {
        QStringList named;
        for (const qint64 held : whole)
            named.append(QString::number(held));
        // A held course waits for its own march; the first course for an «Enviar» nobody gave.
        const bool allHeld =
            std::all_of(whole.cbegin(), whole.cend(), [first](qint64 c) { return c > first; });
        const bool one = whole.size() == 1;
        sentences.append(
            (one ? QStringLiteral("El pase ") : QStringLiteral("Los pases ")) + listedNames(named) +
            (allHeld ? (one ? QStringLiteral(" aún está retenido.") : QStringLiteral(" aún están retenidos."))
                     : (one ? QStringLiteral(" aún no se ha enviado.")
                            : QStringLiteral(" aún no se han enviado."))));
    }
    // Named as the send will route it: a course of drinks goes to the bar, not to the kitchen.
    QList<OrderLine> marched;
    for (const OrderLine& line : account.lines) {
        if (!line.voided && line.course == course && line.sent < line.quantity)
            marched.append(line);
    }
    const QStringList preparers = preparersOf(marched);
    sentences.append(listedNames(preparers) +
                     (preparers.size() == 1 ? QStringLiteral(" recibirá primero el pase ")
                                            : QStringLiteral(" recibirán primero el pase ")) +
                     QString::number(course) + QLatin1Char('.'));
    return sentences.join(QLatin1Char(' '));
}

// Submits the order's waiting preparation tickets and gathers whatever did not get out into one
// exception. The callers have already written the send or the payment by then, so a throw from
// here reports missing paper and not a send that failed to be saved.
QCoro::Task<void> flushPreparation(MainContext& context, QString orderId, QStringList unrouted) {
    PosStore& store = context.store();
    const QStringList unprinted = co_await context.printService().submitPreparation(store, orderId);
    PrintJobOperations jobs(store);
    QStringList sentences;
    if (!unprinted.isEmpty())
        sentences.append(jobs.unprintedSentence(unprinted));
    if (!unrouted.isEmpty())
        sentences.append(jobs.unroutedSentence(unrouted));
    // An empty QString equals null and empty strings alike, so sentences without words drop out,
    // and if none is left nothing is thrown.
    sentences.removeAll(QString());
    if (!sentences.isEmpty())
        throw PosException(sentences.join(u' '));
}

// Subtracts the unrouted jobs known before a write from those there are now, so what an earlier
// send left behind is not reported again. With {a} before and {a, b} now, the answer is {b}.
QStringList unroutedSince(PosStore& store, const QString& orderId, const QStringList& before) {
    QStringList added = PrintJobOperations(store).unroutedJobs(orderId);
    added.removeIf([&before](const QString& id) { return before.contains(id); });
    return added;
}

// The sale becomes the QObject parent and deletes these flows with itself. That can happen while a
// coroutine is waiting, which is what the QPointers further down are for.
SaleFlows::SaleFlows(SaleModel& sale)
    : QObject(&sale), m_sale(sale), m_context(sale.context()), m_host(sale.host()) {
    // Every reading of the data, this terminal's or another's change: an answer about unsent units
    // goes the moment its units change, so a unit removed and another added is asked about again.
    m_context.onChanged(this, [this] { m_unsentAnswers.refresh(m_context.data().orders); });
}

// Says a text, putting in front of it whatever charge left in m_sentToSay. The exchange empties
// that member as the notice is built, so the words about the sending are told once, by whichever
// step speaks first.
void SaleFlows::say(const QString& text, bool failed) {
    if (m_sentToSay.isEmpty()) {
        m_context.message(text, failed);
        return;
    }
    m_context.notify(Notice{std::exchange(m_sentToSay, QString()) + u' ' + text, failed, 6000, true});
}

// The setting is read from the store on each call and not kept here, so a change applies from the
// next use.
bool SaleFlows::option(const char* key) const {
    return TpvOperations(m_context.store()).tpvBool(QString::fromLatin1(key));
}

QString SaleFlows::optionText(const char* key) const {
    return TpvOperations(m_context.store()).tpvText(QString::fromLatin1(key));
}

void SaleFlows::digit(const QString& key) {
    TactilState& tactil = m_sale.tactil();
    tactil.buffer = typedKey(tactil.buffer, key);
    // Comes after the buffer is written, so whoever redraws on the notice reads the new number.
    m_context.notifyChanged();
}

void SaleFlows::toggleNegative() {
    m_sale.tactil().negativeMode = !m_sale.tactil().negativeMode;
    m_context.notifyChanged();
}

QCoro::Task<void> SaleFlows::send(QString orderId) {
    // The operation captures the context and the store, not this object, so it does not need these
    // flows to exist while it waits for the printer.
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    // Made outside the operation: if act runs it again, sendOrder receives the same id and can
    // tell the repeat from a new send.
    const QString operationId = newId();
    Operation sendOrder = [context, store, orderId,
                           operationId](const OneOffAuthorization*) -> QCoro::Task<void> {
        // Has to come before sendOrder: read after it, the new unrouted jobs would be in both
        // lists and cancel out.
        const QStringList before = PrintJobOperations(*store).unroutedJobs(orderId);
        const qint64 units = SendOperations(*store).sendOrder(orderId, operationId);
        const QStringList unrouted = unroutedSince(*store, orderId, before);
        // Paper that goes nowhere is said by the flush, never as a send that printed.
        if (unrouted.isEmpty())
            context->message(countLabel(units, u"unidad guardada", u"unidades guardadas") +
                             QStringLiteral(" en la cola de impresión."));
        co_await flushPreparation(*context, orderId, unrouted);
    };
    ActOptions options;
    co_await m_context.act(std::move(sendOrder), std::move(options));
}

// What leaving an account does with its unsent units. With comandasOrdenador on, they are sent
// only if comandasAutomaticas is on too and there is at least one ordinary unit to send. With it
// off, finishLocalRound is called and nothing is submitted to the printer from here.
QCoro::Task<void> SaleFlows::autoSend() {
    const std::optional<TabOrder> account = m_host.current();
    // An account without an id has not been written, so the store has nothing to send or finish.
    if (!account || account->id.isEmpty())
        co_return;
    if (option(option::comandasOrdenador)) {
        if (option(option::comandasAutomaticas) && ordinarySendUnits(*account) >= 1)
            co_await send(account->id);
        co_return;
    }
    PosStore* store = &m_context.store();
    const QString orderId = account->id;
    const QString operationId = newId();
    Operation finish = [store, orderId, operationId](const OneOffAuthorization*) -> QCoro::Task<void> {
        FloorOperations(*store).finishLocalRound(orderId, operationId);
        co_return;
    };
    ActOptions options;
    co_await m_context.act(std::move(finish), std::move(options));
}

QCoro::Task<void> SaleFlows::leaveToFloor() {
    QPointer<SaleFlows> self(this);
    // Awaited before leaving, because autoSend takes the account from the host and needs it to be
    // still the current one.
    co_await autoSend();
    if (self)
        m_sale.leaveToFloor();
}

QCoro::Task<void> SaleFlows::exit() {
    QPointer<SaleFlows> self(this);
    co_await autoSend();
    if (!self)
        co_return;
    // Keypad state is shared with the sale, so a half-typed number would still be there after the
    // session is suspended.
    m_sale.tactil().buffer.clear();
    co_await m_host.suspendSession();
}

// `alwaysPrint` overrides the setting that otherwise decides between printing the pre-bill and
// only marking the table.
QCoro::Task<void> SaleFlows::preBill(QString orderId, bool alwaysPrint) {
    MainContext* context = &m_context;
    SaleHost* host = &m_host;
    PosStore* store = &m_context.store();
    PosPrintService* printer = &m_context.printService();
    const bool print = alwaysPrint || option(option::imprimirPreTicket);
    Operation bill = [context, host, store, printer, orderId,
                      print](const OneOffAuthorization*) -> QCoro::Task<void> {
        // Marked before any printing, so a cancelled or failed print still leaves the bill
        // requested, as the notices say.
        PreBillOperations(*store).requestBill(orderId);
        if (!print) {
            context->message(QStringLiteral("Mesa marcada: cuenta pedida."));
            co_return;
        }
        const int copies = PrintJobOperations(*store).copiesFor(QStringLiteral("preticket"));
        std::optional<DesignedPrint> printed;
        // The host learns how the print ended through a three-way value: true for uncertain, false
        // for a refusal, none when the attempt returned, even if it was cancelled. The exceptions
        // are thrown on so that act can report them.
        try {
            printed = co_await printer->printPreBill(*store, orderId, copies);
        } catch (const PrintUncertain&) {
            host->preBillPrinted(orderId, true);
            throw;
        } catch (const PosException&) {
            host->preBillPrinted(orderId, false);
            throw;
        }
        host->preBillPrinted(orderId, std::nullopt);
        context->message(preBillNotice(printed->printed, printed->delivery));
    };
    ActOptions options;
    co_await m_context.act(std::move(bill), std::move(options));
}

QCoro::Task<void> SaleFlows::drawer() {
    // A second tap is turned away while the first is still asking or waiting for the printer.
    if (m_drawerBusy)
        co_return;
    QPointer<SaleFlows> self(this);
    const FlowFlag clear(this, m_drawerBusy);
    QString reason;
    // Only the value "sinMotivo" skips the question, and the reason then goes on empty. Closing
    // the prompt opens no drawer.
    if (optionText(option::cajonSinVenta) != QStringLiteral("sinMotivo")) {
        TextRequest request;
        request.title = QStringLiteral("Abrir cajón sin venta");
        request.label = QStringLiteral("Motivo obligatorio");
        const std::optional<QString> typed = co_await m_context.prompts().text(std::move(request));
        if (!self || !typed)
            co_return;
        reason = *typed;
    }
    PosStore* store = &m_context.store();
    PosPrintService* printer = &m_context.printService();
    // Shared with the operation, which fills it. It stays empty when the operation did not get to
    // its end, and then no drawer message is given here.
    auto result = std::make_shared<std::optional<QString>>();
    Operation open = [store, printer, reason,
                      result](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *result = co_await printer->openDrawerNoSale(*store, reason, authorization);
    };
    ActOptions options;
    co_await m_context.act(std::move(open), std::move(options));
    if (self && *result)
        m_context.message(drawerMessage(**result), drawerTroubled(**result));
}

// Marches a course, asking first when earlier ones still have units waiting. If the waiter lets
// those go first, each becomes a step of its own in ascending order. For course 3 with 1 and 2
// waiting and 1 as the first course, the steps are an ordinary send, the march of 2 and the march
// of 3.
QCoro::Task<void> SaleFlows::marchCourse(QString orderId, qint64 course) {
    QPointer<SaleFlows> self(this);
    // Taken before the question, so that still() can compare the session afterwards with the one
    // that was asked.
    const QString accessKey = m_context.store().accessKey();
    // A course fired while an earlier one is unsent, held or never sent, reaches the kitchen before
    // it: asked, with the earlier ones offered first.
    const std::optional<TabOrder> current = m_host.current();
    // If the account on screen is not the one being marched, the list stays empty and no question
    // is asked.
    const QList<qint64> earlier =
        current && current->id == orderId ? unsentCoursesBefore(*current, course) : QList<qint64>();
    QStringList named;
    for (const qint64 unsent : earlier)
        named.append(QString::number(unsent));
    const qint64 first = current ? current->firstCourse() : 1;
    bool sendEarlier = false;
    if (!earlier.isEmpty()) {
        const QString marched = QString::number(course);
        // The first course leaves as «Enviar» sends it: with the drinks not sent yet.
        const bool drinks =
            earlier.contains(first) &&
            std::any_of(current->lines.cbegin(), current->lines.cend(),
                        [](const OrderLine& l) { return !l.voided && l.course == 0 && l.sent < l.quantity; });
        ChooseRequest request;
        request.title = QStringLiteral("¿Marchar el pase ") + marched + QStringLiteral("?");
        request.subtitle = marchAheadText(*current, course, earlier);
        // Of courses already gone in part, what leaves first is their rest.
        const QString earlierNamed =
            (marchAheadOfNewUnitsOnly(*current, earlier)
                 ? QStringLiteral("lo que falta ") +
                       (earlier.size() == 1 ? QStringLiteral("del pase ") : QStringLiteral("de los pases "))
                 : (earlier.size() == 1 ? QStringLiteral("el pase ") : QStringLiteral("los pases "))) +
            listedNames(named);
        request.options = {QStringLiteral("Enviar antes ") +
                               (drinks ? QStringLiteral("las bebidas y ") : QString()) + earlierNamed,
                           QStringLiteral("Marchar solo el pase ") + marched};
        request.current = 0;
        const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(request));
        // Sending under another session, or for another account, is no answer to this question.
        if (!self || !still(accessKey, orderId) || !chosen || *chosen < 0 || *chosen > 1)
            co_return;
        sendEarlier = *chosen == 0;
    }
    MainContext* context = &m_context;
    PosStore* store = &m_context.store();
    // One id per step, made once: an authorised rerun replays what already went. The first course
    // leaves as «Enviar» sends it; a later one is marched.
    struct Step {
        qint64 course;
        QString operationId;
        bool ordinarySend;
    };
    QList<Step> steps;
    if (sendEarlier) {
        for (const qint64 unsent : earlier)
            steps.append({unsent, newId(), unsent == first});
    }
    // Added last, so it goes after the earlier courses. When it is itself the first course, it
    // takes the ordinary send as well.
    steps.append({course, newId(), course == first});
    Operation march = [context, store, orderId, steps](const OneOffAuthorization*) -> QCoro::Task<void> {
        const QStringList before = PrintJobOperations(*store).unroutedJobs(orderId);
        // Each step printed before the next is written: a kitchen that did not get the earlier
        // course gets no fire order after it. Paper no route takes is said once all went: the
        // march is written, but it earns no ✓.
        for (const Step& step : steps) {
            if (step.ordinarySend)
                SendOperations(*store).sendOrder(orderId, step.operationId);
            else
                SendOperations(*store).marchCourse(orderId, step.course, step.operationId);
            QStringList unrouted;
            // Comparing addresses finds the last step, since `step` refers into the list itself.
            // `before` was read ahead of all the steps, so this one comparison gathers the
            // unrouted jobs of every one of them.
            if (&step == &steps.last())
                unrouted = unroutedSince(*store, orderId, before);
            co_await flushPreparation(*context, orderId, std::move(unrouted));
        }
    };
    ActOptions options;
    options.success = QStringLiteral("Pase ") + QString::number(course) + QStringLiteral(" marchado.");
    if (sendEarlier) {
        options.success =
            (earlier.size() == 1 ? QStringLiteral("Pase ") : QStringLiteral("Pases ")) + listedNames(named) +
            (earlier.size() == 1 ? QStringLiteral(" enviado y pase ") : QStringLiteral(" enviados y pase ")) +
            QString::number(course) + QStringLiteral(" marchado.");
    }
    co_await m_context.act(std::move(march), std::move(options));
}

// The answer tells the payment what to do with the ordinary units not yet sent: true queues them,
// false takes them as served, and none means the question was dismissed and the checkout stops.
// Accounts without a table are not asked and get true.
QCoro::Task<std::optional<bool>> SaleFlows::unsentAtCheckout(TabOrder order) {
    // The owner's rule leaves one answer: the store refuses charging what stays unsent. Held
    // courses are no part of this answer: a closing payment asks for them apart.
    if (ordinarySendUnits(order) == 0 || !order.tableId || option(option::noCobrarSinEnviar))
        co_return true;
    // Asked once for the same units: the parts of a split paid one by one keep the answer.
    if (const std::optional<bool> answered = m_unsentAnswers.answerFor(order))
        co_return *answered;
    QPointer<SaleFlows> self(this);
    const UnsentQuestion question = unsentQuestion(order);
    ChooseRequest request;
    request.title = question.title;
    request.subtitle = question.subtitle;
    request.options = {QStringLiteral("Enviar y cobrar"), QStringLiteral("Cobrar sin enviar · ya servido")};
    request.current = 0;
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(request));
    if (!self || !chosen || *chosen < 0 || *chosen > 1)
        co_return std::nullopt;
    // Kept together with the order, because the answer holds only for these units. A dismissed
    // question is not kept, so the next checkout asks again.
    m_unsentAnswers.keep(order, *chosen == 0);
    co_return *chosen == 0;
}

// Decides what becomes of held courses. paymentSend is tried with `served`, and if that leaves no
// units behind there is nothing to ask and `fire` is returned. The account counts as closing only
// when the amount equals what is pending: 10,00 of 30,00 does not close it.
QCoro::Task<std::optional<HeldAtClose>> SaleFlows::heldAtCheckout(TabOrder order, qint64 amount) {
    // Asked only where the payment's decision has held units to leave: one that closes the account.
    // An open account keeps them for their march whatever is answered here.
    if (paymentSend(order, amount == order.pending(), true, HeldAtClose::served).leftUnsent == 0)
        co_return HeldAtClose::fire;
    QPointer<SaleFlows> self(this);
    const HeldQuestion question = heldQuestion(order, option(option::noCobrarSinEnviar));
    ChooseRequest request;
    request.title = question.title;
    request.subtitle = question.subtitle;
    request.options = question.options;
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(request));
    // The bound follows the options actually offered, as heldQuestion chooses them from the order
    // and the setting. The first one fires the courses; any other takes them as served.
    if (!self || !chosen || *chosen < 0 || *chosen >= question.options.size())
        co_return std::nullopt;
    co_return *chosen == 0 ? HeldAtClose::fire : HeldAtClose::served;
}

// Used after a part payment that sent units. The stored account then differs from the one the
// answer was kept with, so the answer is tied to a fresh reading of it; otherwise the next refresh
// could take the changed units for a new case.
void SaleFlows::carryUnsentAnswer(const QString& orderId) {
    // The account is read only when there is an answer to carry.
    if (!m_unsentAnswers.holds(orderId))
        return;
    if (const std::optional<TabOrder> account = m_context.store().order(orderId))
        m_unsentAnswers.carry(*account);
}

// Asks up to three things before charging, in this order: the unsent units, the payment itself and
// the held courses. Dismissing one ends the checkout with nothing charged. A caller that already
// has the first answer passes it in `sendUnsent`, and that question is skipped.
QCoro::Task<void> SaleFlows::checkout(TabOrder order, QString splitFrom, std::optional<bool> sendUnsent) {
    QPointer<SaleFlows> self(this);
    if (!sendUnsent) {
        sendUnsent = co_await unsentAtCheckout(order);
        if (!self || !sendUnsent)
            co_return;
    } else if (order.tableId) {
        // A part split off with the answer: a later «Cobrar» on it asks nothing either.
        m_unsentAnswers.keep(order, *sendUnsent);
    }
    const PaymentDialogInputs inputs =
        paymentDialogInputs(order.pending(), order.partAmount, order.partLabel, !order.partAmount.has_value(),
                            m_context.data().paymentMethods, optionText(option::formaPagoDefecto),
                            option(option::pedirEntregado), option(option::entregadoIgualTotal));
    const std::optional<PaymentInput> input = co_await m_context.prompts().payment(inputs);
    if (!self || !input)
        co_return;
    // The dialog can answer with a split in place of amounts; the unsent answer travels on to
    // divideAccount so that it is not lost.
    if (input->split()) {
        co_await divideAccount(order, *sendUnsent);
        co_return;
    }
    // The amount is the sum of the three methods, since a payment may mix them. It takes cash()
    // and not tendered(), which includes the change to hand back.
    const std::optional<HeldAtClose> held =
        co_await heldAtCheckout(order, input->cash() + input->card() + input->bizum());
    if (!self || !held)
        co_return;
    const QString partial = QStringLiteral("Cobro parcial guardado. La cuenta sigue abierta.");
    co_await charge(order.id, *input, partial, true, splitFrom, *sendUnsent, *held);
}

// Prepares the payment without running it; charge passes the result to act. Inside, the payment is
// recorded first, then the account on screen is updated, then the drawer opens and the tickets go
// out. The outcome returns through `receipt`, which is filled when the account closed and stays
// empty after a part, and through two members that charge reads.
MainContext::Operation SaleFlows::paymentOperation(QString orderId, PaymentInput input, QString partialNotice,
                                                   bool withLabel,
                                                   std::shared_ptr<std::optional<Receipt>> receipt,
                                                   bool sendUnsent, HeldAtClose held) {
    SaleFlows* flows = this;
    PosStore* store = &m_context.store();
    // Made once for the confirmed dialog: an authorised rerun replays the payment, never repeats it.
    const QString operationId = newId();
    return [flows, store, orderId, operationId, input, partialNotice, withLabel, receipt, sendUnsent,
            held](const OneOffAuthorization*) -> QCoro::Task<void> {
        PaymentRequest request;
        request.orderId = orderId;
        request.operationId = operationId;
        request.cash = input.cash();
        request.card = input.card();
        request.tendered = input.tendered();
        request.bizum = input.bizum();
        request.label = withLabel ? input.label() : QString();
        request.queueUnsent = sendUnsent;
        request.heldAtClose = held;
        // Both locals are filled by callbacks during pay() and read once it has returned.
        bool recorded = false;
        request.onNewPayment = [&recorded] { recorded = true; };
        qint64 sent = 0;
        request.onSentAtClose = [&sent](qint64 units) { sent = units; };
        *receipt = PaymentOperations(*store).pay(request);
        // Only a part payment needs this: a closed account has no later checkout to answer for.
        if (!*receipt && sent > 0)
            flows->carryUnsentAnswer(orderId);
        // The screen and the part flag are settled before the drawer and the tickets, because
        // those steps can wait or fail after the payment is already saved.
        if (*receipt) {
            flows->m_sale.dropCurrent();
        } else {
            flows->m_partTaken = true;
            flows->m_context.message(partialNotice);
        }
        // A replayed payment already had its drawer pulse.
        if (recorded)
            co_await flows->cashDrawerAfterPayment(orderId, input.cash(), *receipt);
        // A closing payment flushes even if it sent nothing itself, so tickets still waiting for
        // the order are submitted too.
        if (*receipt || sent > 0) {
            co_await flushPreparation(flows->m_context, orderId);
            // Told only once its tickets went out: a failure's own notice must not be covered.
            flows->m_sentAtPayment = sent;
        }
    };
}

QCoro::Task<void> SaleFlows::charge(QString orderId, PaymentInput input, QString partialNotice,
                                    bool withLabel, QString splitFrom, bool sendUnsent, HeldAtClose held) {
    QPointer<SaleFlows> self(this);
    auto receipt = std::make_shared<std::optional<Receipt>>();
    Operation pay = paymentOperation(orderId, input, partialNotice, withLabel, receipt, sendUnsent, held);
    ActOptions options;
    // Cleared before act, because the operation reports back through these two members. A value
    // left by an earlier charge that stopped halfway would be read as belonging to this one.
    m_sentAtPayment = 0;
    m_partTaken = false;
    co_await m_context.act(std::move(pay), std::move(options));
    if (!self)
        co_return;
    const bool part = std::exchange(m_partTaken, false);
    const qint64 sent = std::exchange(m_sentAtPayment, 0);
    // One notice says both: the sending first, then what the charge's own step said, which would
    // otherwise replace it within a second.
    if (sent > 0 && *receipt) {
        // Not told yet: the first say() of afterReceipt puts it in front of its own words, or
        // afterReceipt tells it alone if no step spoke.
        m_sentToSay = sentAtCloseSentence(sent);
    } else if (sent > 0) {
        // A part's own notice was said inside the payment: it stays in the words.
        QString said = sentAtCloseSentence(sent);
        if (part)
            said = partialNotice + u' ' + said;
        m_context.notify(Notice{said, false, 6000, true});
    }
    // No receipt means either that a part was taken or that the payment did not go through; `part`
    // tells them apart, and in the second case the figures of the last sale stay as they were.
    if (!*receipt) {
        // A part paid in cash has its change to hand over too: the strip tells it as for a sale.
        if (part)
            keepLastPayment(input.cash() + input.card() + input.bizum(), input, true);
        co_return;
    }
    keepLastPayment((*receipt)->total, input, false);
    co_await afterReceipt(**receipt, input.printReceipt(), splitFrom);
}

// Keeps the figures of the last charge for the screen. For 12,40 in cash with 20,00 handed over,
// tendered minus cash gives 760 cents of change; a card payment stores no change at all, which is
// not the same as zero.
void SaleFlows::keepLastPayment(qint64 total, const PaymentInput& input, bool partial) {
    TactilState& tactil = m_sale.tactil();
    tactil.lastSaleTotal = total;
    // Change is a matter of cash: a charge without it shows none.
    tactil.lastSaleChange =
        input.cash() > 0 ? std::optional<qint64>(input.tendered() - input.cash()) : std::nullopt;
    tactil.lastSalePartial = partial;
}

QCoro::Task<void> SaleFlows::cashDrawerAfterPayment(QString orderId, qint64 cash,
                                                    std::optional<Receipt> receipt) {
    // A payment with no cash in it has no reason to open the drawer.
    if (cash <= 0)
        co_return;
    QPointer<SaleFlows> self(this);
    PosStore* store = &m_context.store();
    std::optional<QString> result;
    bool failed = false;
    // Whatever the drawer throws stops here. The payment is already recorded, and an exception
    // rising from this point would end the payment operation before its preparation tickets were
    // flushed.
    try {
        result = co_await m_context.printService().cashSaleDrawer(*store, orderId);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        // Recorded as handled although unconfirmed, since the drawer may have opened; printAttempt
        // asks the same m_drawerHandled before it adds a pulse to the ticket.
        if (receipt)
            m_drawerHandled.handled(receipt->id);
        m_context.message(
            QStringLiteral(
                "El cobro está guardado, pero no se pudo confirmar el cajón. Compruébalo antes de repetir."),
            true);
        co_return;
    }
    if (!result)
        co_return;
    // Only trouble is told; a drawer that opened normally stays silent.
    if (drawerTroubled(*result))
        m_context.message(drawerMessage(*result), true);
    if (receipt)
        m_drawerHandled.afterCashDrawer(receipt->id, *result);
}

// Takes the pointer and the receipt as parameters, so they are copied into this coroutine's own
// frame. The lambda behind the dialog's button just calls it, and the print does not depend on
// that lambda's captures once it suspends. If the flows are gone, it answers that nothing was
// printed.
QCoro::Task<bool> SaleFlows::printFromReceiptDialog(QPointer<SaleFlows> flows, Receipt receipt) {
    if (!flows)
        co_return false;
    const bool printed = co_await flows->printReceipt(std::move(receipt));
    co_return printed;
}

QCoro::Task<void> SaleFlows::receiptDialog(Receipt receipt) {
    QPointer<SaleFlows> self(this);
    const ReceiptSummary summary = receiptSummary(receipt);
    ReceiptRequest request;
    request.title = summary.title;
    request.lines = summary.lines;
    request.history = m_context.store().can(QString::fromLatin1(permission::history));
    // The dialog's button lets one print run at a time; a printed ticket closes it.
    request.print = [self, receipt] { return printFromReceiptDialog(self, receipt); };
    const bool openDocument = co_await m_context.prompts().receipt(std::move(request));
    // The document is opened only once the dialog has closed and asked for it, and only while
    // these flows still exist.
    if (self && openDocument)
        co_await m_host.showDocument(receipt.id);
}

// Prints a new charge's receipt through act and tells whether paper was really printed. The flag
// starts false and stays so when the print is cancelled, refused or fails; the receipt dialog uses
// it to know whether to close.
QCoro::Task<bool> SaleFlows::printReceipt(Receipt receipt) {
    SaleFlows* flows = this;
    auto printed = std::make_shared<bool>(false);
    Operation print = [flows, receipt,
                       printed](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        co_await flows->printReceiptWithChoice(receipt, false, authorization, printed);
    };
    ActOptions options;
    co_await m_context.act(std::move(print), std::move(options));
    co_return *printed;
}

// Makes one attempt at the ticket and tells how it ended. Failures are not caught here: they rise
// to printReceiptWithChoice, which decides whether to ask, tell or pass them on.
QCoro::Task<void> SaleFlows::printAttempt(Receipt receipt, bool reprint,
                                          const OneOffAuthorization* authorization,
                                          std::shared_ptr<bool> printed) {
    QPointer<SaleFlows> self(this);
    PosStore* store = &m_context.store();
    const bool pulse =
        m_drawerHandled.pulseWithPrint(receipt.id, reprint, option(option::abrirCajonImprimir));
    // A reprint is a single copy whatever the setting says; the configured number applies to the
    // first print.
    const int copies = reprint ? 1 : PrintJobOperations(*store).copiesFor(QStringLiteral("ticket"));
    const DesignedPrint print = co_await m_context.printService().printStoredReceipt(
        *store, receipt, copies, pulse, false, authorization);
    // Written before the check on `self`: the flag is shared with the waiting caller and does not
    // belong to these flows.
    if (printed)
        *printed = print.printed;
    if (!self)
        co_return;
    // Comes ahead of the cancelled branch, so the drawer is recorded even when no ticket was
    // printed.
    if (print.drawerPrinter)
        m_drawerHandled.handled(receipt.id);
    if (!print.printed) {
        say(QStringLiteral("Impresión cancelada. El ticket queda en Tickets."));
        co_return;
    }
    const QString kind = reprint ? QStringLiteral(" (") + print.label + QLatin1Char(')') : QString();
    say(QStringLiteral("Ticket ") + receipt.number + kind + QStringLiteral(": ") + print.delivery +
        QStringLiteral(". Comprueba la impresora."));
}

// Prints and deals with each kind of failure. A missing permission goes back to act, which can run
// the operation again with an authorization. An uncertain print is put to the waiter, because
// repeating it blindly could give a second ticket. Other failures are only told, adding where
// needed that the payment is saved.
QCoro::Task<void> SaleFlows::printReceiptWithChoice(Receipt receipt, bool reprint,
                                                    const OneOffAuthorization* authorization,
                                                    std::shared_ptr<bool> printed) {
    QPointer<SaleFlows> self(this);
    // The failure is carried out of the handlers in this variable because C++ does not allow
    // co_await inside a catch block, and the question below has to wait.
    std::optional<PrintFailure> failure;
    try {
        co_await printAttempt(receipt, reprint, authorization, printed);
    } catch (const PermissionDenied&) {
        throw;
    } catch (const PrintUncertain& uncertain) {
        failure = PrintFailure{true, uncertain.message()};
    } catch (const PosException& refusal) {
        failure = PrintFailure{false, refusal.message() + QStringLiteral(" El cobro sigue guardado.")};
    } catch (...) {
        failure = PrintFailure{false, kPrintFailed};
    }
    if (!self || !failure)
        co_return;
    if (!failure->uncertain) {
        say(failure->sentence, true);
        co_return;
    }
    ChooseRequest choice;
    choice.title = QStringLiteral("Impresión incierta · ") + receipt.number;
    choice.subtitle = failure->sentence;
    choice.options = {QStringLiteral("Ya he mirado el papel: reintentar"),
                      platformSentence(PlatformSentence::pdfChoosingPrinter),
                      QStringLiteral("Dejarlo: el ticket queda en Tickets")};
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(choice));
    // Closing the question counts as its third option: the ticket is left as it is.
    if (!self || !chosen || *chosen == 2)
        co_return;
    PosStore* store = &m_context.store();
    std::optional<QString> second;
    try {
        if (*chosen == 0) {
            co_await printAttempt(receipt, reprint, authorization, printed);
        } else {
            // This way out asks for no drawer pulse and gives no number of copies, unlike the
            // retry, which repeats the first attempt in full.
            const DesignedPrint print = co_await m_context.printService().printStoredReceipt(
                *store, receipt, std::nullopt, false, true, authorization);
            if (printed)
                *printed = print.printed;
        }
    } catch (const PosException& refusal) {
        second = refusal.message();
    } catch (...) {
        second = kPrintFailed;
    }
    // A second failure is told and not asked about again, so the choice cannot go round in
    // circles.
    if (self && second)
        say(*second, true);
}

// Finishes a closed charge: prints, shows the receipt dialog or just tells the number, and then
// chooses the next screen. What was answered in the payment dialog and the terminal's setting
// together decide the step.
QCoro::Task<void> SaleFlows::afterReceipt(Receipt receipt, std::optional<bool> printRequested,
                                          QString splitFrom) {
    QPointer<SaleFlows> self(this);
    switch (afterReceiptStep(printRequested, optionText(option::imprimirTicket))) {
    case AfterReceiptStep::print:
        // The result is not used: the sale moves on whether or not the ticket came out, and
        // printReceipt has already told its own failures.
        co_await printReceipt(receipt);
        break;
    case AfterReceiptStep::dialog:
        co_await receiptDialog(receipt);
        break;
    case AfterReceiptStep::notice:
        say(QStringLiteral("Cobro ") + receipt.number +
            QStringLiteral(" guardado. El ticket queda en Tickets."));
        break;
    }
    if (!self)
        co_return;
    // A step that said nothing (the receipt dialog closed, a print turned down) leaves it alone.
    if (!m_sentToSay.isEmpty())
        m_context.notify(Notice{std::exchange(m_sentToSay, QString()), false, 6000, true});
    // The rest of a split table stays on screen, whatever the terminal does after other charges.
    const QList<TabOrder>& open = m_context.data().orders;
    // An empty `splitFrom` matches nothing, so a charge that was not part of a split goes on to
    // the configured screen. The original account is reopened only if it is still among the open
    // ones with something pending.
    const auto rest = std::find_if(open.cbegin(), open.cend(), [&splitFrom](const TabOrder& order) {
        return !splitFrom.isEmpty() && order.id == splitFrom && order.pending() > 0;
    });
    if (rest != open.cend())
        m_host.openSale(rest->id);
    else
        m_host.goTo(optionText(option::irTrasCobrar));
}

} // namespace norvan
