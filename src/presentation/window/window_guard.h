#pragma once

#include "presentation/prompts.h"
#include "presentation/shell/guard_screen.h"
#include "presentation/shell/shell_hooks.h"
#include "presentation/shell/window_host.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRect>
#include <functional>
#include <optional>

namespace norvan {

// The application's side of the window channel: full screen, the window menu's choices, the
// guarded close (blocker, confirmation, exit preparation, then "close"), the close for an update,
// Escape and F11, and wake-ups. Every flow runs on the event loop; none nests one.
class WindowGuard : public QObject {
    Q_OBJECT

public:
    WindowGuard(WindowHost& host, GuardScreen& screen, Prompts& prompts, ShellHooks& hooks,
                QObject* parent = nullptr);

    // Asks the host for its state; once connected, says "ready" after the next frame.
    QCoro::Task<void> connectHost();
    // A call of the host: "requestClose" or "resume".
    void hostCall(const QString& method, const QVariant& arguments);

    QCoro::Task<void> requestClose();
    // A demo made for this run, deleted when the program ends: the exit question says so.
    void setTemporaryDemo(bool on) { m_temporaryDemo = on; }
    // Throws PosException with the reason when the close for an update cannot go on.
    QCoro::Task<void> closeForUpdate(std::function<QCoro::Task<void>()> installer);
    // Without an anchor rectangle the menu opens at the top left.
    QCoro::Task<void> openMenu(std::optional<QRect> anchor);
    // The open menu closed, as if tapped beside; nothing when none is open.
    void closeMenu();
    void toggleFullscreen();
    // Key-down; true when the guard consumed the key.
    bool keyPressed(int key);
    void lifecycleChanged(Qt::ApplicationState state);
    void recover(const QString& reason, qint64 nativeMs, qint64 lockedMs);

    bool connected() const { return m_connected; }
    bool fullscreen() const { return m_fullscreen; }
    bool closeRequested() const { return m_closeRequested; }
    bool closing() const { return m_closing; }
    bool updating() const { return m_updating; }
    bool menuOpen() const { return m_menuOpen; }
    bool canOpenMenu() const { return m_connected && !m_closing; }
    bool canCloseForUpdate() const { return m_connected && !m_closing && !m_closeRequested; }

    static QString openPagesSentence();

Q_SIGNALS:
    void changed();

private:
    void cancelClose();
    void setState(bool& field, bool value);

    WindowHost& m_host;
    GuardScreen& m_screen;
    Prompts& m_prompts;
    ShellHooks& m_hooks;
    bool m_connected = false;
    bool m_fullscreen = true;
    bool m_closeRequested = false;
    bool m_closing = false;
    bool m_toggling = false;
    bool m_menuOpen = false;
    bool m_updating = false;
    bool m_temporaryDemo = false;
    Qt::ApplicationState m_lifecycle;
};

} // namespace norvan
