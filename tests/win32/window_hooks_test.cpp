/*
 * Checks NativeWindowHooks against real top-level windows, with messages sent by hand in place of
 * real sleeps, locks and monitor changes. A message goes from SendMessageW to the fixture's window
 * procedure, which passes a copy to the hooks; these call the Recorder, whose list of words the
 * test compares. Accessibility requests are judged by the answer instead: a fixed number shows
 * that the window procedure replied, another value that the guard stepped in. A test creates its
 * window first, then the hooks, then attaches them. The last tests look at what attaching changes
 * in the system, and one of them edits the user's theme setting for a while.
 */
#include "runner/win32/native_events.h"
#include "runner/win32/native_window_hooks.h"
#include "win32_test_support.h"

#include <dwmapi.h>
#include <oleacc.h>
#include <vector>
#include <wtsapi32.h>

namespace norvan::win32 {
namespace {

// Turns each notice into a word, in order of arrival, so that one comparison shows a missing,
// extra or wrong notice. The display state is part of its word: state 2 gives "pantalla 2".
class Recorder final : public NativeEvents {
public:
    void systemResumed() override { seen.push_back("reanudado"); }
    void displayStatusReported(int state) override { seen.push_back("pantalla " + std::to_string(state)); }
    void sessionLocked() override { seen.push_back("bloqueada"); }
    void sessionReconnected() override { seen.push_back("reconectada"); }
    void displayChanged() override { seen.push_back("monitor"); }
    void dpiChanged() override { seen.push_back("ppp"); }
    std::vector<std::string> seen;
};

constexpr LRESULT ownObjectAnswer = 4242;
// UI Automation's root object, as its own header names it.
constexpr LONG uiaRootObjectId = -25;
constexpr GUID sessionDisplayStatus = {
    0x2b84c20e, 0xad23, 0x4ddf, {0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5}};

// Plain top-level windows whose procedure hands every message to the hooks first, as Qt's native
// event filter does, and answers accessibility requests with an object of its own, as a view does.
class WindowHooks : public ::testing::Test {
protected:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<WindowHooks*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Messages sent while CreateWindowExW is still running find no fixture yet, and those
        // after the hooks are released find no hooks. Both go straight to the code below.
        if (self && self->hooks) {
            const MSG copy{window, message, wParam, lParam, 0, {}};
            self->hooks->interpret(&copy, self->events);
        }
        // The result of interpret is not used, so the guard can change this answer only by taking
        // the request before it reaches this procedure.
        if (message == WM_GETOBJECT)
            return ownObjectAnswer;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND createWindow() {
        // A class name can be registered only once per process, so the atom is kept in a static
        // and shared by all tests of the fixture.
        static const ATOM windowClass = [] {
            WNDCLASSW description{};
            description.lpfnWndProc = procedure;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = L"NorvanPruebaVentana";
            return RegisterClassW(&description);
        }();
        HWND window = CreateWindowExW(0, MAKEINTATOM(windowClass), L"Norvan Vantela", WS_OVERLAPPEDWINDOW, 10,
                                      10, 640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(window, nullptr) << GetLastError();
        // From here on the procedure can find this fixture, and so its hooks.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        windows.push_back(window);
        return window;
    }

    void TearDown() override {
        // The hooks go first, while the window they are attached to still exists. The messages of
        // DestroyWindow then meet a null pointer instead of reaching them.
        hooks.reset();
        for (HWND window : windows)
            DestroyWindow(window);
    }

    Recorder events;
    std::unique_ptr<NativeWindowHooks> hooks;
    std::vector<HWND> windows;
};

// A null `expected` means that the message must produce no notice at all.
struct Notification {
    const char* name;
    UINT message;
    WPARAM wParam;
    const char* expected;
};

TEST_F(WindowHooks, WindowMessagesBecomeTheHostsNotices) {
    HWND window = createWindow();
    hooks = std::make_unique<NativeWindowHooks>(true);
    hooks->attach(reinterpret_cast<std::uintptr_t>(window));

    const Notification plain[] = {
        {"resume after a wake", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, "reanudado"},
        {"resume by the user", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, "reanudado"},
        {"going to sleep", WM_POWERBROADCAST, PBT_APMSUSPEND, nullptr},
        {"lock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, "bloqueada"},
        {"unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, "reconectada"},
        {"console connect", WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, "reconectada"},
        {"remote connect", WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, "reconectada"},
        {"remote disconnect", WM_WTSSESSION_CHANGE, WTS_REMOTE_DISCONNECT, nullptr},
        {"resolution", WM_DISPLAYCHANGE, 32, "monitor"},
    };
    for (const Notification& n : plain) {
        events.seen.clear();
        // The window belongs to this thread, so SendMessageW returns only after the procedure has
        // run, and the list is complete on the next line.
        SendMessageW(window, n.message, n.wParam, 0);
        EXPECT_EQ(events.seen, n.expected ? std::vector<std::string>{n.expected} : std::vector<std::string>{})
            << n.name;
    }

    // The suggested rectangle travels with the DPI change, as Windows sends it.
    events.seen.clear();
    RECT suggested{20, 20, 1300, 980};
    // The low and high words are the DPI of the two axes; 144 is 150 % of the standard 96.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(events.seen, std::vector<std::string>{"ppp"});

    // The display status arrives as a setting record: only the session display's, of one DWORD.
    struct {
        POWERBROADCAST_SETTING head;
        // The record declares its data as a single byte. These bytes make room for the four of a
        // DWORD, which CopyMemory writes below.
        BYTE rest[3];
    } setting{};
    const struct {
        GUID guid;
        DWORD length;
        DWORD state;
        std::vector<std::string> expected;
    } settings[] = {
        {sessionDisplayStatus, sizeof(DWORD), 2, {"pantalla 2"}},
        {sessionDisplayStatus, sizeof(DWORD), 0, {"pantalla 0"}},
        {sessionDisplayStatus, 1, 1, {}},
        {GUID_ACDC_POWER_SOURCE, sizeof(DWORD), 1, {}},
    };
    for (const auto& s : settings) {
        events.seen.clear();
        setting.head.PowerSetting = s.guid;
        // The full state is copied for every row, so in the row of length 1 only the stated length
        // tells the hooks to ignore it.
        setting.head.DataLength = s.length;
        CopyMemory(setting.head.Data, &s.state, sizeof s.state);
        SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&setting));
        EXPECT_EQ(events.seen, s.expected) << "state " << s.state << ", length " << s.length;
    }
}

TEST_F(WindowHooks, TheKeyboardGuardTakesTheCaretAndTheViewsOwnObjects) {
    // The round without the guard is the control: it shows that the caret and the view's answers
    // change because of the guard and not by themselves.
    for (const bool guard : {true, false}) {
        HWND window = createWindow();
        hooks = std::make_unique<NativeWindowHooks>(guard);
        hooks->attach(reinterpret_cast<std::uintptr_t>(window));
        EXPECT_EQ(hooks->keyboardGuardActive(), guard);

        ASSERT_TRUE(CreateCaret(window, nullptr, 2, 20));
        ASSERT_TRUE(hooks->systemCaret());
        // Sent directly, so the case does not depend on the window really getting the focus.
        SendMessageW(window, WM_SETFOCUS, 0, 0);
        EXPECT_EQ(hooks->systemCaret(), !guard) << "guard " << guard;
        DestroyCaret();

        // The client object and the automation root come from default processing, other objects
        // from the view as before.
        const LRESULT client = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT));
        const LRESULT root = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(uiaRootObjectId));
        const LRESULT other = SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_WINDOW));
        // Compared with `guard` to cover both rounds: with it the answer must not be the view's,
        // without it the view's must come through.
        EXPECT_EQ(client != ownObjectAnswer, guard);
        EXPECT_EQ(root != ownObjectAnswer, guard);
        EXPECT_EQ(other, ownObjectAnswer);
        // Assigning new hooks builds them before the old ones are destroyed. The reset keeps two
        // sets from being alive together in the next round.
        hooks.reset();
    }
}

TEST_F(WindowHooks, ANewHandleTakesTheGuardFromTheOldOne) {
    HWND first = createWindow();
    HWND second = createWindow();
    hooks = std::make_unique<NativeWindowHooks>(true);
    hooks->attach(reinterpret_cast<std::uintptr_t>(first));
    hooks->attach(reinterpret_cast<std::uintptr_t>(second));
    // The first window answers for itself again, so attaching to another handle must also undo the
    // guard on the previous one.
    EXPECT_EQ(SendMessageW(first, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), ownObjectAnswer);
    EXPECT_NE(SendMessageW(second, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), ownObjectAnswer);
    hooks->detach();
    EXPECT_EQ(SendMessageW(second, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), ownObjectAnswer);
}

TEST_F(WindowHooks, TheWindowIsRegisteredForDisplayAndSessionNotices) {
    hooks = std::make_unique<NativeWindowHooks>(true);
    hooks->attach(reinterpret_cast<std::uintptr_t>(createWindow()));
    // The other tests send these messages themselves. Windows delivers session changes only to a
    // registered window, which is what this case covers.
    EXPECT_TRUE(hooks->displayNotification());
    EXPECT_TRUE(hooks->sessionNotification());
}

TEST_F(WindowHooks, PowerThrottlingIsTurnedOff) {
    SKIP_UNDER_WINE("SetProcessInformation answers ProcessPowerThrottling with ERROR_INVALID_FUNCTION");
    hooks = std::make_unique<NativeWindowHooks>(true);
    hooks->attach(reinterpret_cast<std::uintptr_t>(createWindow()));
    EXPECT_TRUE(hooks->powerThrottlingOff());
}

TEST_F(WindowHooks, TheTitleBarFollowsTheDarkTheme) {
    // The skip returns from the test, so it has to come before the registry is touched.
    SKIP_UNDER_WINE("DwmGetWindowAttribute answers E_NOTIMPL: the dark title bar cannot be read back");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                              nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD previous = 1;
    DWORD size = sizeof previous;
    // Remembers whether the value existed at all, since an absent value must be deleted at the end
    // and not written back.
    const bool hadValue = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&previous), &size) == ERROR_SUCCESS;
    const DWORD dark = 0;
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dark),
                   sizeof dark);

    // Created and attached after the registry write, so that the dark theme is already set when
    // the hooks meet the window.
    HWND window = createWindow();
    hooks = std::make_unique<NativeWindowHooks>(true);
    hooks->attach(reinterpret_cast<std::uintptr_t>(window));
    BOOL darkBar = FALSE;
    // EXPECT and not ASSERT: an early return would skip the restoring below and leave the user's
    // applications in the dark theme.
    EXPECT_EQ(DwmGetWindowAttribute(window, 20, &darkBar, sizeof darkBar), S_OK);
    EXPECT_TRUE(darkBar);

    if (hadValue)
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous),
                       sizeof previous);
    else
        RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
}

} // namespace
} // namespace norvan::win32
