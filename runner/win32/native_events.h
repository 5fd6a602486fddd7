#pragma once

namespace norvan::win32 {

// What the window's native notifications mean to the host; the Qt window forwards each one.
class NativeEvents {
public:
    virtual void systemResumed() = 0;
    // Session display status: 0 off, 1 on, 2 dimmed.
    virtual void displayStatusReported(int state) = 0;
    virtual void sessionLocked() = 0;
    // Unlock, or a console or remote connect.
    virtual void sessionReconnected() = 0;
    virtual void displayChanged() = 0;
    virtual void dpiChanged() = 0;

protected:
    ~NativeEvents() = default;
};

} // namespace norvan::win32
