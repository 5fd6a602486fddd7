/*
 * Owns the native side of the terminal: creates the content, listens to the system and carries out
 * what TerminalHost asks. System events come in through NativeWindowHooks on Windows and through
 * LogindWatcher and QScreen signals elsewhere, and go to m_host, which calls back through
 * HostWindowControl. Recoveries and the confirmed close are queued, so they run from the event
 * loop and not inside the call that caused them. open() relies on its order: content, attachment,
 * native window, notifications, full screen, show. finishClose() sets m_closed, after which close
 * events no longer reach the application.
 */
#include "runner/terminal_host_window.h"

#include "runner/dpi_geometry.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#ifdef Q_OS_WIN
#include "runner/win32/native_events.h"
#include "runner/win32/native_window_hooks.h"
#else
#include "runner/keyboard_guard.h"
#include "runner/logind_watcher.h"

#include <QInputMethod>
#endif

namespace norvan {

#ifdef Q_OS_WIN
namespace {

// Passes interpreted native messages to the host, except display and DPI changes, which the window
// must handle itself. One is built on the stack for each message, so it may hold the host by
// reference.
class ForwardNativeEvents final : public win32::NativeEvents {
public:
    ForwardNativeEvents(TerminalHost& host, std::function<void()> displayChanged,
                        std::function<void()> dpiChanged)
        : m_host(host), m_displayChanged(std::move(displayChanged)), m_dpiChanged(std::move(dpiChanged)) {}

    void systemResumed() override { m_host.systemResumed(); }
    void displayStatusReported(int state) override { m_host.displayStatusReported(state); }
    void sessionLocked() override { m_host.sessionLocked(); }
    void sessionReconnected() override { m_host.sessionReconnected(); }
    void displayChanged() override { m_displayChanged(); }
    void dpiChanged() override { m_dpiChanged(); }

private:
    TerminalHost& m_host;
    std::function<void()> m_displayChanged;
    std::function<void()> m_dpiChanged;
};

} // namespace
#endif

QIcon hostWindowIcon() {
    QIcon icon;
    // Each size has its own image, for example norvan_vantela_32.png for 32 by 32, so Qt can
    // choose a close match instead of scaling a single picture.
    for (const int size : {16, 24, 32, 48, 64, 256})
        icon.addFile(QStringLiteral(":/host/norvan_vantela_%1.png").arg(size), QSize(size, size));
    return icon;
}

TerminalHostWindow::TerminalHostWindow(bool keyboardGuardWanted, MillisecondClock clock, QWidget* parent)
    : QWidget(parent), m_host(*this, std::move(clock)), m_keyboardGuardWanted(keyboardGuardWanted) {
    setWindowIcon(hostWindowIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Without this the base QWidget would delete the content as a child only after m_host, a member,
// had been destroyed.
TerminalHostWindow::~TerminalHostWindow() {
    // The content holds the channels: it goes first.
    detach();
}

bool TerminalHostWindow::open(const ContentFactory& startContent) {
    QWidget* content = startContent(m_host, this);
    // Nothing has been attached or shown yet, so a failed start needs no undoing here.
    if (!content)
        return false;
    m_content = content;
    layout()->addWidget(content);
    // Calls that the content makes while the factory is still running get notImplemented, since
    // the channels open only here.
    m_host.attach();

    winId(); // the native window, hidden still, for the notifications below
#ifdef Q_OS_WIN
    m_native = std::make_unique<win32::NativeWindowHooks>(m_keyboardGuardWanted);
    m_native->attach(std::uintptr_t(winId()));
#else
    m_logind = new LogindWatcher(this, m_systemBus ? *m_systemBus : QDBusConnection::systemBus());
    // Connected before start(), so no signal can be missed. Unlock maps to sessionReconnected(),
    // which both ends the lock measurement and asks for a recovery.
    connect(m_logind, &LogindWatcher::resumed, this, [this] { m_host.systemResumed(); });
    connect(m_logind, &LogindWatcher::locked, this, [this] { m_host.sessionLocked(); });
    connect(m_logind, &LogindWatcher::unlocked, this, [this] { m_host.sessionReconnected(); });
    m_logind->start();
#endif
    // Needs the window handle that winId() created above.
    watchScreens();
    updateMinimumSize();

    // Done through the host, not by calling applyFullscreen() directly, so that its m_fullscreen
    // agrees with the window. The window is still hidden, so maximised is remembered as the state
    // to return to.
    m_host.setFullscreen(true);
    show();
    fitToMonitor(); // showing placed the native window at the widget's own geometry
    redraw();
    return true;
}

void TerminalHostWindow::watchScreens() {
    // Another screen may have another pixel ratio, from which the minimum size is worked out.
    connect(windowHandle(), &QWindow::screenChanged, this, &TerminalHostWindow::updateMinimumSize);
#ifndef Q_OS_WIN
    // On Windows the display change comes as its own message.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &TerminalHostWindow::displayChanged);
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &TerminalHostWindow::displayChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // Screens plugged in later need the same connections; those of a removed screen end with its
    // QScreen object.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        displayChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TerminalHostWindow::displayChanged);
#endif
}

// One change can raise several signals, for example geometry and DPI together. Each refits the
// window, but the host merges the requests into one pending recovery.
void TerminalHostWindow::displayChanged() {
    fitToMonitor();
    updateMinimumSize();
    m_host.requestRecovery(QStringLiteral("display"));
}

void TerminalHostWindow::fitToMonitor() {
    // Also where no window manager honours the full-screen state. On the QWindow: QWidget's own
    // setGeometry would drop the full-screen state.
    if (windowState().testFlag(Qt::WindowFullScreen) && screen() && windowHandle())
        windowHandle()->setGeometry(screen()->geometry());
}

void TerminalHostWindow::updateMinimumSize() {
    setMinimumSize(minimumLogicalSize(devicePixelRatioF()));
}

void TerminalHostWindow::closeEvent(QCloseEvent* event) {
    // Never closed by a request: the application decides.
    event->ignore();
    // After finishClose() the application has already agreed and its channels are detached, so
    // there is nobody left to ask.
    if (!m_closed)
        m_host.closeRequested();
}

// The winId() call in open() can raise this event too, but m_native is still null then and open()
// attaches it itself.
bool TerminalHostWindow::event(QEvent* event) {
#ifdef Q_OS_WIN
    // Qt may recreate the native window; the notifications and the guard follow the new one.
    if (event->type() == QEvent::WinIdChange && m_native && !m_closed)
        m_native->attach(std::uintptr_t(internalWinId()));
#endif
    return QWidget::event(event);
}

bool TerminalHostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
#ifdef Q_OS_WIN
    // Qt passes a Windows MSG under this type name. The hooks only observe it: the message always
    // goes on to QWidget below.
    if (m_native && eventType == "windows_generic_MSG") {
        ForwardNativeEvents events(
            m_host, [this] { displayChanged(); },
            // Qt takes the suggested rectangle first; a full-screen window then covers its monitor again.
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { fitToMonitor(); }, Qt::QueuedConnection);
            });
        m_native->interpret(message, events);
    }
#endif
    return QWidget::nativeEvent(eventType, message, result);
}

bool TerminalHostWindow::applyFullscreen(bool on) {
    if (on) {
        // Entered while still hidden (at start), the window comes back maximised.
        m_stateBeforeFullscreen = isVisible() ? windowState() & Qt::WindowMaximized : Qt::WindowMaximized;
        // Only the active flag is kept from the old state, so a minimised window does not stay
        // minimised. The state must be set before fitToMonitor(), which does nothing without the
        // full-screen flag.
        setWindowState((windowState() & Qt::WindowActive) | Qt::WindowFullScreen);
        fitToMonitor();
        return true;
    }
    // Started hidden, the window leaves full screen maximised; entered from a visible normal
    // window, it goes back to normal, because the remembered state is then empty.
    setWindowState((windowState() & Qt::WindowActive) | m_stateBeforeFullscreen);
    return true;
}

void TerminalHostWindow::minimize() {
    showMinimized();
}

void TerminalHostWindow::deliverCloseRequest() {
    // Runs closeEvent() before returning. The event is ignored there, so the window stays open.
    close();
}

bool TerminalHostWindow::postRecovery() {
    // Tied to this window: if it is destroyed first, the queued call is dropped.
    return QMetaObject::invokeMethod(
        this, [this] { m_host.carryOutRecovery(); }, Qt::QueuedConnection);
}

void TerminalHostWindow::postCloseConfirmed() {
    QMetaObject::invokeMethod(
        this, [this] { finishClose(); }, Qt::QueuedConnection);
}

void TerminalHostWindow::redraw() {
    // Only schedules a repaint, so it returns before anything is drawn.
    update();
}

WindowFacts TerminalHostWindow::facts() const {
    WindowFacts facts;
    const QScreen* monitor = screen();
    const QWindow* native = windowHandle();
    // The frame is included, so a window whose client area alone fills a 1920 by 1080 monitor does
    // not count as covering it.
    facts.coversMonitor = monitor && native && native->frameGeometry() == monitor->geometry();
    facts.borderless =
        windowState().testFlag(Qt::WindowFullScreen) || windowFlags().testFlag(Qt::FramelessWindowHint);
    facts.alive = !m_closed && windowHandle() != nullptr;
#ifdef Q_OS_WIN
    if (m_native) {
        facts.displayNotification = m_native->displayNotification();
        facts.sessionNotification = m_native->sessionNotification();
        facts.powerThrottlingOff = m_native->powerThrottlingOff();
        facts.keyboardGuardActive = m_native->keyboardGuardActive();
        facts.systemCaret = m_native->systemCaret();
    }
#else
    // Waking stands for the display notice; Linux has no power throttling to switch off.
    facts.displayNotification = m_logind && m_logind->displayNotification();
    facts.sessionNotification = m_logind && m_logind->sessionNotification();
    facts.keyboardGuardActive = m_keyboardGuardWanted && inputContextPinned();
    facts.systemCaret = QGuiApplication::inputMethod()->isVisible();
#endif
    return facts;
}

void TerminalHostWindow::finishClose() {
    // A second confirmed close may already be queued; it must not detach or exit again.
    if (m_closed)
        return;
    // Set before the teardown so that a close event raised during it is not passed on to the host.
    m_closed = true;
    detach();
    hide();
    // Has to be explicit: main() turns off quitting on the last closed window, so hiding this one
    // would leave the event loop running.
    if (m_quitOnClose)
        QCoreApplication::exit(0);
}

// Runs from finishClose() and again from the destructor. The native hooks stop first, then the
// channels, and the content goes last, so calls it makes while being destroyed get notImplemented.
// m_content is a QPointer and becomes null once the content is deleted, which makes the second
// delete do nothing.
void TerminalHostWindow::detach() {
#ifdef Q_OS_WIN
    if (m_native)
        m_native->detach();
#endif
    m_host.detach();
    delete m_content.data();
}

} // namespace norvan
