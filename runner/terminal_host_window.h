#pragma once

#include "runner/host_window_control.h"
#include "runner/terminal_host.h"

#include <QDBusConnection>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

namespace win32 {
class NativeWindowHooks;
}
class LogindWatcher;

// The program's mark in every size it is drawn in (runner/icons); on Windows the executable
// carries the same images as its icon.
QIcon hostWindowIcon();

// The terminal's one window: borderless over its whole monitor, holding the application's content.
// A close request never closes it by itself; it asks the application and goes only when the
// application confirms. After display changes, resume, screen-on and unlock it redraws and tells
// the application.
class TerminalHostWindow : public QWidget, private HostWindowControl {
    Q_OBJECT

public:
    // Starts the application: its content, parented to the window. nullptr when it cannot start.
    using ContentFactory = std::function<QWidget*(HostChannels& channels, QWidget* window)>;

    explicit TerminalHostWindow(bool keyboardGuardWanted, MillisecondClock clock = systemTickClock(),
                                QWidget* parent = nullptr);
    ~TerminalHostWindow() override;

    // Creates the content, binds the channels and the system notifications, enters full screen and
    // shows the window. False: the application did not start and the window stays hidden.
    bool open(const ContentFactory& startContent);
    // The confirmed close then also ends the event loop.
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    // Where logind is asked on Linux, given before open(); the system bus otherwise.
    void setSystemBus(const QDBusConnection& bus) { m_systemBus = bus; }

    TerminalHost& host() { return m_host; }
    bool isClosed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool applyFullscreen(bool on) override;
    void minimize() override;
    void deliverCloseRequest() override;
    bool postRecovery() override;
    void postCloseConfirmed() override;
    void redraw() override;
    WindowFacts facts() const override;

    void watchScreens();
    void displayChanged();
    void fitToMonitor();
    void updateMinimumSize();
    void finishClose();
    void detach();

    TerminalHost m_host;
    QPointer<QWidget> m_content;
    Qt::WindowStates m_stateBeforeFullscreen = Qt::WindowNoState;
    bool m_keyboardGuardWanted;
    bool m_closed = false;
    bool m_quitOnClose = false;
    std::optional<QDBusConnection> m_systemBus;
#ifdef Q_OS_WIN
    std::unique_ptr<win32::NativeWindowHooks> m_native;
#else
    LogindWatcher* m_logind = nullptr;
#endif
};

} // namespace norvan
