/*
 * Drives WaiterGridModel against a store in a temporary database and checks who may sign in, how,
 * and what the screen says about it. The fixture creates an owner, a manager and two waiters and
 * then clears the actor, so a test starts with nobody signed in. A test picks a person, sends
 * digits through key() and compares the model's texts with the store's session, its SQL rows and
 * the key held by TerminalAccess. Store answers may arrive later, so checks on them wait for
 * busy() to end or for signedIn. The last tests cover the way back of a person who has just left a
 * session.
 */
#include "data/store/pos_store_internal.h"
#include "presentation/main/waiter_grid_model.h"

#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "presentation/shell/terminal_access.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QSignalSpy>
#include <functional>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

class WaiterGridModelTest : public testing::Test {
protected:
    // The order matters: setup creates Olga, who is read as the first employee before the others
    // are added, and her session is open while staff and options change. Each awaitTask finishes
    // before the next step, because the later ones use the ids it returns.
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar"), QStringLiteral("Olga"), QStringLiteral("135790")));
        owner = StaffOperations(*store).employees().first();
        test::signIn(*store, owner.id);
        StaffOperations staff(*store);
        managerId = test::awaitTask(
            staff.addEmployee(QStringLiteral("Marta"), QStringLiteral("246802"), StaffRole::manager));
        waiterId = test::awaitTask(
            staff.addEmployee(QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
        shortId = test::awaitTask(
            staff.addEmployee(QStringLiteral("Luis"), QStringLiteral("445566"), StaffRole::waiter));
        // Luis has a service PIN, 4829, beside his full PIN 445566, while Pepe has the full one
        // alone. The same option therefore gives the two waiters different modes, which the tests
        // compare.
        test::awaitTask(TpvOperations(*store).setServicePin(shortId, QStringLiteral("4829")));
        TpvOperations(*store).setTpvOption(QStringLiteral("accesoCamarero"), Json("pin4"));
        // The owner was signed in just to prepare the data; with her left as actor, a check of the
        // session after a refused PIN would find her there.
        store->setActor(std::nullopt);
    }

    // The employee list is read at each call, so a grid built after a change in the store starts
    // from the new data, while one built earlier keeps the list it was given.
    std::unique_ptr<WaiterGridModel> grid(AccessPurpose purpose = AccessPurpose::login,
                                          bool adminOnly = false) {
        return std::make_unique<WaiterGridModel>(*store, StaffOperations(*store).employees(), purpose,
                                                 adminOnly);
    }
    // An id that is not in the list gives a default Employee instead of failing here, so a
    // mistaken id shows up in the check that uses the result.
    Employee employee(const QString& id) {
        for (const Employee& e : StaffOperations(*store).employees())
            if (e.id == id)
                return e;
        return {};
    }
    static QStringList names(const QList<Employee>& employees) {
        QStringList shown;
        for (const Employee& e : employees)
            shown.append(e.name);
        return shown;
    }
    // Sends one key per character, as the pad does, so the length limit and the sign-in on the
    // last service digit act at each step and not on a whole string.
    static void type(WaiterGridModel& model, const QString& digits) {
        for (const QChar digit : digits)
            model.key(QString(digit));
    }

    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the database must outlast the store that has it open.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    Employee owner;
    QString managerId;
    QString waiterId;
    QString shortId;
};

} // namespace

TEST_F(WaiterGridModelTest, ModesFollowTheOptionsTheServicePinAndAdministration) {
    auto model = grid();
    EXPECT_EQ(model->modeFor(owner), QStringLiteral("pin"));
    EXPECT_EQ(model->modeFor(employee(waiterId)), QStringLiteral("pin")); // pin4 without a service PIN
    EXPECT_EQ(model->modeFor(employee(shortId)), QStringLiteral("pin4"));
    EXPECT_EQ(model->pinKindLabel(employee(shortId)), QStringLiteral("PIN corto"));
    EXPECT_FALSE(model->panelShown());
    EXPECT_EQ(model->footer(),
              QStringLiteral("Camareros: PIN corto de 4 cifras · Administración permite vender y "
                             "gestionar con una sola identificación."));

    // Administration narrows the grid to Marta and Olga and asks the full PIN even of Luis, whose
    // mode was pin4 a moment ago. The comparison of names also fixes their order.
    model->toggleAdmin();
    EXPECT_EQ(names(model->visibleEmployees()), (QStringList{"Marta", "Olga"}));
    EXPECT_EQ(model->modeFor(employee(shortId)), QStringLiteral("pin"));
    EXPECT_EQ(model->subtitle(), QStringLiteral("Administración · elige quién entra con su PIN completo"));
    EXPECT_EQ(model->roleLabel(owner), QStringLiteral("Propietario"));

    // The option is changed under the owner's session, as in SetUp, and the actor is cleared again
    // so that the next grids open with nobody signed in.
    test::signIn(*store, owner.id);
    TpvOperations(*store).setTpvOption(QStringLiteral("accesoCamarero"), Json("none"));
    store->setActor(std::nullopt);
    auto plain = grid(AccessPurpose::lock);
    EXPECT_EQ(plain->modeFor(employee(waiterId)), QStringLiteral("none"));
    EXPECT_EQ(plain->subtitle(), QStringLiteral("TPV bloqueado · ¿quién atiende? Toca tu nombre"));
    EXPECT_EQ(plain->submitLabel(), QStringLiteral("Entrar al TPV"));
    // The purpose alone changes the button here: a lock enters the till, a change of user verifies
    // a PIN.
    EXPECT_EQ(grid(AccessPurpose::switchUser)->submitLabel(), QStringLiteral("Verificar PIN"));
}

TEST_F(WaiterGridModelTest, AdministrationWithOneManagerSelectsItAndOneEmployeeOpensThePanel) {
    // With Marta inactive, Olga is the one person left for administration, so toggleAdmin()
    // selects her without a tap. The row is written before the grid is built, since the grid
    // receives its employees at construction.
    sql::exec(internal(*store).database(), "UPDATE employees SET active = 0 WHERE id = ?", managerId);
    auto model = grid();
    model->toggleAdmin();
    ASSERT_TRUE(model->selected());
    EXPECT_EQ(model->selected()->id, owner.id);
    EXPECT_EQ(model->panelHint(), QStringLiteral("PIN completo · Administración"));

    // A list of one person is selected in the constructor, so the PIN panel is open before any
    // pick or toggle, outside administration too.
    WaiterGridModel alone(*store, {owner}, AccessPurpose::login, false);
    ASSERT_TRUE(alone.selected());
    EXPECT_TRUE(alone.panelShown());
}

TEST_F(WaiterGridModelTest, TheFourthServiceDigitSignsIn) {
    auto model = grid();
    // The spy is connected before any digit is typed, because the fourth one starts the sign-in by
    // itself and a later spy could miss the signal.
    QSignalSpy done(model.get(), &WaiterGridModel::signedIn);
    model->pick(employee(shortId));
    EXPECT_EQ(model->panelHint(), QStringLiteral("PIN de servicio · 4 cifras"));
    // Three digits stay in the field with nothing sent; the 9 completes 4829 and signs in without
    // OK.
    type(*model, QStringLiteral("482"));
    EXPECT_EQ(model->pin(), QStringLiteral("482"));
    model->key(QStringLiteral("9"));
    ASSERT_EVENTUALLY(done.size() == 1);
    EXPECT_EQ(store->session().actor->id, shortId);
    // The session is marked as a service one, TerminalAccess holds the same key as the store, and
    // the typed digits are gone from the model once they have served.
    EXPECT_TRUE(store->session().service);
    EXPECT_EQ(TerminalAccess::instance().value(), store->accessKey());
    EXPECT_TRUE(model->pin().isEmpty());
}

TEST_F(WaiterGridModelTest, ShortFullPinsReachTheStoreAndRefusalsShowUnchanged) {
    auto model = grid();
    model->pick(employee(waiterId));
    // Thirteen digits are typed and the first twelve kept: the last 3 is dropped, and the
    // backspace then removes the 2. In full PIN mode no length submits by itself.
    type(*model, QStringLiteral("1234567890123"));
    EXPECT_EQ(model->pin(), QStringLiteral("123456789012"));
    model->key(QStringLiteral("⌫"));
    EXPECT_EQ(model->pin(), QStringLiteral("12345678901"));

    model->pick(employee(waiterId));
    // Three digits are fewer than Pepe's six, yet they go to the store, which counts one failed
    // try. The refusal empties the PIN but keeps Pepe selected, so he can type again at once.
    type(*model, QStringLiteral("112"));
    model->key(QStringLiteral("OK"));
    ASSERT_EVENTUALLY(!model->busy());
    EXPECT_EQ(model->error(), QStringLiteral("PIN incorrecto."));
    EXPECT_TRUE(model->pin().isEmpty());
    EXPECT_EQ(model->selected()->id, waiterId);
    EXPECT_EQ(
        test::countOf(internal(*store).database(), "SELECT failed FROM employees WHERE id = ?", waiterId), 1);
    EXPECT_FALSE(store->session().actor);

    // The refusal stays while nothing is typed (a backspace on the empty PIN) and goes at the next
    // change of the PIN, from the pad or from the keyboard.
    const std::pair<const char*, std::function<void()>> nextChanges[] = {
        {"pad", [&model] { model->key(QStringLiteral("1")); }},
        {"keyboard", [&model] { model->setPin(QStringLiteral("1")); }},
    };
    // Both rounds start from an empty PIN, where OK brings the same refusal. The change then
    // writes a 1, and the last backspace removes it so the next round starts equal.
    for (const auto& [how, change] : nextChanges) {
        model->key(QStringLiteral("OK"));
        ASSERT_EVENTUALLY(!model->busy());
        model->key(QStringLiteral("⌫"));
        EXPECT_EQ(model->error(), QStringLiteral("PIN incorrecto.")) << how;
        change();
        EXPECT_FALSE(model->error()) << how;
        model->key(QStringLiteral("⌫"));
    }

    // Brings the refusal back, so that picking another tile has an error to clear.
    model->key(QStringLiteral("OK"));
    ASSERT_EVENTUALLY(!model->busy());
    model->pick(owner); // another tile clears the error
    EXPECT_FALSE(model->error());

    // Pepe is copied before his row is made inactive and enters with his correct PIN, 112233, so
    // the refusal can come from his state alone and not from the digits.
    const Employee pepe = employee(waiterId);
    sql::exec(internal(*store).database(), "UPDATE employees SET active = 0 WHERE id = ?", waiterId);
    test::awaitTask(model->enter(pepe, QStringLiteral("112233")));
    EXPECT_EQ(model->error(), QStringLiteral("Empleado no disponible."));
}

TEST_F(WaiterGridModelTest, VolverAsksThePersonWhoLeftForThePinSheEnteredWith) {
    struct Case {
        const char* name;
        QString who;
        bool fullPin;
        QString mode;
    };
    // Luis came in by his service PIN; on his way back a full-PIN session asks the full PIN even of
    // someone the grid would let in with less, in administration too.
    const QList<Case> cases{{"service PIN", shortId, false, QStringLiteral("pin4")},
                            {"full PIN", shortId, true, QStringLiteral("pin")},
                            {"owner", owner.id, true, QStringLiteral("pin")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four models are built in all: the three cases on the plain grid, and the owner once more
        // in administration.
        for (const bool adminOnly : {false, true}) {
            // A waiter back from the administration grid needs none (below).
            if (adminOnly && c.who != owner.id)
                continue;
            WaiterGridModel model(*store, StaffOperations(*store).employees(), AccessPurpose::switchUser,
                                  adminOnly, nullptr, ReturningEmployee{employee(c.who), c.fullPin});
            EXPECT_TRUE(model.canReturn());
            model.returnToPrevious();
            ASSERT_TRUE(model.selected());
            EXPECT_EQ(model.selected()->id, c.who);
            // After the return the mode follows the session that was left, not the option: Luis is
            // asked pin4 in the first case and his full PIN in the second, though the grid alone
            // would give pin4 in both.
            EXPECT_EQ(model.modeFor(*model.selected()), c.mode);
            EXPECT_TRUE(model.panelShown());
            // Her own tile tapped is a plain choice again.
            model.pick(employee(c.who));
            // Picking the tile drops the memory of the earlier session, so outside administration
            // the mode must equal that of a new grid that knows of no return.
            EXPECT_EQ(model.modeFor(employee(c.who)),
                      adminOnly ? QStringLiteral("pin") : grid()->modeFor(employee(c.who)));
        }
    }

    // Someone who enters without a PIN comes back with a tap, through the service sign-in.
    test::signIn(*store, owner.id);
    TpvOperations(*store).setTpvOption(QStringLiteral("accesoCamarero"), Json("none"));
    store->setActor(std::nullopt);
    WaiterGridModel model(*store, StaffOperations(*store).employees(), AccessPurpose::switchUser, false,
                          nullptr, ReturningEmployee{employee(waiterId), false});
    QSignalSpy signedIn(&model, &WaiterGridModel::signedIn);
    // With the option at none there is no PIN to ask, so the return itself starts the sign-in and
    // no panel is needed; the signal is waited for.
    model.returnToPrevious();
    ASSERT_EVENTUALLY(signedIn.count() == 1);
    ASSERT_TRUE(store->session().actor);
    EXPECT_EQ(store->session().actor->id, waiterId);
    // A grid built without a ReturningEmployee has nobody to go back to.
    EXPECT_FALSE(grid()->canReturn());
    // The shared TerminalAccess instance outlives this fixture, so the key of this sign-in is not
    // left in it for the next test.
    TerminalAccess::instance().set(QString());
}

// A waiter sent to the administration grid by "Config." is told whose PIN it asks for, and goes
// back to his sale with «Volver» alone, as he entered it; the owner's and the managers' hints stay
// as they were.
TEST_F(WaiterGridModelTest, TheAdministrationGridTellsTheWaiterWhosePinItAsksAndLetsHimBack) {
    for (const bool fullPin : {true, false}) {
        SCOPED_TRACE(fullPin ? "full PIN" : "service PIN");
        // The first round ends with Luis signed in; without this the second would start in his
        // session and its check of the actor would prove nothing.
        store->setActor(std::nullopt);
        WaiterGridModel model(*store, StaffOperations(*store).employees(), AccessPurpose::switchUser, true,
                              nullptr, ReturningEmployee{employee(shortId), fullPin});
        EXPECT_EQ(model.panelHint(), QStringLiteral("Administración: PIN del propietario o de un encargado · "
                                                    "«Volver» para seguir vendiendo"));
        EXPECT_EQ(model.backLabel(),
                  QStringLiteral("Volver a la venta de ") + WaiterGridModel::shownName(employee(shortId)));
        // Time is left before the PIN is asked again, so returnToPrevious() signs him in within
        // the call, and the signal is counted at once without a wait.
        EXPECT_GT(model.msUntilPinAsked(), 0);
        QSignalSpy signedIn(&model, &WaiterGridModel::signedIn);
        model.returnToPrevious();
        EXPECT_EQ(signedIn.count(), 1);
        ASSERT_TRUE(store->session().actor);
        EXPECT_EQ(store->session().actor->id, shortId);
        EXPECT_EQ(store->session().service, !fullPin) << "the session he left, not another";
        EXPECT_EQ(TerminalAccess::instance().value(), store->accessKey());
    }
    // Each way back without a PIN is audited under the waiter it took back.
    EXPECT_EQ(test::countOf(internal(*store).database(),
                            "SELECT COUNT(*) FROM audit WHERE action = 'returnWithoutPin' AND actor = ?",
                            shortId),
              2);
    TerminalAccess::instance().set(QString());

    // A grid left standing is no mistake of a moment ago: his way back asks his PIN again.
    store->setActor(std::nullopt);
    // A default QElapsedTimer has not been started and is invalid, so no moment of leaving is
    // known. The free return is then closed: -1 is reported, the label names no sale, and
    // returnToPrevious() selects Luis and opens the panel instead of signing him in.
    WaiterGridModel later(*store, StaffOperations(*store).employees(), AccessPurpose::switchUser, true,
                          nullptr, ReturningEmployee{employee(shortId), true, QElapsedTimer()});
    EXPECT_EQ(later.backLabel(), QStringLiteral("Volver"));
    EXPECT_EQ(later.msUntilPinAsked(), -1);
    QSignalSpy laterSignedIn(&later, &WaiterGridModel::signedIn);
    later.returnToPrevious();
    EXPECT_EQ(laterSignedIn.count(), 0);
    EXPECT_FALSE(store->session().actor);
    ASSERT_TRUE(later.selected());
    EXPECT_EQ(later.selected()->id, shortId);
    EXPECT_TRUE(later.panelShown());

    // The owner can answer for administration herself, so she gets the usual hint and not the one
    // written for waiters.
    WaiterGridModel owners(*store, StaffOperations(*store).employees(), AccessPurpose::switchUser, true,
                           nullptr, ReturningEmployee{owner, true});
    EXPECT_EQ(owners.panelHint(), QStringLiteral("PIN completo · Administración"));
}
