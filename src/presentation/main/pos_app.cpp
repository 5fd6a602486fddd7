/*
 * The terminal's root widget: it shows the page that fits the state (error, progress, setup,
 * sign-in grid, lock or main frame) and ties the state to the window, the services and the
 * backups. The constructor wires what needs no window; the first show event runs `start`, which
 * connects the window, starts the services and queues the first reload. State changes come back as
 * `changed` signals, which are gathered into one `redraw`. Grids, pages and sheets are opened by
 * coroutines that wait for their end. Callbacks handed to the window mostly hold QPointers, since
 * the state, the navigator or this widget may be gone when they run.
 */
#include "presentation/main/pos_app.h"

#include "data/store/pos_store.h"
#include "data/store/staff_permission_keys.h"
#include "presentation/backups/backup_entries.h"
#include "presentation/catalogue/catalogue_config_dialog.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/main/main_frame.h"
#include "presentation/main/more_menu_sheet.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/main/waiter_grid_page.h"
#include "presentation/platform/platform_page_link.h"
#include "presentation/prompts.h"
#include "presentation/setup/initial_restore_page.h"
#include "presentation/setup/setup_page.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/scoped_sheet.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "presentation/window/terminal_window_menu.h"
#include "presentation/window/terminal_window_menu_anchor.h"
#include "services/backup/administrative_restore_run.h"
#include "services/backup/automatic_copy_schedule.h"
#include "services/backup/initial_backup_restore.h"
#include "services/launch.h"
#include "shared/service_ui/service_message_alert.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QFutureInterface>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace norvan {
namespace {

// Order counts in the comparison `redraw` makes with these ids: [a, b] turned into [b, a] is a
// different list and rebuilds the grid.
QStringList idsOf(const QList<Employee>& employees) {
    QStringList ids;
    for (const Employee& employee : employees)
        ids.append(employee.id);
    return ids;
}

// Only the upper stretch is added here. The caller adds its widgets to `column` and then a second
// stretch, which is what centres them vertically.
QWidget* centredPage(const QString& id, QVBoxLayout** column, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(id);
    *column = new QVBoxLayout(page);
    (*column)->addStretch();
    return page;
}

// Finished once the object is destroyed. Not its own `destroyed` through QCoro: that wake-up is
// queued to the object and dies with it, so the wait would never end.
QFuture<void> whenDestroyed(QObject* object) {
    // Copies of the interface share one state, so the copy in the lambda finishes the future
    // returned below. With no receiver object the lambda runs directly while the object is being
    // destroyed.
    QFutureInterface<void> gone;
    gone.reportStarted();
    QObject::connect(object, &QObject::destroyed, [gone]() mutable { gone.reportFinished(); });
    return gone.future();
}

} // namespace

PosApp::PosApp(PosStore& store, Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_state(new PosAppState(store, prompts, this)), m_pages(new QStackedLayout(this)),
      m_copies(new AutomaticCopySchedule(store, this)), m_services(new TerminalServices(*m_state, this)) {
    setObjectName(QStringLiteral("pos-app"));
    // The state is the receiver, so a copy result no longer arrives once the state is gone.
    connect(m_copies, &AutomaticCopySchedule::stateChanged, m_state,
            [this](std::optional<QString> error, bool overdue) {
                setCopyState(*m_state, std::move(error), overdue);
            });
    m_services->setCopies(m_copies);
    m_state->wiring().services = m_services;
    m_services->platform().setLink(std::make_shared<PlatformPageLink>());
    CopiesWatch& copies = m_state->features().copies;
    copies.schedule = m_copies;
    copies.restorer = [this](QString path, QString pin) { return restoreBackup(path, pin); };
    // The state cannot open a grid itself; it asks through this function, and the returned task
    // ends when the grid has been destroyed.
    m_state->wiring().gridOpener = [this](AccessPurpose purpose, bool adminOnly, QList<Employee> employees) {
        return openGrid(purpose, adminOnly, std::move(employees));
    };
    connect(&m_state->sessionWatch(), &SessionWatch::lockWarningChanged, this, &PosApp::followLockWarning);
    connect(m_state, &PosAppState::changed, this, &PosApp::scheduleRedraw);
    // A print notice that stays goes once the jobs it speaks of have printed.
    connect(m_state, &PosAppState::changed, this, [this] {
        if (m_window)
            m_window->settlePrinted(m_state->unprintedJobs());
    });
    connect(m_state, &PosAppState::snackBar, this, &PosApp::showSnack);
    connect(m_state, &PosAppState::noticeBarClosing, this, [this] {
        if (m_window)
            m_window->hideSnack();
    });
    connect(&PosAppNotifiers::instance(), &PosAppNotifiers::themeModeChanged, this,
            [](ThemeMode mode) { applyTheme(mode); });
    // A first page is built before the widget is shown; loading begins only in `start`.
    redraw();
}

PosApp::~PosApp() {
    qApp->removeEventFilter(this);
    // The hooks are cleared only while they are still this widget's, so a successor that has
    // already connected its own keeps them.
    if (m_window && m_window->hooks().owner == this)
        m_window->hooks() = ShellHooks{};
    PosAppNotifiers::instance().releaseActions(m_state);
    // The services reach into the state: they go first.
    delete m_services;
}

void PosApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the widget is hidden and shown; only the first may start the
    // services.
    if (m_started)
        return;
    m_started = true;
    start();
}

void PosApp::start() {
    PosStore& store = m_state->store();
    PosAppNotifiers::instance().setTraining(store.session().inTraining());
    // Without a terminal window round it the widget still runs: `m_window` is then not set here,
    // and the methods that use it check it first.
    if (TerminalWindow* window = TerminalWindow::of(this)) {
        window->setTraining(store.session().inTraining());
        connectWindow(*window);
    }
    qApp->installEventFilter(this);
    m_state->sessionWatch().start();
    m_services->start();
    // After the first frame: the first reload, then the notice the opening of the store left.
    QTimer::singleShot(0, this, [this] {
        PosStore& store = m_state->store();
        startMainFlow(m_state->reload(), store.databasePath());
        if (const auto notice = store.startupNotice()) {
            // Cleared before it is shown, so the notice appears once. It does not wait for the
            // reload, which has only been started above.
            store.setStartupNotice(std::nullopt);
            // The wording decides the second argument: a text containing "no se pudo" passes true,
            // any other false.
            m_state->message(*notice, notice->contains(QStringLiteral("no se pudo")));
        }
    });
}

QCoro::Task<void> PosApp::restoreBackup(QString path, QString pin) {
    Prompts& prompts = m_state->prompts();
    // The run lives in this coroutine's frame until the restore ends. `path` and `pin` are taken
    // by value for the same reason: the caller's strings may be gone after the first wait.
    AdministrativeRestoreRun run(
        m_state->store(), *m_copies,
        [&prompts](QString sentence) -> QCoro::Task<void> {
            co_await prompts.inform(QStringLiteral("La restauración no se ha completado"), sentence,
                                    QStringLiteral("Entendido · reiniciar"));
        },
        m_restart);
    // No handheld may write into the database being replaced: the server stops and finishes what
    // it is serving first, and the services start again when the live database stays.
    PosAppState& state = *m_state;
    // The callbacks below refer to the state and the services directly and not through this
    // widget.
    TerminalServices& services = *m_services;
    RestoreOptions options;
    options.beforeReplace = [&state]() -> QCoro::Task<void> {
        co_await state.terminalExit().stopForRestore(false);
    };
    options.resumeAfterFailure = [&services] { services.startAll(); };
    run.setRestoreOptions(std::move(options));
    co_await run.run(std::move(path), std::move(pin));
}

// Opens the restore page of a terminal that has no business yet. The page gets a function that
// runs the restore and then either reports a refusal back to the page or restarts the program.
QCoro::Task<void> PosApp::showInitialRestore() {
    PosStore& store = m_state->store();
    Prompts& prompts = m_state->prompts();
    // Made absolute and copied now, because the restart at the end uses it even if this widget and
    // its store have gone by then.
    const QString databasePath = QDir::cleanPath(QFileInfo(store.databasePath()).absoluteFilePath());
    const QPointer<PosApp> self(this);
    // A restart function that was set takes the place of the real program restart.
    std::function<void(const QString&)> restart = m_restart;
    if (!restart)
        restart = [](const QString& path) { restartProgram(path); };
    // Three ways out: a failure before `beforeReplace` ran goes back to the page; a later failure
    // shows a dialog and then restarts; a success restarts straight away.
    InitialRestoreModel::Restore restore = [self, &prompts, databasePath,
                                            restart](std::shared_ptr<InitialBackupRestore> prepared,
                                                     QString pin) -> QCoro::Task<void> {
        bool replacing = false;
        RestoreOptions options;
        // The flag is set before the services are stopped, so a failure of the stop itself already
        // counts as late and ends in a restart. It lives in the enclosing coroutine's frame, which
        // is still waiting for `restore` when this runs.
        options.beforeReplace = [self, &replacing]() -> QCoro::Task<void> {
            replacing = true;
            if (self)
                co_await self->m_state->terminalExit().stopForRestore(true);
        };
        // The exception is carried out of the handler because C++ allows no `co_await` inside a
        // catch block, and the dialog below has to be awaited.
        std::exception_ptr failure;
        try {
            co_await prepared->restore(std::move(pin), std::move(options));
        } catch (...) {
            failure = std::current_exception();
        }
        // Refused before anything stopped: the page shows why and the terminal goes on.
        if (failure && !replacing)
            std::rethrow_exception(failure);
        // With the widget gone the dialog is left out, but the restart still follows.
        if (failure && self) {
            QString sentence =
                QStringLiteral("La base anterior se conserva. Reinicia Norvan antes de continuar.");
            // Rethrown only to learn its type: a PosException brings its own sentence, anything
            // else leaves the general one in place.
            try {
                std::rethrow_exception(failure);
            } catch (const PosException& refusal) {
                sentence = refusal.message();
            } catch (...) {
            }
            ConfirmRequest dialog;
            dialog.title = QStringLiteral("No se completó la restauración");
            dialog.text = sentence;
            dialog.noLabel = QStringLiteral("Entendido · reiniciar");
            dialog.dismissible = false;
            co_await prompts.confirm(std::move(dialog));
        }
        restart(databasePath);
    };
    co_await m_state->openPage(new InitialRestorePage(store, prompts, std::move(restore)));
}

void PosApp::scheduleRedraw() {
    // Several signals before control returns to the event loop give one redraw: three `changed` in
    // a row queue a single timer.
    if (m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the redraw, so a change signalled during it queues another one and is not
        // lost.
        m_redrawScheduled = false;
        redraw();
    });
}

// Picks the page, replaces the shown one only when needed, then lets the frame update itself. The
// order of the tests is the priority: a load error hides everything else, an empty employee list
// leads to setup only once data is loaded, and a lock comes before the question of who is signed
// in.
void PosApp::redraw() {
    const MainScreenData& data = m_state->data();
    Page page = Page::frame;
    if (m_state->loadError())
        page = Page::error;
    else if (!m_state->loaded())
        page = Page::progress;
    else if (data.employees.isEmpty())
        page = Page::setup;
    else if (m_state->locked())
        page = Page::locked;
    else if (!m_state->signedIn())
        page = Page::grid;
    // A sign-in grid already on screen is rebuilt when the employees differ from those it was
    // built with, which `buildPage` noted.
    const bool staleGrid = page == Page::grid && m_gridEmployees != idsOf(data.employees);
    // The error page is rebuilt at each redraw because its label takes the text only when it is
    // made. The frame, by contrast, is kept and redrawn, so what it holds survives a change of
    // data.
    if (page != m_shown || staleGrid || page == Page::error) {
        QWidget* old = m_page;
        // Only the frame case of `buildPage` sets this again. Left as it was, it would point to
        // the page deleted below.
        m_frame = nullptr;
        m_page = buildPage(page);
        m_shown = page;
        m_pages->addWidget(m_page);
        m_pages->setCurrentWidget(m_page);
        // The new page is already current when the old one is taken out. Deletion waits for the
        // event loop, so code of the old page still on the call stack can return.
        if (old) {
            m_pages->removeWidget(old);
            old->deleteLater();
        }
    }
    if (m_frame) {
        m_frame->redraw();
        PosAppNotifiers::instance().setCurrentSection(m_state->navigation().sectionName());
    }
}

// Makes the page but does not put it in the stack; `redraw` does. Two cases also set members that
// `redraw` reads: the grid notes its employees and the frame sets `m_frame`.
QWidget* PosApp::buildPage(Page page) {
    QVBoxLayout* column = nullptr;
    switch (page) {
    case Page::error: {
        QWidget* error = centredPage(QStringLiteral("main-load-error"), &column, this);
        column->addWidget(new TerminalWindowMenuAnchor(40, false, error), 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto* text = new QLabel(m_state->loadError().value_or(QString()), error);
        text->setObjectName(QStringLiteral("main-load-error-text"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        auto* retry = new QPushButton(QStringLiteral("Reintentar"), error);
        retry->setObjectName(QStringLiteral("main-load-retry"));
        retry->setProperty("filled", true);
        retry->setMinimumSize(180, 56);
        connect(retry, &QPushButton::clicked, this,
                [this] { startMainFlow(m_state->reload(), m_state->store().databasePath()); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch();
        return error;
    }
    // `redraw` does not choose `none`; it shares the progress page so that each value yields a
    // widget.
    case Page::none:
    case Page::progress: {
        QWidget* progress = centredPage(QStringLiteral("main-progress"), &column, this);
        auto* bar = new QProgressBar(progress);
        // Equal limits of 0 make Qt show a busy bar without a percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(240);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addStretch();
        return progress;
    }
    case Page::setup:
        // The page creates the business through `createBusiness`. In the public demo it receives
        // an empty restore function, elsewhere one that opens the initial restore.
        return new SetupPage(
            [this](QString business, QString owner, QString pin, bool examples) {
                return createBusiness(std::move(business), std::move(owner), std::move(pin), examples);
            },
            m_state->store().databasePath(),
            m_state->store().session().publicDemo ? SetupModel::Restore() : SetupModel::Restore([this] {
                return showInitialRestore();
            }),
            this);
    case Page::grid: {
        // Noted from the same data the grid is given, so the next `redraw` compares like with
        // like.
        m_gridEmployees = idsOf(m_state->data().employees);
        auto* grid = new WaiterGridPage(
            m_state->store(), m_state->data().employees, AccessPurpose::login, false,
            [this] { startMainFlow(afterLogin(), m_state->store().databasePath()); }, this);
        return grid;
    }
    case Page::locked: {
        // Under the lock grid nothing of the session shows, and no second sign-in grid takes keys.
        auto* blank = new QWidget(this);
        blank->setObjectName(QStringLiteral("main-locked"));
        return blank;
    }
    case Page::frame:
        m_frame = new MainFrame(*m_state, this);
        return m_frame;
    }
    return nullptr;
}

// Runs after a sign-in on the page grid. The reload comes first, so the home section and the setup
// offer work with the new session's data; the widget may have gone during that wait.
QCoro::Task<void> PosApp::afterLogin() {
    QPointer<PosApp> self(this);
    co_await m_state->reload();
    if (!self)
        co_return;
    m_state->navigation().goHome();
    m_state->sessionWatch().activity();
    co_await offerSetupWizard(*m_state);
}

// Fills the window's hooks and the state's wiring, so that neither needs to know the other. The
// functions are kept beyond this call, so they hold QPointers and give a neutral answer when their
// target has gone.
void PosApp::connectWindow(TerminalWindow& window) {
    m_window = &window;
    connect(&PosAppNotifiers::instance(), &PosAppNotifiers::noteAlertChanged, this, &PosApp::followNoteAlert);
    // Called once by hand, for an alert raised before the connection was made.
    followNoteAlert();
    const QPointer<PosAppState> state(m_state);
    ShellHooks& hooks = window.hooks();
    // The destructor compares this mark before it clears the hooks.
    hooks.owner = this;
    // Without a state there is nothing here to hold up the exit, so no blocker is reported.
    hooks.exitBlocker = [state]() -> std::optional<QString> {
        return state ? state->terminalExit().blocker() : std::nullopt;
    };
    hooks.exitNote = [state] { return state ? state->terminalExit().pendingNote() : QString(); };
    hooks.prepareExit = [state]() -> QCoro::Task<void> {
        if (state)
            co_await state->terminalExit().prepare();
    };
    const QPointer<TerminalServices> services(m_services);
    hooks.wakeRecovery = [services](const QString& reason, qint64 nativeMs, qint64 lockedMs) {
        if (services)
            services->recoverFromSleep(reason, nativeMs, lockedMs);
    };
    const QPointer<Navigator> navigator(window.navigator());
    PosAppState::OverScreen over;
    over.top = [navigator]() -> std::optional<Route> { return navigator ? navigator->top() : std::nullopt; };
    over.requestClose = [navigator] { return navigator && navigator->requestClose(); };
    // Waits 16 ms, about one frame at 60 per second (1000 / 60 ≈ 16.7).
    over.afterFrame = []() -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(16)); };
    PosAppState::Wiring& wiring = m_state->wiring();
    wiring.over = std::move(over);
    // The function takes over the page: with no navigator to receive it, it is deleted here. The
    // task ends when the page is destroyed.
    wiring.pageOpener = [navigator](QWidget* page) -> QCoro::Task<void> {
        if (!navigator) {
            delete page;
            co_return;
        }
        // Taken before the push, so the page's end is noticed however early it comes.
        const QFuture<void> gone = whenDestroyed(page);
        navigator->push(page);
        co_await gone;
    };
    // Kept by the state, so called only while it lives.
    PosAppState* owner = m_state;
    // Families, modifiers and destinations are the catalogue's: a manager's dialog left open hides
    // under the next session that may not edit it, and comes back as it was.
    m_state->features().configEditor = [navigator, owner](QString kind,
                                                          std::optional<Json> record) -> QCoro::Task<bool> {
        // Checked before the dialog is made, so there is nothing to delete on this way out.
        if (!navigator)
            co_return false;
        PosStore& store = owner->store();
        auto* dialog = new CatalogueConfigDialog(store, owner->prompts(), std::move(kind), std::move(record));
        const QVariant answer = co_await navigator->showSheet(
            new ScopedSheet(store, QString::fromLatin1(permission::editCatalogue), dialog));
        // A sheet closed without an answer gives an invalid QVariant, which reads as false.
        co_return answer.toBool();
    };
    // As with pages, the sheet handed in is deleted when there is no navigator to show it.
    wiring.sheetOpener = [navigator](Sheet* sheet) -> QCoro::Task<QVariant> {
        if (!navigator) {
            delete sheet;
            co_return QVariant();
        }
        const QVariant answer = co_await navigator->showSheet(sheet);
        co_return answer;
    };
    PosAppState::WindowMenu windowMenu;
    // The window may have no menu. The functions below then offer nothing and do nothing, except
    // the close for an update, which refuses.
    const QPointer<TerminalWindowMenu> menu(TerminalWindowMenu::maybeOf(window.navigator()));
    windowMenu.offered = [menu] { return menu && menu->canOpenMenu(); };
    const QPointer<PosApp> self(this);
    windowMenu.open = [menu, self]() -> QCoro::Task<void> {
        if (menu && self)
            co_await menu->openMenu(self);
    };
    windowMenu.close = [menu] {
        if (menu)
            menu->closeMenu();
    };
    wiring.windowMenu = std::move(windowMenu);
    UpdateClose updateClose;
    updateClose.offered = [menu] { return menu && menu->canCloseForUpdate(); };
    updateClose.close = [menu](std::function<QCoro::Task<void>()> step) -> QCoro::Task<void> {
        // The menu can disappear between the question whether the close is offered and the close
        // itself. A silent return would look like a finished update, so it throws.
        if (!menu)
            throw PosException(PlatformService::prepareAgain);
        co_await menu->closeForUpdate(std::move(step));
    };
    m_services->platform().setUpdateClose(std::move(updateClose));
    // Shows the sheet of further destinations with `key` passed along. An invalid answer, as from
    // a sheet closed without a choice, becomes nullopt and so stays distinct from an empty string.
    wiring.chooser = [navigator](QStringList destinations,
                                 QString key) -> QCoro::Task<std::optional<QString>> {
        if (!navigator)
            co_return std::nullopt;
        const QVariant answer = co_await navigator->showSheet(new MoreMenuSheet(destinations, key));
        if (!answer.isValid())
            co_return std::nullopt;
        co_return answer.toString();
    };
}

void PosApp::followNoteAlert() {
    if (!m_window)
        return;
    const std::optional<IncomingNoteAlert>& alert = PosAppNotifiers::instance().noteAlert();
    // With no alert a null pointer goes to the window, so the same call serves for showing and for
    // removing the banner.
    m_window->setNoteAlert(alert ? new ServiceMessageAlert(*alert) : nullptr);
}

void PosApp::followLockWarning(bool shown) {
    if (!m_window)
        return;
    if (!shown) {
        m_window->hideSnack();
        return;
    }
    // The snack bar belongs to the window and may outlast the state, hence the QPointer. Pressing
    // its button counts as activity.
    const QPointer<PosAppState> state(m_state);
    m_window->showActionSnack(SessionWatch::lockWarningText, QStringLiteral("Seguir trabajando"), [state] {
        if (state)
            state->sessionWatch().activity();
    });
}

// Installed on the application, so it sees the events of all its objects and narrows them to
// widgets of this window. Returning true swallows an event: key events follow the session watch's
// answer, while pointer events always pass on.
bool PosApp::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast. This also skips the native window object, which Qt hands
    // a mouse press before the widget gets it.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The second argument is true only for a fresh press. Holding a key down gives one true;
        // the automatic repeats and the release give false.
        return m_state->sessionWatch().onGlobalKey(key->key(),
                                                   event->type() == QEvent::KeyPress && !key->isAutoRepeat());
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        m_state->sessionWatch().onGlobalPointer();
        break;
    case QEvent::MouseMove:
        // A drag keeps the terminal awake; a pointer merely hovering does not.
        if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
            m_state->sessionWatch().onGlobalPointer();
        break;
    default:
        break;
    }
    return false;
}

// Shows a sign-in grid as a cover and ends when that grid has been destroyed. Without a terminal
// window it returns at once and no grid is made.
QCoro::Task<void> PosApp::openGrid(AccessPurpose purpose, bool adminOnly, QList<Employee> employees) {
    TerminalWindow* window = TerminalWindow::of(this);
    if (!window)
        co_return;
    // The grid's callback must be given before the grid's address exists, so both share this
    // holder, which is filled just after construction. The inner QPointer turns null if the grid
    // goes some other way, and the callback then does nothing.
    auto shown = std::make_shared<QPointer<QWidget>>();
    auto* grid = new WaiterGridPage(
        m_state->store(), std::move(employees), purpose, adminOnly,
        [shown] {
            if (*shown)
                (*shown)->deleteLater();
        },
        nullptr, m_state->sessionWatch().returning());
    *shown = grid;
    // The lock ends when the grid goes (with a wait on the grid itself, the screen stayed locked
    // with nobody's actions after a sign-in).
    const QFuture<void> closed = whenDestroyed(grid);
    // Over the pages and any open dialog: what was open stays beneath.
    window->navigator()->showCover(grid, QStringLiteral("waiter-grid"));
    co_await closed;
}

// The setup page's action: hands the store's setup to `act` as an operation. The strings are
// captured by value, so the operation does not depend on this coroutine's parameters.
QCoro::Task<void> PosApp::createBusiness(QString business, QString owner, QString pin, bool examples) {
    PosStore& store = m_state->store();
    PosAppState::Operation setup = [&store, business, owner, pin, examples](const OneOffAuthorization*) {
        return store.setup(business, owner, pin, examples);
    };
    QPointer<PosApp> self(this);
    // An exception from here leaves the function, so the copy schedule is not started after a
    // failed setup.
    co_await m_state->act(std::move(setup));
    // No copy is taken before the business exists: its first one is taken now.
    if (self)
        m_copies->start();
}

// The window is looked up at each notice and not taken from `m_window`; outside a terminal window
// the notice is dropped.
void PosApp::showSnack(const Notice& notice) {
    if (TerminalWindow* window = TerminalWindow::of(this))
        window->notices().show(notice);
}

} // namespace norvan
