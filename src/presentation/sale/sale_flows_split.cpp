/*
 * Takes one open account apart and charges the piece that leaves it. divideAccount asks for the
 * way of splitting: a free amount is charged at once as a partial payment on the same account,
 * while the other ways go on to splitOff. That method asks a second question, writes the split as
 * one operation through the context, and opens checkout on whichever account the operation named.
 * The flows suspend at each dialog, so they hold the order by value and look at a QPointer to
 * themselves before using members again.
 */
#include "data/sale/split_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "presentation/payment/payment_entry.h"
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

// The values double as positions in kBranchLabels, so both lists must keep the same order.
// splitOff receives the value as a plain int.
enum SplitBranch { byUnits, bySeat, equalParts, freeAmount };

// The dialog answers with a position in this list, not with the count itself: position 5 means 8
// parts.
const QList<qint64> kPartCounts{2, 3, 4, 5, 6, 8, 10};
const QStringList kBranchLabels{QStringLiteral("Por artículos o unidades · documento separado"),
                                QStringLiteral("Por comensal · documento separado"),
                                QStringLiteral("Partes iguales · documento único al cierre"),
                                QStringLiteral("Importe libre · cobro parcial")};

} // namespace

QCoro::Task<void> SaleFlows::divideAccount(TabOrder order, bool sendUnsent) {
    QPointer<SaleFlows> self(this);
    ChooseRequest choice;
    choice.title = QStringLiteral("Dividir cuenta");
    QList<SplitBranch> branches{byUnits, bySeat, equalParts, freeAmount};
    // Only the classic screen gives a line its seat: without one there is nobody to split off.
    if (accountSeats(order).isEmpty())
        branches.removeOne(bySeat);
    // The options follow the branches left in the list. Without seats the second option is
    // equalParts, so the answer has to be looked up in branches and not cast to the enum.
    for (const SplitBranch branch : std::as_const(branches))
        choice.options.append(kBranchLabels.at(branch));
    const std::optional<int> picked = co_await m_context.prompts().choose(std::move(choice));
    if (!self || !picked || *picked < 0 || *picked >= branches.size())
        co_return;
    const SplitBranch chosen = branches.at(*picked);
    if (chosen != freeAmount) {
        co_await splitOff(order, chosen, sendUnsent);
        co_return;
    }
    // No amount is proposed: the part taken now is typed, in whichever method the guest pays.
    PaymentDialogInputs inputs =
        paymentDialogInputs(order.pending(), 0, QString(), false, m_context.data().paymentMethods,
                            optionText(option::formaPagoDefecto), option(option::pedirEntregado),
                            option(option::entregadoIgualTotal));
    inputs.typesAmount = true;
    const std::optional<PaymentInput> input = co_await m_context.prompts().payment(inputs);
    // A payment spread over several methods ends the flow here without charging; a partial payment
    // goes through with an input that is not split.
    if (!self || !input || input->split())
        co_return;
    // Adding the three methods gives the amount typed without asking which one the guest used. No
    // value back means the flow stops before charging.
    const std::optional<HeldAtClose> held =
        co_await heldAtCheckout(order, input->cash() + input->card() + input->bizum());
    if (!self || !held)
        co_return;
    const QString partial =
        QStringLiteral("Cobro parcial registrado; documento único al completar la cuenta.");
    co_await charge(order.id, *input, partial, false, QString(), sendUnsent, *held);
}

// Asks what to separate, writes the split and leads into checkout. Just one of seat, selection and
// parts is filled, according to the branch; the others keep their empty values and the operation
// does not read them.
QCoro::Task<void> SaleFlows::splitOff(TabOrder order, int branch, bool sendUnsent) {
    QPointer<SaleFlows> self(this);
    Prompts& prompts = m_context.prompts();
    // Read before the first dialog, so that the check after it compares with the session that
    // began the split.
    const QString accessKey = m_context.store().accessKey();
    UnitSelection selection;
    qint64 seat = 0;
    qint64 parts = 0;
    if (branch == bySeat) {
        const QList<qint64> seats = accountSeats(order);
        ChooseRequest request;
        request.title = QStringLiteral("Comensal a separar");
        for (const qint64 candidate : seats)
            request.options.append(QStringLiteral("Comensal ") + QString::number(candidate));
        const std::optional<int> chosen = co_await prompts.choose(std::move(request));
        if (!self || !chosen || *chosen < 0 || *chosen >= seats.size())
            co_return;
        seat = seats.at(*chosen);
    } else if (branch == byUnits) {
        SplitUnitsRequest request;
        request.order = order;
        request.title = QStringLiteral("Separar unidades a otra cuenta");
        request.confirmLabel = QStringLiteral("Separar y cobrar");
        request.explanation =
            QStringLiteral("Los cobros anteriores permanecen en la cuenta original. Cocina no "
                           "recibe una comanda duplicada.");
        const std::optional<UnitsByLine> units = co_await prompts.splitUnits(std::move(request));
        if (!self || !units)
            co_return;
        // Walking the order's lines keeps the selection in ticket order and drops lines with no
        // units taken: with 2 of the first line and 0 of the second, one entry is sent.
        for (const OrderLine& line : order.lines) {
            if (units->value(line.id) > 0)
                selection.append(UnitCount{line.id, units->value(line.id)});
        }
    } else {
        ChooseRequest request;
        request.title = QStringLiteral("Número de partes");
        for (const qint64 count : kPartCounts)
            request.options.append(QString::number(count) + QStringLiteral(" partes"));
        const std::optional<int> chosen = co_await prompts.choose(std::move(request));
        if (!self || !chosen || *chosen < 0 || *chosen >= kPartCounts.size())
            co_return;
        parts = kPartCounts.at(*chosen);
    }
    // All three questions end here. A session or account that changed while a dialog was open
    // stops the split before anything is written.
    if (!still(accessKey, order.id))
        co_return;
    SaleHost* host = &m_host;
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    // One id for the confirmed choice: a rerun finds the account the first run split off.
    const QString operationId = newId();
    // Shared with the operation, which fills it once the split is written. If the operation never
    // gets that far it stays empty, and the flow ends after act without a checkout.
    auto target = std::make_shared<QString>();
    SaleFlows* flows = this;
    Operation split = [flows, host, store, orderId, operationId, branch, seat, parts, selection,
                       target](const OneOffAuthorization*) -> QCoro::Task<void> {
        SplitOperations splits(*store);
        if (branch == bySeat)
            *target = splits.splitSeat(orderId, seat, operationId);
        else if (branch == byUnits)
            *target = splits.splitUnits(orderId, selection, operationId);
        else {
            splits.planEqualParts(orderId, parts);
            *target = orderId;
        }
        // The units that left took the answer with them (the part is charged under it).
        flows->carryUnsentAnswer(orderId);
        host->openSale(*target);
        co_return;
    };
    ActOptions options;
    co_await m_context.act(std::move(split), std::move(options));
    if (!self || target->isEmpty())
        co_return;
    // Checkout needs the account as it stands after the split, not the copy passed in, and goes
    // ahead only if the screen is now on the target.
    const std::optional<TabOrder> loaded = m_host.current();
    // Equal parts charge the account itself: nothing to go back to.
    const QString splitFrom = *target != orderId ? orderId : QString();
    if (loaded && loaded->id == *target)
        co_await checkout(*loaded, splitFrom, sendUnsent);
}

} // namespace norvan
