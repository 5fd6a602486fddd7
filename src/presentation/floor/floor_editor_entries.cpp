/*
 * Opens the floor editor over the main screen for whoever may edit the floor, and waits until the
 * page is gone. The page reports its result through a close callback, which stores it and deletes
 * the page; the opener then resumes and reads it.
 */
#include "presentation/floor/floor_editor_entries.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/floor/floor_editor_page.h"
#include "presentation/shell/main_context.h"

#include <QPointer>
#include <memory>

namespace norvan {

bool mayEditFloor(const MainContext& context) {
    return context.store().can(permission::editFloor);
}

QCoro::Task<void> openFloorEditor(MainContext& context, std::optional<QString> roomId) {
    if (context.busy() || context.exiting() || !mayEditFloor(context))
        co_return;
    const QPointer<QObject> self(context.lifetime());
    // Held jointly with the callback, which writes it before the wait ends.
    auto saved = std::make_shared<std::optional<bool>>();
    auto page = std::make_shared<QPointer<QWidget>>();
    // The page closes itself with its result; the opener waits for it to go.
    const FloorEditorPage::Close close = [page, saved](std::optional<bool> result) {
        *saved = result;
        if (*page)
            (*page)->deleteLater();
    };
    *page = new FloorEditorPage(context.store(), context.prompts(), roomId, close);
    QWidget* opened = page->data();
    co_await context.openPage(opened);
    // No result counts as not saved.
    if (self && saved->value_or(false))
        context.message(QStringLiteral("Plano guardado."));
}

} // namespace norvan
