#pragma once

#include "presentation/shell/navigator.h"
#include "presentation/shell/window_guard.h"

#include <QAbstractButton>
#include <QObject>
#include <QPixmap>

namespace norvan {

class TerminalWindow;

// The program's icon, drawn at the given width.
QPixmap applicationIcon(int width);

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
    QCoro::Task<void> closeForUpdate(std::function<QCoro::Task<void>()> installer);

Q_SIGNALS:
    void changed();

private:
    TerminalWindow& m_window;
    WindowGuard& m_guard;
};

// Full screen or window, minimise, exit: entries "windowMenuToggle", "windowMenuMinimize", "windowMenuExit".
class WindowMenuSheet : public Sheet {
    Q_OBJECT

public:
    explicit WindowMenuSheet(bool fullscreen, QWidget* parent = nullptr);
};

// The program icon at the top left of a screen that opens the window menu.
class TerminalWindowMenuAnchor : public QAbstractButton {
    Q_OBJECT

public:
    explicit TerminalWindowMenuAnchor(int iconWidth = 40, bool showLabel = true, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    int m_iconWidth;
    bool m_showLabel;
    QPointer<TerminalWindowMenu> m_menu;
};

} // namespace norvan
