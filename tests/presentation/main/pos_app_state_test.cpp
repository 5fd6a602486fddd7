/*
 * Tests the main screen state as a whole: what a reload reads and keeps, what each session may
 * see, how an operation is run, authorised and reported, and how notices about cash, copies,
 * handhelds and printing reach the screen. The fixture finishes its setup with nobody signed in,
 * so a test picks its employee and reloads. `signInAs` leaves the reload to the test, which makes
 * the moment between a change of employee and the next read visible. Operations pass through
 * `act`, prompts are answered from a queue filled beforehand, and notices are caught from the
 * snackBar signal.
 */
#include "data/store/pos_store_internal.h"
#include "presentation/main/pos_app_state.h"

#include "data/cash/cash_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/payment_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "presentation/backups/backup_entries.h"
#include "presentation/handheld/handheld_entries.h"
#include "presentation/main/floor_section.h"
#include "presentation/main/frame_layout.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/terminal_services.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/terminal_access.h"
#include "services/handheld/pda_server.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fake_printer.h"
#include "support/gate.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QUuid>
#include <gmock/gmock.h>
#include <stdexcept>

using namespace norvan;

namespace {

const QString kOwnerPin = QStringLiteral("135790");
const QString kManagerPin = QStringLiteral("246802");

class PosAppStateTest : public testing::Test {
protected:
    // The owner is signed in just for adding the manager and the waiter; the actor is then
    // cleared. The state is created last and has read nothing yet, so the first reload of a test
    // is also the first of the state.
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), kOwnerPin));
        owner = StaffOperations(*store).employees().first();
        test::signIn(*store, owner.id);
        StaffOperations staff(*store);
        managerId =
            test::awaitTask(staff.addEmployee(QStringLiteral("Marta"), kManagerPin, StaffRole::manager));
        waiterId = test::awaitTask(
            staff.addEmployee(QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
        store->setActor(std::nullopt);
        state = std::make_unique<PosAppState>(*store, prompts);
    }

    // Signs in as the grid does: the store, then the access key for every listener.
    void signInAs(const QString& id) {
        test::signIn(*store, id);
        TerminalAccess::instance().set(store->accessKey());
    }
    void reload(bool serviceOnly = false) { test::awaitTask(state->reload(serviceOnly)); }
    // Waits for the operation and for the reload that may follow it, so that the next assertion
    // sees the result. A test that needs an operation still in progress calls `state->act` itself.
    void act(PosAppState::Operation operation, PosAppState::ActOptions options = {}) {
        test::awaitTask(state->act(std::move(operation), std::move(options)));
    }
    // Asks the database and not the state, whose data may be older than the last write.
    qint64 count(const char* query) { return test::countOf(internal(*store).database(), query); }

    // Declared first so that it is destroyed last, after the state and the store that work on the
    // file in it.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;
    Employee owner;
    QString managerId;
    QString waiterId;
};

// An operation without any effect, so that what changes afterwards comes from `act` itself.
PosAppState::Operation nothing() {
    return [](const OneOffAuthorization*) -> QCoro::Task<void> { co_return; };
}

PosAppState::ActOptions succeeding(const char* text) {
    PosAppState::ActOptions options;
    options.success = QString::fromUtf8(text);
    return options;
}

} // namespace

TEST_F(PosAppStateTest, ReloadWithNobodySignedInReadsOnlyTheEmployees) {
    // An action left over from before is put in place first: a reload with nobody signed in must
    // take it away, not merely refrain from adding one.
    PosAppNotifiers::instance().setAction(ScreenAction::switchEmployee, [] {});
    reload();
    EXPECT_TRUE(state->loaded());
    EXPECT_EQ(state->data().employees.size(), 3);
    EXPECT_TRUE(state->data().rooms.isEmpty());
    // With nobody signed in the name is this fixed one; the stored Bar Luna appears after the
    // sign-in below.
    EXPECT_EQ(state->data().businessName, QStringLiteral("Norvan Vantela"));
    EXPECT_FALSE(PosAppNotifiers::instance().action(ScreenAction::switchEmployee));

    // One of the three employees becomes inactive. The list `employees` then has 2, while `staff`
    // has 3 for the owner and 2 for the manager.
    sql::exec(internal(*store).database(), "UPDATE employees SET active = 0 WHERE id = ?", waiterId);
    signInAs(owner.id);
    reload();
    EXPECT_EQ(state->data().staff.size(), 3); // the owner sees inactive employees too
    EXPECT_EQ(state->data().employees.size(), 2);
    EXPECT_FALSE(state->data().rooms.isEmpty());
    EXPECT_EQ(state->data().businessName, QStringLiteral("Bar Luna"));
    EXPECT_TRUE(PosAppNotifiers::instance().action(ScreenAction::switchEmployee));
    EXPECT_EQ(TerminalAccess::instance().value(), store->accessKey());
    signInAs(managerId);
    reload();
    EXPECT_EQ(state->data().staff.size(), 2);
}

TEST_F(PosAppStateTest, ReloadFallsBackToBarraAndTheStartRoom) {
    signInAs(owner.id);
    // An id that matches no tariff must not outlive a reload, or the account would go on with a
    // tariff that cannot be found.
    state->account().setTariffId(QStringLiteral("gone"));
    reload();
    EXPECT_EQ(state->account().tariffId(), QStringLiteral("barra"));
    ASSERT_GE(state->data().rooms.size(), 2);
    const QString start = *state->floor().roomId();
    // The chosen room has to differ from the start room, which the assertion below makes certain;
    // otherwise keeping it and falling back would look the same.
    const QString chosen = state->data().rooms.last().id;
    ASSERT_NE(chosen, start);
    state->floor().setRoomId(chosen);
    reload();
    EXPECT_EQ(state->floor().roomId(), chosen); // a room chosen by hand stays for the same employee
    signInAs(managerId);
    reload();
    EXPECT_EQ(state->floor().roomId(), chosen) << "the zone last used on this terminal, whoever signs in";
    // An archived room cannot stay chosen, so this reload goes back to the start room although the
    // room was picked by hand.
    sql::exec(internal(*store).database(), "UPDATE rooms SET active = 0 WHERE id = ?", chosen);
    reload();
    EXPECT_EQ(state->floor().roomId(), start);
}

TEST_F(PosAppStateTest, FailedReloadKeepsTheDataAndTheRetryClearsIt) {
    signInAs(owner.id);
    reload();
    const qsizetype rooms = state->data().rooms.size();
    // With this table out of the way the read fails. The rooms of the reload before must remain on
    // screen, beside an error that asks for a retry.
    sql::exec(internal(*store).database(), "ALTER TABLE printJobs RENAME TO printJobsAway");
    reload();
    EXPECT_EQ(state->loadError(),
              QStringLiteral("No se pudieron leer los datos locales. Reintenta sin borrar el archivo."));
    EXPECT_EQ(state->data().rooms.size(), rooms);
    // With the table back, the same call succeeds and clears the error by itself; nothing else has
    // to reset it.
    sql::exec(internal(*store).database(), "ALTER TABLE printJobsAway RENAME TO printJobs");
    reload();
    EXPECT_FALSE(state->loadError());
}

TEST_F(PosAppStateTest, AChangeOfEmployeeDropsThePreviousEmployeesData) {
    signInAs(owner.id);
    reload();
    ASSERT_FALSE(state->data().history.isEmpty());
    // There is no reload here on purpose. The change of access key alone has to empty the data, so
    // that the owner's history, cash and favourites are gone before the waiter's first read.
    signInAs(waiterId);
    EXPECT_TRUE(state->data().history.isEmpty());
    EXPECT_EQ(state->data().expectedCash, 0);
    EXPECT_TRUE(state->data().favorites.isEmpty());
}

TEST_F(PosAppStateTest, ManagerCashAccessAndSectionsFollowThePermissions) {
    // The first three fields set up the session and the last three are what it must lead to. The
    // sections are compared in order, because a section index is a position in that list.
    struct Case {
        const char* permissions;
        StaffRole role;
        bool service;
        bool manager;
        bool cash;
        QStringList sections;
    };
    const QStringList base{"Salón", "Venta", "Impresión", "Tickets"};
    // The permission decides, not the role alone: a waiter with editFloor counts as a manager
    // session and gains Artículos and Configuración, and one with cashBalance gains Caja. In the
    // other direction, a manager in a service session is left with the four base sections.
    const QList<Case> cases{
        {"{}", StaffRole::waiter, false, false, false, base},
        {R"({"editFloor": true})",
         StaffRole::waiter,
         false,
         true,
         false,
         {"Salón", "Venta", "Artículos", "Impresión", "Tickets", "Configuración"}},
        {R"({"cashBalance": true})",
         StaffRole::waiter,
         false,
         false,
         true,
         {"Salón", "Venta", "Caja", "Impresión", "Tickets"}},
        {"{}", StaffRole::manager, true, false, false, base},
        {"{}",
         StaffRole::owner,
         false,
         true,
         true,
         {"Salón", "Venta", "Artículos", "Caja", "Impresión", "Tickets", "Informes", "Configuración"}},
    };
    for (const Case& c : cases) {
        const QString id = c.role == StaffRole::owner     ? owner.id
                           : c.role == StaffRole::manager ? managerId
                                                          : waiterId;
        // The first three cases share the waiter, so each one overwrites the permissions of the
        // case before. The row is written ahead of the sign-in so that the session starts with it,
        // and the service flag is then set on that session.
        sql::exec(internal(*store).database(), "UPDATE employees SET permissions = ? WHERE id = ?",
                  QString::fromUtf8(c.permissions), id);
        test::signIn(*store, id);
        store->setServiceSession(c.service);
        SCOPED_TRACE(c.permissions);
        EXPECT_EQ(managerSession(state->store()), c.manager);
        EXPECT_EQ(hasCashAccess(state->store()), c.cash);
        EXPECT_EQ(state->navigation().sectionNames(), c.sections);
    }
}

TEST_F(PosAppStateTest, RefusedSectionsLeaveTheScreenAsItWas) {
    signInAs(waiterId);
    reload();
    QSignalSpy snacks(state.get(), &PosAppState::snackBar);
    // Ajustes is not among the waiter's sections, so the request must end in a notice, with the
    // index still at 0.
    test::awaitTask(state->goSection(QStringLiteral("Ajustes")));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).value<Notice>().text,
              QStringLiteral("No tienes permiso para esta sección."));
    EXPECT_EQ(state->navigation().sectionIndex(), 0);
    // For a waiter Tickets is at 3: Salón 0, Venta 1, Impresión 2, Tickets 3. The same name would
    // have another index for the owner.
    test::awaitTask(state->goSection(QStringLiteral("Tickets")));
    EXPECT_EQ(state->navigation().sectionIndex(), 3);
    EXPECT_FALSE(state->busy());
}

TEST_F(PosAppStateTest, FrameLayoutFollowsTheWidth) {
    // Each limit is checked one pixel below and exactly on it, and the limit itself belongs to the
    // wider layout: 849 still has the bottom bar, 850 already the rail. The employee button joins
    // at 1000 and the administration text at 1100.
    EXPECT_TRUE(FrameLayout::at(849, 849).bottomBar);
    EXPECT_FALSE(FrameLayout::at(849, 849).rail);
    EXPECT_FALSE(FrameLayout::at(850, 850).bottomBar);
    EXPECT_TRUE(FrameLayout::at(850, 850).rail);
    EXPECT_FALSE(FrameLayout::at(999, 999).employeeButton);
    EXPECT_TRUE(FrameLayout::at(1000, 1000).employeeButton);
    EXPECT_TRUE(FrameLayout::at(1100, 1100).administrationText);
    EXPECT_FALSE(FrameLayout::at(1099, 1099).administrationText);
}

// The business name and the employee's button share what the fixed buttons leave of the app bar:
// the button gives way first, through shorter names, before the business name is cut.
TEST(AppBarNames, TheEmployeesButtonGivesWayBeforeTheBusinessName) {
    const QList<int> names{190, 110, 70}; // with the role, the name, the short name
    // `room` is the width to share and `business` what the business name wants. `name` is an index
    // into `names`, so 0 is the longest form, and `width` is what the button must get.
    struct Case {
        int room, business, name, width;
    };
    // The button first gets the room less the business name: 400 - 200 = 200 holds 190, 320 - 200
    // = 120 holds 110, 280 - 200 = 80 holds 70. If not even 70 fits, just 120 is kept for the
    // business name: 200 - 120 = 80 still holds 70, and 180 - 120 = 60 cuts the short name to 60.
    // In the last case 150 - 120 = 30 is under the least width, so the button takes 48.
    for (const Case& c : {
             Case{400, 200, 0, 190}, // both whole, the role too
             Case{320, 200, 1, 110}, // the role goes first
             Case{280, 200, 2, 70},  // then the name gives way to the short one
             Case{200, 170, 2, 70},  // the business name is cut, keeping more than its first 120 px
             Case{180, 170, 2, 60},  // the short name is cut before the business name gets under 120
             Case{150, 170, 2, 48},  // neither under its least: the business name yields the rest
         }) {
        const ChipText chip = employeeChipText(c.room, c.business, names);
        EXPECT_EQ(chip.name, c.name) << c.room << " " << c.business;
        EXPECT_EQ(chip.width, c.width) << c.room << " " << c.business;
    }
    // A short name narrower than the least keeps its own width.
    EXPECT_EQ(employeeChipText(100, 300, {120, 60, 20}).width, 20);
}

TEST_F(PosAppStateTest, ActRunsOneOperationAtATimeAndNothingWhileExiting) {
    signInAs(owner.id);
    reload();
    // Keeps the first operation unfinished for as long as the test needs, without relying on time.
    test::Gate gate;
    int runs = 0;
    auto waiting = [&](const OneOffAuthorization*) -> QCoro::Task<void> {
        ++runs;
        co_await qCoro(&gate, &test::Gate::opened);
    };
    // Called but not awaited: the operation runs as far as the closed gate and stops there, which
    // leaves the state busy.
    auto first = state->act(waiting);
    EXPECT_TRUE(state->busy());
    // A second operation during the first is dropped, not queued: `runs` is 1 now and is still 1
    // after the gate has opened and the first has ended.
    act([&](const OneOffAuthorization*) -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    EXPECT_EQ(runs, 1);
    // The gate has to open before the first task is awaited, or the wait would not end.
    gate.open();
    test::awaitTask(std::move(first));
    EXPECT_FALSE(state->busy());

    state->terminalExit().setExiting(true);
    act([&](const OneOffAuthorization*) -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    EXPECT_EQ(runs, 1);
}

TEST_F(PosAppStateTest, ActReloadsLightlyOnTheFloorAndOnlyOnFailureWithoutReloadAfter) {
    signInAs(owner.id);
    reload();
    // The write can be seen in two places, the setting and the history, so a test can tell a light
    // reload from a full one: the light one brings the 25 but no new history.
    auto audited = [this](const OneOffAuthorization*) -> QCoro::Task<void> {
        store->setSetting(QStringLiteral("neglectedMinutes"), QStringLiteral("25"));
        co_return;
    };
    const qsizetype before = state->data().history.size();
    act(audited); // on Salón: no history read
    EXPECT_EQ(state->data().history.size(), before);
    EXPECT_EQ(state->data().neglectedMinutes, 25);

    test::awaitTask(state->goSection(QStringLiteral("Impresión")));
    // Counted after the change of section, so that entries brought in by that change are not
    // credited to `act`.
    const qsizetype onPrinting = state->data().history.size();
    act(audited);
    EXPECT_GT(state->data().history.size(), onPrinting);

    PosAppState::ActOptions noReload;
    noReload.reloadAfter = false;
    // Written without `act`, so the state does not know of it. As long as it says 25 no reload has
    // taken place; 30 proves that one has.
    store->setSetting(QStringLiteral("neglectedMinutes"), QStringLiteral("30"));
    act(nothing(), noReload);
    EXPECT_EQ(state->data().neglectedMinutes, 25);
    act(
        [](const OneOffAuthorization*) -> QCoro::Task<void> {
            // Leaving out the reload holds for success alone. After a failure the state is read
            // again, since the operation may have written something before it threw. The co_return
            // behind the throw is not reached, but it is what makes the lambda a coroutine.
            throw PosException(QStringLiteral("No."));
            co_return;
        },
        noReload);
    EXPECT_EQ(state->data().neglectedMinutes, 30);
}

TEST_F(PosAppStateTest, MissingPermissionAsksOwnerOrManagerAndRerunsAuthorised) {
    signInAs(waiterId);
    reload();
    QList<bool> runs; // whether each run carried an authorisation
    // The store refuses the first run, which comes with a null authorisation. `act` then asks who
    // authorises and runs the operation once more from its start, so an operation must bear being
    // run twice.
    auto discount = [&](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        runs.append(authorization != nullptr);
        store->requirePermission(QStringLiteral("discount"), authorization);
        co_return;
    };
    QSignalSpy snacks(state.get(), &PosAppState::snackBar);
    // The answers are queued in the order of the questions: the index of the person in the
    // chooser, then that person's PIN.
    prompts.script(0); // Marta
    prompts.script(kManagerPin);
    act(discount, succeeding("Descuento aplicado."));
    ASSERT_EQ(prompts.asked().size(), 2);
    EXPECT_EQ(prompts.asked().at(0).title, QStringLiteral("Autorizar: Aplicar descuento"));
    EXPECT_EQ(prompts.asked().at(0).buttons, (QStringList{"Marta", "Olga"}));
    EXPECT_EQ(prompts.asked().at(1).kind, QStringLiteral("pin"));
    EXPECT_EQ(runs, (QList<bool>{false, true}));
    // The success of the second run is shown as feedback, and the refusal of the first leaves no
    // notice behind.
    EXPECT_EQ(state->feedback().text, QStringLiteral("Descuento aplicado."));
    EXPECT_TRUE(snacks.isEmpty());

    // A wrong PIN keeps its sheet open for another try: the action is not lost.
    runs.clear();
    prompts.script(1); // Olga
    // Three answers serve two sheets: the wrong PIN is refused on the sheet itself, and the next
    // answer goes to that same sheet. The operation therefore runs twice and not three times.
    prompts.script(QStringLiteral("999999"));
    prompts.script(kOwnerPin);
    act(discount, succeeding("Descuento aplicado."));
    EXPECT_EQ(prompts.pinRefusals(), QStringList{QStringLiteral("PIN incorrecto.")});
    EXPECT_EQ(runs, (QList<bool>{false, true}));
    EXPECT_TRUE(snacks.isEmpty());

    // Turning down the chooser, the PIN, or the PIN after a wrong one is no result: nothing shows.
    const QList<QVariantList> cancels{
        {QVariant()}, {0, QVariant()}, {0, QStringLiteral("999999"), QVariant()}};
    // Three ways of backing out, with an empty QVariant as the cancel: at the chooser, at the PIN,
    // and after a wrong PIN. Each time the operation has run once, unauthorised, and the state
    // must be free for the next one.
    for (const QVariantList& answers : cancels) {
        runs.clear();
        for (const QVariant& answer : answers)
            prompts.script(answer);
        act(discount);
        EXPECT_EQ(runs, QList<bool>{false}) << answers.size();
        EXPECT_TRUE(snacks.isEmpty()) << answers.size();
        EXPECT_FALSE(state->feedback().text.has_value()) << answers.size();
        EXPECT_FALSE(state->busy());
    }
    // What the action itself left undone is still told, in words.
    PosAppState::ActOptions detailed;
    // The detail begins with a line break, ready to follow a failure sentence. A cancelled
    // authorisation has no such sentence, so the notice must show the detail alone, without the
    // break, and not as a failure.
    detailed.failureDetail = [] { return QStringLiteral("\n2 pulsaciones sin añadir."); };
    prompts.script(QVariant());
    act(discount, detailed);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).value<Notice>().text, QStringLiteral("2 pulsaciones sin añadir."));
    EXPECT_FALSE(snacks.at(0).at(0).value<Notice>().failed);

    // The tapped operation titles the chooser, the right beneath it.
    const qsizetype asked = prompts.asked().size();
    PosAppState::ActOptions named;
    named.action = QStringLiteral("Anular reparto");
    prompts.script(QVariant());
    act(discount, named);
    ASSERT_EQ(prompts.asked().size(), asked + 1);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Autorizar: Anular reparto"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Permiso: Aplicar descuento"));

    // A result to be read shows in words, never as the app bar's mark alone.
    named.success = QStringLiteral("Reparto anulado. La cuenta se cobra libremente.");
    // Sends the success text to the snack bar instead of the feedback. The owner signs in next
    // because she holds the right herself, so the operation succeeds as it stands.
    named.successAloud = true;
    signInAs(owner.id);
    act(discount, named);
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_EQ(snacks.last().at(0).value<Notice>().text, *named.success);
    EXPECT_FALSE(snacks.last().at(0).value<Notice>().failed);
    EXPECT_FALSE(state->feedback().text.has_value());
}

TEST_F(PosAppStateTest, AnAuthorisedRerunOpensNoSecondAccount) {
    test::signIn(*store, owner.id);
    // The shift is opened by the owner beforehand, so that the missing freeItem permission is what
    // stops the waiter's run.
    CashOperations(*store).openShift(10000);
    signInAs(waiterId);
    reload();
    // Made once, outside the operation, so that both runs carry the same id. The first run opens
    // the account and is then refused at the permission; the second asks to open it again, and by
    // this id the store must not add another. A new id in each run would leave two open accounts.
    const QString operationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto freeItem = [this, operationId](const OneOffAuthorization* authorization) -> QCoro::Task<void> {
        PosStore::OpenOrderRequest request;
        request.operationId = operationId;
        store->openOrder(request, authorization);
        store->requirePermission(QStringLiteral("freeItem"), authorization);
        co_return;
    };
    QSignalSpy snacks(state.get(), &PosAppState::snackBar);
    // Index 1 is Olga, the second name in the chooser, so the owner's PIN has to follow.
    prompts.script(1);
    prompts.script(kOwnerPin);
    act(freeItem);
    ASSERT_TRUE(snacks.isEmpty()) << snacks.at(0).at(0).value<Notice>().text.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE status = 'open'"), 1);
    EXPECT_EQ(state->data().orders.size(), 1);
}

TEST_F(PosAppStateTest, UnexpectedFailuresAreLoggedAndShownTwelveSeconds) {
    signInAs(owner.id);
    reload();
    QSignalSpy snacks(state.get(), &PosAppState::snackBar);
    auto broken = [](const OneOffAuthorization*) -> QCoro::Task<void> {
        // This is no PosException, so its text was not written for the user: the notice opens with
        // a general sentence and gives the technical reason after it.
        throw std::runtime_error("disco lleno");
        co_return;
    };
    act(broken, succeeding("Mesas guardadas."));
    ASSERT_EQ(snacks.size(), 1);
    Notice notice = snacks.at(0).at(0).value<Notice>();
    // In milliseconds, three times the 4000 of ordinary feedback, as there are several lines to
    // read.
    EXPECT_EQ(notice.durationMs, 12000);
    EXPECT_TRUE(notice.failed);
    EXPECT_THAT(notice.text.toStdString(),
                testing::StartsWith("No se pudo completar la operación. Tus datos anteriores se conservan.\n"
                                    "Motivo técnico: "));
    EXPECT_THAT(notice.text.toStdString(), testing::HasSubstr("disco lleno"));
    EXPECT_THAT(notice.text.toStdString(),
                testing::EndsWith("\nGuardado en la carpeta de datos: diagnostico/errores.log"));
    QFile log(temp.filePath(QStringLiteral("diagnostico/errores.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log repeats the success text of the operation, which tells a reader which one had
    // failed.
    EXPECT_TRUE(log.readAll().contains("Mesas guardadas."));

    // Nothing written, nothing said about the log.
    QDir(temp.filePath(QStringLiteral("diagnostico"))).removeRecursively();
    // A plain file now holds the name of the log's folder, so the folder cannot be created and the
    // log cannot be written. The real folder, made by the first failure, had to be removed to free
    // the name.
    QFile blocker(temp.filePath(QStringLiteral("diagnostico")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure itself must still be shown when its log cannot be written; just the closing
    // sentence about the file is left out.
    act(broken);
    ASSERT_EQ(snacks.size(), 2);
    EXPECT_THAT(snacks.at(1).at(0).value<Notice>().text.toStdString(),
                testing::Not(testing::HasSubstr("Guardado en la carpeta")));
}

TEST_F(PosAppStateTest, MessagesAboutPrintingGoToTheSnackBar) {
    QSignalSpy snacks(state.get(), &PosAppState::snackBar);
    // The text decides the way it is shown. A plain confirmation becomes feedback for 4000 ms,
    // while the one about the print queue goes to the snack bar, not as a failure, and leaves the
    // earlier feedback in place.
    state->message(QStringLiteral("Mesas guardadas."));
    EXPECT_EQ(state->feedback().text, QStringLiteral("Mesas guardadas."));
    EXPECT_EQ(state->feedback().durationMs, 4000);
    state->message(QStringLiteral("Enviado: 3 unidades guardadas en la cola de impresión."));
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_FALSE(snacks.at(0).at(0).value<Notice>().failed);
    EXPECT_EQ(state->feedback().text, QStringLiteral("Mesas guardadas."));
}

TEST_F(PosAppStateTest, TheNextEmployeeFindsTheSectionByNameOrSalon) {
    signInAs(owner.id);
    reload();
    test::awaitTask(state->goSection(QStringLiteral("Impresión")));
    // Settling looks for the name of the section in use in the list it is given. An index alone
    // would not do, because the lists differ: Impresión is at 4 for the owner but at 2 for a
    // waiter without further permissions.
    EXPECT_EQ(state->navigation().settleSection(state->navigation().sectionNames()),
              QStringLiteral("Impresión"));
    signInAs(managerId);
    EXPECT_EQ(state->navigation().settleSection(state->navigation().sectionNames()),
              QStringLiteral("Impresión"));
    // Still 4 for the manager, whose full session has Artículos and Caja ahead of Impresión.
    EXPECT_EQ(state->navigation().sectionIndex(), 4);

    test::awaitTask(state->goSection(QStringLiteral("Configuración")));
    EXPECT_EQ(state->navigation().settleSection(state->navigation().sectionNames()),
              QStringLiteral("Configuración"));
    // The waiter has no Configuración, so there is no such name to find and the section falls back
    // to Salón.
    signInAs(waiterId);
    EXPECT_EQ(state->navigation().settleSection(state->navigation().sectionNames()), QStringLiteral("Salón"));
}

TEST_F(PosAppStateTest, TheScreenActionsFollowTheSessionAndGoWithTheirScreen) {
    const QList<ScreenAction> all{ScreenAction::switchEmployee, ScreenAction::clock, ScreenAction::messages,
                                  ScreenAction::server};
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    // Gives one flag for each action, in the order of `all`, so a failed comparison shows which
    // action is missing.
    const auto held = [&] {
        QList<bool> result;
        for (ScreenAction which : all)
            result.append(bool(notifiers.action(which)));
        return result;
    };
    signInAs(owner.id);
    reload();
    EXPECT_EQ(held(), (QList<bool>{true, true, true, true}));

    // The notes button opens the notes page.
    QStringList opened;
    state->wiring().pageOpener = [&opened](QWidget* page) -> QCoro::Task<void> {
        opened.append(page->objectName());
        delete page;
        co_return;
    };
    // The action is a plain call that cannot be awaited; the page may open after it returns, hence
    // the wait.
    notifiers.action(ScreenAction::messages)();
    ASSERT_EVENTUALLY(!opened.isEmpty());
    EXPECT_EQ(opened, QStringList{QStringLiteral("service-notes-route")});

    store->setActor(std::nullopt);
    reload();
    EXPECT_EQ(held(), (QList<bool>{false, false, false, false}));

    // A newer main screen keeps its actions when an older one goes.
    signInAs(owner.id);
    reload();
    // Two main screens share the one set of notifiers. The newer has set its actions in its
    // reload, so the end of the older must leave them alone; they go when the newer itself is
    // destroyed.
    auto newer = std::make_unique<PosAppState>(*store, prompts);
    test::awaitTask(newer->reload());
    state.reset();
    EXPECT_EQ(held(), (QList<bool>{true, true, true, true}));
    newer.reset();
    EXPECT_EQ(held(), (QList<bool>{false, false, false, false}));
}

TEST_F(PosAppStateTest, HandheldSettingsNeedTheOwnersFullSession) {
    // The last argument is the administration sign-in, which the settings may ask for when the
    // session is a service one.
    const auto openSettings = [this] {
        return openPdaSettings(*state, state->services().handheld(), [this] { return state->adminLogin(); });
    };
    QList<bool> gridOpened; // adminOnly of each grid opened
    // Notes the request and returns with nobody signed in, which plays a grid that was cancelled.
    state->wiring().gridOpener = [&](AccessPurpose, bool adminOnly, QList<Employee>) -> QCoro::Task<void> {
        gridOpened.append(adminOnly);
        co_return;
    };
    QSignalSpy snacks(state.get(), &PosAppState::snackBar);
    signInAs(managerId);
    reload();
    // A manager is refused at once, without the grid: it is the property's PIN that is needed, not
    // a fuller session of the manager.
    test::awaitTask(openSettings());
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks.at(0).at(0).value<Notice>().text,
              QStringLiteral("Entra en Administración con el PIN completo de la propiedad."));
    EXPECT_TRUE(gridOpened.isEmpty());

    // A service session goes through the administration sign-in first; cancelled, it stays refused.
    signInAs(owner.id);
    store->setServiceSession(true);
    test::awaitTask(openSettings());
    EXPECT_EQ(gridOpened, QList<bool>{true});
    EXPECT_EQ(snacks.size(), 2);

    // That grid signed the service session out; the owner's full session: the handhelds page, full
    // screen.
    EXPECT_FALSE(store->session().actor);
    // The grid has ended the service session, so the owner must sign in again. `signInAs` gives a
    // full session, and no second grid is needed.
    signInAs(owner.id);
    QString shown;
    state->wiring().pageOpener = [&](QWidget* page) -> QCoro::Task<void> {
        // The page comes inside an AccessScope, so the name is read from the content of that
        // scope. A page without a scope would leave `shown` empty and fail the comparison.
        auto* scope = qobject_cast<AccessScope*>(page);
        shown = scope && scope->content() ? scope->content()->objectName() : QString();
        delete page;
        co_return;
    };
    test::awaitTask(openSettings());
    EXPECT_EQ(snacks.size(), 2);
    EXPECT_EQ(shown, QStringLiteral("pda-page"));
}

TEST_F(PosAppStateTest, StripsShowTheClosedCashOnTheFloorAndTheSaleAndTheCopiesState) {
    signInAs(owner.id);
    reload();
    // No shift is open yet, so the cash counts as closed; even so the strip belongs to Salón and
    // Venta alone. Once a shift is open it must leave Salón as well.
    for (const QString& section : state->navigation().sectionNames())
        EXPECT_EQ(closedCashShown(state->data(), section),
                  section == PosAppState::salon || section == PosAppState::venta)
            << section.toStdString();
    CashOperations(*store).openShift(10000);
    reload();
    EXPECT_FALSE(closedCashShown(state->data(), PosAppState::salon));

    const QString overdue = QStringLiteral(
        "Copia de seguridad sin comprobar en las últimas 24 h. Revisa Configuración → Copias y conexión.");
    const QString failed = QStringLiteral("No se pudo guardar la copia automática. Revisa el destino.");
    // An error takes the place of the overdue text: with both present the notice is the error, and
    // with neither there is none.
    const struct {
        std::optional<QString> error;
        bool overdue;
        std::optional<QString> notice;
    } cases[] = {
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, overdue},
        {failed, true, failed},
        {failed, false, failed},
    };
    for (const auto& c : cases) {
        setCopyState(*state, c.error, c.overdue);
        EXPECT_EQ(state->features().copies.notice(), c.notice);
    }
}

TEST_F(PosAppStateTest, BestSellersFollowEveryChangeBetweenReloads) {
    signInAs(owner.id);
    auto& db = internal(*store).database();
    // Two accounts with 3 and 2 units of the same product, both still open. Open accounts do not
    // count as sales, so the first result is empty.
    test::addProduct(db, QStringLiteral("cana"));
    test::addOpenOrder(db, QStringLiteral("o1"), owner.id);
    test::addLine(db, QStringLiteral("l1"), QStringLiteral("o1"), QStringLiteral("cana"), 3);
    test::addOpenOrder(db, QStringLiteral("o2"), owner.id);
    test::addLine(db, QStringLiteral("l2"), QStringLiteral("o2"), QStringLiteral("cana"), 2);
    reload();
    // The second reload gives a kept result the chance to be used again, so what follows checks
    // that a change replaces it and not merely that a first read works.
    reload();
    EXPECT_TRUE(state->data().bestSellers.isEmpty());

    // Paying o1 brings in its 3 units; once o2 is paid as well the sum is 3 + 2 = 5.
    sql::exec(db, "UPDATE orders SET status = 'paid' WHERE id = 'o1'");
    reload();
    EXPECT_EQ(state->data().bestSellers.value(QStringLiteral("cana")), 3);

    // A change committed through another connection counts too.
    SQLite::Database other(temp.path().toStdString(), SQLite::OPEN_READWRITE);
    // This write does not pass through the store's own connection. A result renewed just on the
    // store's own writes would stay at 3.
    other.exec("UPDATE orders SET status = 'paid' WHERE id = 'o2'");
    reload();
    EXPECT_EQ(state->data().bestSellers.value(QStringLiteral("cana")), 5);
}

TEST_F(PosAppStateTest, TheCatalogueIsKeptUntilItsRevisionOrTheFamilyOrderMoves) {
    signInAs(owner.id);
    test::addProduct(internal(*store).database(), QStringLiteral("cana"));
    // Looks for the product by its id, because the name is what changes; an empty result means it
    // was not found.
    const auto productName = [&] {
        for (const Product& product : state->data().products)
            if (product.id == QLatin1String("cana"))
                return product.name;
        return QString();
    };
    const auto hasVip = [&] {
        return std::any_of(state->data().tariffs.begin(), state->data().tariffs.end(),
                           [](const Json& tariff) { return tariff.value("id", "") == "vip"; });
    };
    const auto familyNames = [&] {
        QStringList names;
        for (const Family& family : state->data().families)
            names.append(family.name);
        return names;
    };
    reload();
    EXPECT_EQ(productName(), QStringLiteral("Producto cana"));
    EXPECT_FALSE(hasVip());
    QStringList descending = familyNames();
    ASSERT_GE(descending.size(), 2);
    // Sorted from the last name to the first, as the option za must order them further down. At
    // least two families are needed for the order to show.
    std::sort(descending.begin(), descending.end(), [](const QString& a, const QString& b) { return b < a; });

    // Another connection to the file renames the product and adds a tariff: the next reload shows
    // both, and the one after keeps them.
    SQLite::Database other(temp.path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("UPDATE products SET name = 'Caña doble' WHERE id = 'cana'");
    other.exec("INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES ('vip', 'tariff', 'VIP', "
               "'{}', 1)");
    // The first pass proves that the change was noticed, the second that what is kept from then on
    // is the new catalogue and not the old one.
    for (int i = 0; i < 2; ++i) {
        reload();
        EXPECT_EQ(productName(), QStringLiteral("Caña doble"));
        EXPECT_TRUE(hasVip());
    }

    // The family order is an option, not a catalogue write.
    TpvOperations(*store).setTpvOption(QStringLiteral("ordenFamilias"), "za");
    // No family has changed, yet the families kept from the last read must come out in the new
    // order.
    reload();
    EXPECT_EQ(familyNames(), descending);
}

TEST_F(PosAppStateTest, TheFirstLoadTriesTheSavedHandheldServerAndTheStripTellsItsProblem) {
    // The owner is signed in just to save the startup settings. The reload that follows has no
    // actor, so the saved server must be tried without anyone signed in.
    test::signIn(*store, owner.id);
    // A private address that is not on this computer: the bind fails without sending anything.
    PdaOperations(*store).savePdaStartup(QStringLiteral("192.168.254.253"), true, 8787);
    store->setActor(std::nullopt);
    PdaServer& server = state->services().handheld().server();
    // Creating the services arms nothing; it is the first reload that does.
    EXPECT_FALSE(server.automaticStartupArmed());
    reload();
    // The attempt goes on after the reload has returned, so its failure has to be waited for. The
    // notice must then carry the same text as the server's own status.
    ASSERT_EVENTUALLY(state->services().handheld().notice().has_value());
    EXPECT_EQ(*state->services().handheld().notice(), *server.startupStatus());
    EXPECT_TRUE(server.automaticStartupArmed());
    // A failed attempt stays armed, through another reload too, until the server is stopped on
    // purpose.
    reload();
    EXPECT_TRUE(server.automaticStartupArmed());
    test::awaitTask(server.stopAndDrain());
    EXPECT_FALSE(server.automaticStartupArmed());
    EXPECT_FALSE(server.running());
}

namespace {

using PrintNoticeTest = test::SaleFlowsFixture;

} // namespace

// A kitchen ticket that did not print: the notice says what happened to it alone, knows its job
// so that it goes once reprinted, and the floor leads to it.
TEST_F(PrintNoticeTest, AnUnprintedTicketIsNamedKnownByItsJobAndReachableFromTheFloor) {
    option(option::comandasOrdenador, true);
    PrinterOperations printers(*store);
    // An empty id saves a new device. The id returned is passed in again later, so the same
    // printer, with its assignment, gets a port that answers.
    const auto barPrinter = [](const QString& id, int port) {
        return PrinterDevice(id, QStringLiteral("Barra"), QStringLiteral("127.0.0.1"), port, false,
                             PrinterDeviceOptions());
    };
    // Nothing listens on this port, so the connection fails and the ticket is left unprinted.
    const QString printer = printers.savePrinterDevice(barPrinter(QString(), test::closedPort()));
    printers.savePrinterAssignment(QStringLiteral("barra"), printer, std::nullopt);
    const TabOrder order = account(200);
    QList<Notice> notices;
    QObject::connect(state.get(), &PosAppState::snackBar,
                     [&notices](const Notice& notice) { notices.append(notice); });
    test::awaitTask(flows().send(order.id));
    ASSERT_FALSE(notices.isEmpty());
    const Notice& said = notices.last();
    EXPECT_EQ(said.text,
              QStringLiteral("No se pudo imprimir la comanda de Barra. Sigue pendiente en Impresión: "
                             "revisa la impresora y vuelve a enviarla."));
    EXPECT_TRUE(noticeStays(said));
    // The notice carries the id of its one job. The same id has to be in the state's own set of
    // unprinted jobs, so that both can be cleared once that ticket is printed.
    ASSERT_EQ(said.printJobs.size(), 1);
    const QString job = said.printJobs.first();
    EXPECT_TRUE(state->unprintedJobs().contains(job));

    state->floor().setCompactActions(false);
    // Built after the failure, so its button has to come from what the state knows now and not
    // from having heard the notice.
    FloorSection floor(*state);
    auto* review = floor.findChild<QPushButton*>(QStringLiteral("floor-print-review"));
    ASSERT_TRUE(review) << "a failed ticket is reached from the floor as an uncertain one is";
    EXPECT_EQ(review->text(), QStringLiteral("Impresión por revisar · comandas sin imprimir"));

    test::FakePrinter back(test::FakePrinter::Mode::ready);
    printers.savePrinterDevice(barPrinter(printer, back.port()));
    // Sends the stored job again, read anew from the database, and not a second ticket. The
    // printer behind it has the same id but now points to the port of the fake one.
    test::awaitTask(state->printService().submitJob(*store, *PrintJobOperations(*store).printJob(job)));
    reload();
    // Deletions asked for with deleteLater wait for the event loop; carrying them out here keeps
    // findChild from meeting a button that is already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(state->unprintedJobs().contains(job));
    EXPECT_FALSE(floor.findChild<QPushButton*>(QStringLiteral("floor-print-review")));
}
