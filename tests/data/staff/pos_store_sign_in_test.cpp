/*
 * Checks sign-in with the full PIN, with the service PIN and without a PIN, as well as supervisor
 * authorization and the settings that govern them. A sign-in is a task: it derives the hash on a
 * worker while the event loop runs, then checks the employee again, updates the failure count or
 * the session, and writes an audit row. The fixture gives all employees the same two PINs and
 * replaces the clock, so lock-outs are tested without waiting. Checks on one database share a
 * queue and run one at a time.
 */
#include "data/handheld/pda_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "support/await_task.h"
#include "support/qt_printers.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QCoro/QCoroTask>
#include <QTimeZone>
#include <QTimer>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

// Derivation is deliberately slow: every test shares these credentials.
const PinCredentials& fullPin() {
    // A local static is filled on the first call and kept for the whole process, so the cost is
    // paid once.
    static const PinCredentials credentials = derivePin(QStringLiteral("246810"));
    return credentials;
}
const PinCredentials& servicePin() {
    // Four digits, fewer than validatePin accepts: deriving does not check the length, so each
    // caller has to validate first.
    static const PinCredentials credentials = derivePin(QStringLiteral("2580"));
    return credentials;
}

// Runs the event loop until the task ends and returns its result. The task is moved in because it
// can be awaited just once.
template <typename T> T await(QCoro::Task<T>&& task) {
    return test::awaitTask(std::move(task));
}

// Turns the outcome into text: the message of the refusal, or a fixed marker when the sign-in
// succeeds. An exception of another type is not caught and fails the test.
QString signInRefusal(QCoro::Task<Employee>&& task) {
    try {
        await(std::move(task));
    } catch (const PosException& refusal) {
        return refusal.message();
    }
    return QStringLiteral("(no refusal)");
}

// Opens its own store on a temporary file, so that a test can open a second connection to the same
// database.
class PinSignIn : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        pinNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
        // The store asks for the time through this function on each use, so moving pinNow moves
        // the store's clock at once.
        store->setPinClock([this] { return pinNow; });
        addStaff(QStringLiteral("owner"), StaffRole::owner);
        addStaff(QStringLiteral("manager"), StaffRole::manager);
        addStaff(QStringLiteral("waiter"), StaffRole::waiter);
    }

    // Writes both pairs of salt and hash directly, so everybody has the same full PIN and the same
    // service PIN and no new derivation is needed.
    void addStaff(const QString& id, StaffRole role) {
        test::addEmployee(db(), id, role);
        sql::exec(
            db(),
            "UPDATE employees SET salt = ?, pinHash = ?, serviceSalt = ?, servicePinHash = ? WHERE id = ?",
            fullPin().salt, fullPin().pinHash, servicePin().salt, servicePin().pinHash, id);
    }

    // Adds the "tpv." prefix, while the helper of the same name in the test namespace takes the
    // full key. Tests that need a key for one person call that helper directly.
    void setOption(const char* key, const char* value) {
        test::setOption(db(), QStringLiteral("tpv.") + QLatin1String(key), value);
    }

    qint64 failed(const QString& id) {
        return sql::integer(db(), "SELECT failed FROM employees WHERE id = ?", id).value();
    }
    qint64 lockedUntil(const QString& id) {
        return sql::integer(db(), "SELECT lockedUntil FROM employees WHERE id = ?", id).value();
    }

    SQLite::Database& db() { return internal(*store).database(); }

    // Declared before the store so that it is destroyed after it: the connection closes before the
    // temporary database goes away.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    QDateTime pinNow;
};

} // namespace

TEST_F(PinSignIn, CredentialsAreSaltedPbkdf2InBase64) {
    const PinCredentials a = derivePin(QStringLiteral("246810"));
    // Lengths of the Base64 text and not of the raw bytes: every 4 characters stand for at most 3
    // bytes.
    EXPECT_EQ(a.salt.size(), 32);
    EXPECT_EQ(a.pinHash.size(), 44);
    EXPECT_NE(a.salt, fullPin().salt) << "a fresh salt each time";
    // The same PIN with the same salt gives the same hash, which is what makes checking against a
    // stored pair possible.
    EXPECT_EQ(derivePin(QStringLiteral("246810"), fullPin().salt).pinHash, fullPin().pinHash);
    EXPECT_TRUE(sameHash(fullPin().pinHash, fullPin().pinHash));
    EXPECT_FALSE(sameHash(fullPin().pinHash, a.pinHash));
    // A matching beginning is not enough: hashes of different lengths are different.
    EXPECT_FALSE(sameHash(fullPin().pinHash, fullPin().pinHash.left(20)));
    // Too short, too long, a letter, a space in front, a newline at the end and full-width digits.
    // The last are digits in Unicode but not the ASCII ones a PIN is made of.
    for (const char* bad : {"12345", "1234567890123", "12345a", " 123456", "123456\n", "１２３４５６"})
        EXPECT_THROW(validatePin(QString::fromUtf8(bad)), PosException) << bad;
    // Twelve digits are allowed, and a full PIN is not refused for being obvious. That rule
    // belongs to service PINs.
    EXPECT_NO_THROW(validatePin(QStringLiteral("000000000000")));
}

TEST_F(PinSignIn, LoginSetsAFullSessionAndAudits) {
    // Both flags are left on as if from an earlier session. A sign-in with the full PIN has to
    // clear them, or the new person would inherit restricted rights.
    store->setServiceSession(true);
    store->setOwnerAsManager(true);
    const Employee actor = await(store->login(QStringLiteral("manager"), QStringLiteral("246810")));
    EXPECT_EQ(actor.id, QStringLiteral("manager"));
    EXPECT_FALSE(store->session().service);
    EXPECT_FALSE(store->session().ownerAsManager);
    EXPECT_EQ(sql::text(db(), "SELECT actor || '/' || entity FROM audit WHERE action = 'login'"),
              QStringLiteral("manager/manager"));
    EXPECT_FALSE(store->caches().tpvConfig.empty()) << "the terminal options are loaded at sign-in";
}

TEST_F(PinSignIn, AWrongPinCountsAndNeverStoresThePin) {
    EXPECT_EQ(signInRefusal(store->login(QStringLiteral("waiter"), QStringLiteral("111111"))),
              QStringLiteral("PIN incorrecto."));
    EXPECT_FALSE(store->session().actor);
    EXPECT_EQ(failed(QStringLiteral("waiter")), 1);
    // Nobody is signed in at this point, so the row is written in the name of "system".
    const auto audit = sql::row(db(), "SELECT actor, entity, detail FROM audit WHERE action = 'pinFailed'");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->value("actor").toString(), QStringLiteral("system"));
    EXPECT_EQ(audit->value("detail").toString(), QStringLiteral("PIN rechazado; no se guarda el PIN"));
    EXPECT_EQ(test::countOf(
                  db(), "SELECT COUNT(*) FROM audit WHERE detail LIKE '%111111%' OR entity LIKE '%111111%'"),
              0);
    // A right PIN clears the count.
    await(store->login(QStringLiteral("waiter"), QStringLiteral("246810")));
    EXPECT_EQ(failed(QStringLiteral("waiter")), 0);
}

TEST_F(PinSignIn, LockOutGrowsWithTheFailuresUpToAnHour) {
    // There is no lock below 5 failures. From there the minutes double with every fifth failure:
    // 15 failures give 2 to the power of 15 / 5 - 1, which is 4. At 34 the wait is still 32
    // minutes, and at 35 the 64 that would follow are cut to 60.
    const struct {
        qint64 failure;
        qint64 minutes;
    } cases[] = {{1, 0},  {4, 0},   {5, 1},   {9, 1},   {10, 2},  {15, 4},
                 {20, 8}, {25, 16}, {30, 32}, {34, 32}, {35, 60}, {50, 60}};
    const QString id = QStringLiteral("waiter");
    for (const auto& c : cases) {
        // Starts one failure short of the case, so that a single attempt reaches it. Clearing
        // lockedUntil lifts the lock of the previous case, which would otherwise refuse the
        // attempt without counting it.
        sql::exec(db(), "UPDATE employees SET failed = ?, lockedUntil = 0 WHERE id = ?", c.failure - 1, id);
        // The attempt that causes a lock still answers as a wrong PIN. The waiting message begins
        // with the next one.
        EXPECT_EQ(signInRefusal(store->verifyEmployeePin(id, QStringLiteral("000000"))),
                  QStringLiteral("PIN incorrecto."));
        EXPECT_EQ(failed(id), c.failure);
        // Zero means that there is no lock. Otherwise the column holds the end of the lock in
        // milliseconds since the epoch.
        const qint64 expected = c.minutes ? pinNow.toMSecsSinceEpoch() + c.minutes * 60000 : 0;
        EXPECT_EQ(lockedUntil(id), expected) << "failure " << c.failure;
    }
}

TEST_F(PinSignIn, NothingIsCountedWhileLockedAndTheLockEnds) {
    const QString id = QStringLiteral("waiter");
    sql::exec(db(), "UPDATE employees SET failed = 5, lockedUntil = ? WHERE id = ?",
              pinNow.toMSecsSinceEpoch() + 4 * 60000, id);
    // The wait in whole minutes, a minute begun counting as one.
    EXPECT_EQ(signInRefusal(store->verifyEmployeePin(id, QStringLiteral("000000"))),
              QStringLiteral("Demasiados intentos. Espera 4 min."));
    // 179 of the 240 seconds have passed, so 61 remain and are announced as 2 minutes.
    pinNow = pinNow.addSecs(3 * 60 - 1);
    const QString locked = QStringLiteral("Demasiados intentos. Espera 2 min.");
    EXPECT_EQ(signInRefusal(store->verifyEmployeePin(id, QStringLiteral("000000"))), locked);
    EXPECT_EQ(signInRefusal(store->verifyEmployeePin(id, QStringLiteral("246810"))), locked)
        << "even the right PIN";
    // One second is left, which still counts as a minute and still blocks.
    pinNow = pinNow.addSecs(60);
    EXPECT_EQ(signInRefusal(store->verifyEmployeePin(id, QStringLiteral("000000"))),
              QStringLiteral("Demasiados intentos. Espera 1 min."));
    // The four attempts made during the lock did not raise the count, so trying again does not
    // lengthen the wait.
    EXPECT_EQ(failed(id), 5);
    // One second past the end of the lock.
    pinNow = pinNow.addSecs(2);
    EXPECT_EQ(signInRefusal(store->verifyEmployeePin(id, QStringLiteral("000000"))),
              QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(failed(id), 6);
    // The count was not reset when the lock ended, so this failure is the sixth, and 6 failures
    // fall in the one-minute step.
    EXPECT_EQ(lockedUntil(id), pinNow.toMSecsSinceEpoch() + 60000)
        << "the first failure after a lock locks again";
}

TEST_F(PinSignIn, ConcurrentChecksRunOneAfterAnotherThroughTheSharedQueue) {
    // A handheld session store on the same file shares the terminal's queue.
    PosStore handheld(std::make_unique<StoreConnection>(std::make_unique<SQLite::Database>(
                          temp.path().toStdString(), SQLite::OPEN_READWRITE)),
                      store->pinQueue());
    // The clock is set for each store, so the second one needs it too in order to judge locks by
    // the same time.
    handheld.setPinClock(store->pinClock());
    // Both tasks start when they are called, so two checks of the same person are pending at once.
    auto first = store->verifyEmployeePin(QStringLiteral("waiter"), QStringLiteral("000000"));
    auto second = handheld.verifyEmployeePin(QStringLiteral("waiter"), QStringLiteral("999999"));
    // Awaited in reverse order on purpose: the second check can finish only if the first one moves
    // on without being awaited.
    EXPECT_EQ(signInRefusal(std::move(second)), QStringLiteral("PIN incorrecto."));
    EXPECT_EQ(signInRefusal(std::move(first)), QStringLiteral("PIN incorrecto."));
    // Had both read the count before either wrote it, one failure would be lost and this would be
    // 1.
    EXPECT_EQ(failed(QStringLiteral("waiter")), 2);
}

TEST_F(PinSignIn, TheEventLoopKeepsTurningWhileAPinIsChecked) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A timer fires only while the event loop runs. If the derivation held the main thread there
    // would be no tick before the task ended.
    timer.start(1);
    await(store->verifyEmployeePin(QStringLiteral("owner"), QStringLiteral("246810")));
    EXPECT_GT(ticks, 0);
}

TEST_F(PinSignIn, UnknownOrInactiveEmployeesAreUnavailable) {
    sql::exec(db(), "UPDATE employees SET active = 0 WHERE id = 'waiter'");
    // An inactive employee and an unknown one get the same answer, even with the right PIN.
    for (const char* id : {"waiter", "nobody"})
        EXPECT_EQ(signInRefusal(store->login(QString::fromLatin1(id), QStringLiteral("246810"))),
                  QStringLiteral("Empleado no disponible."));
}

TEST_F(PinSignIn, ServiceSignInFollowsTheRoleAccessMode) {
    // The options are written without a load, so the sign-in itself has to pick up the modes now
    // stored.
    setOption("accesoCamarero", "pin4");
    setOption("accesoEncargado", "none");
    const Employee waiter = await(store->loginService(QStringLiteral("waiter"), QStringLiteral("2580")));
    EXPECT_EQ(waiter.id, QStringLiteral("waiter"));
    EXPECT_TRUE(store->session().service);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'loginService'"),
              QStringLiteral("PIN de servicio"));

    // With mode "none" the PIN passed in is ignored, so even text that could not be a PIN lets the
    // person in.
    const Employee manager =
        await(store->loginService(QStringLiteral("manager"), QStringLiteral("whatever")));
    EXPECT_EQ(manager.id, QStringLiteral("manager"));
    ASSERT_TRUE(store->session().actor);
    EXPECT_EQ(store->session().actor->id, QStringLiteral("manager"));
    EXPECT_TRUE(store->session().service);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE detail = 'Sin PIN (rejilla)'"), 1);

    // No service mode is set for owners here, so the owner is sent to the full PIN.
    EXPECT_EQ(signInRefusal(store->loginService(QStringLiteral("owner"))),
              QStringLiteral("Este empleado entra con su PIN completo."));
}

TEST_F(PinSignIn, ServiceSignInRefusals) {
    setOption("accesoCamarero", "pin4");
    EXPECT_EQ(signInRefusal(store->loginService(QStringLiteral("waiter"), QStringLiteral("1111"))),
              QStringLiteral("PIN incorrecto."));
    // The first four digits are right. The longer text is still refused and counted, not cut to
    // fit.
    EXPECT_EQ(signInRefusal(store->loginService(QStringLiteral("waiter"), QStringLiteral("25800"))),
              QStringLiteral("PIN incorrecto."))
        << "only four digits count";
    // Wrong service PINs go into the same counter as wrong full PINs, so they lead to the same
    // lock.
    EXPECT_EQ(failed(QStringLiteral("waiter")), 2);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'pinFailed' LIMIT 1"),
              QStringLiteral("PIN de servicio rechazado; no se guarda el PIN"));
    // An empty hash means that no service PIN has been created. The person is told so instead of
    // being told that the PIN is wrong.
    sql::exec(db(), "UPDATE employees SET servicePinHash = '' WHERE id = 'waiter'");
    EXPECT_EQ(
        signInRefusal(store->loginService(QStringLiteral("waiter"), QStringLiteral("2580"))),
        QStringLiteral(
            "Aún no tiene PIN de servicio. Entra con tu PIN completo o pide a la propiedad que lo cree."));
    EXPECT_FALSE(store->session().actor);
}

TEST_F(PinSignIn, AChangeDuringTheServiceSignInIsRefused) {
    setOption("accesoCamarero", "pin4");
    // The task starts with the call and is not awaited yet, which leaves a gap for the change
    // below.
    auto signIn = store->loginService(QStringLiteral("waiter"), QStringLiteral("2580"));
    // The derivation is still running on its worker: the owner changes the person's role meanwhile.
    sql::exec(db(), "UPDATE employees SET role = 'manager' WHERE id = 'waiter'");
    // The PIN is right, so what refuses the sign-in is the employee's role, which no longer
    // matches the one read at the start.
    EXPECT_EQ(signInRefusal(std::move(signIn)),
              QStringLiteral("El acceso cambió. Vuelve a seleccionar el empleado."));
    EXPECT_FALSE(store->session().actor);
}

TEST_F(PinSignIn, PinlessExceptionsGiveManagerRightsWithoutAServiceSession) {
    // These exceptions are one row per person, with the id at the end of the key, and they go
    // before the access mode of the role.
    test::setOption(db(), "tpv.ownerAsManager.owner", "true");
    test::setOption(db(), "tpv.localPinless.manager", "true");
    test::setOption(db(), "tpv.localPinless.waiter", "true");
    const Employee owner = await(store->loginService(QStringLiteral("owner")));
    // The returned employee already has the manager role, so code that looks at the role sees
    // reduced rights. The session separately remembers that it is an owner.
    EXPECT_EQ(owner.role, StaffRole::manager);
    EXPECT_TRUE(store->session().ownerWorkingAsManager());
    EXPECT_FALSE(store->session().service);
    EXPECT_THROW(store->requireActor(true), PosException) << "administration still needs the full PIN";

    // The next sign-in must clear the owner's flag, or the manager would be treated as an owner
    // working as a manager.
    await(store->loginService(QStringLiteral("manager")));
    EXPECT_FALSE(store->session().ownerAsManager);
    EXPECT_FALSE(store->session().service);
    EXPECT_EQ(test::countOf(db(),
                            "SELECT COUNT(*) FROM audit WHERE action IN ('loginOwnerAsManagerWithoutPin', "
                            "'loginLocalManagerWithoutPin')"),
              2);
    // The same row for a waiter has no effect: the waiter keeps the role's mode.
    EXPECT_EQ(signInRefusal(store->loginService(QStringLiteral("waiter"))),
              QStringLiteral("Este empleado entra con su PIN completo."));
}

TEST_F(PinSignIn, AHandheldNeedsTheFullPinForPinlessAccess) {
    test::setOption(db(), "tpv.localPinless.manager", "true");
    // The handheld session is created from the terminal's store and sees the same row, but an
    // exception that is local to the terminal does not count there.
    const auto handheld = PdaOperations::pdaSession(*store);
    EXPECT_EQ(signInRefusal(handheld->loginService(QStringLiteral("manager"))),
              QStringLiteral("El comandero necesita el PIN completo."));
}

TEST_F(PinSignIn, AuthorizationCarriesEverythingTheSupervisorHolds) {
    test::signIn(*store, QStringLiteral("waiter"));
    // Permissions of the person's own, laid over those of the role: one raises the discount limit
    // and the other takes the refund away.
    sql::exec(
        db(),
        "UPDATE employees SET permissions = '{\"discountMax\":30,\"refund\":false}' WHERE id = 'manager'");
    const OneOffAuthorization authorization = await(
        store->authorize(QStringLiteral("invite"), QStringLiteral("manager"), QStringLiteral("246810")));
    EXPECT_EQ(authorization.actor, QStringLiteral("waiter"));
    EXPECT_EQ(authorization.supervisor, QStringLiteral("manager"));
    EXPECT_EQ(authorization.permission, QStringLiteral("invite"));
    EXPECT_EQ(authorization.discountMax, 30);
    // "writeOff" is not among the person's own permissions, so it comes from the role. "refund" is
    // missing because the person's own value overrides the role.
    EXPECT_TRUE(authorization.permissions.contains(QStringLiteral("writeOff")));
    EXPECT_FALSE(authorization.permissions.contains(QStringLiteral("refund")));
    // The supervisor's limit applies only where the authorization is passed along. Without it the
    // waiter's own limit of 0 holds, and the session itself has not changed.
    EXPECT_EQ(store->discountLimit(&authorization), 30);
    EXPECT_EQ(store->discountLimit(), 0);
}

TEST_F(PinSignIn, AuthorizationRefusals) {
    test::signIn(*store, QStringLiteral("waiter"));
    // The refusal helper takes tasks that return an employee, and this one returns an
    // authorization, so the exceptions are caught here. The PIN is right, so the waiter is refused
    // for lacking the permission.
    try {
        await(store->authorize(QStringLiteral("invite"), QStringLiteral("waiter"), QStringLiteral("246810")));
        FAIL();
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Este empleado no puede autorizar la acción."));
    }
    try {
        await(
            store->authorize(QStringLiteral("invite"), QStringLiteral("manager"), QStringLiteral("000000")));
        FAIL();
    } catch (const PosException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("PIN incorrecto."));
    }
    EXPECT_EQ(failed(QStringLiteral("manager")), 1) << "a wrong supervisor PIN counts against the supervisor";
}

TEST_F(PinSignIn, ServicePinsMustBeFourDigitsAndNotObvious) {
    test::signIn(*store, QStringLiteral("owner"));
    TpvOperations tpv(*store);
    // Tries to give the waiter this PIN and returns the refusal, or a marker when it is accepted.
    const auto refusal = [&](const char* pin) {
        try {
            await(tpv.setServicePin(QStringLiteral("waiter"), QString::fromLatin1(pin)));
        } catch (const PosException& e) {
            return e.message();
        }
        return QStringLiteral("(accepted)");
    };
    // The length and the digits are checked before anything else. The newline case shows that the
    // whole text has to match, not just its first four characters.
    for (const char* pin : {"123", "12345", "12a4", "2580\n", ""})
        EXPECT_EQ(refusal(pin), QStringLiteral("El PIN de servicio tiene 4 cifras.")) << pin;
    // One digit repeated, or a run that starts or ends at the edge of the digits, upwards or
    // downwards.
    for (const char* pin : {"0000", "7777", "1234", "4321", "0123", "9876"})
        EXPECT_EQ(refusal(pin), QStringLiteral("Elige un PIN menos evidente.")) << pin;
    // A run as well, yet accepted: the check does not cover every sequence.
    EXPECT_EQ(refusal("2345"), QStringLiteral("(accepted)"));
    // The PIN itself is acceptable, so the refusal is about the employee.
    try {
        await(tpv.setServicePin(QStringLiteral("nobody"), QStringLiteral("5829")));
        FAIL();
    } catch (const PosException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("El empleado no existe."));
    }
    // Of all the attempts above only the accepted one is audited.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'servicePinChanged'"), 1);
}

TEST_F(PinSignIn, AccessModesAndDisplayNames) {
    setOption("accesoEncargado", "pin4");
    setOption("mostrarRolesPersonal", "true");
    test::setOption(db(), "tpv.localPinless.manager", "true");
    TpvOperations tpv(*store);
    tpv.loadTpvConfig();
    const Employee manager = test::signIn(*store, QStringLiteral("manager"));
    // The exception of this person wins over the role's mode, which is still "pin4" on the next
    // line. A role without a stored mode asks for the full PIN.
    EXPECT_EQ(tpv.employeeAccessMode(manager), QStringLiteral("none"));
    EXPECT_EQ(tpv.accessMode(StaffRole::manager), QStringLiteral("pin4"));
    EXPECT_EQ(tpv.accessMode(StaffRole::waiter), QStringLiteral("pin"));
    store->setServiceSession(true);
    // The second argument asks for the service mark, which is added after the role because the
    // session is a service one.
    EXPECT_EQ(tpv.employeeDisplayName(manager, true),
              manager.name + QStringLiteral(" · Encargado · servicio"));
    EXPECT_EQ(tpv.employeeDisplayName(manager), manager.name + QStringLiteral(" · Encargado"));
    // The names follow the loaded map, so the new value needs a load before it counts. With the
    // option off, the service mark goes away together with the role.
    setOption("mostrarRolesPersonal", "false");
    tpv.loadTpvConfig();
    EXPECT_EQ(tpv.employeeDisplayName(manager, true), manager.name);
}

TEST_F(PinSignIn, OnlyTheOwnerSetsPinlessExceptionsForTheRightRole) {
    test::signIn(*store, QStringLiteral("owner"));
    TpvOperations tpv(*store);
    const QString wrongRole = QStringLiteral("Este empleado no está activo o no tiene el rol indicado.");
    // Takes any callable, because the setters return at once and there is no task to await.
    const auto refusal = [&](auto call) {
        try {
            call();
        } catch (const PosException& e) {
            return e.message();
        }
        return QStringLiteral("(accepted)");
    };
    // Each exception belongs to one role: an owner cannot get the manager's, nor a manager the
    // owner's.
    EXPECT_EQ(refusal([&] { tpv.setLocalPinlessManager(QStringLiteral("owner"), true); }), wrongRole);
    EXPECT_EQ(refusal([&] { tpv.setOwnerManagerAccess(QStringLiteral("manager"), true); }), wrongRole);
    sql::exec(db(), "UPDATE employees SET active = 0 WHERE id = 'waiter'");
    EXPECT_EQ(refusal([&] { tpv.setLocalPinlessManager(QStringLiteral("waiter"), true); }), wrongRole);
    EXPECT_EQ(refusal([&] { tpv.setLocalPinlessManager(QStringLiteral("manager"), true); }),
              QStringLiteral("(accepted)"));
    // The setter refreshes the cached set itself, so the exception applies without a separate
    // load.
    EXPECT_TRUE(store->caches().localPinlessManagers.contains(QStringLiteral("manager")));
    EXPECT_EQ(refusal([&] { tpv.setOwnerManagerAccess(QStringLiteral("owner"), true); }),
              QStringLiteral("(accepted)"));
    EXPECT_TRUE(store->caches().ownerManagerIds.contains(QStringLiteral("owner")));
    // Managers cannot touch these exceptions, not even to give up their own.
    test::signIn(*store, QStringLiteral("manager"));
    EXPECT_EQ(refusal([&] { tpv.setLocalPinlessManager(QStringLiteral("manager"), false); }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
}
