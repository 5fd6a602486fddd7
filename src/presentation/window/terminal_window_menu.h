#pragma once

#include "presentation/window/window_guard.h"

#include <QObject>

namespace norvan {

class TerminalWindow;

// The window menu's two operations as the guard offers them to screens.
class TerminalWindowMenu : public QObject {
    Q_OBJECT

public:
    TerminalWindowMenu(TerminalWindow& window, WindowGuard& guard);

    // The menu of the terminal window that holds the widget; none outside one.
    static TerminalWindowMenu* maybeOf(const QWidget* widget);

    bool canOpenMenu() const { return m_guard.canOpenMenu(); }
    bool canCloseForUpdate() const { return m_guard.canCloseForUpdate(); }
    // Opens the menu under the widget (top left when it is not drawn or taller than 80).
    QCoro::Task<void> openMenu(QWidget* anchor);
    void closeMenu() { m_guard.closeMenu(); }
    QCoro::Task<void> closeForUpdate(std::function<QCoro::Task<void>()> installer);

Q_SIGNALS:
    void changed();

private:
    TerminalWindow& m_window;
    WindowGuard& m_guard;
};

} // namespace norvan
