/*
 * Stores the outcome of the copy check for the main window and runs the backup page from opening
 * to closing. The page gets its work as callbacks, so it needs neither the schedule nor the main
 * flow itself.
 */
#include "presentation/backups/backup_entries.h"

#include "data/store/pos_store.h"
#include "presentation/backups/backup_panel.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_flow.h"
#include "services/backup/automatic_copy_schedule.h"

#include <QPointer>
#include <memory>

namespace norvan {

void setCopyState(MainContext& context, std::optional<QString> error, bool overdue) {
    MainFeatures& features = context.features();
    features.copies.error = std::move(error);
    features.copies.overdue = overdue;
    context.notifyChanged();
}

QCoro::Task<void> showBackups(MainContext& context) {
    PosStore& store = context.store();
    store.requireActor(true);
    // Watches the context's lifetime object, because the context may be gone when the wait below
    // ends.
    const QPointer<QObject> alive(context.lifetime());
    AutomaticCopySchedule* copies = context.features().copies.schedule;
    // The close callback must exist before the panel it closes, so both share this slot, filled
    // after construction. It turns null when the panel is destroyed, and closing again does
    // nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    const std::function<void()> close = [page] {
        if (*page)
            (*page)->deleteLater();
    };
    const QString path = store.databasePath();
    BackupPanelModel::CopyNow copyNow = [copies]() -> QCoro::Task<std::optional<QString>> {
        if (!copies)
            co_return std::nullopt;
        const std::optional<QString> made = co_await copies->copyNow();
        co_return made;
    };
    *page = new BackupPanel(
        store, context.prompts(), context.features().copies.restorer, std::move(copyNow),
        [path](QCoro::Task<void> task) { startMainFlow(std::move(task), path); }, close);
    QWidget* opened = page->data();
    co_await context.openPage(opened);
    // The lifetime is tested before context is touched, and the schedule is read again instead of
    // reusing the earlier pointer.
    if (alive && context.features().copies.schedule)
        co_await context.features().copies.schedule->checkCopies();
}

} // namespace norvan
