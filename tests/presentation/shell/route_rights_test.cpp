#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/catalogue/catalogue_import_entries.h"
#include "presentation/catalogue/catalogue_screens_entries.h"
#include "presentation/shell/route_rights.h"

#include "presentation/configuration/configuration_actions.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/sale/utilities_model.h"
#include "presentation/utilities/utilities_entries.h"

using namespace norvan;

namespace {

// Who stands at the terminal, and what the default roles give them.
enum class Who { owner, manager, waiter, nobody };

const char* nameOf(Who who) {
    switch (who) {
    case Who::owner:
        return "owner";
    case Who::manager:
        return "manager";
    case Who::waiter:
        return "waiter";
    case Who::nobody:
        return "nobody";
    }
    return "";
}

// What the table should grant, worked out from the default roles alone.
bool granted(Who who, const RouteRight& route) {
    if (who == Who::nobody)
        return false;
    const bool waiter = who == Who::waiter;
    switch (route.need) {
    case RouteNeed::signedIn:
        return true;
    case RouteNeed::permission:
        return !waiter || route.permission == QStringLiteral("history") ||
               route.permission == QStringLiteral("reprint") ||
               route.permission == QStringLiteral("saleTariff");
    case RouteNeed::manager:
    case RouteNeed::cash:
        return !waiter;
    case RouteNeed::owner:
        return who == Who::owner;
    }
    return false;
}

class RouteRightsWalk : public test::SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        openAccount(QStringLiteral("a1"), QStringLiteral("Barra 1"));
        state->features().configEditor = [this](QString, std::optional<Json>) -> QCoro::Task<bool> {
            ++opened;
            co_return false;
        };
        state->wiring().pageOpener = [this](QWidget* page) -> QCoro::Task<void> {
            ++opened;
            delete page;
            co_return;
        };
        state->wiring().sheetOpener = [this](Sheet* sheet) -> QCoro::Task<QVariant> {
            ++opened;
            delete sheet;
            co_return QVariant();
        };
    }

    void become(Who who) {
        if (who == Who::nobody) {
            store->setActor(std::nullopt);
            TerminalAccess::instance().set(store->accessKey());
            reload();
            return;
        }
        signInAs(who == Who::owner ? owner.id : who == Who::manager ? managerId : waiterId);
        state->openSale(QStringLiteral("a1"));
    }

    // Each route of the table, as the screens offer it now, against what `who` should get.
    void walk(Who who, bool inService) {
        const QList<ConfigurationEntry> entries = configurationEntries(*state, {});
        const UtilitiesRequest actions = utilitiesRequest(*state, state->current());
        for (const RouteRight& route : routeRights()) {
            const bool expected = inService && granted(who, route);
            SCOPED_TRACE(route.name.toStdString());
            EXPECT_EQ(state->mayOpen(route.place, route.name), expected);
            switch (route.place) {
            case RoutePlace::section:
                EXPECT_EQ(state->navigation().sectionNames().contains(route.name), expected);
                break;
            case RoutePlace::more:
                EXPECT_EQ(state->navigation().moreDestinations().contains(route.name), expected);
                break;
            case RoutePlace::hub: {
                const bool hub = inService && who != Who::waiter;
                bool live = false;
                bool locked = false;
                for (const ConfigurationEntry& entry : entries) {
                    const bool same = route.name.endsWith(QLatin1Char('-')) ? entry.id.startsWith(route.name)
                                                                            : entry.id == route.name;
                    if (same)
                        (entry.locked ? locked : live) = true;
                }
                // Training entries exist only in their own databases.
                if (route.name.startsWith(QStringLiteral("training")))
                    break;
                EXPECT_EQ(live, expected && hub);
                EXPECT_EQ(locked, hub && !expected && route.need == RouteNeed::owner);
                break;
            }
            case RoutePlace::action:
                for (const UtilityAction& action : actions.actions) {
                    if (action.title == route.name && !expected) {
                        EXPECT_FALSE(action.available());
                    }
                }
                break;
            case RoutePlace::carta:
                if (!expected)
                    refusedCarta(route.name);
                break;
            case RoutePlace::accountOption:
                break;
            }
        }
        // Only what the table names is on offer.
        for (const QString& name : state->navigation().sectionNames())
            EXPECT_TRUE(routeRight(RoutePlace::section, name)) << name.toStdString();
        for (const ConfigurationEntry& entry : entries)
            EXPECT_TRUE(routeRight(RoutePlace::hub, entry.id)) << entry.id.toStdString();
        for (const UtilityAction& action : actions.actions)
            EXPECT_TRUE(!action.available() || routeRight(RoutePlace::action, action.title))
                << action.title.toStdString();
    }

    // A "Tu carta" button the session may not open asks nothing and opens nothing.
    void refusedCarta(const QString& name) {
        const qsizetype asked = prompts.asked().size();
        const int before = opened;
        const Product product = state->data().products.isEmpty() ? Product{} : state->data().products.first();
        const QHash<QString, std::function<QCoro::Task<void>()>> buttons{
            {QStringLiteral("Nuevo artículo"), [this] { return productForm(*state); }},
            {QStringLiteral("Artículo"), [this, product] { return productForm(*state, product); }},
            {QStringLiteral("Opciones del artículo"),
             [this, product] { return productOptions(*state, product); }},
            {QStringLiteral("Nueva familia"), [this] { return familyForm(*state); }},
            {QStringLiteral("Familias"),
             [this] { return catalogueConfigurations(*state, QStringLiteral("family")); }},
            {QStringLiteral("Modificadores"),
             [this] { return catalogueConfigurations(*state, QStringLiteral("modifier")); }},
            {QStringLiteral("Tarifas"),
             [this] { return catalogueConfigurations(*state, QStringLiteral("tariff")); }},
            {QStringLiteral("Destinos"),
             [this] { return catalogueConfigurations(*state, QStringLiteral("destination")); }},
            {QStringLiteral("Exportar CSV"), [this] { return exportCatalogue(*state); }},
            {QStringLiteral("Importar CSV"), [this] { return importCatalogue(*state); }},
            {QStringLiteral("Organizar botonera"), [this] { return openCatalogueButtons(*state, false); }},
            {QStringLiteral("Importar de otro TPV"), [this] { return openCatalogueImport(*state); }},
        };
        ASSERT_TRUE(buttons.contains(name));
        test::awaitTask(buttons.value(name)());
        EXPECT_EQ(prompts.asked().size(), asked);
        EXPECT_EQ(opened, before);
    }

    int opened = 0;
};

} // namespace

TEST_F(RouteRightsWalk, EachRoleAndNobodyBeforeAndAfterALockAndUnderTheChangeOfEmployee) {
    for (const Who who : {Who::owner, Who::manager, Who::waiter, Who::nobody}) {
        SCOPED_TRACE(nameOf(who));
        become(who);
        {
            SCOPED_TRACE("signed in");
            walk(who, who != Who::nobody);
        }
        if (who == Who::nobody)
            continue;
        // The lock and the change of employee: nothing opens while their grid is up, and the same
        // person signed in again gets back what was hers.
        for (const AccessPurpose purpose : {AccessPurpose::lock, AccessPurpose::switchUser}) {
            SCOPED_TRACE(purpose == AccessPurpose::lock ? "locked" : "change of employee");
            const Employee was = *store->session().actor;
            bool walked = false;
            state->wiring().gridOpener = [&](AccessPurpose shown, bool,
                                             QList<Employee>) -> QCoro::Task<void> {
                EXPECT_EQ(shown, purpose);
                EXPECT_FALSE(store->session().actor);
                walk(who, false);
                walked = true;
                test::signIn(*store, was.id);
                TerminalAccess::instance().set(store->accessKey());
                co_return;
            };
            if (purpose == AccessPurpose::lock)
                test::awaitTask(state->suspendSession());
            else
                test::awaitTask(state->sessionWatch().switchEmployee());
            EXPECT_TRUE(walked);
            state->openSale(QStringLiteral("a1"));
            SCOPED_TRACE("after");
            walk(who, true);
        }
    }
}

TEST_F(RouteRightsWalk, EveryRouteOfTheTableIsFoundByItsName) {
    for (const RouteRight& route : routeRights()) {
        const std::optional<RouteRight> found = routeRight(route.place, route.name);
        ASSERT_TRUE(found) << route.name.toStdString();
        EXPECT_EQ(found->need, route.need) << route.name.toStdString();
    }
    EXPECT_TRUE(routeRight(RoutePlace::hub, QStringLiteral("tpv-tema")));
    EXPECT_FALSE(routeRight(RoutePlace::hub, QStringLiteral("secret")));
    EXPECT_FALSE(routeRight(RoutePlace::section, QStringLiteral("Diagnóstico")));
}
