/*
 * Runs the window's flows as coroutines over a host reached by named calls. A close asks the user,
 * prepares the exit and then tells the host to close; a refusal or failure on the way puts the
 * flags back and withdraws the request. The flags for a requested close, a close under way and an
 * open menu are shared by the flows and keep them from overlapping. Since the guard can be
 * destroyed during an await or a host call, the flows hold a guarded pointer and test it before
 * touching members again.
 */
#include "presentation/window/window_guard.h"

#include "domain/pos_exception.h"

#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace norvan {
namespace {

// No value means the host failed or answered with something other than a map. A map without the
// key counts as not full screen, because an invalid variant converts to false.
std::optional<bool> fullscreenOf(const WindowReply& reply) {
    if (!reply.isSuccess() || reply.value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return reply.value.toMap().value(QStringLiteral("fullscreen")).toBool();
}

// A detached flow: its failures end here, never in a Qt slot.
void runDetached(QCoro::Task<void> task) {
    task.then([] {}, [](const std::exception&) {});
}

} // namespace

WindowGuard::WindowGuard(WindowHost& host, GuardScreen& screen, Prompts& prompts, ShellHooks& hooks,
                         QObject* parent)
    : QObject(parent), m_host(host), m_screen(screen), m_prompts(prompts), m_hooks(hooks),
      m_lifecycle(QGuiApplication::applicationState()) {}

QString WindowGuard::openPagesSentence() {
    return QStringLiteral(
        "Cierra primero la ventana o el formulario abierto para no perder cambios. Después podrás "
        "salir.");
}

// Takes the flag by reference so that a change and its signal stay together; writing the value it
// already has emits nothing.
void WindowGuard::setState(bool& field, bool value) {
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void WindowGuard::cancelClose() {
    setState(m_closeRequested, false);
    m_host.call(QStringLiteral("cancelClose")); // a missing host or a refusal changes nothing here
}

QCoro::Task<void> WindowGuard::connectHost() {
    const QPointer<WindowGuard> self(this);
    const auto state = fullscreenOf(m_host.call(QStringLiteral("getState")));
    if (!state)
        co_return; // no host: the terminal works without the menu, F11 and the guarded close
    // Both fields are set before the signal, so a listener that asks canOpenMenu during it already
    // gets the new answer.
    m_connected = true;
    m_fullscreen = *state;
    Q_EMIT changed();
    co_await m_screen.nextFrame();
    if (self)
        m_host.call(QStringLiteral("ready"));
}

// Names other than these two are ignored. A resume without a text reason is reported as "unknown",
// and missing times become 0.
void WindowGuard::hostCall(const QString& method, const QVariant& arguments) {
    if (method == QLatin1String("requestClose")) {
        runDetached(requestClose());
    } else if (method == QLatin1String("resume")) {
        const QVariantMap map = arguments.toMap();
        const QVariant reason = map.value(QStringLiteral("reason"));
        recover(reason.typeId() == QMetaType::QString ? reason.toString() : QStringLiteral("unknown"),
                map.value(QStringLiteral("nativeMs")).toLongLong(),
                map.value(QStringLiteral("lockedMs")).toLongLong());
    }
}

// A second request while one is pending or closing returns at once, so there is one question at a
// time. The request flag stays set while the question is shown, which also keeps the menu shut and
// directs Escape to the top page.
QCoro::Task<void> WindowGuard::requestClose() {
    if (m_closeRequested || m_closing)
        co_return;
    const QPointer<WindowGuard> self(this);
    setState(m_closeRequested, true);

    // The exception is carried out of the handler because a coroutine cannot await inside a catch
    // block, and the recovery below has to show a notice.
    std::exception_ptr failure;
    try {
        if (!m_screen.hasPageStack()) {
            cancelClose();
            co_return;
        }
        // The menu has to leave the screen before the question appears. The page stack is tested
        // again because it may have gone during the awaited frame.
        if (m_menuOpen) {
            m_screen.dismissMenu();
            co_await m_screen.nextFrame();
            if (!self)
                co_return;
            if (!m_screen.hasPageStack()) {
                cancelClose();
                co_return;
            }
        }
        // The hook's sentence takes precedence; open pages are looked at only when the hook has no
        // objection.
        std::optional<QString> blocker = m_hooks.exitBlocker ? m_hooks.exitBlocker() : std::nullopt;
        if (!blocker && m_screen.pagesAboveHome())
            blocker = openPagesSentence();

        ConfirmRequest question;
        question.dismissible = false;
        question.maxTextWidth = 480;
        question.noLabel = QStringLiteral("Seguir trabajando");
        if (blocker) {
            question.title = QStringLiteral("Antes de salir");
            question.text = *blocker;
        } else {
            question.title = QStringLiteral("¿Cerrar Norvan?");
            question.text =
                m_temporaryDemo
                    ? QStringLiteral("Esta demo es temporal: al cerrar se borra con sus cuentas y ventas. "
                                     "Cada demo nueva empieza de cero. El servidor de comanderos se apagará.")
                    : QStringLiteral(
                          "Las cuentas abiertas que ya has guardado seguirán disponibles al volver. El "
                          "servidor de comanderos se apagará.\n\nSalir no cierra la caja ni la jornada.");
            if (const QString note = m_hooks.exitNote ? m_hooks.exitNote() : QString(); !note.isEmpty())
                question.text += QStringLiteral("\n\n") + note;
            question.yesLabel = QStringLiteral("Cerrar Norvan");
        }
        const bool yes = co_await m_prompts.confirm(question);
        if (!self)
            co_return;
        // With a blocker the prompt is only a notice, so even a yes withdraws the close.
        if (!yes || blocker) {
            cancelClose();
            co_return;
        }

        // Set before the preparation starts: from here on the menu, F11 and wake-up recovery are
        // refused until the close succeeds or fails.
        setState(m_closing, true);
        if (m_hooks.prepareExit)
            co_await m_hooks.prepareExit();
        if (!self)
            co_return;
        const WindowReply reply = m_host.call(QStringLiteral("close"));
        if (!self)
            co_return; // the host took the window down
        // A refusal joins the failures of the exit preparation in the handler below.
        if (!reply.isSuccess())
            throw PosException(reply.errorMessage);
        // The closing flag stays set after success, so later requests are ignored while the window
        // goes down.
        setState(m_closeRequested, false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    // The exit preparation failed or the host refused: the terminal keeps working.
    if (!self)
        co_return;
    // Only the closing flag falls here. The request flag stays until the notice has been answered,
    // so a new close request cannot put a question over it.
    setState(m_closing, false);
    if (m_screen.hasPageStack()) {
        try {
            QString title = QStringLiteral("No se ha cerrado Norvan");
            QString text =
                QStringLiteral("No se pudo completar la salida de forma segura. No fuerces el cierre "
                               "durante un cobro o una impresión. Puedes volver a intentarlo.");
            co_await m_prompts.inform(std::move(title), std::move(text));
        } catch (...) {
            if (self)
                cancelClose();
            throw;
        }
    }
    if (self)
        cancelClose();
}

// The early refusals throw before a flag has changed and so need no undoing. No confirmation is
// asked here, and only the hook's blocker is consulted, not the open pages.
QCoro::Task<void> WindowGuard::closeForUpdate(std::function<QCoro::Task<void>()> installer) {
    if (m_closeRequested || m_closing)
        throw PosException(QStringLiteral("Ya hay una salida en curso."));
    if (m_hooks.exitBlocker) {
        if (const auto blocker = m_hooks.exitBlocker())
            throw PosException(*blocker);
    }
    const QPointer<WindowGuard> self(this);
    // The three flags are written directly and announced once, so listeners do not see a half-set
    // state, as they would with three calls of setState.
    m_closeRequested = m_closing = m_updating = true;
    Q_EMIT changed();

    bool begun = false;
    std::exception_ptr failure;
    try {
        const WindowReply begin = m_host.call(QStringLiteral("beginUpdateClose"));
        if (!begin.isSuccess())
            throw PosException(begin.errorMessage.isEmpty()
                                   ? QStringLiteral("Norvan todavía no está preparada para salir.")
                                   : begin.errorMessage);
        // Records that the host accepted the start of the close. Only then does a later failure
        // have something to cancel at the host.
        begun = true;
        if (installer)
            co_await installer();
        if (!self)
            co_return;
        const WindowReply close = m_host.call(QStringLiteral("close"));
        if (!self)
            co_return;
        if (!close.isSuccess())
            throw PosException(close.errorMessage);
        setState(m_closeRequested, false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (begun)
            m_host.call(QStringLiteral("cancelClose"));
        m_closing = m_updating = m_closeRequested = false;
        Q_EMIT changed();
    }
    // The caller gets the failure even when the guard has gone; only the clean-up above depends on
    // it.
    std::rethrow_exception(failure);
}

QCoro::Task<void> WindowGuard::openMenu(std::optional<QRect> anchor) {
    if (!m_connected || m_closing || m_closeRequested || m_menuOpen || !m_screen.hasPageStack())
        co_return;
    const QPointer<WindowGuard> self(this);
    setState(m_menuOpen, true);
    const auto choice = co_await m_screen.showMenu(anchor.value_or(QRect(16, 0, 56, 56)), m_fullscreen);
    if (!self)
        co_return;
    // The flag falls before the choice is acted on. A choice is dropped if a close began while the
    // menu was open, as when requestClose dismisses it.
    setState(m_menuOpen, false);
    if (m_closing || m_closeRequested || !choice)
        co_return;
    switch (*choice) {
    case WindowAction::toggle:
        toggleFullscreen();
        break;
    case WindowAction::minimize:
        m_host.call(QStringLiteral("minimize"));
        break;
    case WindowAction::exit:
        // The host answers with its own "requestClose", which asks for confirmation.
        m_host.call(QStringLiteral("requestClose"));
        break;
    }
}

void WindowGuard::closeMenu() {
    if (m_menuOpen)
        m_screen.dismissMenu();
}

// The toggling flag stops a second toggle that arrives while the host call is still running.
// Without a usable reply the known full-screen state is kept.
void WindowGuard::toggleFullscreen() {
    if (m_toggling || m_closing)
        return;
    m_toggling = true;
    const QPointer<WindowGuard> self(this);
    const auto state = fullscreenOf(m_host.call(QStringLiteral("toggleFullscreen")));
    if (!self)
        return;
    m_toggling = false;
    if (state)
        setState(m_fullscreen, *state);
}

// While a close is requested but not yet under way, Escape closes the top page and other keys pass
// through, F11 included. Once closing, no key is consumed.
bool WindowGuard::keyPressed(int key) {
    if (m_closeRequested && !m_closing) {
        if (key != Qt::Key_Escape)
            return false;
        m_screen.closeTopPage();
        return true;
    }
    if (m_connected && !m_closing && key == Qt::Key_F11) {
        toggleFullscreen();
        return true;
    }
    return false;
}

// Only a direct step from hidden or suspended to active counts as a wake-up; coming back from
// inactive, as after a mere loss of focus, does not.
void WindowGuard::lifecycleChanged(Qt::ApplicationState state) {
    const Qt::ApplicationState before = std::exchange(m_lifecycle, state);
    if (state == Qt::ApplicationActive &&
        (before == Qt::ApplicationHidden || before == Qt::ApplicationSuspended))
        recover(QStringLiteral("restore"), 0, 0);
}

// The frame is requested even without a recovery hook, so the screen is redrawn after a wake-up.
void WindowGuard::recover(const QString& reason, qint64 nativeMs, qint64 lockedMs) {
    if (m_closing)
        return;
    if (m_hooks.wakeRecovery)
        m_hooks.wakeRecovery(reason, nativeMs, lockedMs);
    m_screen.requestFrame();
}

} // namespace norvan
