#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/receipt.h"
#include "presentation/configuration/configuration_entry.h"
#include "presentation/main/floor_screen.h"
#include "presentation/main/terminal_exit.h"
#include "presentation/main/waiter_grid_model.h"
#include "presentation/sale/current_account.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/utilities_model.h"
#include "presentation/shell/feedback_state.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_features.h"
#include "presentation/shell/main_screen_data.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/notices.h"
#include "presentation/shell/route_rights.h"
#include "presentation/shell/timer_source.h"
#include "services/error_log.h"
#include "services/launch.h"
#include "shared/service_ui/service_diagnostics_page.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace norvan {

class AutomaticCopySchedule;
class TerminalServices;
class NavigatorServiceHost;
class ServiceHost;
class PosPrintService;
class PosStore;
class Prompts;
class SaleModel;
class SectionNavigation;
class SessionWatch;
class Sheet;

// Everything the main screen keeps, without widgets: the screen data read from the store, the
// selection, the session flags, the operation funnel and the moves between sections. The screen
// draws it and redraws at `changed`.
class PosAppState : public QObject, public MainContext, public SaleHost {
    Q_OBJECT

public:
    using ActOptions = norvan::ActOptions;
    // Opens a sign-in grid over everything and resolves when it is closed.
    using GridOpener =
        std::function<QCoro::Task<void>(AccessPurpose purpose, bool adminOnly, QList<Employee> employees)>;
    // Opens a full-screen page over the main screen and resolves when it is closed.
    using PageOpener = std::function<QCoro::Task<void>(QWidget* page)>;
    // What lies over the main screen, as the fixed buttons' navigation needs it.
    struct OverScreen {
        std::function<std::optional<Route>()> top;     // the top route, none over the home alone
        std::function<bool()> requestClose;            // asks the top route to close
        std::function<QCoro::Task<void>()> afterFrame; // the end of the frame
    };
    // The "Más" menu: resolves with the chosen destination, or none.
    using DestinationChooser =
        std::function<QCoro::Task<std::optional<QString>>(QStringList destinations, QString accessKey)>;
    static const QString salon;
    static const QString venta;
    static const QString unavailableSection;

    PosAppState(PosStore& store, Prompts& prompts, QObject* parent = nullptr);
    ~PosAppState() override;

    PosStore& store() const override { return m_store; }
    Prompts& prompts() const override { return m_prompts; }
    QString accessKey() const override;
    QCoro::Task<QVariant> openSheet(Sheet* sheet) override;
    bool canOpenSheets() const override { return bool(m_wiring.sheetOpener); }
    QObject* lifetime() override { return this; }
    const MainScreenData& data() const override { return m_data; }
    void onChanged(QObject* receiver, std::function<void()> slot) override;
    MainFeatures& features() override { return m_features; }

    bool loaded() const { return m_loaded; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool busy() const override { return m_busy; }
    bool exiting() const override { return m_exiting; }
    // Nobody is signed in and a grid lies over everything: the lock or a change of employee.
    bool locked() const override;
    // The app bar's notice.
    BarNotice feedback() const { return {m_feedback, m_feedbackDurationMs, m_feedbackSerial}; }
    // The print jobs of the screen data not printed yet (pending, sending, uncertain).
    QStringList unprintedJobs() const;

    // Reads the screen data; never throws: a failure leaves the previous data and sets the load
    // error. `serviceOnly` skips what only the sections beside the floor and the sale show.
    QCoro::Task<void> reload(bool serviceOnly = false) override;
    bool signedIn() const override;
    // The session may open the route, as the table of route rights says.
    bool mayOpen(RoutePlace place, const QString& name) const override;
    // The same, telling the refusal when the session may not.
    bool mayOpenOrTell(RoutePlace place, const QString& name) override;

    // Runs one action at a time, reloads, asks a supervisor for a missing permission and tells
    // the outcome.
    QCoro::Task<void> act(Operation operation, ActOptions options = {}) override;
    void message(const QString& text, bool failed = false, int durationMs = 4000) override;
    void notify(const Notice& notice) override;

    QCoro::Task<void> goSection(QString name) override;
    void goTo(const QString& destination) override;
    QCoro::Task<void> openPage(QWidget* page) override;
    QCoro::Task<void> adminLogin() override;
    // The floor and the account the sale works on. A pending account (empty id) lives only here
    // until its first product is written.
    CurrentAccount& account() override { return m_account; }
    const CurrentAccount& account() const override { return m_account; }
    // Opens the stored account on the sale.
    void openSale(const QString& id) override;
    // A named bar account, pending until its first product.
    QCoro::Task<void> newBar() override;
    // The touch sale's state and operations, made at first use and living as long as this.
    SaleModel& sale() override;

    PosPrintService& printService() override;

    // Locks the terminal now: nobody signed in, the lock grid over everything.
    QCoro::Task<void> suspendSession() override;

    // What the main screen starts once it is shown and stops when it ends.
    TimerSource& timers() const { return *m_wiring.timers; }
    // The services of the terminal's life (PosApp's); a state without them makes its own.
    TerminalServices& services();

Q_SIGNALS:
    void changed();
    // A notice the user must not miss.
    void snackBar(const norvan::Notice& notice);

private:
    QCoro::Task<void> handleFailure(std::exception_ptr failure, Operation operation, ActOptions options);
    // What came of asking a supervisor: the rerun ran (and said how), the chooser or the PIN was
    // cancelled, or nobody can authorise.
    enum class Authorisation { settled, cancelled, nobody };
    QCoro::Task<Authorisation> authorise(QString permission, Operation operation, ActOptions options,
                                         QString detail);
    void reportUnexpected(std::exception_ptr failure, const std::optional<QString>& operation,
                          const QString& detail);
    // The success text of an action that went through, where its options place it.
    void succeeded(const ActOptions& options);
    void readSignedIn(MainScreenData& next, bool serviceOnly);
    void setBusy(bool busy);

    PosStore& m_store;
    Prompts& m_prompts;
    MainScreenData m_data;
    bool m_loaded = false;
    std::optional<QString> m_loadError;
    bool m_busy = false;
    bool m_exiting = false;
    std::optional<QString> m_feedback;
    int m_feedbackDurationMs = 4000;
    quint64 m_feedbackSerial = 0;
    quint64 m_reloadsStarted = 0;
    quint64 m_reloadPublished = 0;
    std::unique_ptr<TerminalServices> m_ownServices;
    CurrentAccount m_account;
    SaleModel* m_sale = nullptr;

    // --- Sale host (pos_app_state_floor.cpp) -----------------------------------------------------
    void keepAccount(const QString& id, const std::optional<TabOrder>& fresh) override;
    void closeNoticeBar() override;
    QCoro::Task<void> showDocument(QString id) override;
    void preBillPrinted(const QString& orderId, std::optional<bool> uncertain) override;
    QCoro::Task<void> editTariffs() override;

    // --- Catalogue -------------------------------------------------------------------------------
public:
    // Shows a sheet over the main screen and resolves with its answer.
    using SheetOpener = std::function<QCoro::Task<QVariant>(Sheet* sheet)>;

private:
    MainFeatures m_features;

    // --- Notice bar ------------------------------------------------------------------------------
Q_SIGNALS:
    // A page is about to open over the screen: the notice bar at the bottom closes first.
    void noticeBarClosing();

    // --- Service pages' host ----------------------------------------------------------------------
public:
    // Sheets, questions and leaving of the service pages, over the navigator that holds them.
    ServiceHost& serviceHost() override;

private:
    std::unique_ptr<NavigatorServiceHost> m_serviceHost;

    // --- Actions (presentation/utilities, main/screen_actions.cpp) -------------------------------
public:
    bool allows(RoutePlace place, const QString& name) const override { return mayOpen(place, name); }
    // The window guard's menu for "Pantalla y salida": listed while `offered` holds.
    struct WindowMenu {
        std::function<bool()> offered;
        std::function<QCoro::Task<void>()> open;
        // Closes it when open: the lock must not leave it over the next employee's screen.
        std::function<void()> close = {};
    };

    // --- Restarts -----------------------------------------------------------------------------------
public:
    QCoro::Task<void> restartWith(QString path) override;

    // --- Wiring -------------------------------------------------------------------------------------
public:
    // What the program, or a test, plugs into the screen's state; each part left empty keeps the
    // default that works alone.
    struct Wiring {
        GridOpener gridOpener;      // none: no lock and no change of employee
        PageOpener pageOpener;      // none: a page is dropped unshown
        OverScreen over;            // none: nothing lies over the main screen
        DestinationChooser chooser; // none: "Más" opens nothing
        SheetOpener sheetOpener;    // none: no sheet can show
        WindowMenu windowMenu;      // none: "Pantalla y salida" is not listed
        // Tests give a service with their own queue and chooser; none: one is made on first use.
        std::shared_ptr<PosPrintService> printService;
        TimerSource* timers = &TimerSource::system();
        // The services of the terminal's life (PosApp's); none: the state makes its own.
        TerminalServices* services = nullptr;
        // Tests make the store's close fail, and record the restart's start and the end of the
        // program instead of doing them; none: the real ones.
        std::function<void()> storeCloser;
        ProcessStarter processStarter;
        std::function<void()> programEnd;
    };
    Wiring& wiring() { return m_wiring; }
    // Closing the program, and the stops before a restore or a restart.
    TerminalExit& terminalExit() { return m_exit; }

private:
    Wiring m_wiring;
    TerminalExit m_exit;

    // --- Sections and the session's watch (main/section_navigation.h, main/session_watch.h) ------
public:
    // The sections shown and the fixed buttons' and "Más"'s ways into them.
    SectionNavigation& navigation() const { return *m_navigation; }
    // The activity, the auto-lock, the idle return, the lock and the change of employee.
    SessionWatch& sessionWatch() const { return *m_sessionWatch; }

private:
    // Drops from the screen what belonged to the previous session.
    void forgetSession();

    std::unique_ptr<SectionNavigation> m_navigation;
    std::unique_ptr<SessionWatch> m_sessionWatch;
    // --- Salón, the sale's host and the screen's changes (pos_app_state_floor.cpp) ----------------
public:
    FloorScreen& floor() { return m_floor; }

private:
    const std::optional<QString>& roomId() const override { return m_floor.roomId(); }
    void notifyChanged() override;
    Notices notices() const override;
    void showSale() override;

    FloorScreen m_floor{*this};
};

} // namespace norvan
