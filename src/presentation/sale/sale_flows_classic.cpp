// The classic order panel's line flows.
#include "data/sale/line_attribute_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/money.h"
#include "presentation/prompts.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/classic_order_model.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"

#include <QPointer>

namespace norvan {

// Seat and reduction keys finish in their own branches, and any other key falls through to the
// price change. Order, line and key are taken by value because the coroutine keeps using them
// after the caller has gone on.
QCoro::Task<void> SaleFlows::lineAction(TabOrder order, OrderLine line, QString key) {
    // The flows object can be destroyed while a prompt is open, so this guarded pointer is tested
    // after each prompt, before any member is used again.
    QPointer<SaleFlows> self(this);
    Prompts& prompts = m_context.prompts();
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    const QString lineId = line.id;
    if (key == QStringLiteral("seat")) {
        ChooseRequest request;
        request.title = QStringLiteral("Asignar comensal");
        request.options = seatLabels(order.guests);
        // Counted now because the request, labels included, is moved into the prompt on the next
        // line.
        const qsizetype seats = request.options.size();
        const std::optional<int> chosen = co_await prompts.choose(std::move(request));
        // The answer is an index into the labels: with 4 of them, 0 to 3 pass and 4 or -1 ends the
        // flow with nothing written. Index 0 is a valid choice, stored as seat 0.
        if (!self || !chosen || *chosen < 0 || *chosen >= seats)
            co_return;
        const qint64 seat = *chosen;
        MainContext::Operation assign = [store, orderId, lineId,
                                         seat](const OneOffAuthorization*) -> QCoro::Task<void> {
            LineAttributeOperations(*store).setSeat(orderId, lineId, seat);
            co_return;
        };
        ActOptions options;
        co_await m_context.act(std::move(assign), std::move(options));
        co_return;
    }
    if (key == QStringLiteral("discount") || key == QStringLiteral("invite")) {
        // The form receives the whole order by move, while lineId is a separate copy taken
        // earlier. The flag is true for "invite" and false for "discount".
        co_await m_sale.accounts().reductionForm(std::move(order), key == QStringLiteral("invite"), lineId);
        co_return;
    }
    AmountRequest amount;
    amount.title = QStringLiteral("Precio de ") + line.name;
    amount.label = QStringLiteral("Nuevo precio con IVA");
    const std::optional<qint64> price = co_await prompts.amount(std::move(amount));
    // Only a missing answer stops here; a price of 0 is still an answer and goes on to the reason.
    if (!self || !price)
        co_return;
    TextRequest reasonRequest;
    reasonRequest.title = QStringLiteral("Cambio de precio");
    reasonRequest.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> reason = co_await prompts.text(std::move(reasonRequest));
    if (!self || !reason)
        co_return;
    co_await writePrice(orderId, lineId, *price, *reason,
                        QStringLiteral("Cambiar precio de ") + line.name + QStringLiteral(" a ") +
                            money(*price));
}

// Wraps the price change as a closing write, so writeClosing can run it with or without an
// authorization and hand back the receipt if the account closed.
QCoro::Task<void> SaleFlows::writePrice(QString orderId, QString lineId, qint64 unitPrice, QString why,
                                        QString action) {
    QPointer<SaleFlows> self(this);
    PosStore* store = &m_context.store();
    // Created once outside the lambda, so running the write again with an authorization would
    // carry the same id.
    const QString operationId = newId();
    ClosingWrite change = [store, orderId, lineId, unitPrice, why,
                           operationId](const OneOffAuthorization* authorization) {
        return LineAttributeOperations(*store).customLinePrice(orderId, lineId, unitPrice, why, operationId,
                                                               authorization);
    };
    // False limits the printing of queued preparation to a change that closes the account.
    const std::optional<Receipt> receipt = co_await writeClosing(orderId, std::move(change), false, action);
    if (self && receipt)
        co_await afterReceipt(*receipt);
}

QCoro::Task<void> SaleFlows::chooseCourse(TabOrder order, OrderLine line) {
    QPointer<SaleFlows> self(this);
    ChooseRequest request;
    request.title = QStringLiteral("Pase de ") + line.name;
    request.options = courseLabels();
    const qsizetype courses = request.options.size();
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(request));
    if (!self || !chosen || *chosen < 0 || *chosen >= courses)
        co_return;
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    const QString lineId = line.id;
    // The label's position is itself the course number, so the order of courseLabels() must match
    // the stored values.
    const qint64 course = *chosen;
    const QString operationId = newId();
    MainContext::Operation set = [store, orderId, lineId, course,
                                  operationId](const OneOffAuthorization*) -> QCoro::Task<void> {
        LineAttributeOperations(*store).setLineCourse(orderId, lineId, course, operationId);
        co_return;
    };
    ActOptions options;
    // Nothing after this await touches a member, so the guard needs no further test.
    co_await m_context.act(std::move(set), std::move(options));
}

} // namespace norvan
