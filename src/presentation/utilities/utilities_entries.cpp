/*
 * Builds the catalogue of utility actions for the current session, shows it and runs the entry
 * picked. `utilitiesRequest` turns the registry's visible entries into a request, leaving out the
 * callable of those that may not run; `openUtilities` shows it and finds the pick by its index in
 * the same list. The sale key feeds it the sale's own context and account. The session key stored
 * in the request is compared after the wait, before the entry runs.
 */
#include "presentation/utilities/utilities_entries.h"

#include "domain/money.h"
#include "presentation/prompts.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/route_rights.h"

#include <QPointer>

namespace norvan {

UtilitiesRequest utilitiesRequest(MainContext& context, std::optional<TabOrder> account) {
    if (account && account->id.isEmpty())
        account.reset(); // a pending account has nothing to work on yet
    const QPointer<QObject> alive(context.lifetime());
    MainContext* screen = &context;
    QList<UtilityAction> actions;
    for (const RegisteredAction& registered : ActionRegistry::instance().section(ActionSection::utilities)) {
        if (!registered.visibleIn(context))
            continue;
        UtilityAction action;
        action.section = registered.group;
        action.title = registered.labelIn(context);
        action.subtitle = registered.detail ? registered.detail(context) : QString();
        action.icon = registered.symbol;
        action.disabledReason = registered.refusal ? registered.refusal(context) : QString();
        // Whatever the session may not open is shown without its action, with the reason given.
        const bool ready = !registered.ready || registered.ready(context);
        // The right is asked for by the title shown, so a changed label changes what is looked up.
        if (ready && registered.run && context.allows(RoutePlace::action, action.title)) {
            // The callable keeps its own copy of `run` and is called after this loop has ended, so
            // it tests `alive` before using the bare pointer.
            const RegisteredAction::Run run = registered.run;
            action.action = [alive, screen, run]() -> QCoro::Task<void> {
                if (alive)
                    co_await run(*screen);
            };
        }
        actions.append(std::move(action));
    }

    UtilitiesRequest request;
    request.actions = std::move(actions);
    request.initialSection = account ? QStringLiteral("Mesa y cuenta") : QStringLiteral("Documentos");
    request.hint =
        account
            ? QStringLiteral("Cuenta abierta: ") + account->label + QStringLiteral(" · ") +
                  money(account->pending()) + QStringLiteral(" pendiente")
            : QStringLiteral("Sin cuenta abierta · las acciones de mesa y cuenta se activan al abrir una");
    request.accessKey = context.accessKey();
    return request;
}

QCoro::Task<void> openUtilities(MainContext& context, std::optional<TabOrder> account) {
    if (context.exiting() || !context.signedIn() || context.locked())
        co_return;
    const QPointer<QObject> alive(context.lifetime());
    UtilitiesRequest request = utilitiesRequest(context, std::move(account));
    // Copied before the request is moved away; the index that comes back refers to this list.
    const QList<UtilityAction> actions = request.actions;
    const QString key = request.accessKey;
    const std::optional<int> chosen = co_await context.prompts().utilities(std::move(request));
    // An entry chosen under another session is not this employee's.
    if (!alive || !chosen || *chosen < 0 || *chosen >= actions.size() || context.accessKey() != key)
        co_return;
    // Kept in a local because a lambda coroutine reads its captures from the closure, which must
    // outlive the wait. For an entry shown without its action this is empty.
    const UtilityAction::Run run = actions.at(*chosen).action;
    if (run)
        co_await run();
}

void registerUtilitiesSaleKey(ActionRegistry& registry) {
    // Taken before adding, so a last order of 40 gives 50 and an empty column gives 10. Keys added
    // later are not counted.
    const QList<RegisteredAction> column = registry.section(ActionSection::saleColumn);
    registry.add({.id = QStringLiteral("utilities"),
                  .section = ActionSection::saleColumn,
                  .order = (column.isEmpty() ? 0 : column.last().order) + 10,
                  .run = [](MainContext& context) -> QCoro::Task<void> {
                      SaleHost* host = saleHostOf(context);
                      if (!host)
                          co_return;
                      co_await openUtilities(host->sale().context(), host->current());
                  }});
}

} // namespace norvan
