#pragma once

#include "presentation/prompts/sheet_prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/shell_hooks.h"
#include "presentation/shell/window_host.h"
#include "presentation/window/window_guard.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QTimer;

namespace norvan {

// The bottom edge of `snack` (window coordinates, at its lowest place) lifted to the first place
// 8 px clear of every control; none when no place is free down to `highest`.
std::optional<int> snackBottom(const QList<QRect>& controls, QRect snack, int highest);

class ServiceMessageAlert;
class TerminalKeyboard;
class TerminalWindowMenu;

// The terminal window's content and the frame of every screen: the page stack with its sheets,
// the layers above every page and dialog (training band, note alert, fixed buttons bar,
// calculator), the on-screen keyboard layer, the snack bar, and the window guard with its
// closing cover.
class TerminalWindow : public QWidget, private GuardScreen {
    Q_OBJECT

public:
    explicit TerminalWindow(WindowHost& host, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // The terminal window that holds the widget; none outside one.
    static TerminalWindow* of(const QWidget* widget);

    Navigator* navigator() const { return m_navigator; }
    Prompts& prompts() { return *m_prompts; }
    Notices& notices() { return m_notices; }
    ShellHooks& hooks() { return m_hooks; }
    WindowGuard& guard() { return *m_guard; }
    TerminalWindowMenu& menu() { return *m_menu; }

    void setTraining(bool on);
    bool training() const;
    // Layers whose contents come with their screens.
    QWidget* keyboardLayer() const { return m_keyboard; }
    TerminalKeyboard& keyboard() const { return *m_keyboardLayer; }
    QWidget* noteAlertLayer() const { return m_noteAlert; }
    // The incoming-note banner on its layer, sized to its content; none takes it away.
    void setNoteAlert(ServiceMessageAlert* banner);
    QWidget* fixedButtonsLayer() const { return m_fixedButtons; }
    QWidget* calculatorLayer() const { return m_calculator; }

    // A snack bar notice with one action, shown until it is hidden.
    void showActionSnack(const QString& text, const QString& action, std::function<void()> run);
    // Hides the snack bars, but for a notice that stays (noticeStays), which shows again.
    void hideSnack();
    // The notices that stay and speak of print jobs go once none of their jobs is `unprinted`.
    void settlePrinted(const QStringList& unprinted);
    // The notices that stay, shown or waiting, oldest first.
    QList<Notice> stayingNotices() const;

    // The host's own calls on the window channel.
    void hostCall(const QString& method, const QVariant& arguments);
    // Says "getState" to the host, then "ready" after the first frame.
    void start();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasPageStack() const override { return m_navigator != nullptr; }
    bool pagesAboveHome() const override { return m_navigator->aboveHome(); }
    void closeTopPage() override { m_navigator->requestClose(); }
    QCoro::Task<std::optional<WindowAction>> showMenu(QRect under, bool fullscreen) override;
    void dismissMenu() override;
    QCoro::Task<void> nextFrame() override;
    void requestFrame() override { update(); }

    void layoutLayers();
    // A snack bar sits 24 above the window's bottom, or as low above it as it covers no control of
    // the page or sheet on top (snackBottom), narrower at a side when the centre has no room; false
    // when it found no such place and lies over controls.
    bool placeSnack(QWidget* snack, int width);
    // The snack bars placed again after what lies beneath them changed.
    void followScreen();
    // The sheet or page on top, the home page under none.
    QWidget* snackGround() const;
    // A sheet or page lies over the home page.
    bool overHome() const;
    void showSnack(const Notice& notice);
    // Puts the notice on the snack bar, as shown over `ground`.
    void render(const Notice& notice, QWidget* ground);
    void snackTimedOut();
    // A tap on the snack bar: its notice goes, and one that stayed before it shows again.
    void dismissSnack();
    void followGuard();

    ShellHooks m_hooks;
    Notices m_notices;
    QWidget* m_layers;
    QLabel* m_trainingBand;
    Navigator* m_navigator;
    QWidget* m_noteAlert;
    QPointer<ServiceMessageAlert> m_noteBanner;
    QWidget* m_fixedButtons;
    QWidget* m_calculator;
    QWidget* m_keyboard;
    TerminalKeyboard* m_keyboardLayer;
    QLabel* m_snack;
    QTimer* m_snackTimer;
    QTimer* m_snackFollow;
    QPointer<QWidget> m_snackGround; // what lay on top when the notice was shown
    // The notices that stay until dismissed or printed, oldest first: the last is the one shown,
    // unless a passing notice covers it or it waits under a sheet or page with no room for it.
    QList<Notice> m_staying;
    QPointer<QWidget> m_stayingGround; // what lay on top when the last of them came
    bool m_shownStays = false;         // the snack bar shows the last of m_staying
    QWidget* m_actionSnack = nullptr;
    std::function<void()> m_snackRun;
    QWidget* m_cover;
    QLabel* m_coverTitle;
    QLabel* m_coverText;
    std::unique_ptr<SheetPrompts> m_sheetPrompts;
    Prompts* m_prompts;
    WindowGuard* m_guard;
    TerminalWindowMenu* m_menu;
    QPointer<Sheet> m_menuSheet;
};

} // namespace norvan
