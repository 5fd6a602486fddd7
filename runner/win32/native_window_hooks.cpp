/*
 * Ties one native window to the Windows services the host needs and turns the messages they send
 * it into NativeEvents calls. attach() registers the window for display-status and session
 * messages, and interpret() sorts what arrives and calls the matching event. The keyboard guard
 * works apart from that path, as a subclass procedure in front of the window's own. detach()
 * undoes the window registrations from the flags and the handle that attach() left in the members,
 * while the opt-out of power throttling belongs to the process and stays.
 */
#include "runner/win32/native_window_hooks.h"

#include "runner/win32/native_events.h"
#include "runner/win32/windows_api.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <wtsapi32.h>

namespace norvan::win32 {
namespace {

// {2B84C20E-AD23-4DDF-93DB-05FFBD7EFCA5}: the session display is off, on or dimmed.
constexpr GUID sessionDisplayStatus = {
    0x2b84c20e, 0xad23, 0x4ddf, {0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5}};
constexpr UINT_PTR keyboardGuardId = 1;
constexpr LONG uiaRootObjectId = -25;
constexpr DWORD immersiveDarkMode = 20;
constexpr ULONG throttleExecutionSpeed = 0x1;
constexpr ULONG throttleIgnoreTimerResolution = 0x4;

HWND handle(std::uintptr_t window) {
    return reinterpret_cast<HWND>(window);
}

// Without a caret Windows finds no text-entry point to open its touch keyboard at; the
// application shows its own keyboard. Without accessibility objects of its own, the view offers
// no text field to the system either.
LRESULT CALLBACK keyboardGuardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR) {
    switch (message) {
    case WM_SETFOCUS:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_SETCONTEXT: {
        // The rest of the window's handling runs first, as it may create a caret; destroying the
        // caret beforehand would leave the new one standing.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        DestroyCaret();
        return result;
    }
    case WM_GETOBJECT: {
        // Object ids are negative 32-bit numbers, while lParam has 64 bits in a 64-bit build. Only
        // the low half counts: 0xFFFFFFE7 becomes -25, whatever the upper half holds.
        const auto object = static_cast<LONG>(static_cast<DWORD>(lParam));
        // Going straight to DefWindowProcW passes over the window's own procedure, so Qt is not
        // asked for its accessibility object. Requests for other objects take the normal way.
        if (object == OBJID_CLIENT || object == uiaRootObjectId)
            return DefWindowProcW(window, message, wParam, lParam);
        break;
    }
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

bool turnOffPowerThrottling() {
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = throttleExecutionSpeed | throttleIgnoreTimerResolution;
    // A bit in ControlMask takes that setting out of the system's hands, and the same bit left
    // clear in StateMask turns the throttling off. Here 0x1 and 0x4 give the mask 0x5 with state
    // 0: both off.
    state.StateMask = 0;
    if (SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state))
        return true;
    // Older systems know only the execution-speed throttling.
    state.ControlMask = throttleExecutionSpeed;
    return SetProcessInformation(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) != FALSE;
}

// Reads the user's setting afresh on each call: 0 gives a dark title bar, other values a light
// one. If the value is missing, the title bar stays as it is.
void applyThemeToTitleBar(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, immersiveDarkMode, &dark, sizeof dark);
}

void interpretPowerBroadcast(const MSG& message, NativeEvents& events) {
    switch (message.wParam) {
    // Windows can send both messages for a single wake, the second when a user is present, so
    // systemResumed() has to bear being called twice.
    case PBT_APMRESUMEAUTOMATIC:
    case PBT_APMRESUMESUSPEND:
        events.systemResumed();
        break;
    case PBT_POWERSETTINGCHANGE: {
        const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(message.lParam);
        // The size is checked before four bytes are copied out of the variable-length Data; a
        // report of another setting or size is dropped.
        if (setting && IsEqualGUID(setting->PowerSetting, sessionDisplayStatus) &&
            setting->DataLength == sizeof(DWORD)) {
            DWORD state = 0;
            CopyMemory(&state, setting->Data, sizeof state);
            events.displayStatusReported(static_cast<int>(state));
        }
        break;
    }
    default:
        break;
    }
}

void interpretSessionChange(const MSG& message, NativeEvents& events) {
    switch (message.wParam) {
    case WTS_SESSION_LOCK:
        events.sessionLocked();
        break;
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
    case WTS_SESSION_UNLOCK:
        events.sessionReconnected();
        break;
    default:
        break;
    }
}

} // namespace

// The flag starts as the wish and becomes the result once attach() has tried to install the guard.
NativeWindowHooks::NativeWindowHooks(bool keyboardGuardWanted) : m_keyboardGuardActive(keyboardGuardWanted) {}

NativeWindowHooks::~NativeWindowHooks() {
    detach();
}

void NativeWindowHooks::attach(std::uintptr_t window) {
    // Releasing comes before the null check, so attach(0) leaves the object detached.
    detach();
    if (!window)
        return;
    m_window = window;
    const HWND hwnd = handle(window);

    if (m_keyboardGuardActive) {
        m_keyboardGuardInstalled = SetWindowSubclass(hwnd, keyboardGuardProc, keyboardGuardId, 0) != FALSE;
        // A guard that cannot be installed is reported off, for good.
        m_keyboardGuardActive = m_keyboardGuardInstalled;
        // If the window already has the focus, its WM_SETFOCUS went by before the guard was in
        // place, so the caret is removed here.
        if (m_keyboardGuardInstalled && GetFocus() == hwnd)
            DestroyCaret();
    }
    m_powerNotification =
        RegisterPowerSettingNotification(hwnd, &sessionDisplayStatus, DEVICE_NOTIFY_WINDOW_HANDLE);
    m_sessionNotification = WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
    // The setting holds for the whole process: once it has succeeded it is not repeated for a new
    // window, while a failed try is made again at the next attach().
    if (!m_powerThrottlingOff)
        m_powerThrottlingOff = turnOffPowerThrottling();
    applyThemeToTitleBar(hwnd);
}

void NativeWindowHooks::detach() {
    if (!m_window)
        return;
    const HWND hwnd = handle(m_window);
    // On a window that Qt has already destroyed these fail harmlessly.
    if (m_sessionNotification)
        WTSUnRegisterSessionNotification(hwnd);
    m_sessionNotification = false;
    if (m_powerNotification)
        UnregisterPowerSettingNotification(static_cast<HPOWERNOTIFY>(m_powerNotification));
    m_powerNotification = nullptr;
    if (m_keyboardGuardInstalled)
        RemoveWindowSubclass(hwnd, keyboardGuardProc, keyboardGuardId);
    m_keyboardGuardInstalled = false;
    // With the window forgotten, a second detach() returns at once, as when the destructor follows
    // an explicit call.
    m_window = 0;
}

void NativeWindowHooks::interpret(const void* nativeMessage, NativeEvents& events) {
    // The pointer must lead to a complete MSG for the length of the call; it is not checked.
    const MSG& message = *static_cast<const MSG*>(nativeMessage);
    switch (message.message) {
    case WM_POWERBROADCAST:
        interpretPowerBroadcast(message, events);
        break;
    case WM_WTSSESSION_CHANGE:
        interpretSessionChange(message, events);
        break;
    case WM_DISPLAYCHANGE:
        events.displayChanged();
        break;
    case WM_DPICHANGED:
        events.dpiChanged();
        break;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyThemeToTitleBar(message.hwnd);
        break;
    default:
        break;
    }
}

bool NativeWindowHooks::systemCaret() const {
    // Windows rejects the call unless cbSize is set. The question concerns the calling thread, so
    // it must be asked on the window's own thread.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) && info.hwndCaret != nullptr;
}

} // namespace norvan::win32
