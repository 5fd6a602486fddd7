/*
 * Checks who may do what in a store: role defaults, role rules, personal values, the service
 * session and one-off authorisations, and then how the owner's edits to these are refused or
 * saved. Most tests write settings or employee rows straight into the database, sign an employee
 * in, and then ask the store or the cash operations. The sign-in has to follow the writes, because
 * the questions are about the rules and the employee as they stand at that point. Refusals are
 * turned into short strings, so that a pass, a missing key and any other error can be compared in
 * the same way.
 */
#include "data/cash/cash_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/store/store_caches.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The 28 keys in their fixed order.
const QStringList kAllKeys = {
    "voidSent",       "invite",        "discount",    "changePrice", "saleTariff", "changeTariff",
    "history",        "historyTotals", "cashBalance", "cashReports", "reprint",    "refund",
    "correctPayment", "pdaPay",        "drawer",      "cashOpen",    "cashClose",  "cashMove",
    "reports",        "editCatalogue", "editFloor",   "moveOther",   "writeOff",   "recoverWriteOff",
    "deleteLines",    "moveTable",     "freeItem",    "invoice",
};
// Serves both as what a service session leaves to an owner or manager and as a waiter's plain
// defaults. The keys stand in the same relative order as in kAllKeys, because allowed() collects
// in that order and the lists are compared element by element.
const QStringList kServiceKeys = {"saleTariff", "history", "reprint"};

// The key a PermissionDenied carries, "<passed>", or the sentence of another refusal.
template <typename Call> QString deniedKey(Call&& call) {
    try {
        call();
    } catch (const PermissionDenied& denied) {
        // Checked here so that every refusal seen through this helper also proves its sentence.
        // The expectation is not fatal, so the key is still returned and the caller's own
        // comparison runs too.
        EXPECT_EQ(denied.message(), QStringLiteral("Esta acción necesita autorización."));
        return denied.permission();
    } catch (const PosException& error) {
        // The prefix keeps a refusal for another reason, such as nobody being signed in, from
        // being taken for a permission key.
        return QStringLiteral("refused: ") + error.message();
    }
    return test::kPassed;
}

class PosPermissionsTest : public testing::Test {
protected:
    // One owner, one manager and two waiters. The second waiter is there for the tests in which
    // something belongs to the first: an authorisation given for w1, or an open account, must not
    // serve w2 or be free to the other.
    void SetUp() override {
        store = PosStore::open(temp.path());
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("m1"), StaffRole::manager);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    }

    // The store's own connection, so rows written here and the store's reads meet in the same
    // database without a second handle.
    SQLite::Database& db() { return internal(*store).database(); }
    Employee employee(const QString& id) {
        // The result of the query is dereferenced unchecked, so the id must exist. The employee is
        // a copy of the row as it is now: tests that change permissions first must call this after
        // the UPDATE.
        return Employee::fromRow(*sql::row(db(), "SELECT * FROM employees WHERE id = ?", id));
    }
    // Writes through the database and not through the store, so the tests that use it sign in
    // afterwards, before they ask for a permission.
    void setSettingRow(const char* key, const QString& value) { setOption(db(), key, value); }
    // The keys `can` allows the actor.
    QStringList allowed() const {
        QStringList keys;
        for (const QString& key : kAllKeys) {
            if (store->can(key))
                keys.append(key);
        }
        return keys;
    }

    // Declared before the store, so it is destroyed after it: the store is gone before its
    // temporary database is.
    TempDatabase temp;
    std::unique_ptr<PosStore> store;
};

// A service session cuts the owner and the manager down to the three service keys, while a waiter
// has just those with or without it. Only the keys narrow: the discount limit stays 100 for o1 and
// m1 in service, although "discount" itself is not among the keys left.
TEST_F(PosPermissionsTest, RoleDefaultsAndTheServiceNarrowing) {
    struct Case {
        const char* actor;
        bool service;
        QStringList expected;
        int discountLimit;
    };
    const Case cases[] = {
        {"o1", false, kAllKeys, 100},    {"o1", true, kServiceKeys, 100}, {"m1", false, kAllKeys, 100},
        {"m1", true, kServiceKeys, 100}, {"w1", false, kServiceKeys, 0},  {"w1", true, kServiceKeys, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.actor) + (c.service ? " in service" : " at full rights"));
        signIn(*store, QString::fromLatin1(c.actor));
        // Set in both directions on every pass, because the cases alternate and share one store.
        store->setServiceSession(c.service);
        EXPECT_EQ(allowed(), c.expected);
        EXPECT_EQ(store->discountLimit(), c.discountLimit);
    }

    // The narrowing is the session's: asking about a named employee gives the role's answer.
    const Employee manager = employee(QStringLiteral("m1"));
    // The loop has left w1 signed in with the service session on, so a yes for "refund" can come
    // neither from the actor nor from the narrowed set. A key that does not exist is answered with
    // no, even for a manager.
    EXPECT_TRUE(store->can(QStringLiteral("refund"), &manager));
    EXPECT_FALSE(store->can(QStringLiteral("noSuchKey"), &manager));

    // The service session is ended as well, so the empty list is due to the missing actor alone.
    store->setActor(std::nullopt);
    store->setServiceSession(false);
    EXPECT_TRUE(allowed().isEmpty());
}

// The order counts here too: the members must come out as the 28 keys in their fixed order with
// "discountMax" last, which holds only while the JSON type keeps insertion order.
TEST_F(PosPermissionsTest, RolePermissionsListEveryKeyAndTheDiscountLimit) {
    for (StaffRole role : kStaffRoles) {
        SCOPED_TRACE(staffRoleName(role).toStdString());
        const Json permissions = store->rolePermissions(role);
        QStringList members;
        for (const auto& [key, value] : permissions.items())
            members.append(QString::fromStdString(key));
        EXPECT_EQ(members, kAllKeys + QStringList{"discountMax"});
        EXPECT_EQ(permissions["discountMax"], role == StaffRole::waiter ? 0 : 100);
    }
}

// Tries to take one key through the role rules and a different one through the personal values, so
// that ignoring only one of the two sources would still fail.
TEST_F(PosPermissionsTest, TheOwnerHoldsEveryPermissionWhateverTheRules) {
    setSettingRow("staffRoleRules", R"({"owner": {"refund": false}})");
    db().exec(R"(UPDATE employees SET permissions = '{"drawer": false}' WHERE id = 'o1')");
    signIn(*store, QStringLiteral("o1"));
    EXPECT_EQ(allowed(), kAllKeys);
}

// Permissions are built in layers: role defaults, then role rules, then personal values. Within
// one layer, "reports": false also takes historyTotals, cashBalance and cashReports, except those
// the same map names. With rules {"reports": false, "cashBalance": true} a manager keeps
// cashBalance only; if the personal map then says {"reports": false}, that goes too, since the
// personal map does not name it.
TEST_F(PosPermissionsTest, TakingReportsAwayTakesTheReportViewsThatTheSameMapDoesNotName) {
    struct Case {
        const char* name;
        const char* employee;
        const char* roleRules;
        const char* personal;
        // reports, historyTotals, cashBalance, cashReports
        std::array<bool, 4> expected;
    };
    const Case cases[] = {
        {"manager rules without reports",
         "m1",
         R"({"manager": {"reports": false}})",
         "{}",
         {false, false, false, false}},
        {"waiter rules keeping cash balance",
         "w1",
         R"({"waiter": {"reports": false, "cashBalance": true}})",
         "{}",
         {false, false, true, false}},
        {"manager rules keeping cash balance",
         "m1",
         R"({"manager": {"reports": false, "cashBalance": true}})",
         "{}",
         {false, false, true, false}},
        {"waiter rules granting report views",
         "w1",
         R"({"waiter": {"historyTotals": true, "cashReports": true}})",
         "{}",
         {false, true, false, true}},
        {"personal without reports", "m1", "{}", R"({"reports": false})", {false, false, false, false}},
        {"personal keeping history totals",
         "m1",
         "{}",
         R"({"reports": false, "historyTotals": true})",
         {false, true, false, false}},
        {"personal without reports over rules keeping cash balance",
         "m1",
         R"({"manager": {"reports": false, "cashBalance": true}})",
         R"({"reports": false})",
         {false, false, false, false}},
        // Giving reports back personally does not restore what the rules took with it.
        {"personal reports over rules without reports",
         "m1",
         R"({"manager": {"reports": false}})",
         R"({"reports": true})",
         {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSettingRow("staffRoleRules", QString::fromLatin1(c.roleRules));
        sql::exec(db(), "UPDATE employees SET permissions = ? WHERE id = ?", c.personal, c.employee);
        // Signing in again on every pass makes the actor carry the permissions just written, not
        // those of the case before.
        signIn(*store, QString::fromLatin1(c.employee));
        EXPECT_EQ(store->can(QStringLiteral("reports")), c.expected[0]);
        EXPECT_EQ(store->can(QStringLiteral("historyTotals")), c.expected[1]);
        EXPECT_EQ(store->can(QStringLiteral("cashBalance")), c.expected[2]);
        EXPECT_EQ(store->can(QStringLiteral("cashReports")), c.expected[3]);
        sql::exec(db(), "UPDATE employees SET permissions = '{}' WHERE id = ?", c.employee);
    }
}

// The later layer replaces the limit and does not combine with it: the rules raise the waiter from
// 0 to 15, and the personal 5 then wins.
TEST_F(PosPermissionsTest, DiscountLimitComesFromRulesThenPersonalValues) {
    setSettingRow("staffRoleRules", R"({"waiter": {"discountMax": 15}})");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(store->discountLimit(), 15);

    db().exec(R"(UPDATE employees SET permissions = '{"discountMax": 5}' WHERE id = 'w1')");
    // The actor is already w1, but signs in again because the personal value was written to the
    // row after the first sign-in.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(store->discountLimit(), 5);

    store->setActor(std::nullopt);
    // With nobody signed in, asking for the limit is refused with an exception, whereas can()
    // simply answers no.
    EXPECT_EQ(test::refusalOf([&] { store->discountLimit(); }),
              QStringLiteral("Identifícate antes de continuar."));
}

// A list of words per role sets that role's base cash values: a word present grants its key and a
// word left out takes it. "open,close,move" for a manager therefore removes reports and, with it,
// historyTotals, cashBalance and cashReports, while keys outside the cash area such as refund
// stay. Role rules are laid over the result, so a list with "open" still loses cashOpen to a rule
// that says false.
TEST_F(PosPermissionsTest, LegacyCashListsGiveTheRoleItsBaseCashValues) {
    struct Case {
        const char* name;
        const char* employee;
        const char* setting;
        const char* list;
        const char* roleRules;
        // Only the keys named in these two lists are asked about; a case says nothing of the
        // others.
        QStringList granted;
        QStringList refused;
    };
    const Case cases[] = {
        {"waiter open and move",
         "w1",
         "cashPermissions_waiter",
         "open,move",
         "",
         {"cashOpen", "cashMove"},
         {"cashClose", "reports", "cashReports"}},
        // The list is split at commas only: " move" is not a word of it.
        {"spaces are kept", "w1", "cashPermissions_waiter", "open, move", "", {"cashOpen"}, {"cashMove"}},
        {"manager without reports",
         "m1",
         "cashPermissions_manager",
         "open,close,move",
         "",
         {"cashOpen", "cashClose", "cashMove", "refund", "drawer"},
         {"reports", "historyTotals", "cashBalance", "cashReports"}},
        {"rules lie over the list",
         "w1",
         "cashPermissions_waiter",
         "open,reports",
         R"({"waiter": {"cashOpen": false, "cashClose": true}})",
         {"cashClose", "reports"},
         {"cashOpen", "cashMove"}},
        {"an empty list changes nothing",
         "m1",
         "cashPermissions_manager",
         "",
         "",
         {"cashOpen", "reports"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the list of one role only, so without this the other role's list from
        // an earlier case would still be in the table.
        db().exec("DELETE FROM settings WHERE key LIKE 'cashPermissions_%' OR key = 'staffRoleRules'");
        setSettingRow(c.setting, QString::fromLatin1(c.list));
        setSettingRow("staffRoleRules", QString::fromLatin1(c.roleRules));
        signIn(*store, QString::fromLatin1(c.employee));
        for (const QString& key : c.granted)
            EXPECT_TRUE(store->can(key)) << key.toStdString();
        for (const QString& key : c.refused)
            EXPECT_FALSE(store->can(key)) << key.toStdString();
    }
}

// Goes through the cash operations instead of can(). They take the short word, such as "close",
// and the refusal carries the full key, "cashClose".
TEST_F(PosPermissionsTest, LegacyListIsHonouredByTheCashPermissionTest) {
    setSettingRow("cashPermissions_waiter", QStringLiteral("open,move"));
    signIn(*store, QStringLiteral("w1"));
    CashOperations cash(*store);
    EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(QStringLiteral("open")); }), test::kPassed);
    EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(QStringLiteral("move")); }), test::kPassed);
    EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(QStringLiteral("close")); }),
              QStringLiteral("cashClose"));
}

// The key is compared as exact text: the actor's id and role, two flags of which the second is the
// service session, then one flag per permission in the order of kAllKeys. A key added to that
// list, or moved within it, changes all three expected strings.
TEST_F(PosPermissionsTest, AccessKeyIsTheCompactListOfWhoActsAndWhatTheyMay) {
    EXPECT_EQ(store->accessKey(), QStringLiteral("[null,null,false,false,") +
                                      QStringList(28, QStringLiteral("false")).join(QLatin1Char(',')) +
                                      QStringLiteral("]"));

    // Refund is the twelfth key, so the personal grant shows as the twelfth permission flag, right
    // after reprint.
    db().exec(R"(UPDATE employees SET permissions = '{"refund": true}' WHERE id = 'w1')");
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(store->accessKey(),
              QStringLiteral(
                  "[\"w1\",\"waiter\",false,false,"
                  "false,false,false,false,true,false,true,false,false,false,true,true,false,false,"
                  "false,false,false,false,false,false,false,false,false,false,false,false,false,false]"));

    // Two places change against the string before: the service flag turns true, and refund turns
    // false, because the session narrows a personal grant as well.
    store->setServiceSession(true);
    EXPECT_EQ(store->accessKey(),
              QStringLiteral(
                  "[\"w1\",\"waiter\",false,true,"
                  "false,false,false,false,true,false,true,false,false,false,true,false,false,false,"
                  "false,false,false,false,false,false,false,false,false,false,false,false,false,false]"));
}

// The three employees share one id and differ only in role or personal values, and the questions
// alternate between them. A kept map looked up by id alone would give one of them another's
// answer.
TEST_F(PosPermissionsTest, TheKeptPermissionMapFollowsTheRoleThePersonalValuesAndTheRules) {
    const QString refund = QString::fromLatin1(permission::refund);
    const Employee waiter = signIn(*store, QStringLiteral("w1"));
    const QString before = store->accessKey();
    Employee personal = waiter;
    personal.permissions = Json{{"refund", true}};
    Employee manager = waiter;
    manager.role = StaffRole::manager;
    EXPECT_FALSE(store->can(refund, &waiter));
    EXPECT_TRUE(store->can(refund, &personal));
    // Asked a second time after the other employee, to show that the answer for personal did not
    // replace this one.
    EXPECT_FALSE(store->can(refund, &waiter));
    EXPECT_TRUE(store->can(refund, &manager));
    // Rules copied in without loading them, as a handheld's store takes the terminal's.
    store->caches().permissionRules = Json::parse(R"({"waiter":{"refund":true},"manager":{"refund":false}})");
    // Each answer is now the reverse of the one given before the rules changed, so a map kept from
    // the old rules shows up at once. The actor's own answer and the access key must follow as
    // well.
    EXPECT_TRUE(store->can(refund, &waiter));
    EXPECT_FALSE(store->can(refund, &manager));
    EXPECT_TRUE(store->can(refund));
    EXPECT_NE(store->accessKey(), before);
    // Reading the rules again from the database drops the ones assigned by hand, since no rules
    // were ever stored there, and the access key returns to its first value.
    store->loadPermissionRules();
    EXPECT_FALSE(store->can(refund));
    EXPECT_EQ(store->accessKey(), before);
}

// The authorisation is asked for "drawer" but opens what the supervisor holds, "invoice" included.
// It is tied to the actor it was given for, and it lasts only as long as the caller passes it:
// nothing stays behind in the store.
TEST_F(PosPermissionsTest, AuthorisationLetsEveryKeyOfTheSupervisorThroughForTheSameActorOnly) {
    // Written before the authorisation is made, since employee() below reads the manager's row at
    // that moment.
    db().exec(R"(UPDATE employees SET permissions = '{"refund": false}' WHERE id = 'm1')");
    signIn(*store, QStringLiteral("w1"));
    const OneOffAuthorization authorization = authorizationBy(*store, employee(QStringLiteral("m1")),
                                                              QStringLiteral("w1"), QStringLiteral("drawer"));

    EXPECT_EQ(deniedKey([&] { store->requirePermission(QStringLiteral("drawer")); }),
              QStringLiteral("drawer"));
    // The returned employee is still the waiter: an authorisation lends rights and does not change
    // who acts.
    EXPECT_EQ(store->requirePermission(QStringLiteral("drawer"), &authorization).id, QStringLiteral("w1"));
    EXPECT_EQ(deniedKey([&] { store->requirePermission(QStringLiteral("invoice"), &authorization); }),
              test::kPassed);
    // Only what the supervisor holds.
    EXPECT_EQ(deniedKey([&] { store->requirePermission(QStringLiteral("refund"), &authorization); }),
              QStringLiteral("refund"));
    // The rerun over, the same call is refused again.
    EXPECT_EQ(deniedKey([&] { store->requirePermission(QStringLiteral("drawer")); }),
              QStringLiteral("drawer"));

    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(deniedKey([&] { store->requirePermission(QStringLiteral("drawer"), &authorization); }),
              QStringLiteral("drawer"));

    // A missing actor is refused before the authorisation can help, and with a different error
    // from a denied permission.
    store->setActor(std::nullopt);
    EXPECT_EQ(deniedKey([&] { store->requirePermission(QStringLiteral("drawer"), &authorization); }),
              QStringLiteral("refused: Identifícate antes de continuar."));
}

// The limit is lent together with the right to discount: 30 from m1's personal value, 100 from the
// owner, and 0 from m2, who lacks "discount" and so leaves the waiter's own limit in force. For w2
// the owner's authorisation counts for nothing, as it names w1.
TEST_F(PosPermissionsTest, AuthorisationCarriesTheSupervisorsDiscountLimit) {
    db().exec(R"(UPDATE employees SET permissions = '{"discountMax": 30}' WHERE id = 'm1')");
    addEmployee(db(), QStringLiteral("m2"), StaffRole::manager, QStringLiteral(R"({"discount": false})"));
    signIn(*store, QStringLiteral("w1"));
    const auto byManager = authorizationBy(*store, employee(QStringLiteral("m1")), QStringLiteral("w1"),
                                           QStringLiteral("discount"));
    const auto byOwner = authorizationBy(*store, employee(QStringLiteral("o1")), QStringLiteral("w1"),
                                         QStringLiteral("discount"));
    const auto withoutDiscount = authorizationBy(*store, employee(QStringLiteral("m2")), QStringLiteral("w1"),
                                                 QStringLiteral("drawer"));

    EXPECT_EQ(store->discountLimit(), 0);
    EXPECT_EQ(store->discountLimit(&byManager), 30);
    EXPECT_EQ(store->discountLimit(&byOwner), 100);
    EXPECT_EQ(store->discountLimit(&withoutDiscount), 0);

    signIn(*store, QStringLiteral("w2"));
    EXPECT_EQ(store->discountLimit(&byOwner), 0);
}

// Runs each cash operation through four situations: a manager, a waiter, the same waiter with the
// manager's authorisation, and another waiter holding that same authorisation. It was asked for
// cashOpen, yet it covers all four operations.
TEST_F(PosPermissionsTest, CashPermissionTest) {
    const OneOffAuthorization authorization = authorizationBy(
        *store, employee(QStringLiteral("m1")), QStringLiteral("w1"), QStringLiteral("cashOpen"));
    CashOperations cash(*store);
    // Paired by index with the keys below, so the two lists must keep the same length and order.
    const QStringList operations = {"open", "close", "move", "reports"};
    const QStringList keys = {"cashOpen", "cashClose", "cashMove", "cashReports"};
    const QString passed = test::kPassed;

    for (int i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(operations[i].toStdString());
        signIn(*store, QStringLiteral("m1"));
        EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(operations[i]); }), passed);

        signIn(*store, QStringLiteral("w1"));
        EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(operations[i]); }), keys[i]);
        EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(operations[i], &authorization); }), passed);

        signIn(*store, QStringLiteral("w2"));
        EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(operations[i], &authorization); }), keys[i]);
    }

    // "reports" is the cash report view, not the general report permission.
    setSettingRow("staffRoleRules", R"({"manager": {"reports": true, "cashReports": false}})");
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(QStringLiteral("reports")); }),
              QStringLiteral("cashReports"));

    store->setActor(std::nullopt);
    EXPECT_EQ(deniedKey([&] { cash.requireCashPermission(QStringLiteral("open"), &authorization); }),
              QStringLiteral("refused: Identifícate antes de continuar."));
}

TEST_F(PosPermissionsTest, MovingAnotherEmployeesAccountNeedsMoveOther) {
    addOpenOrder(db(), QStringLiteral("own"), QStringLiteral("w1"));
    addOpenOrder(db(), QStringLiteral("other"), QStringLiteral("w2"));
    // The permission check takes the open transaction's database, so it runs inside one. The
    // refusal has to travel out through transaction() to reach deniedKey, which wraps the whole
    // call.
    const auto check = [&](const char* order) {
        return deniedKey([&] {
            internal(*store).transaction([&](SQLite::Database& tx) {
                internal(*store).requireMovePermission(tx, QString::fromLatin1(order));
            });
        });
    };

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(check("own"), test::kPassed);
    EXPECT_EQ(check("other"), QStringLiteral("moveOther"));
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(check("other"), test::kPassed);
}

struct SaveRefusal {
    const char* name;
    const char* actor;
    bool service;
    StaffRole role;
    const char* permissions;
    // Empty means the map is meant for the role's rules; an id means it is meant for that
    // employee's personal values.
    std::optional<QString> employeeId;
    QString expected;
};

// Covers three kinds of refusal: a map with a bad key, type or limit, a target that does not fit,
// and an actor who may not save. The owner is refused too while in a service session.
TEST_F(PosPermissionsTest, SavingPermissionsRefusesAndLeavesEverythingUnchanged) {
    const QString invalid = QStringLiteral("Permiso no válido.");
    const QString badLimit = QStringLiteral("El límite de descuento debe estar entre 0 y 100.");
    const QString unavailable = QStringLiteral("Empleado no disponible.");
    const SaveRefusal cases[] = {
        {"text instead of a flag", "o1", false, StaffRole::waiter, R"({"refund": "yes"})", {}, invalid},
        {"unknown key", "o1", false, StaffRole::waiter, R"({"teleport": true})", {}, invalid},
        {"limit above 100", "o1", false, StaffRole::waiter, R"({"discountMax": 101})", {}, badLimit},
        {"limit below 0", "o1", false, StaffRole::waiter, R"({"discountMax": -1})", {}, badLimit},
        {"limit not an integer", "o1", false, StaffRole::waiter, R"({"discountMax": 12.5})", {}, badLimit},
        {"a bad member after good ones",
         "o1",
         false,
         StaffRole::manager,
         R"({"refund": true, "drawer": 1})",
         {},
         invalid},
        {"owner role without employee",
         "o1",
         false,
         StaffRole::owner,
         R"({"refund": false})",
         {},
         QStringLiteral("El propietario conserva todos los permisos.")},
        {"employee of another role", "o1", false, StaffRole::waiter, R"({"refund": true})",
         QStringLiteral("m1"), unavailable},
        {"unknown employee", "o1", false, StaffRole::waiter, R"({"refund": true})", QStringLiteral("ghost"),
         unavailable},
        {"a manager",
         "m1",
         false,
         StaffRole::waiter,
         R"({"refund": true})",
         {},
         QStringLiteral("Esta acción necesita un encargado o el propietario.")},
        {"the owner in service",
         "o1",
         true,
         StaffRole::waiter,
         R"({"refund": true})",
         {},
         QStringLiteral(
             "Estás en modo servicio. Entra en Administración con tu PIN completo para esta acción.")},
    };
    // All cases share one store and database, so a row that slipped through in one of them would
    // also fail the cases after it.
    StaffOperations staff(*store);
    for (const SaveRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(*store, QString::fromLatin1(c.actor));
        store->setServiceSession(c.service);
        EXPECT_EQ(test::refusalOf(
                      [&] { staff.saveStaffPermissions(c.role, Json::parse(c.permissions), c.employeeId); }),
                  c.expected);
        EXPECT_EQ(store->setting(QStringLiteral("staffRoleRules")), QString());
        EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), 0);
        // Relies on the fixture's employees starting with an empty map, so any other value must
        // have come from the save under test.
        EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM employees WHERE permissions != '{}'"), 0);
    }
}

// A second save for a role replaces its map and leaves the other role's alone: the waiter's limit
// goes from 10 to 20 while the manager's entry stays. The waiter also keeps first place in the
// text, which the exact comparison depends on.
TEST_F(PosPermissionsTest, SavingRoleRulesUpdatesTheSettingAndTheStoresRules) {
    StaffOperations staff(*store);
    signIn(*store, QStringLiteral("o1"));

    staff.saveStaffPermissions(StaffRole::waiter, Json::parse(R"({"refund": true, "discountMax": 10})"));
    staff.saveStaffPermissions(StaffRole::manager, Json::parse(R"({"drawer": false})"));
    staff.saveStaffPermissions(StaffRole::waiter, Json::parse(R"({"refund": true, "discountMax": 20})"));

    const QString expected =
        QStringLiteral(R"({"waiter":{"refund":true,"discountMax":20},"manager":{"drawer":false}})");
    EXPECT_EQ(store->setting(QStringLiteral("staffRoleRules")), expected);
    // The rules held in memory must match the stored ones straight after the save, with no reload
    // or new sign-in in between.
    EXPECT_EQ(compactJson(store->caches().permissionRules), expected);
    const Employee waiter = employee(QStringLiteral("w1"));
    EXPECT_TRUE(store->can(QStringLiteral("refund"), &waiter));
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(store->discountLimit(), 20);

    // Newest first, so this is the third save. Its detail holds just the map that was passed in,
    // not the whole rule set, and the entity is the role because no employee was named.
    const auto row =
        sql::row(db(), "SELECT actor, entity, detail FROM audit WHERE action = 'staffPermissionsChanged' "
                       "ORDER BY rowid DESC");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("actor").toString(), QStringLiteral("o1"));
    EXPECT_EQ(row->value("entity").toString(), QStringLiteral("waiter"));
    EXPECT_EQ(row->value("detail").toString(), QStringLiteral(R"({"refund":true,"discountMax":20})"));
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit"), 3);
}

// With an employee id the map goes to that employee's row, the role rules stay untouched, and the
// audit entries name the employee instead of the role. The alias is stored without its surrounding
// spaces.
TEST_F(PosPermissionsTest, SavingPersonalPermissionsWritesTheEmployeeRow) {
    StaffOperations staff(*store);
    signIn(*store, QStringLiteral("o1"));

    staff.saveStaffPermissions(StaffRole::waiter, Json::parse(R"({"refund": true})"), QStringLiteral("w1"),
                               QStringLiteral("  Lu  "), 0xFF00FF00);
    // Leaves out the alias and the colour on purpose, so the checks below show that an omitted
    // value does not clear the stored one.
    staff.saveStaffPermissions(StaffRole::waiter, Json::parse(R"({"refund": true, "drawer": true})"),
                               QStringLiteral("w1"));

    const Employee waiter = employee(QStringLiteral("w1"));
    EXPECT_EQ(compactJson(waiter.permissions), QStringLiteral(R"({"refund":true,"drawer":true})"));
    EXPECT_EQ(waiter.alias, QStringLiteral("Lu")); // kept when not given again
    EXPECT_EQ(waiter.color, 0xFF00FF00);
    EXPECT_EQ(store->setting(QStringLiteral("staffRoleRules")), QString());
    EXPECT_EQ(
        countOf(db(),
                "SELECT COUNT(*) FROM audit WHERE entity = 'w1' AND action = 'staffPermissionsChanged'"),
        2);
}

// The owner role is accepted here because an employee is named; without one the same role is
// refused. The session's actor must show the new alias and map without another sign-in.
TEST_F(PosPermissionsTest, SavingOnesOwnPermissionsReReadsTheActor) {
    StaffOperations staff(*store);
    signIn(*store, QStringLiteral("o1"));
    // Switched on beforehand so that the last check can show the save turning it off.
    store->setOwnerAsManager(true);

    staff.saveStaffPermissions(StaffRole::owner, Json::parse(R"({"discountMax": 50})"), QStringLiteral("o1"),
                               QStringLiteral("Jefa"));

    // Fatal, since the lines below dereference the actor.
    ASSERT_TRUE(store->session().actor);
    EXPECT_EQ(store->session().actor->alias, QStringLiteral("Jefa"));
    EXPECT_EQ(compactJson(store->session().actor->permissions), QStringLiteral(R"({"discountMax":50})"));
    EXPECT_FALSE(store->session().ownerWorkingAsManager());
}

} // namespace
