/*
 * Closes an account as consumption by an employee, at no charge. The flow asks who consumed it,
 * asks for confirmation, writes the closing through writeClosing, and then clears the account from
 * the sale before the after-receipt step. The session's access key is taken at the start and
 * compared after both dialogs, so a change of session in between ends the flow with nothing
 * written.
 */
#include "data/sale/sale_report_operations.h"
#include "data/store/pos_store.h"
#include "domain/ids.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> SaleFlows::staffConsumption(TabOrder order) {
    QPointer<SaleFlows> self(this);
    const QString accessKey = m_context.store().accessKey();
    // A copy, because the answer is a position: if the screen data reloaded while the dialog was
    // open, the same position could name another employee.
    const QList<Employee> employees = m_context.data().employees;
    ChooseRequest choice;
    choice.title = QStringLiteral("Consumo de personal · ¿de quién?");
    for (const Employee& employee : employees)
        choice.options.append(employee.name);
    choice.sessionKey = accessKey;
    const std::optional<int> chosen = co_await m_context.prompts().choose(std::move(choice));
    if (!self || !chosen || *chosen < 0 || *chosen >= employees.size() ||
        m_context.store().accessKey() != accessKey)
        co_return;
    const Employee employee = employees.at(*chosen);
    ConfirmRequest confirm;
    confirm.title = QStringLiteral("Consumo de personal");
    confirm.text =
        order.label + QStringLiteral(" queda a 0 € como consumo de ") + employee.name +
        QStringLiteral(". No es una venta ni una invitación a un cliente; sale en su propio informe.");
    confirm.yesLabel = QStringLiteral("Aceptar");
    const bool confirmed = co_await m_context.prompts().confirm(std::move(confirm));
    if (!self || !confirmed || m_context.store().accessKey() != accessKey)
        co_return;
    PosStore* store = &m_context.store();
    const QString orderId = order.id;
    const QString employeeId = employee.id;
    // Made once outside the closure, so running the write again carries the same id.
    const QString operationId = newId();
    // The receipt is kept before the preparation prints: a failed print after a stored consumption
    // still ends in the after-charge step.
    ClosingWrite consume = [store, orderId, employeeId,
                            operationId](const OneOffAuthorization* authorization) {
        return SaleReportOperations(*store).staffConsumption(orderId, employeeId, operationId, authorization);
    };
    const std::optional<Receipt> receipt = co_await writeClosing(orderId, std::move(consume), true);
    if (!self || !receipt)
        co_return;
    // The closed account leaves the sale first, then the screen redraws without it, and the
    // receipt step comes last because it may suspend.
    m_sale.dropCurrent();
    m_context.notifyChanged();
    co_await afterReceipt(*receipt);
}

} // namespace norvan
