#pragma once

// No Qt and no <windows.h> here: the Qt window includes this header on Windows.

#include <cstdint>

namespace norvan::win32 {

class NativeEvents;

// The Windows side of the host window: display-status and session notifications, the opt-out of
// power throttling, the touch-keyboard guard and the title-bar theme, kept on one native window.
class NativeWindowHooks {
public:
    explicit NativeWindowHooks(bool keyboardGuardWanted);
    ~NativeWindowHooks();
    NativeWindowHooks(const NativeWindowHooks&) = delete;
    NativeWindowHooks& operator=(const NativeWindowHooks&) = delete;

    // Registers everything on the native window (an HWND). Called again when Qt recreated the
    // window under a new handle: what was registered on the old one is released first.
    void attach(std::uintptr_t window);
    void detach();

    // One message of the window (an MSG). Only reads it: Qt handles every message as usual.
    void interpret(const void* message, NativeEvents& events);

    bool displayNotification() const { return m_powerNotification != nullptr; }
    bool sessionNotification() const { return m_sessionNotification; }
    bool powerThrottlingOff() const { return m_powerThrottlingOff; }
    bool keyboardGuardActive() const { return m_keyboardGuardActive; }
    // The window's thread has a caret window, as Windows reports it.
    bool systemCaret() const;

private:
    std::uintptr_t m_window = 0;
    void* m_powerNotification = nullptr;
    bool m_sessionNotification = false;
    bool m_powerThrottlingOff = false;
    bool m_keyboardGuardActive;
    bool m_keyboardGuardInstalled = false;
};

} // namespace norvan::win32
