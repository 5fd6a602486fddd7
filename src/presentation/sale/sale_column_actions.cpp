/*
 * Fills the sale screen's action column with keys and ties each to the flow it starts. A key's
 * work is wrapped so that a tap first finds the sale host and takes the account on screen, and
 * then runs the flow on both. The labels of saleActionLabels decide which keys exist and in what
 * order; an id without a branch of its own goes to the account options.
 */
#include "presentation/sale/sale_column_actions.h"

#include "data/settings/tpv_templates.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"

namespace norvan {
namespace {

using SaleWork = std::function<QCoro::Task<void>(SaleModel& sale, std::optional<TabOrder> account)>;

// The work of a key on the sale and the account it shows at the tap; `stored` keys need the
// account written, and tell that they cannot yet otherwise.
QCoro::Task<void> onSale(MainContext& context, bool stored, SaleWork work) {
    // Without a sale host the tap does nothing and says nothing.
    SaleHost* host = saleHostOf(context);
    if (!host)
        co_return;
    SaleModel& sale = host->sale();
    const std::optional<TabOrder> account = host->current();
    // This check is what lets the work of the stored keys dereference the account without testing
    // it again.
    if (stored && (!account || account->id.isEmpty())) {
        context.message(QStringLiteral("Añade primero un producto a la cuenta."), true);
        co_return;
    }
    // `work` is a by-value parameter, so it lives in this coroutine's frame until the await ends.
    // Some of the lambdas are coroutines that read their captures through it, and a reference
    // could dangle once they suspend.
    co_await work(sale, account);
}

RegisteredAction::Run saleRun(bool stored, SaleWork work) {
    return [stored, work](MainContext& context) { return onSale(context, stored, work); };
}

} // namespace

void registerSaleColumnActions(ActionRegistry& registry) {
    int order = 0;
    // The order grows by ten before it is used: the charge gets 10, the first configured key 20.
    // Moving a call therefore moves its key.
    const auto key = [&registry, &order](const QString& id, RegisteredAction::Run run,
                                         const char* permission = "") {
        registry.add({.id = id,
                      .section = ActionSection::saleColumn,
                      .order = order += 10,
                      .permission = QString::fromLatin1(permission),
                      .run = std::move(run)});
    };
    key(QStringLiteral("checkout"), saleRun(true, [](SaleModel& sale, std::optional<TabOrder> account) {
            return sale.flows().checkout(*account);
        }));
    for (const auto& [id, label] : saleActionLabels()) {
        if (id == QStringLiteral("send"))
            key(id, saleRun(true, [](SaleModel& sale, std::optional<TabOrder> account) {
                    return sale.flows().send(account->id);
                }));
        else if (id == QStringLiteral("prebill"))
            key(id, saleRun(true, [](SaleModel& sale, std::optional<TabOrder> account) {
                    return sale.flows().preBill(account->id);
                }));
        else if (id == QStringLiteral("remove"))
            key(id, saleRun(true, [](SaleModel& sale, std::optional<TabOrder> account) -> QCoro::Task<void> {
                    // With no line selected the key does nothing.
                    if (const std::optional<OrderLine> line =
                            selectedLine(&*account, sale.tactil().selectedLineId))
                        co_await sale.flows().removeLine(*account, *line);
                }));
        else if (id == QStringLiteral("split"))
            key(id, saleRun(true, [](SaleModel& sale, std::optional<TabOrder> account) {
                    return sale.flows().divideAccount(*account);
                }));
        else if (id == QStringLiteral("tables"))
            key(id, saleRun(false, [](SaleModel& sale, std::optional<TabOrder>) {
                    return sale.flows().leaveToFloor();
                }));
        else if (id == QStringLiteral("drawer"))
            key(id,
                saleRun(false,
                        [](SaleModel& sale, std::optional<TabOrder>) { return sale.flows().drawer(); }),
                permission::drawer);
        else if (id == QStringLiteral("exit"))
            key(id,
                saleRun(false, [](SaleModel& sale, std::optional<TabOrder>) { return sale.flows().exit(); }));
        else
            // The account's own options, on the account shown even before its first write.
            key(id,
                saleRun(false,
                        [id](SaleModel& sale, std::optional<TabOrder> account) -> QCoro::Task<void> {
                            // The captured id tells orderAction which option was tapped, so one
                            // lambda serves all the remaining keys. Without an account the tap
                            // ends here.
                            if (account)
                                co_await sale.accounts().orderAction(*account, id);
                        }),
                id == QStringLiteral("discount") ? permission::discount
                : id == QStringLiteral("invite") ? permission::invite
                                                 : "");
    }
    // The same change of employee as the fixed buttons' "PIN".
    key(QStringLiteral("employee"), [](MainContext& context) -> QCoro::Task<void> {
        // Looked up at the tap and not at registration, so the fixed button may be registered
        // later than this key.
        if (const std::optional<RegisteredAction> pin =
                ActionRegistry::instance().find(ActionSection::fixed, QStringLiteral("PIN")))
            co_await pin->run(context);
    });
}

} // namespace norvan
