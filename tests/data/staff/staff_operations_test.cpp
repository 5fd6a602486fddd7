/*
 * Runs staff administration, first-time setup and the owner's backup against a PosStore opened on
 * a temporary database, and compares each refusal with its exact Spanish text. Calls go through
 * refusalOf, which turns the outcome into a string, while sql helpers read the resulting rows from
 * the store's own connection. Who is signed in is state of the store, so a signIn or login changes
 * what later calls may do, and the tests switch employees on purpose between steps. The
 * StaffRecords fixture starts with an owner and a waiter, the owner signed in; the other tests
 * build their own store.
 */
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/await_task.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

class StaffRecords : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        // Both employees must exist before the updates below and before the sign-in.
        test::addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
        test::addEmployee(db(), QStringLiteral("waiter"), StaffRole::waiter);
        // Staff lists come back ordered by name, so 'Zoe' puts the waiter last;
        // SavedRulesStayLaidOverTheOlderCashListAsAtTheNextSignIn relies on that.
        sql::exec(db(), "UPDATE employees SET name = 'Zoe' WHERE id = 'waiter'");
        // Any non-empty text will do here, because the owner signs in through the test helper and
        // not with a PIN. An empty pinHash is how ActivationRules writes a person without a PIN.
        sql::exec(db(), "UPDATE employees SET pinHash = 'set' WHERE id = 'owner'");
        owner = test::signIn(*store, QStringLiteral("owner"));
    }
    SQLite::Database& db() { return internal(*store).database(); }

    // Declared before the store so that it is destroyed after it: the database closes before its
    // temporary place goes away.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
    Employee owner;
};

} // namespace

TEST_F(StaffRecords, AddingRefusesInTheWrittenOrder) {
    StaffOperations staff(*store);
    const auto add = [&](const char* name, const char* pin, StaffRole role) {
        // The task is awaited inside the callback, so a refusal is caught whether it comes from
        // the call itself or while the task runs.
        return test::refusalOf([&] {
            test::awaitTask(staff.addEmployee(QString::fromUtf8(name), QString::fromLatin1(pin), role));
        });
    };
    // Name and PIN are both wrong here, and the PIN's text wins, so the PIN is checked first. Five
    // digits is one short of the minimum of six.
    EXPECT_EQ(add("   ", "12345", StaffRole::waiter),
              QStringLiteral("El PIN debe tener entre 6 y 12 cifras."));
    EXPECT_EQ(add("   ", "123456", StaffRole::waiter), QStringLiteral("Escribe el nombre del empleado."));
    // Refused although the owner is signed in: the role itself cannot be handed out a second time.
    EXPECT_EQ(add("Otro", "123456", StaffRole::owner),
              QStringLiteral("Solo hay un propietario en esta primera versión."));
    // From here the input is valid, so only the role of the signed-in employee can cause the
    // refusal.
    test::signIn(*store, QStringLiteral("waiter"));
    EXPECT_EQ(add("Ana", "123456", StaffRole::waiter),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
    // Still the two seeded rows: none of the four refused calls left an employee behind.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM employees"), 2);
}

TEST_F(StaffRecords, AddedEmployeesSignInWithTheirPinAndNamesMayRepeat) {
    StaffOperations staff(*store);
    // The task yields the new employee's id. The checks below look the row up by it, since the
    // name is about to occur twice.
    const QString first = test::awaitTask(
        staff.addEmployee(QStringLiteral("  Ana  "), QStringLiteral("135790"), StaffRole::manager));
    test::awaitTask(staff.addEmployee(QStringLiteral("Ana"), QStringLiteral("246802"), StaffRole::waiter));
    const auto row = sql::row(
        db(), "SELECT name, role, active, failed, lockedUntil, salt, pinHash FROM employees WHERE id = ?",
        first);
    EXPECT_EQ(row->value("name").toString(), QStringLiteral("Ana"));
    EXPECT_EQ(row->value("role").toString(), QStringLiteral("manager"));
    EXPECT_EQ(row->value("active").toLongLong(), 1);
    // The digits of the PIN must not be readable in what is stored.
    EXPECT_FALSE(row->value("pinHash").toString().contains(QStringLiteral("135790")));
    EXPECT_EQ(
        sql::text(db(), "SELECT detail FROM audit WHERE action = 'employeeCreated' AND entity = ?", first),
        QStringLiteral("manager"));
    // Logging in shows that the stored salt and hash belong to the PIN that was given, which the
    // column checks above cannot tell.
    EXPECT_EQ(test::awaitTask(store->login(first, QStringLiteral("135790"))).id, first);

    QStringList names;
    for (const Employee& e : staff.employees())
        names.append(e.name);
    // Ordered by name, with both Anas kept apart as two entries and the spaces around the first
    // one trimmed.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ana"), QStringLiteral("Ana"),
                                  QStringLiteral("Empleado owner"), QStringLiteral("Zoe")}));
}

TEST_F(StaffRecords, ActivationRules) {
    StaffOperations staff(*store);
    // As the online account creates people: no PIN yet, inactive.
    db().exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
              "VALUES ('remote', 'Remoto', 'waiter', '', '', 0, 0, 0)");
    EXPECT_EQ(test::refusalOf([&] { staff.setEmployeeActive(QStringLiteral("nobody"), true); }),
              QStringLiteral("Este empleado no existe."));
    // The empty pinHash stops the activation, as nobody could sign in to the account with a PIN.
    EXPECT_EQ(test::refusalOf([&] { staff.setEmployeeActive(QStringLiteral("remote"), true); }),
              QStringLiteral("Crea primero el PIN de esta persona en el TPV."));
    // The owner is refused in both directions, so even a request to activate gets the text about
    // deactivating.
    for (bool active : {false, true})
        EXPECT_EQ(test::refusalOf([&] { staff.setEmployeeActive(QStringLiteral("owner"), active); }),
                  QStringLiteral("El propietario no puede desactivarse."));

    // Setting a PIN lifts the refusal seen above, so the same activation now goes through. The
    // order of these two calls matters.
    test::awaitTask(staff.changeEmployeePin(QStringLiteral("remote"), QStringLiteral("864200")));
    staff.setEmployeeActive(QStringLiteral("remote"), true);
    staff.setEmployeeActive(QStringLiteral("waiter"), false);
    QStringList active, everyone;
    // Without an argument the list leaves out inactive staff, here the waiter; passing true brings
    // them back.
    for (const Employee& e : staff.employees())
        active.append(e.id);
    for (const Employee& e : staff.employees(true))
        everyone.append(e.id);
    EXPECT_EQ(active, (QStringList{QStringLiteral("owner"), QStringLiteral("remote")}));
    EXPECT_EQ(everyone.size(), 3);
    // One row for each of the two successful changes; the four refused calls above added none.
    EXPECT_EQ(
        test::countOf(
            db(), "SELECT COUNT(*) FROM audit WHERE action IN ('employeeActivated', 'employeeDeactivated')"),
        2);
}

TEST_F(StaffRecords, ANewPinEndsALockOut) {
    StaffOperations staff(*store);
    // Puts the waiter under a lock that lasts another hour (3600000 ms). It is measured from the
    // real clock because this fixture sets no time source.
    sql::exec(db(), "UPDATE employees SET failed = 12, lockedUntil = ? WHERE id = 'waiter'",
              QDateTime::currentMSecsSinceEpoch() + 3600000);
    test::awaitTask(staff.changeEmployeePin(QStringLiteral("waiter"), QStringLiteral("975310")));
    // This login falls well inside that hour, so it can only succeed if the PIN change lifted the
    // lock. It also makes the waiter the signed-in employee.
    EXPECT_EQ(test::awaitTask(store->login(QStringLiteral("waiter"), QStringLiteral("975310"))).id,
              QStringLiteral("waiter"));
    EXPECT_EQ(test::refusalOf([&] {
                  test::awaitTask(staff.changeEmployeePin(QStringLiteral("owner"), QStringLiteral("975310")));
              }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."))
        << "the waiter is signed in now";
    // With the waiter still signed in, the role refusal would come back again and the unknown id
    // would go untested.
    test::signIn(*store, QStringLiteral("owner"));
    EXPECT_EQ(test::refusalOf([&] {
                  test::awaitTask(
                      staff.changeEmployeePin(QStringLiteral("nobody"), QStringLiteral("975310")));
              }),
              QStringLiteral("El empleado no existe."));
}

TEST(FirstRun, CreatesTheFloorFamiliesAndOwner) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    // Leaves out the fourth argument, so no example catalogue is created and the product count
    // below is 0. ExamplesAndRefusals passes true for it.
    test::awaitTask(
        store->setup(QStringLiteral("  Bar Pepe "), QStringLiteral(" Pepe "), QStringLiteral("123456")));
    EXPECT_EQ(store->setting(QStringLiteral("businessName")), QStringLiteral("Bar Pepe"));
    EXPECT_EQ(sql::text(db, "SELECT name || '/' || role || '/' || active FROM employees"),
              QStringLiteral("Pepe/owner/1"));
    EXPECT_EQ(test::countOf(db, "SELECT COUNT(*) FROM products"), 0);
    EXPECT_EQ(sql::text(db, "SELECT group_concat(id || ':' || name || ':' || tariff, ',') FROM rooms"),
              QStringLiteral("barra:Barra:barra,salon:Salón:salon,terraza:Terraza:terraza"));
    EXPECT_EQ(test::countOf(db, "SELECT COUNT(*) FROM diningTables"), 12);
    // A table's position is held twice, as fractions in x and y and as whole numbers in gridX and
    // gridY, so the check pins both pairs together.
    EXPECT_EQ(sql::text(db,
                        "SELECT name || ' ' || x || ',' || y || ' ' || gridX || ',' || gridY || ' ' || seats "
                        "FROM diningTables WHERE name = 'T5'"),
              QStringLiteral("T5 0.38,0.52 380,338 4"));
    EXPECT_EQ(sql::text(db, "SELECT group_concat(name || ':' || destination, ',') FROM families"),
              QStringLiteral("Cafés:barra,Bebidas:barra,Cocina:cocina"));
    // No employee is signed in during setup, so the actor is the fixed word 'setup' and not an
    // employee id.
    EXPECT_EQ(
        sql::text(db, "SELECT actor || '/' || entity || '/' || detail FROM audit WHERE action = 'setup'"),
        QStringLiteral("setup/workspace/Sin catálogo de ejemplo"));
    // Reading the id without a WHERE works because setup created exactly one employee.
    EXPECT_EQ(test::awaitTask(
                  store->login(sql::text(db, "SELECT id FROM employees").value(), QStringLiteral("123456")))
                  .name,
              QStringLiteral("Pepe"));
}

TEST(FirstRun, ExamplesAndRefusals) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    auto& db = internal(*store).database();
    const auto setup = [&](const char* business, const char* owner, const char* pin) {
        return test::refusalOf([&] {
            test::awaitTask(store->setup(QString::fromUtf8(business), QString::fromUtf8(owner),
                                         QString::fromLatin1(pin), true));
        });
    };
    // The business name is blank and the PIN is too short, and the text about the names wins. This
    // is the reverse of addEmployee, which looks at the PIN first.
    EXPECT_EQ(setup("   ", "Pepe", "1"), QStringLiteral("Completa el establecimiento y el nombre."));
    EXPECT_EQ(setup("Bar", "Pepe", "12345"), QStringLiteral("El PIN debe tener entre 6 y 12 cifras."));
    // The next call has valid input, so the flag alone causes the refusal. It has to be cleared
    // again before the call that should pass.
    store->setRestoreInProgress(true);
    EXPECT_EQ(setup("Bar", "Pepe", "123456"), QStringLiteral("Espera a que termine la restauración."));
    store->setRestoreInProgress(false);
    // Passing here also shows that the three refusals left nothing behind, as a half-made setup
    // would count as already configured.
    EXPECT_EQ(setup("Bar", "Pepe", "123456"), test::kPassed);
    // Prices are stored as JSON text with one whole number per tariff, under the same keys that
    // the rooms carry: barra, salon and terraza.
    EXPECT_EQ(sql::text(db, "SELECT p.prices || '/' || p.destination || '/' || f.name FROM products p "
                            "JOIN families f ON f.id = p.family WHERE p.name = 'Patatas bravas'"),
              QStringLiteral("{\"barra\":600,\"salon\":650,\"terraza\":700}/cocina/Cocina"));
    EXPECT_EQ(test::countOf(db, "SELECT COUNT(*) FROM products"), 6);
    EXPECT_EQ(setup("Bar", "Pepe", "123456"), QStringLiteral("El establecimiento ya está configurado."));
    // Only an inactive employee left: the first check passes, the transaction still refuses.
    sql::exec(db, "UPDATE employees SET active = 0");
    EXPECT_EQ(setup("Bar", "Pepe", "123456"), QStringLiteral("El establecimiento ya está configurado."));
}

TEST(OwnersCopy, IsVerifiedAndNeverOverwritesAFile) {
    TempDatabase temp;
    auto store = PosStore::open(temp.path());
    test::addEmployee(internal(*store).database(), QStringLiteral("owner"), StaffRole::owner);
    test::addEmployee(internal(*store).database(), QStringLiteral("waiter"), StaffRole::waiter);
    // The apostrophe and the spaces test the path handling: a quote would end an SQL string early
    // if the path were put into a statement unescaped.
    const QString copy = temp.filePath(QStringLiteral("copia de O'Brien.sqlite"));

    test::signIn(*store, QStringLiteral("waiter"));
    // The right is checked before the target is touched, so the refused attempt leaves no file.
    EXPECT_EQ(test::refusalOf([&] { store->backup(copy); }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));
    EXPECT_FALSE(QFile::exists(copy));

    test::signIn(*store, QStringLiteral("owner"));
    store->backup(copy);
    // Opened read-only so that looking into the copy cannot change the bytes compared further
    // down.
    SQLite::Database check(copy.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(sql::integer(check, "SELECT COUNT(*) FROM employees"), 2);
    // The mask keeps just the read bits of group and others; zero means that neither may read the
    // staff data in the copy.
    EXPECT_EQ(QFile(copy).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(test::countOf(internal(*store).database(),
                            "SELECT COUNT(*) FROM audit WHERE action = 'backupCreated' AND entity = 'local'"),
              1);

    // Keeps the bytes from before the second attempt. The file closes when the lambda returns.
    const QByteArray before = [&] {
        QFile f(copy);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(test::refusalOf([&] { store->backup(copy); }),
              QStringLiteral("Elige un nombre nuevo para no sobrescribir otra copia."));
    QFile f(copy);
    f.open(QIODevice::ReadOnly);
    // A refusal alone would not prove that the file was left alone, so its content is compared
    // byte for byte.
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(StaffRecords, SavedRulesStayLaidOverTheOlderCashListAsAtTheNextSignIn) {
    test::setOption(db(), "cashPermissions_waiter", "open");
    // Signs in again after the option is written, so that the session begins with the older list
    // in place.
    owner = test::signIn(*store, QStringLiteral("owner"));
    StaffOperations staff(*store);
    EXPECT_TRUE(staff.hasLegacyCashList(StaffRole::waiter));
    EXPECT_FALSE(staff.hasLegacyCashList(StaffRole::manager));
    // The word "open" in the older list shows up as the rule cashOpen. The manager has no such
    // list and gets an empty object.
    EXPECT_EQ(staff.roleRules(StaffRole::waiter)["cashOpen"], true);
    EXPECT_EQ(staff.roleRules(StaffRole::manager), Json::object());

    // Saves refund alone and does not mention cashOpen, which must survive from the older list.
    staff.saveStaffPermissions(StaffRole::waiter, Json{{"refund", true}});
    // The waiter is last by name. The assertion stops the test if the order changes, as the rights
    // below would then be someone else's.
    const Employee waiter = staff.employees().last();
    ASSERT_EQ(waiter.id, QStringLiteral("waiter"));
    // Asks about the waiter explicitly, not about the signed-in owner. The same Employee value
    // serves both calls, so a difference could only come from the store.
    const auto rights = [&] {
        return std::pair(store->can(QStringLiteral("cashOpen"), &waiter),
                         store->can(QStringLiteral("refund"), &waiter));
    };
    // Taken before the new sign-in: the rights right after saving must equal those after signing
    // in again.
    const auto afterSave = rights();
    test::signIn(*store, QStringLiteral("owner"));
    EXPECT_EQ(rights(), afterSave);
    // The first true comes from the older cash list, the second from the rule just saved.
    EXPECT_EQ(afterSave, std::pair(true, true));
}
