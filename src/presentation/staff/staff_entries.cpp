/*
 * Opens the staff panel as a sheet, waits until it closes and then reloads the main data if the
 * context still lives. The catalogue entry runs the same coroutine, so it passes the same checks
 * before anything opens.
 */
#include "presentation/staff/staff_entries.h"

#include "data/store/pos_store.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/staff/staff_panel.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> openStaffPanel(MainContext& context) {
    if (context.busy() || context.locked() || !context.signedIn() || !context.canOpenSheets())
        co_return;
    // The context may end during the wait. This pointer turns null when the lifetime object is
    // destroyed, so the reload below is skipped then.
    const QPointer<QObject> alive(context.lifetime());
    // The panel lives in the scope of this session: a lock or another employee replaces it.
    auto* panel = new StaffPanel(context.store(), context.prompts(), TerminalAccess::instance().value());
    const QVariant closed = co_await context.openSheet(panel);
    Q_UNUSED(closed);
    if (alive)
        co_await context.reload();
}

void registerStaffActions(ActionRegistry& registry) {
    // Whoever reads reports sees everybody's record; the others their own.
    registry.add({.id = QStringLiteral("staff-record"),
                  .order = 20,
                  .label =
                      [](MainContext& context) {
                          // The permission changes only the wording here; either label opens the
                          // same panel.
                          return context.store().can(QString::fromLatin1(permission::reports))
                                     ? QStringLiteral("Registro de jornada")
                                     : QStringLiteral("Mi registro de jornada");
                      },
                  .symbol = Symbol::administration,
                  .run = openStaffPanel,
                  .group = QStringLiteral("General"),
                  .detail = fixedText(QStringLiteral("Fichajes y horas trabajadas"))});
}

} // namespace norvan
