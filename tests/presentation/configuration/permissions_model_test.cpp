/*
 * Exercises the permissions model against a signed-in store: role rules, discount limits and
 * exceptions for single persons are edited in memory, then checked in the store after a save. A
 * test first puts its settings and sign-in in place, then opens the model, edits it and saves.
 * Results are read back through the store or the staff operations, so they show what was written
 * and not only what the model displays.
 */
#include "data/staff/staff_operations.h"
#include "presentation/configuration/permissions_model.h"
#include "presentation/main/signed_in_state.h"
#include "support/store_fixture.h"

using namespace norvan;

namespace {

// Shares the opening of a loaded model and the reading of the stored role rules.
class PermissionsModelTest : public test::SignedInState {
protected:
    // Loads the model from the store as it is at the time of the call, so settings a test needs
    // must be written before it.
    std::unique_ptr<PermissionsModel> open() {
        auto model = std::make_unique<PermissionsModel>(*store);
        model->load();
        return model;
    }
    // Reads the setting itself, so keys the save left out are missing here even where a default
    // would fill them in.
    Json storedRules() { return parseJson(store->setting(QStringLiteral("staffRoleRules"))); }
};

} // namespace

TEST_F(PermissionsModelTest, DefaultsShowAndAChangeUndoneSavesNothing) {
    auto model = open();
    // Keys are gathered in the order of the groups, so the comparison below fixes their order as
    // well as which ones a waiter has by default.
    QStringList waiter;
    for (const PermissionGroup& group : PermissionsModel::groups()) {
        for (const QString& key : group.keys) {
            EXPECT_TRUE(model->roleAllows(StaffRole::manager, key)) << key.toStdString();
            if (model->roleAllows(StaffRole::waiter, key))
                waiter << key;
        }
    }
    EXPECT_EQ(waiter, (QStringList{QStringLiteral("saleTariff"), QStringLiteral("reprint"),
                                   QStringLiteral("history")}));
    EXPECT_EQ(model->discountMax(StaffRole::manager), 100);
    EXPECT_EQ(model->discountMax(StaffRole::waiter), 0);
    // The default limits already sit at the two ends, 100 and 0, so neither can be stepped further
    // outwards.
    EXPECT_FALSE(model->canStepDiscount(StaffRole::manager, 1));
    EXPECT_FALSE(model->canStepDiscount(StaffRole::waiter, -1));
    for (const Employee& employee : model->employees())
        EXPECT_NE(employee.role, StaffRole::owner);

    // Ticking and unticking leaves the rules at their defaults. The model still counts as unsaved,
    // but the save writes no rules, so the setting stays empty.
    model->setRolePermission(StaffRole::waiter, QStringLiteral("refund"), true);
    model->setRolePermission(StaffRole::waiter, QStringLiteral("refund"), false);
    EXPECT_TRUE(model->unsaved());
    model->save();
    EXPECT_EQ(model->message(), PermissionsModel::saved);
    EXPECT_FALSE(model->unsaved());
    EXPECT_TRUE(store->setting(QStringLiteral("staffRoleRules")).isEmpty());
}

TEST_F(PermissionsModelTest, ReportsOffKeepsTheReportViewsTickedAsExplicitValues) {
    auto model = open();
    // Turning reports off must not take the three report views with it: they stay allowed, and the
    // save writes them as explicit true values.
    model->setRolePermission(StaffRole::manager, QStringLiteral("reports"), false);
    model->stepDiscount(StaffRole::manager, -1);
    model->save();
    const Json manager = storedRules()["manager"];
    EXPECT_EQ(manager["reports"], false);
    for (const char* key : {"historyTotals", "cashBalance", "cashReports"})
        EXPECT_EQ(manager[key], true) << key;
    // One step is 5 points, so the manager's limit goes from 100 to 95.
    EXPECT_EQ(manager["discountMax"], 95);
    EXPECT_TRUE(store->rolePermissions(StaffRole::manager)["cashReports"].get<bool>());
}

TEST_F(PermissionsModelTest, PersonExceptionsCycleAndTwoPersonsSaveTogether) {
    auto model = open();
    ASSERT_GE(model->employees().size(), 2);
    const Employee first = model->employees().at(0);
    const Employee second = model->employees().at(1);
    const QString key = QStringLiteral("refund");
    model->choosePerson(first.id);
    const QString followed = model->personText(key);
    EXPECT_TRUE(followed.startsWith(QStringLiteral("Rol: ")));
    QStringList seen;
    // Three steps make a full round: from following the role to yes, to no, and back to the text
    // that names the role's value.
    for (int i = 0; i < 3; ++i) {
        model->cyclePerson(key);
        seen << model->personText(key);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Sí"), QStringLiteral("No"), followed}));
    // The loop ended on following the role, so a single step gives yes again.
    model->cyclePerson(key); // yes for the first
    model->choosePerson(second.id);
    model->cyclePerson(key);
    model->cyclePerson(key); // no for the second
    model->choosePerson(first.id);
    EXPECT_EQ(model->personText(key), QStringLiteral("Sí")); // kept while another was chosen
    model->save();
    EXPECT_EQ(model->message(), PermissionsModel::saved);
    QHash<QString, Json> stored;
    for (const Employee& employee : StaffOperations(*store).employees())
        stored.insert(employee.id, employee.permissions);
    // One save writes the exceptions of both persons, including the one who is not chosen at that
    // moment.
    EXPECT_EQ(stored.value(first.id)["refund"], true);
    EXPECT_EQ(stored.value(second.id)["refund"], false);
}

TEST_F(PermissionsModelTest, UnderAnOlderCashListItsKeysAreAlwaysStored) {
    // These lists give the waiter the opening of the cash and leave cash moves out of the
    // manager's rights, the reverse of the built-in defaults. They are set before the sign-in and
    // the load.
    test::setOption(db(), "cashPermissions_waiter", "open");
    test::setOption(db(), "cashPermissions_manager", "open,close,reports");
    signInAs(owner.id);
    auto model = open();
    EXPECT_TRUE(model->roleAllows(StaffRole::waiter, QString::fromLatin1(permission::cashOpen)));
    EXPECT_FALSE(model->roleAllows(StaffRole::manager, QString::fromLatin1(permission::cashMove)));
    // Both back to their built-in defaults, which the older lists contradict.
    model->setRolePermission(StaffRole::waiter, QString::fromLatin1(permission::cashOpen), false);
    // Although both values equal the built-in defaults, they have to be stored: left out, the
    // older lists would decide again.
    model->setRolePermission(StaffRole::manager, QString::fromLatin1(permission::cashMove), true);
    model->save();
    EXPECT_EQ(model->message(), PermissionsModel::saved);

    signInAs(owner.id); // the rules as the next sign-in reads them
    const auto employeeOf = [&](const QString& id) {
        for (const Employee& employee : StaffOperations(*store).employees())
            if (employee.id == id)
                return employee;
        // An unknown id gives a default employee instead of failing here.
        return Employee();
    };
    const Employee waiter = employeeOf(waiterId);
    const Employee manager = employeeOf(managerId);
    EXPECT_FALSE(store->can(QString::fromLatin1(permission::cashOpen), &waiter));
    EXPECT_TRUE(store->can(QString::fromLatin1(permission::cashMove), &manager));
    // Closing was not edited, so each role keeps what its older list says: the manager's has
    // "close", the waiter's does not.
    EXPECT_TRUE(store->can(QString::fromLatin1(permission::cashClose), &manager));
    EXPECT_FALSE(store->can(QString::fromLatin1(permission::cashClose), &waiter));
}

TEST_F(PermissionsModelTest, DiscountStepsStopAtTheirEndsAndAPersonsLimitSurvives) {
    // Both limits lie less than one step from an end: 98 + 5 is held at 100, and 3 - 5 is held at
    // 0.
    test::setOption(db(), "staffRoleRules",
                    "{\"manager\": {\"discountMax\": 3}, \"waiter\": {\"discountMax\": 98}}");
    // The waiter gets a personal limit of 20, which the later save of another exception must leave
    // alone.
    StaffOperations(*store).saveStaffPermissions(StaffRole::waiter, Json{{"discountMax", 20}}, waiterId);
    StaffOperations(*store).setEmployeeActive(managerId, false);
    signInAs(owner.id);
    auto model = open();
    model->stepDiscount(StaffRole::waiter, 1);
    model->stepDiscount(StaffRole::manager, -1);
    EXPECT_EQ(model->discountMax(StaffRole::waiter), 100);
    EXPECT_EQ(model->discountMax(StaffRole::manager), 0);
    EXPECT_FALSE(model->canStepDiscount(StaffRole::waiter, 1));
    EXPECT_FALSE(model->canStepDiscount(StaffRole::manager, -1));
    ASSERT_EQ(model->employees().size(), 1); // neither the owner nor an inactive manager
    model->choosePerson(waiterId);
    model->cyclePerson(QString::fromLatin1(permission::refund));
    model->save();
    EXPECT_EQ(model->message(), PermissionsModel::saved);
    // The refund exception is added beside the personal limit. Taking the last employee relies on
    // the waiter closing the list.
    EXPECT_EQ(StaffOperations(*store).employees().last().permissions,
              (Json{{"discountMax", 20}, {"refund", true}}));
}
