/*
 * Answers the application's calls on the window and keyboard channels and passes system events on
 * to it. A trigger goes through requestRecovery(), is posted by the window to the event loop and
 * comes back as carryOutRecovery(), which redraws and sends "resume". A close request goes through
 * the close guard and may send "requestClose"; the window goes only after the application calls
 * "close" and the guard accepts it. Between detach() and the next attach(), calls get
 * notImplemented and no recovery is asked for.
 */
#include "runner/terminal_host.h"

#include "runner/host_window_control.h"

namespace norvan {

TerminalHost::TerminalHost(HostWindowControl& window, MillisecondClock clock, QObject* parent)
    : HostChannels(parent), m_window(window), m_recovery(std::move(clock)) {}

ChannelReply TerminalHost::call(const QString& channel, const QString& method, const QVariant&) {
    // The channels live from attach to detach only.
    if (!m_attached)
        return ChannelReply::notImplemented();
    if (channel == QLatin1String(terminalWindowChannel))
        return windowCall(method);
    if (channel == QLatin1String(terminalKeyboardChannel))
        return keyboardCall(method);
    return ChannelReply::notImplemented();
}

ChannelReply TerminalHost::windowCall(const QString& method) {
    if (method == QLatin1String("getState"))
        return ChannelReply::success(stateMap());
    if (method == QLatin1String("ready")) {
        // Marked before the map is built, so the reply already reflects it.
        m_closeGuard.markReady();
        return ChannelReply::success(stateMap());
    }
    if (method == QLatin1String("toggleFullscreen")) {
        // On failure m_fullscreen keeps its value, so the next toggle tries the same change again.
        if (!setFullscreen(!m_fullscreen))
            return ChannelReply::error(QStringLiteral("window"),
                                       QStringLiteral("No se pudo cambiar la ventana."));
        return ChannelReply::success(stateMap());
    }
    if (method == QLatin1String("minimize")) {
        m_window.minimize();
        return ChannelReply::success();
    }
    if (method == QLatin1String("requestClose")) {
        // The window's close handling runs inside this call and comes back to closeRequested().
        // Success therefore means only that the request was delivered, not that the window will
        // close.
        m_window.deliverCloseRequest();
        return ChannelReply::success();
    }
    if (method == QLatin1String("redraw")) {
        requestRecovery(QStringLiteral("diagnostic"));
        return ChannelReply::success();
    }
    if (method == QLatin1String("beginUpdateClose")) {
        if (!m_closeGuard.beginUpdateClose())
            return ChannelReply::error(QStringLiteral("not-ready"),
                                       QStringLiteral("Norvan todavía no está preparada para salir."));
        return ChannelReply::success();
    }
    if (method == QLatin1String("cancelClose")) {
        m_closeGuard.cancelClose();
        return ChannelReply::success();
    }
    if (method == QLatin1String("close")) {
        if (!m_closeGuard.confirmClose())
            return ChannelReply::error(QStringLiteral("confirmation"),
                                       QStringLiteral("Falta la confirmación de salida."));
        // Posted, not done here: finishing the close deletes the content, and this reply must
        // first get back to its caller.
        m_window.postCloseConfirmed();
        return ChannelReply::success();
    }
    return ChannelReply::notImplemented();
}

ChannelReply TerminalHost::keyboardCall(const QString& method) const {
    if (method != QLatin1String("keyboardGuard"))
        return ChannelReply::notImplemented();
    // Read from the window on each call, so the answer follows changes such as the system caret
    // appearing.
    const WindowFacts facts = m_window.facts();
    return ChannelReply::success(QVariantMap{{QStringLiteral("active"), facts.keyboardGuardActive},
                                             {QStringLiteral("systemCaret"), facts.systemCaret}});
}

bool TerminalHost::setFullscreen(bool on) {
    // Asking for the current mode succeeds without touching the window. This also keeps
    // applyFullscreen(true) from running twice in a row, which would overwrite the state it
    // remembers for the way back.
    if (on == m_fullscreen)
        return true;
    if (!m_window.applyFullscreen(on))
        return false;
    m_fullscreen = on;
    return true;
}

// "fullscreen" is the mode this class last set, while "borderless" and "coversMonitor" are what
// the window reports now, so they can differ. "recoveryRequests" counts recoveries carried out,
// not triggers: three triggers absorbed by one pending recovery add 1.
QVariantMap TerminalHost::stateMap() const {
    const WindowFacts facts = m_window.facts();
    // QVariantMap keeps its keys in ascending order, as the host writes them.
    return {
        {QStringLiteral("alive"), facts.alive},
        {QStringLiteral("blockedCloses"), m_closeGuard.blockedCloses()},
        {QStringLiteral("borderless"), facts.borderless},
        {QStringLiteral("closeGuard"), true},
        {QStringLiteral("closePending"), m_closeGuard.isPending()},
        {QStringLiteral("closeReady"), m_closeGuard.isReady()},
        {QStringLiteral("coversMonitor"), facts.coversMonitor},
        {QStringLiteral("displayNotification"), facts.displayNotification},
        {QStringLiteral("fullscreen"), m_fullscreen},
        {QStringLiteral("powerThrottlingOff"), facts.powerThrottlingOff},
        {QStringLiteral("recoveryRequests"), m_recovery.runs()},
        {QStringLiteral("sessionNotification"), facts.sessionNotification},
    };
}

void TerminalHost::closeRequested() {
    if (m_closeGuard.closeRequested(m_attached))
        notify(QStringLiteral("requestClose"), QVariant());
}

void TerminalHost::requestRecovery(const QString& reason) {
    // The attachment is checked first, so a trigger that comes while detached does not leave a
    // recovery marked as pending.
    if (!m_attached || !m_recovery.request(reason))
        return;
    if (!m_window.postRecovery())
        m_recovery.postFailed();
}

void TerminalHost::carryOutRecovery() {
    // Cleared before the attachment check: a recovery dropped because of a detach must not block
    // later ones. A trigger that comes from here on can post a new recovery.
    m_recovery.clearPending();
    if (!m_attached)
        return;
    m_recovery.countRun();
    m_window.redraw();
    notify(QStringLiteral("resume"), m_recovery.takeNotice().toMap());
}

void TerminalHost::systemResumed() {
    requestRecovery(QStringLiteral("system"));
}

void TerminalHost::displayStatusReported(int state) {
    if (m_recovery.displayStatusReported(state))
        requestRecovery(QStringLiteral("screen"));
}

void TerminalHost::sessionLocked() {
    m_recovery.sessionLocked();
}

void TerminalHost::sessionReconnected() {
    // The lock length is stored before the recovery is requested, so the notice that follows can
    // carry it. If a recovery is already pending, its notice takes the length but keeps its own
    // reason.
    m_recovery.sessionReconnected();
    requestRecovery(QStringLiteral("unlock"));
}

void TerminalHost::notify(const QString& method, const QVariant& arguments) {
    // Queued, so the application never runs inside the close request or the call that raised it.
    QMetaObject::invokeMethod(
        this,
        [this, method, arguments] {
            Q_EMIT hostCall(QString::fromLatin1(terminalWindowChannel), method, arguments);
        },
        Qt::QueuedConnection);
}

} // namespace norvan
