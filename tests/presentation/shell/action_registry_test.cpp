/*
 * Checks that the shared action registry agrees with the tables beside it: the permission keys,
 * the route rights and the fixed button names. The first test walks the registry's shared instance
 * section by section, so an entry added in one table and forgotten in another fails here. The
 * second fills a registry of its own to test ordering, duplicates and lookup, which leaves the
 * shared one untouched.
 */
#include "data/store/staff_permission_keys.h"
#include "presentation/shell/action_registry.h"
#include "presentation/shell/fixed_buttons.h"
#include "presentation/shell/route_rights.h"
#include "support/owner_store_fixture.h"

using namespace norvan;

namespace {

using ActionRegistryTest = test::OwnerStoreFixture;

// Every action names a permission the store knows, the rights table agrees with it, and no id
// is taken twice in a section.
TEST_F(ActionRegistryTest, EveryPermissionIsOneOfTheStoresRules) {
    test::ScriptedMainContext context(*store, prompts);
    const QList<RegisteredAction>& all = ActionRegistry::instance().all();
    // With an empty registry the loop below would pass without checking anything.
    ASSERT_FALSE(all.isEmpty());
    QSet<QString> seen;
    for (const RegisteredAction& action : all) {
        const QString label = action.labelIn(context);
        SCOPED_TRACE(label.toStdString());
        EXPECT_TRUE(action.run) << "an action that runs nothing";
        EXPECT_TRUE(action.permission.isEmpty() || isStaffPermissionKey(action.permission))
            << action.permission.toStdString();
        // The section number is part of the key, so one id may stand in two sections but not twice
        // in the same one.
        const QString key = QString::number(int(action.section)) + QLatin1Char('/') + action.id;
        EXPECT_FALSE(seen.contains(key));
        seen.insert(key);
        // Utilities are looked up in the rights table by the label they show; the hub's actions
        // further down are looked up by id.
        if (action.section != ActionSection::utilities)
            continue;
        const std::optional<RouteRight> right = routeRight(RoutePlace::action, label);
        ASSERT_TRUE(right) << "no right for the entry";
        if (right->need == RouteNeed::permission) {
            EXPECT_EQ(action.permission, right->permission);
        }
    }
    // "Más" offers what the table has rights for, in its order.
    QStringList more;
    for (const RegisteredAction& action : ActionRegistry::instance().section(ActionSection::more))
        more << action.id;
    EXPECT_EQ(more, routeNames(RoutePlace::more));
    QStringList fixed;
    for (const RegisteredAction& action : ActionRegistry::instance().section(ActionSection::fixed))
        fixed << action.id;
    EXPECT_EQ(fixed, FixedButtons::names());
    // Every action of the hub is one of its entries' ids.
    for (const RegisteredAction& action : ActionRegistry::instance().section(ActionSection::hub)) {
        const std::optional<RouteRight> right = routeRight(RoutePlace::hub, action.id);
        ASSERT_TRUE(right) << action.id.toStdString();
        if (right->need == RouteNeed::permission) {
            EXPECT_EQ(action.permission, right->permission) << action.id.toStdString();
        }
    }
}

TEST_F(ActionRegistryTest, ASectionKeepsItsOrder) {
    ActionRegistry registry;
    // No section is given, so these entries land in the default one, which is read back below as
    // utilities.
    const auto add = [&registry](const char* id, int order) {
        registry.add({.id = QString::fromLatin1(id),
                      .order = order,
                      .run = [](MainContext&) -> QCoro::Task<void> { co_return; }});
    };
    // Added as 20, 10, 20 and expected as a, b, c: the lower order goes first, and b and c, equal
    // at 20, keep the order they were added in.
    add("b", 20);
    add("a", 10);
    add("c", 20);
    registry.add({.id = QStringLiteral("a"), .section = ActionSection::more});
    QStringList ids;
    for (const RegisteredAction& action : registry.section(ActionSection::utilities))
        ids << action.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // A new order does not make b a new entry: its id is already taken in this section.
    EXPECT_THROW(add("b", 30), std::logic_error);
    EXPECT_TRUE(registry.find(ActionSection::more, QStringLiteral("a")));
    EXPECT_FALSE(registry.find(ActionSection::more, QStringLiteral("b")));
}

} // namespace
