#pragma once

#include <QCoro/QCoroTask>
#include <QRect>
#include <optional>

namespace norvan {

enum class WindowAction { toggle, minimize, exit };

// What the guard needs of the screen: the page stack, the window menu and frames.
class GuardScreen {
public:
    virtual ~GuardScreen() = default;
    virtual bool hasPageStack() const = 0;
    // A page, dialog or form lies over the home page.
    virtual bool pagesAboveHome() const = 0;
    // Closes the top page or dialog, answering no.
    virtual void closeTopPage() = 0;
    virtual QCoro::Task<std::optional<WindowAction>> showMenu(QRect under, bool fullscreen) = 0;
    virtual void dismissMenu() = 0;
    // Completes once the next frame is on screen.
    virtual QCoro::Task<void> nextFrame() = 0;
    virtual void requestFrame() = 0;
};

} // namespace norvan
