#pragma once

namespace norvan {

// What the window can say about itself for the state map and the keyboard channel.
struct WindowFacts {
    bool coversMonitor = false; // the window's rectangle is its monitor's whole rectangle
    bool borderless = false;    // no caption, system menu, sizing frame or boxes
    bool alive = false;         // the native window exists
    bool displayNotification = false;
    bool sessionNotification = false;
    bool powerThrottlingOff = false;
    bool keyboardGuardActive = false;
    bool systemCaret = false;
};

// The effects that the host asks of its window. Everything runs on the window's thread.
class HostWindowControl {
public:
    // Borderless over the whole monitor, or back to the placement before. False: the window kept
    // (or got back) its previous style and placement.
    virtual bool applyFullscreen(bool on) = 0;
    virtual void minimize() = 0;
    // A close request through the window's own close handling, carried out before it returns.
    virtual void deliverCloseRequest() = 0;
    // Later, from the event loop: TerminalHost::carryOutRecovery. False when it could not be posted.
    virtual bool postRecovery() = 0;
    // Later, from the event loop: destroy the window.
    virtual void postCloseConfirmed() = 0;
    virtual void redraw() = 0;
    virtual WindowFacts facts() const = 0;

protected:
    ~HostWindowControl() = default;
};

} // namespace norvan
