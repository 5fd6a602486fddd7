#pragma once

#include "app/host_channels.h"
#include "runner/close_guard.h"
#include "runner/recovery_scheduler.h"

#include <QVariantMap>

namespace norvan {

class HostWindowControl;

// The host end of the two channels and the state behind them: full screen, the close guard and
// the recovery after sleep, unlock, screen-on and display changes. The window feeds it what the
// system reports and carries out the effects it asks for.
class TerminalHost final : public HostChannels {
    Q_OBJECT

public:
    TerminalHost(HostWindowControl& window, MillisecondClock clock, QObject* parent = nullptr);

    // The application is running and its channels are bound, until detach().
    void attach() { m_attached = true; }
    void detach() { m_attached = false; }

    ChannelReply call(const QString& channel, const QString& method, const QVariant& arguments = {}) override;

    bool setFullscreen(bool on);
    bool isFullscreen() const { return m_fullscreen; }
    QVariantMap stateMap() const;

    // From the window.
    void closeRequested();
    void requestRecovery(const QString& reason);
    void carryOutRecovery();
    void systemResumed();
    void displayStatusReported(int state);
    void sessionLocked();
    void sessionReconnected();

private:
    ChannelReply windowCall(const QString& method);
    ChannelReply keyboardCall(const QString& method) const;
    void notify(const QString& method, const QVariant& arguments);

    HostWindowControl& m_window;
    CloseGuard m_closeGuard;
    RecoveryScheduler m_recovery;
    bool m_attached = false;
    bool m_fullscreen = false;
};

} // namespace norvan
