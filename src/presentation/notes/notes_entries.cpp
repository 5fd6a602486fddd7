/*
 * Opens the notes page and marks the inbox as open while it shows; does nothing if one is open
 * already or the main screen is busy, exiting or signed out.
 */
#include "presentation/notes/notes_entries.h"

#include "presentation/notes/notes_page_host.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_context.h"
#include "shared/service_ui/draft_exit_guard.h"
#include "shared/service_ui/service_notes_page.h"

#include <QPointer>

namespace norvan {

QCoro::Task<void> openServiceNotes(MainContext& context, NotesPageHost& inbox) {
    if (inbox.pageOpen() || context.busy() || context.exiting() || !context.signedIn())
        co_return;
    // The inbox may be gone when the awaited page ends.
    const QPointer<NotesPageHost> self(&inbox);
    inbox.setPageOpen(true);
    QWidget* page =
        ServiceNotesPage::guarded(inbox.serviceNotes(), context.serviceHost(), new FixedButtonsGap);
    // Kept until the open mark is cleared, so a failure cannot leave it set.
    std::exception_ptr failure;
    try {
        co_await context.openPage(page);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        inbox.setPageOpen(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace norvan
