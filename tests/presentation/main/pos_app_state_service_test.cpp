/*
 * Checks how the main screen state works with training mode, diagnostics, favourites, the platform
 * link and the end of the program. The fixture sets up a store with an owner, a manager and a
 * waiter, and replaces the hooks through which the state starts a process or ends the program, so
 * that tests read recorded lists and flags; some tests also replace the hooks that open a page or
 * close the store. A change of employee goes through the store, the access key and a reload, in
 * that order. Entering and leaving training both end in a restart whose arguments name the
 * database to open.
 */
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/training/training_operations.h"
#include "presentation/diagnostics/diagnostics_entries.h"
#include "presentation/favorites/favorites_entries.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/terminal_services.h"
#include "presentation/platform/platform_entries.h"
#include "presentation/platform/platform_link.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/training/training_entries.h"
#include "services/handheld/pda_server.h"
#include "services/platform/platform_controller.h"
#include "shared/service_ui/personal_favorites_page.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

const QString kOwnerOnly =
    QStringLiteral("El modo formación lo abre la propiedad: entra en Administración con el PIN completo.");
const QString kCreate = QStringLiteral("Crearla con la carta y el salón de hoy, y entrar");

// A main screen state on a database kept in its own folder, so the training file lies beside it
// inside the test's folder; restarts and the program's end are recorded.
class ServiceScreens : public testing::Test {
protected:
    // Builds the whole terminal in the given folder. The owner is signed in while the other two
    // employees are added, and the state exists before its hooks are replaced, since they belong
    // to it. The closing sign-in makes the owner the session from which a test starts.
    void open(const QString& folder) {
        QDir(temp.dir()).mkpath(folder);
        path = temp.filePath(folder + QStringLiteral("/pos.sqlite"));
        store = PosStore::open(path);
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        StaffOperations staff(*store);
        ownerId = staff.employees().first().id;
        test::signIn(*store, ownerId);
        managerId = test::awaitTask(
            staff.addEmployee(QStringLiteral("Marta"), QStringLiteral("246802"), StaffRole::manager));
        waiterId = test::awaitTask(
            staff.addEmployee(QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
        state = std::make_unique<PosAppState>(*store, prompts);
        QObject::connect(state.get(), &PosAppState::snackBar,
                         [this](const Notice& notice) { snacks.append(notice.text); });
        // Takes the place of the real process start: the arguments are kept, and `starts` decides
        // whether the start is reported as done.
        state->wiring().processStarter = [this](const QString&, const QStringList& arguments) {
            restarts.append(arguments);
            return starts;
        };
        state->wiring().programEnd = [this] { ended = true; };
        // Counts each controller built, so that a test can tell a shared controller from a second
        // one. The callbacks are handed on unchanged, and the path given lies in the test's own
        // temporary folder.
        platform().setFactory(
            [this](PosStore& on, std::function<bool()> apply, std::function<void()> changed) {
                ++controllers;
                return PlatformController::forStore(on, std::move(apply), std::move(changed),
                                                    temp.filePath(QStringLiteral("identidad")));
            });
        signInAs(ownerId);
    }
    void SetUp() override { open(QStringLiteral("dia")); }
    // The store learns the actor, TerminalAccess passes the new key to its listeners, and the
    // reload then fills the state with what this employee may see. Reloading before the key is set
    // would read for the session that is ending.
    void signInAs(const QString& id) {
        test::signIn(*store, id);
        TerminalAccess::instance().set(store->accessKey());
        test::awaitTask(state->reload());
    }
    PlatformService& platform() { return state->services().platform(); }
    // The arguments a restart on this database must carry; lists compare in order, so the restart
    // flag has to come first.
    QStringList restartOn(const QString& database) const {
        return {QStringLiteral("--restore-restart"), QStringLiteral("--data=") + database};
    }

    // The order of these members matters. They are destroyed in reverse, so the state goes before
    // the prompts and the store it was built on, and the temporary folder goes after all of them.
    test::TempDatabase temp;
    QString path;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;
    QString ownerId;
    QString managerId;
    QString waiterId;
    QStringList snacks;
    QList<QStringList> restarts;
    // The result of the replaced process start; false plays a restart that did not begin.
    bool starts = true;
    bool ended = false;
    int controllers = 0;
};

TEST_F(ServiceScreens, TrainingIsTheOwnersAndRestartsOnItsFile) {
    signInAs(managerId);
    test::awaitTask(enterTraining(*state));
    EXPECT_EQ(snacks, QStringList({kOwnerOnly}));
    EXPECT_TRUE(prompts.asked().isEmpty());

    signInAs(ownerId);
    const QString training = TrainingOperations(*store).trainingDatabasePath();
    // No training file exists yet, so the chooser has a single button and index 0 creates the file
    // and enters it.
    prompts.script(0);
    test::awaitTask(enterTraining(*state));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().last().buttons, QStringList({kCreate}));
    ASSERT_TRUE(QFile::exists(training));
    EXPECT_EQ(restarts, QList<QStringList>({restartOn(training)}));
    EXPECT_TRUE(ended);

    // Entering the file kept never writes it again.
    state->terminalExit().setExiting(false);
    ended = false;
    QFile marker(training);
    // Read before the second entry, to be compared after it. Now that the file exists the chooser
    // has two buttons, and index 0 is the plain entry; creating the file anew would move this time
    // forward.
    const QDateTime written = QFileInfo(training).lastModified();
    prompts.script(0);
    test::awaitTask(enterTraining(*state));
    EXPECT_EQ(prompts.asked().last().buttons,
              QStringList({QStringLiteral("Entrar en la base de formación"),
                           QStringLiteral("Reiniciarla con la carta y el salón de hoy, y entrar")}));
    EXPECT_EQ(restarts.last(), restartOn(training));
    EXPECT_EQ(QFileInfo(training).lastModified(), written);
}

TEST_F(ServiceScreens, AFailedStartKeepsTheTerminalRunning) {
    // The restart is tried once and given up: the program end is not called, the exiting flag is
    // down and the last notice says that the restart failed. With the flag left up, the state
    // would go on refusing operations.
    starts = false;
    prompts.script(0);
    test::awaitTask(enterTraining(*state));
    EXPECT_EQ(restarts.size(), 1);
    EXPECT_FALSE(ended);
    EXPECT_FALSE(state->exiting());
    EXPECT_EQ(snacks.last(), restartFailed);
}

TEST_F(ServiceScreens, LeavingTrainingAsksAndGoesBackToTheDaysFile) {
    // The store is still the day's own and names no other file to go back to, so leaving ends in
    // this notice.
    test::awaitTask(exitTraining(*state));
    EXPECT_EQ(snacks, QStringList({QStringLiteral("No sé cuál es la base del día de esta formación.")}));

    // Creates the training file from the day's store; the terminal is then set up again on that
    // file, as after a restart.
    const QString training = TrainingOperations(*store).createTrainingDatabase();
    store.reset();
    state.reset();
    store = PosStore::open(training);
    state = std::make_unique<PosAppState>(*store, prompts);
    // The hooks went with the previous state, so the new one needs its own before any exit is
    // tried; otherwise a confirmed exit would reach the real process start.
    state->wiring().processStarter = [this](const QString&, const QStringList& arguments) {
        restarts.append(arguments);
        return true;
    };
    state->wiring().programEnd = [this] { ended = true; };
    signInAs(ownerId);
    // Refusing the question must start nothing. The same command, confirmed, restarts on `path`,
    // the day's file from which the training file was made.
    prompts.script(false);
    test::awaitTask(exitTraining(*state));
    EXPECT_TRUE(restarts.isEmpty());
    prompts.script(true);
    test::awaitTask(exitTraining(*state));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Salir de formación"));
    EXPECT_EQ(restarts, QList<QStringList>({restartOn(path)}));
    EXPECT_TRUE(ended);
}

// Puts the day's database at the very path that training uses for its own file, simply by the name
// of the folder.
class DayFileInTrainingPlace : public ServiceScreens {
protected:
    void SetUp() override { open(QStringLiteral("formacion")); }
};

TEST_F(DayFileInTrainingPlace, IsNeverEnteredNorReplaced) {
    // Confirms the premise of the test. Both sides are made absolute, so that two spellings of the
    // same place compare equal.
    ASSERT_EQ(QFileInfo(TrainingOperations(*store).trainingDatabasePath()).absoluteFilePath(),
              QFileInfo(path).absoluteFilePath());
    // A file is already there, yet the chooser offers creation and not entry. Choosing it must end
    // in a refusal, with no restart and the day's store still open.
    prompts.script(0);
    test::awaitTask(enterTraining(*state));
    EXPECT_EQ(prompts.asked().last().buttons, QStringList({kCreate}));
    EXPECT_EQ(snacks.last(), QStringLiteral("La formación no puede usar la base del día."));
    EXPECT_TRUE(restarts.isEmpty());
    EXPECT_TRUE(store->isOpen());
}

TEST_F(ServiceScreens, DiagnosticsWithoutServerNorControllerSayOffAndUnchecked) {
    // The platform service has built no controller yet, so a null one is passed. There must still
    // be four rows: the stopped server gives a warning, and what nobody has checked reads as
    // unknown, not as a fault.
    const QList<ServiceDiagnostic> rows =
        serviceDiagnostics(state->services().handheld().server().running(), platform().controller());
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].state, DiagnosticState::warning);
    EXPECT_TRUE(rows[0].detail.startsWith(QStringLiteral("Apagado. ")));
    EXPECT_EQ(rows[1].detail, QStringLiteral("Sin sincronización comprobada en esta apertura."));
    EXPECT_EQ(rows[1].state, DiagnosticState::unknown);
    EXPECT_EQ(rows[2].state, DiagnosticState::unknown);
    EXPECT_EQ(rows[3].title, QStringLiteral("Wi-Fi, impresión y sonido físicos"));

    test::awaitTask(platform().ensure());
    // A known time turns the second row from unknown to ok. It is written as day and month without
    // the year: 7 March at 9:05:02 becomes 07/03 09:05:02.
    platform().controller()->setLastSync(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2)));
    // The text reaches the third row word for word, and that row goes from unknown to warning.
    platform().controller()->setPushState(
        QStringLiteral("Avisos Android sin conexión · las notas se conservan en el TPV"), std::nullopt);
    const QList<ServiceDiagnostic> linked =
        serviceDiagnostics(state->services().handheld().server().running(), platform().controller());
    EXPECT_EQ(linked[1].state, DiagnosticState::ok);
    EXPECT_TRUE(linked[1].detail.startsWith(QStringLiteral("Última sincronización 07/03 09:05:02. ")));
    EXPECT_EQ(linked[2].state, DiagnosticState::warning);
    EXPECT_EQ(linked[2].detail, *platform().controller()->pushStatus());
}

TEST_F(ServiceScreens, FavouritesSaveThroughTheStoreAndItsRefusalReachesThePage) {
    PersonalFavoritesPage* page = nullptr;
    // Keeps the page and shows nothing. The task ends at once while the page lives on, so the test
    // has to own it, which the unique_ptr below takes care of.
    state->wiring().pageOpener = [&page](QWidget* opened) -> QCoro::Task<void> {
        page = qobject_cast<PersonalFavoritesPage*>(opened);
        co_return;
    };
    test::awaitTask(openMyFavorites(*state, state->data()));
    ASSERT_NE(page, nullptr);
    std::unique_ptr<QWidget> owned(page);
    // The store refuses a product that does not exist: the page keeps its tick and says so.
    test::awaitTask(page->model().toggle(QStringLiteral("nada"), true));
    EXPECT_EQ(page->model().error(), QStringLiteral("No se pudo guardar. Conserva tus datos y reintenta."));
    // The page was opened in the owner's session. With the waiter signed in that session is over,
    // and the page must say so once it is told to look again.
    signInAs(waiterId);
    page->sessionChanged();
    EXPECT_FALSE(page->model().sessionValid());
}

// A link whose installer records what ran; its verification may change the session.
class RecordingLink : public PlatformLink {
public:
    bool startsUnlinked() const override { return false; }
    QCoro::Task<void> checkStartupUpdates(PlatformController&) override { co_return; }
    // A bare widget has nothing else to tell the two pages apart, so its object name records which
    // one was asked for.
    QWidget* page(PosStore&, PlatformController&, bool updatesFirst, PlatformInstall) override {
        auto* page = new QWidget;
        page->setObjectName(updatesFirst ? QStringLiteral("updates") : QStringLiteral("account"));
        return page;
    }
    bool updateReadyToInstall(PlatformController&, const Json&, const QString&) override { return ready; }
    // The steps point back to this link, so it has to outlive the installation; the tests keep it
    // in a shared_ptr. The word verify is noted before the callback runs, so a session changed by
    // the callback still leaves its trace in the list.
    PlatformInstallerSteps installer(PosStore&, const Json&, const QString&) override {
        PlatformInstallerSteps steps;
        steps.verify = [this]() -> QCoro::Task<void> {
            steps_.append(QStringLiteral("verify"));
            if (duringVerify)
                duringVerify();
            co_return;
        };
        steps.launch = [this]() -> QCoro::Task<void> {
            steps_.append(QStringLiteral("launch"));
            co_return;
        };
        return steps;
    }

    // Whether an update counts as prepared; with false the installation must be refused before the
    // window is asked to close.
    bool ready = true;
    // Runs within the verification when set, which lets a test change the session between verify
    // and launch.
    std::function<void()> duringVerify;
    QStringList steps_;
};

TEST_F(ServiceScreens, OneControllerForEveryCallerAndOnlyTheOwnerOpensTheAccount) {
    auto link = std::make_shared<RecordingLink>();
    platform().setLink(link);
    QStringList pages;
    // Notes which page was opened and deletes it here, since the hook has received the page and
    // nothing shows it.
    state->wiring().pageOpener = [&pages](QWidget* page) -> QCoro::Task<void> {
        pages.append(page->objectName());
        delete page;
        co_return;
    };
    signInAs(waiterId);
    // The refusal has to come before the controller is needed: the factory count is still 0
    // afterwards.
    test::awaitTask(openPlatform(*state, platform()));
    EXPECT_EQ(snacks, QStringList({QStringLiteral("Esta acción necesita un encargado o el propietario.")}));
    EXPECT_EQ(controllers, 0);

    signInAs(ownerId);
    store->setSetting(QStringLiteral("platform.establishmentId"), QStringLiteral("e1")); // linked, paused
    // Both calls begin before either is awaited, so the second may ask for the controller while
    // the first is still starting it. They must share one, which the factory count of 1 shows.
    QCoro::Task<void> first = platform().start();
    QCoro::Task<void> second = openPlatform(*state, platform(), true);
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));
    EXPECT_EQ(controllers, 1);
    EXPECT_EQ(pages, QStringList({QStringLiteral("updates")}));
    EXPECT_EQ(platform().status(), platform().controller()->status());

    // The restore's step before replacing the file stops it for good.
    test::awaitTask(state->terminalExit().stopForRestore(false));
    EXPECT_TRUE(platform().controller()->stopped());
}

TEST_F(ServiceScreens, TheInstallerStartsOnlyForAPreparedUpdateOfTheSameSession) {
    auto link = std::make_shared<RecordingLink>();
    platform().setLink(link);
    // Counts the requests to close the window; the three refusals for a missing condition must
    // leave it at 0.
    int closes = 0;
    UpdateClose menu;
    menu.offered = [] { return true; };
    // Closes nothing, but runs the step it is given and waits for it, so that an error thrown in
    // the step reaches the caller.
    menu.close = [&closes](std::function<QCoro::Task<void>()> step) -> QCoro::Task<void> {
        ++closes;
        co_await step();
    };
    const Json update{{"version", "1.2.0"}};
    const QString prepare = QStringLiteral("Vuelve a Actualizaciones para preparar la instalación.");
    // Returns the message of the refusal. When nothing is thrown it returns the label instead, so
    // a failing comparison names the case that was let through.
    const auto refusal = [&](const char* what) {
        try {
            test::awaitTask(platform().installUpdate(update, QStringLiteral("/tmp/instalador.exe")));
        } catch (const PosException& refused) {
            return refused.message();
        }
        return QString::fromLatin1(what);
    };
    // The conditions are added one at a time: the controller, the window guard, the prepared
    // update. While one is lacking the message is the same, and it sends the user back to prepare
    // the update.
    EXPECT_EQ(refusal("no controller"), prepare);
    test::awaitTask(platform().ensure());
    EXPECT_EQ(refusal("no window guard"), prepare);
    platform().setUpdateClose(menu);
    link->ready = false;
    EXPECT_EQ(refusal("no prepared update"), prepare);
    EXPECT_EQ(closes, 0);

    link->ready = true;
    // The manager signs in while the verification is running. The session is compared again after
    // it, so launch is not reached: the list holds verify alone, and the store stays open for the
    // new session.
    link->duringVerify = [this] { signInAs(managerId); };
    EXPECT_EQ(refusal("session changed"), QStringLiteral("La sesión cambió."));
    EXPECT_EQ(link->steps_, QStringList({QStringLiteral("verify")}));
    EXPECT_TRUE(store->isOpen());
}

} // namespace

namespace {

TEST_F(ServiceScreens, ExitStopsTheControllerAndAFailedExitBuildsANewOne) {
    store->setSetting(QStringLiteral("platform.establishmentId"), QStringLiteral("e1"));
    test::awaitTask(platform().start());
    PlatformController* first = platform().controller();
    ASSERT_NE(first, nullptr);
    // Closing the store is made to fail, so prepare throws at a point where the controller has
    // already been stopped.
    state->wiring().storeCloser = [] { throw PosException(QStringLiteral("No se pudo cerrar la base.")); };
    EXPECT_THROW(test::awaitTask(state->terminalExit().prepare()), PosException);
    EXPECT_TRUE(first->stopped());
    // A stopped controller is not taken up again; the terminal keeps running and gets a new one.
    // It is built after prepare has thrown, hence the wait, and the factory count goes from 1 to
    // 2.
    ASSERT_EVENTUALLY(platform().controller() && platform().controller() != first);
    EXPECT_FALSE(platform().controller()->stopped());
    EXPECT_EQ(controllers, 2);
}

} // namespace
