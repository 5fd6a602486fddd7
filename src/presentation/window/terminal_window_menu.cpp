/*
 * Stands between the widgets of a terminal window and its guard: turns an anchor widget into a
 * rectangle in window coordinates and relays the guard's changes.
 */
#include "presentation/window/terminal_window_menu.h"

#include "presentation/window/terminal_window.h"

namespace norvan {

TerminalWindowMenu::TerminalWindowMenu(TerminalWindow& window, WindowGuard& guard)
    : QObject(&window), m_window(window), m_guard(guard) {
    connect(&guard, &WindowGuard::changed, this, &TerminalWindowMenu::changed);
}

TerminalWindowMenu* TerminalWindowMenu::maybeOf(const QWidget* widget) {
    TerminalWindow* window = TerminalWindow::of(widget);
    return window ? &window->menu() : nullptr;
}

QCoro::Task<void> TerminalWindowMenu::openMenu(QWidget* anchor) {
    std::optional<QRect> under;
    // The rectangle is taken before the await, so the anchor need not outlive the open menu.
    if (anchor && anchor->isVisible() && anchor->height() <= 80)
        under = QRect(anchor->mapTo(&m_window, QPoint(0, 0)), anchor->size());
    co_await m_guard.openMenu(under);
}

QCoro::Task<void> TerminalWindowMenu::closeForUpdate(std::function<QCoro::Task<void>()> installer) {
    co_await m_guard.closeForUpdate(std::move(installer));
}

} // namespace norvan
