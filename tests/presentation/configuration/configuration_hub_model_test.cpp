/*
 * Exercises the model behind the configuration hub without any widgets: the chosen group, the
 * search text, the open page and the running action. Entries come either from configurationEntries
 * for a given profile or from the two small builders here. Pages and actions both go through
 * open(), a coroutine that the tests await, except where an action has to be held halfway to see
 * what happens meanwhile.
 */
#include "domain/pos_exception.h"
#include "presentation/configuration/configuration_entries.h"
#include "presentation/configuration/configuration_hub_model.h"
#include "presentation/prompts/scripted_prompts.h"
#include "support/await_task.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The manager flag is set and each permission is refused whatever the role, so the cases differ
// only by role and cash access.
ConfigurationContext profile(StaffRole role, bool cash) {
    ConfigurationContext context;
    Employee employee;
    employee.role = role;
    context.employee = employee;
    context.manager = true;
    context.cashAccess = cash;
    context.can = [](const QString&) { return false; };
    return context;
}

ConfigurationEntry action(const QString& id, const QString& group, ConfigurationEntry::Action run) {
    ConfigurationEntry entry;
    entry.id = id;
    entry.group = group;
    entry.title = id;
    entry.action = std::move(run);
    return entry;
}

ConfigurationEntry page(const QString& id, const QString& group, const QString& title) {
    ConfigurationEntry entry;
    entry.id = id;
    entry.group = group;
    entry.title = title;
    // The builder yields no widget. That is enough here, because the model only has to see that
    // the entry has a page.
    entry.page = [](QWidget*) { return nullptr; };
    return entry;
}

} // namespace

TEST(ConfigurationHubModelTest, StartsOnTheFirstGroupTheProfileCanUse) {
    // The owner block is locked for a manager, so "Negocio" offers nothing usable and is passed
    // over. Cash access unlocks the way to the cash, which makes "Caja y cobros" the first group;
    // without it "Personal y permisos" comes first.
    const QList<std::tuple<const char*, ConfigurationContext, QString>> cases{
        {"owner", profile(StaffRole::owner, true), QStringLiteral("Negocio")},
        {"manager with cash", profile(StaffRole::manager, true), QStringLiteral("Caja y cobros")},
        {"manager without cash", profile(StaffRole::manager, false), QStringLiteral("Personal y permisos")}};
    for (const auto& [name, context, group] : cases) {
        const ConfigurationHubModel model(configurationEntries(context, {}));
        EXPECT_EQ(model.selectedGroup(), group) << name;
        // Locked entries and single options never show in a group list.
        for (const QString& shown : model.shownGroups()) {
            // A second model over the same entries does the browsing, because selecting a group
            // changes the model and the one under test is const.
            ConfigurationHubModel browse(model.entries());
            browse.selectGroup(shown);
            for (const ConfigurationEntry& entry : browse.results())
                EXPECT_FALSE(entry.locked || entry.option) << entry.id.toStdString();
        }
    }
}

TEST(ConfigurationHubModelTest, ThePageOfASearchResultGoesBackToItsGroup) {
    // One page in each of two groups: ending up in the second group's list shows that opening the
    // page moved the selection.
    ConfigurationHubModel model(
        {page(QStringLiteral("business"), QStringLiteral("Negocio"), QStringLiteral("Datos")),
         page(QStringLiteral("cutoff"), QStringLiteral("Caja y cobros"), QStringLiteral("Corte"))});
    // Only the title "Corte" matches, which gives the singular "1 coincidencia"; the search for
    // "zzz" further down checks the plural used for zero.
    model.setSearchText(QStringLiteral("corte"));
    EXPECT_EQ(model.heading(), QStringLiteral("Resultados en toda la configuración"));
    EXPECT_EQ(model.subheading(), QStringLiteral("1 coincidencia"));
    test::awaitTask(model.open(QStringLiteral("cutoff")));
    EXPECT_FALSE(model.searching());
    EXPECT_EQ(model.selectedGroup(), QStringLiteral("Caja y cobros"));
    ASSERT_TRUE(model.openEntry());
    // Its link reads "Configuración › Caja y cobros": back leads to that group's list.
    model.back();
    EXPECT_FALSE(model.searching());
    EXPECT_FALSE(model.openEntry());
    EXPECT_EQ(model.heading(), QStringLiteral("Caja y cobros"));
    EXPECT_EQ(model.results().size(), 1);

    // Typing closes an open page; clearing then shows the group list, not the page.
    test::awaitTask(model.open(QStringLiteral("cutoff")));
    model.setSearchText(QStringLiteral("zzz"));
    EXPECT_EQ(model.subheading(), QStringLiteral("0 coincidencias"));
    EXPECT_TRUE(model.results().isEmpty());
    model.clearSearch();
    EXPECT_FALSE(model.openEntry());
    EXPECT_EQ(model.results().size(), 1);
    // The page's group stays chosen: its list and subtitle show.
    EXPECT_EQ(model.heading(), QStringLiteral("Caja y cobros"));
    EXPECT_EQ(model.subheading(), QStringLiteral("Pagos y comportamiento del cajón"));
}

TEST(ConfigurationHubModelTest, OneActionRunsAtATimeAndItsFailureIsTold) {
    // These three objects are declared before the model because its actions and the connected slot
    // hold references to them, so they have to outlive it.
    ScriptedPrompts prompts;
    int others = 0;
    QStringList failures;
    ConfigurationHubModel model(
        {action(QStringLiteral("slow"), QStringLiteral("Negocio"),
                [&prompts]() -> QCoro::Task<void> {
                    // With no scripted answer the action stays suspended here. A coroutine lambda
                    // reads its captures from the closure object, so the entry's action must stay
                    // alive until it resumes.
                    if (!co_await prompts.confirm(ConfirmRequest{}))
                        throw PosException(QStringLiteral("No tienes permiso para esta sección."));
                }),
         action(QStringLiteral("other"), QStringLiteral("Negocio"), [&others]() -> QCoro::Task<void> {
             ++others;
             throw std::runtime_error("boom");
             // Never reached, but it makes the lambda a coroutine. The exception then travels
             // inside the task and appears when that is awaited; without this line the call itself
             // would throw.
             co_return;
         })});
    QObject::connect(&model, &ConfigurationHubModel::failed,
                     [&failures](const QString& sentence) { failures << sentence; });
    // The task is kept without being awaited, so it runs up to the confirmation and waits there
    // while the second entry is tried.
    auto running = model.open(QStringLiteral("slow"));
    ASSERT_TRUE(prompts.waiting());
    EXPECT_EQ(model.runningEntryId(), QStringLiteral("slow"));
    // Opening another entry meanwhile finishes at once without running or queueing it, so others
    // stays 0.
    test::awaitTask(model.open(QStringLiteral("other")));
    EXPECT_EQ(others, 0);
    // A null answer counts as declining, which leads the action to its PosException.
    prompts.answer(QVariant());
    test::awaitTask(std::move(running));
    // The running entry is cleared after a failure too; otherwise no further action could start.
    EXPECT_FALSE(model.runningEntryId());
    test::awaitTask(model.open(QStringLiteral("other")));
    EXPECT_EQ(others, 1);
    // The text of a PosException is passed on as it stands, while any other exception gives the
    // general sentence, so "boom" never reaches the user.
    EXPECT_EQ(failures, (QStringList{QStringLiteral("No tienes permiso para esta sección."),
                                     ConfigurationHubModel::openFailed}));
}
