/*
 * Takes units off a stored account's lines, adds them, or subtracts a product from it, and holds
 * writeClosing, the shared step that runs a write and returns the receipt it may produce. The
 * flows collect their answers first, then fix the operation id and, where used, the figures the
 * user saw, and write last. Lines with sent units leave through voidFlow, where a reason is
 * required, while other changes use a plain quantity change. After the write, the selection and
 * the receipt are handled only if this object still exists.
 */
#include "data/sale/line_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "domain/money.h"
#include "domain/pos_exception.h"
#include "presentation/prompts.h"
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

// The order must match the labels offered in voidFlow, which picks from here by index: the second
// label, for card, gives "card".
const QStringList kRefundMethods{QStringLiteral("cash"), QStringLiteral("card"), QStringLiteral("bizum")};

} // namespace

// The operation passed to act returns nothing, so the receipt travels through an optional shared
// by the callable and this frame. It stays empty if the write did not complete or gave no receipt,
// and the caller cannot tell those two cases apart from the result.
QCoro::Task<std::optional<Receipt>> SaleFlows::writeClosing(QString orderId, ClosingWrite write,
                                                            bool flushAlways, QString action) {
    MainContext* context = &m_context;
    auto receipt = std::make_shared<std::optional<Receipt>>();
    Operation operation = [context, orderId, write, flushAlways,
                           receipt](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        *receipt = write(authorization);
        // A write that returns a receipt flushes preparation even when flushAlways is false. The
        // flush comes after the write, so a write that throws sends nothing.
        if (flushAlways || *receipt)
            co_await flushPreparation(*context, orderId);
    };
    ActOptions options;
    options.action = std::move(action);
    co_await m_context.act(std::move(operation), std::move(options));
    const std::optional<Receipt> written = *receipt;
    co_return written;
}

// Text shown for an authorization, with the count and the value removed. Two units worth 300 cents
// read as the verb, "2 × ", the name and the amount for 300, where the amount covers both units
// together.
QString SaleFlows::unitsAction(const QString& verb, qint64 units, const OrderLine& line) {
    return verb + u' ' + QString::number(units) + QStringLiteral(" × ") + line.name + QStringLiteral(" · ") +
           money(line.removedTotal(units));
}

QCoro::Task<void> SaleFlows::removeLine(TabOrder order, OrderLine line) {
    // Once any unit has been sent, the line cannot just disappear; voidFlow asks which units go
    // and why. A line served locally skips this even if its sent figure is above zero.
    if (!line.servedLocally() && line.sent > 0) {
        co_await voidFlow(order, line);
        co_return;
    }
    QPointer<SaleFlows> self(this);
    PosStore* store = &m_context.store();
    QuantityChange change;
    change.orderId = order.id;
    change.lineId = line.id;
    // Removing the line is a quantity change down to zero: a line of 3 units gives -3.
    change.delta = -line.quantity;
    change.operationId = newId();
    change.expectedQuantities = quantitySnapshot(order, line);
    change.servedLocally = servedLocally();
    // A removal can succeed without a receipt, so success needs its own flag. It is set after the
    // store call returns and stays false if that call throws.
    auto removed = std::make_shared<bool>(false);
    ClosingWrite remove = [store, change, removed](const OneOffAuthorization* authorization) {
        const std::optional<Receipt> receipt =
            QuantityOperations(*store).changeLineQuantity(change, authorization);
        *removed = true;
        return receipt;
    };
    const std::optional<Receipt> receipt = co_await writeClosing(
        order.id, std::move(remove), false, unitsAction(QStringLiteral("Eliminar"), line.quantity, line));
    if (!self)
        co_return;
    // The selection is dropped only when the line has really gone; after a refused or failed
    // removal the user still has it selected.
    if (*removed) {
        m_sale.tactil().selectedLineId.reset();
        m_context.notifyChanged();
    }
    if (receipt)
        co_await afterReceipt(*receipt);
}

// Asks in turn for the scope, the number of units, the reason and, if money must go back, the
// refund method. Each answer depends on the earlier ones, and leaving at any step writes nothing.
QCoro::Task<void> SaleFlows::voidFlow(TabOrder order, OrderLine line, bool classic) {
    QPointer<SaleFlows> self(this);
    Prompts& prompts = m_context.prompts();
    const QString accessKey = m_context.store().accessKey();
    const VoidChoice choice = voidChoice(line);
    // Used as it is when the line leaves no choice; otherwise the answer below replaces it.
    RemovalScope scope = choice.onlyScope();
    if (choice.asksScope()) {
        ChooseRequest request;
        request.title = QStringLiteral("¿Qué unidades quieres retirar?");
        request.options = voidScopeLabels(line, classic);
        const std::optional<int> chosen = co_await prompts.choose(std::move(request));
        if (!self || !chosen || !still(accessKey, order.id))
            co_return;
        // The first label stands for the unsent units and the other for the sent ones, so
        // voidScopeLabels has to keep that order.
        scope = *chosen == 0 ? RemovalScope::unsent : RemovalScope::sent;
    }
    const qint64 count = choice.count(scope);
    if (count < 1)
        co_return;
    qint64 units = 1;
    // A single unit needs no question, except in classic mode, which shows the list even then.
    if (count > 1 || classic) {
        ChooseRequest request;
        request.title = scope == RemovalScope::unsent ? QStringLiteral("Unidades sin enviar a retirar")
                                                      : QStringLiteral("Unidades enviadas a anular");
        request.options = unitLabels(count);
        const std::optional<int> chosen = co_await prompts.choose(std::move(request));
        if (!self || !chosen || *chosen < 0 || *chosen >= count || !still(accessKey, order.id))
            co_return;
        // The labels start at one unit, so index 0 means 1 and the last index means count.
        units = *chosen + 1;
    }
    TextRequest reasonRequest;
    reasonRequest.title = QStringLiteral("Anular ") + line.name;
    reasonRequest.label = QStringLiteral("Motivo obligatorio");
    const std::optional<QString> reason = co_await prompts.text(std::move(reasonRequest));
    // A reason of spaces alone ends the flow in the same way as a cancel.
    if (!self || !reason || reason->trimmed().isEmpty() || !still(accessKey, order.id))
        co_return;
    std::optional<QString> refundMethod;
    const qint64 removedCents = line.removedTotal(units);
    // Money goes back only when the payment exceeds what the account will be worth. With a total
    // of 1000, 300 removed and 800 paid, 700 is below 800 and 100 is returned. Had 700 been paid,
    // the two would be equal and no refund would be asked for.
    if (order.total() - removedCents < order.paid) {
        ChooseRequest request;
        request.title = QStringLiteral("Reintegrar ") + money(order.paid + removedCents - order.total()) +
                        QStringLiteral(" de anticipo");
        request.options = {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta · devolución manual"),
                           QStringLiteral("Bizum · devolución manual")};
        const std::optional<int> chosen = co_await prompts.choose(std::move(request));
        if (!self || !chosen || *chosen < 0 || *chosen >= kRefundMethods.size() ||
            !still(accessKey, order.id))
            co_return;
        refundMethod = kRefundMethods.at(*chosen);
    }
    PosStore* store = &m_context.store();
    LineRemoval removal;
    removal.orderId = order.id;
    removal.lineId = line.id;
    removal.reason = *reason;
    removal.scope = scope;
    removal.units = units;
    // What the chooser announced: a payment taken meanwhile must not change the refund.
    removal.expectedTotal = order.total();
    removal.expectedPending = order.pending();
    removal.expectedQuantity = line.quantity;
    removal.expectedSent = line.sent;
    removal.operationId = newId();
    removal.refundMethod = refundMethod;
    // The refund has an id of its own, apart from the removal's, and it too is fixed before the
    // write so that a rerun repeats it.
    if (refundMethod)
        removal.refundOperationId = newId();
    ClosingWrite voidUnits = [store, removal](const OneOffAuthorization* authorization) {
        return LineOperations(*store).voidLine(removal, authorization);
    };
    const QString action = unitsAction(QStringLiteral("Anular"), units, line);
    const std::optional<Receipt> receipt =
        co_await writeClosing(removal.orderId, std::move(voidUnits), true, action);
    if (self && receipt) {
        if (classic)
            co_await receiptDialog(*receipt);
        else
            co_await afterReceipt(*receipt);
    }
}

// Handles both directions: a negative delta first asks about linked extras and a positive one goes
// straight to the write. The snapshot goes with both.
QCoro::Task<void> SaleFlows::adjustQuantity(TabOrder order, OrderLine line, qint64 delta) {
    QPointer<SaleFlows> self(this);
    const QString accessKey = m_context.store().accessKey();
    UnitsByLine extras;
    if (delta < 0) {
        const std::optional<UnitsByLine> chosen = co_await quantityExtras(order, line, -delta);
        if (!self || !chosen || !still(accessKey, order.id))
            co_return;
        extras = *chosen;
    }
    PosStore* store = &m_context.store();
    QuantityChange change;
    change.orderId = order.id;
    change.lineId = line.id;
    change.delta = delta;
    change.operationId = newId();
    change.expectedQuantities = quantitySnapshot(order, line);
    change.removedExtras = extras;
    change.servedLocally = servedLocally();
    ClosingWrite adjust = [store, change](const OneOffAuthorization* authorization) {
        return QuantityOperations(*store).changeLineQuantity(change, authorization);
    };
    // Added units are named without an amount, while removed ones also show the value leaving the
    // account. The delta is negated so that the text shows a positive count.
    const QString action =
        delta > 0 ? QStringLiteral("Añadir ") + QString::number(delta) + QStringLiteral(" × ") + line.name
                  : unitsAction(QStringLiteral("Quitar"), -delta, line);
    const std::optional<Receipt> receipt = co_await writeClosing(order.id, std::move(adjust), false, action);
    if (!self)
        co_return;
    // Added units may end up on a line of their own, and the selection then moves there.
    if (delta > 0)
        followNewQuantityLine(order);
    if (receipt)
        co_await receiptDialog(*receipt);
}

// An empty map means no extras need a decision, and nothing is asked. An empty optional means
// stop: the prompt was cancelled, the session changed or this object has gone.
QCoro::Task<std::optional<UnitsByLine>> SaleFlows::quantityExtras(TabOrder order, OrderLine line,
                                                                  qint64 units) {
    LinkedExtrasRequest request;
    request.line = line;
    request.removed = units;
    request.extras = extrasToAsk(order, line, units);
    if (request.extras.isEmpty())
        co_return std::optional<UnitsByLine>(UnitsByLine());
    QPointer<SaleFlows> self(this);
    const QString accessKey = m_context.store().accessKey();
    const std::optional<UnitsByLine> chosen = co_await m_context.prompts().linkedExtras(std::move(request));
    if (!self)
        co_return std::nullopt;
    // The message is given here because callers end quietly on an empty optional.
    if (m_context.store().accessKey() != accessKey) {
        m_context.message(QStringLiteral("La sesión cambió. Vuelve a seleccionar el artículo."), true);
        co_return std::nullopt;
    }
    co_return chosen;
}

// Compares the current account with the copy from before the write and selects the last line whose
// id is new. If the units were added to an existing line, no id is new and the selection stays. It
// does nothing when another account has become current.
void SaleFlows::followNewQuantityLine(const TabOrder& before) {
    const std::optional<TabOrder> now = m_host.current();
    if (!now || now->id != before.id)
        return;
    QStringList known;
    for (const OrderLine& line : before.lines)
        known.append(line.id);
    // Searched from the end so that, with several new lines, the latest is chosen. Voided lines
    // are passed over because they are no use as a selection.
    for (auto line = now->lines.crbegin(); line != now->lines.crend(); ++line) {
        if (!line->voided && !known.contains(line->id)) {
            m_sale.tactil().selectedLineId = line->id;
            ++m_sale.tactil().followEnd;
            m_context.notifyChanged();
            return;
        }
    }
}

// Subtracts a product from the account, with the typed number as the count, or 1 without one. The
// buffer is emptied at once, so cancelling a later prompt does not bring the number back.
QCoro::Task<void> SaleFlows::negative(Product product) {
    QPointer<SaleFlows> self(this);
    TactilState& tactil = m_sale.tactil();
    const qint64 units = wholeNumber(tactil.buffer).value_or(1);
    tactil.buffer.clear();
    m_context.notifyChanged();
    const std::optional<TabOrder> order = m_host.current();
    if (!order || order->id.isEmpty()) {
        m_context.message(
            QStringLiteral("Primero apunta lo que se cobra; el negativo se resta de esa cuenta."), true);
        co_return;
    }
    const QString accessKey = m_context.store().accessKey();
    std::optional<QString> formatId;
    bool hasFormats = false;
    // If the formats cannot be read, the product is handled as having none: no format is asked for
    // and formatId goes empty to the write.
    try {
        hasFormats = !product.formats().isEmpty();
    } catch (const std::exception&) {
    }
    if (hasFormats) {
        formatId = co_await m_sale.pickVariant(product, order->effectiveTariff());
        if (!self || !formatId)
            co_return;
        // Cancelling the format is silent, but a changed session or account is explained, since
        // the user did make a choice that is now being dropped.
        if (!still(accessKey, order->id)) {
            m_context.message(
                QStringLiteral("La sesión, la cuenta o la tarifa cambió. Vuelve a seleccionar el formato."),
                true);
            co_return;
        }
    }
    const std::optional<QString> reason = co_await m_sale.reason(QStringLiteral("Motivo del negativo"));
    if (!self || !reason || reason->trimmed().isEmpty() || !still(accessKey, order->id))
        co_return;
    PosStore* store = &m_context.store();
    const QString orderId = order->id;
    const QString productId = product.id;
    const QString why = *reason;
    const QString operationId = newId();
    Operation subtract = [store, orderId, productId, why, operationId, formatId,
                          units](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        LineOperations(*store).addNegativeUnits(orderId, productId, why, operationId, formatId, units,
                                                authorization);
        co_return;
    };
    ActOptions options;
    // Composed before the write from the units asked for, so 2 units begin with "-2" and the
    // product name.
    options.success = QStringLiteral("-") + QString::number(units) + QLatin1Char(' ') + product.name +
                      QStringLiteral(" restado de la cuenta.");
    co_await m_context.act(std::move(subtract), std::move(options));
    if (self)
        ++m_sale.tactil().followEnd;
}

} // namespace norvan
