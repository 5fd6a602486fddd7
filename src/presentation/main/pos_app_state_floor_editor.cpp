/*
 * Opens the floor editor on the current room and confirms a saved plan once the page has gone. The
 * page hands its result to a callback, which stores it in shared state and schedules the page's
 * deletion; the coroutine waiting in openPage reads that state afterwards.
 */
#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/floor/floor_editor_page.h"
#include "presentation/main/pos_app_state.h"

#include <QPointer>
#include <memory>

namespace norvan {

bool PosAppState::mayEditFloor() const {
    return m_store.can(permission::editFloor);
}

QCoro::Task<void> PosAppState::openFloorEditor() {
    if (m_busy || m_exiting || !mayEditFloor())
        co_return;
    const QPointer<PosAppState> self(this);
    // Stays empty if the page goes without calling back, and then no message is shown.
    auto saved = std::make_shared<std::optional<bool>>();
    // The callback is built before the page exists, so the page pointer is filled in later through
    // this shared holder.
    auto page = std::make_shared<QPointer<QWidget>>();
    // The page closes itself with its result; the opener waits for it to go.
    const FloorEditorPage::Close close = [page, saved](std::optional<bool> result) {
        *saved = result;
        if (*page)
            (*page)->deleteLater();
    };
    *page = new FloorEditorPage(m_store, m_prompts, m_roomId, close);
    QWidget* opened = page->data();
    co_await openPage(opened);
    if (self && saved->value_or(false))
        message(QStringLiteral("Plano guardado."));
}

} // namespace norvan
