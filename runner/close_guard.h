#pragma once

namespace norvan {

// The host never closes on a plain close request: it counts each one, asks the application once
// it has said it is ready, and closes only after the application confirms a pending close.
class CloseGuard {
public:
    // A close request from the system, the user or the application. True when the application must
    // be asked now; the close then counts as pending. canAsk: there is an application to ask.
    bool closeRequested(bool canAsk);

    // The application handles close requests from now on; never undone.
    void markReady() { m_ready = true; }
    // Close for an update: only once the application is ready. Later close requests are only counted.
    bool beginUpdateClose();
    void cancelClose() { m_pending = false; }
    // The application's confirmation; only a pending close may end the window.
    bool confirmClose() const { return m_pending; }

    bool isReady() const { return m_ready; }
    bool isPending() const { return m_pending; }
    int blockedCloses() const { return m_blockedCloses; }

private:
    bool m_ready = false;
    bool m_pending = false;
    int m_blockedCloses = 0;
};

} // namespace norvan
