/*
 * Checks the permissions page model through its whole cycle of load, edit and save on a signed-in
 * store. Role rules and the exceptions of single persons are held in the model until the save,
 * after which the tests read the stored setting or the employees again. The cases cover an edit
 * that cancels itself out, rules that must be written explicitly, and edits to two persons in one
 * save.
 */
#include "data/staff/staff_operations.h"
#include "presentation/configuration/permissions_page_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

class PermissionsPageModelTest : public test::SignedInState {
protected:
    // Hands back a model that is already loaded; the tests go straight to reading and editing it.
    std::unique_ptr<PermissionsPageModel> open() {
        auto model = std::make_unique<PermissionsPageModel>(*store);
        model->load();
        return model;
    }
    // Bypasses the model, so it shows just the keys that the save wrote.
    Json storedRules() { return parseJson(store->setting(QStringLiteral("staffRoleRules"))); }
};

} // namespace

TEST_F(PermissionsPageModelTest, DefaultsShowAndAChangeUndoneSavesNothing) {
    auto model = open();
    QStringList waiter;
    for (const PermissionGroup& group : PermissionsPageModel::groups()) {
        for (const QString& key : group.keys) {
            // A manager has each listed permission by default, while the waiter's few are
            // collected for an exact comparison.
            EXPECT_TRUE(model->roleAllows(StaffRole::manager, key)) << key.toStdString();
            if (model->roleAllows(StaffRole::waiter, key))
                waiter << key;
        }
    }
    EXPECT_EQ(waiter, (QStringList{QStringLiteral("saleTariff"), QStringLiteral("reprint"),
                                   QStringLiteral("history")}));
    EXPECT_EQ(model->discountMax(StaffRole::manager), 100);
    EXPECT_EQ(model->discountMax(StaffRole::waiter), 0);
    EXPECT_FALSE(model->canStepDiscount(StaffRole::manager, 1));
    EXPECT_FALSE(model->canStepDiscount(StaffRole::waiter, -1));
    for (const Employee& employee : model->employees())
        EXPECT_NE(employee.role, StaffRole::owner);

    model->setRolePermission(StaffRole::waiter, QStringLiteral("refund"), true);
    // Back at the default there is nothing to write, yet the model reports unsaved changes until
    // the save has run.
    model->setRolePermission(StaffRole::waiter, QStringLiteral("refund"), false);
    EXPECT_TRUE(model->unsaved());
    model->save();
    EXPECT_EQ(model->message(), PermissionsPageModel::saved);
    EXPECT_FALSE(model->unsaved());
    EXPECT_TRUE(store->setting(QStringLiteral("staffRoleRules")).isEmpty());
}

TEST_F(PermissionsPageModelTest, ReportsOffKeepsTheReportViewsTickedAsExplicitValues) {
    auto model = open();
    // The report views stay allowed on their own, so they appear in the stored rules as true next
    // to reports as false.
    model->setRolePermission(StaffRole::manager, QStringLiteral("reports"), false);
    model->stepDiscount(StaffRole::manager, -1);
    model->save();
    const Json manager = storedRules()["manager"];
    EXPECT_EQ(manager["reports"], false);
    for (const char* key : {"historyTotals", "cashBalance", "cashReports"})
        EXPECT_EQ(manager[key], true) << key;
    // A step down from the default 100 takes off 5.
    EXPECT_EQ(manager["discountMax"], 95);
    EXPECT_TRUE(store->rolePermissions(StaffRole::manager)["cashReports"].get<bool>());
}

TEST_F(PermissionsPageModelTest, PersonExceptionsCycleAndTwoPersonsSaveTogether) {
    auto model = open();
    // Two different persons are needed; the assertion stops the test before the list is indexed
    // beyond its end.
    ASSERT_GE(model->employees().size(), 2);
    const Employee first = model->employees().at(0);
    const Employee second = model->employees().at(1);
    const QString key = QStringLiteral("refund");
    model->choosePerson(first.id);
    // Kept to compare with later: it is the text shown while the person has no exception and
    // follows the role.
    const QString followed = model->personText(key);
    EXPECT_TRUE(followed.startsWith(QStringLiteral("Rol: ")));
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        model->cyclePerson(key);
        seen << model->personText(key);
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Sí"), QStringLiteral("No"), followed}));
    model->cyclePerson(key); // yes for the first
    model->choosePerson(second.id);
    model->cyclePerson(key);
    // The first step gives yes and the second gives no.
    model->cyclePerson(key); // no for the second
    model->choosePerson(first.id);
    // Choosing another person must not drop the pending exception of the one before.
    EXPECT_EQ(model->personText(key), QStringLiteral("Sí")); // kept while another was chosen
    model->save();
    EXPECT_EQ(model->message(), PermissionsPageModel::saved);
    QHash<QString, Json> stored;
    for (const Employee& employee : StaffOperations(*store).employees())
        stored.insert(employee.id, employee.permissions);
    EXPECT_EQ(stored.value(first.id)["refund"], true);
    EXPECT_EQ(stored.value(second.id)["refund"], false);
}
