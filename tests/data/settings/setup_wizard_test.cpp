/*
 * Drives the setup wizard through a store and its database and checks who may mark its steps and
 * when it is offered. The fixture signs in an owner, and the tests then change the session, the
 * sales or the wizard's own marks and ask again. The wizard shares the store with the fixture, so
 * a sign-in or mode change made on the store takes effect in its next answer. Statuses are read
 * back from the wizard's state and from the audit table.
 */
#include "data/settings/setup_wizard.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <functional>
#include <gmock/gmock.h>
#include <vector>

using namespace norvan;
using norvan::test::kPassed;
using norvan::test::refusalOf;
using norvan::test::TempDatabase;

namespace {

class SetupAssistant : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        test::addEmployee(db(), QStringLiteral("owner"), StaffRole::owner);
        test::signIn(*store, QStringLiteral("owner"));
    }
    // Gives the database one paid order with its receipt, enough to count as a sale. The receipt
    // refers to order o1, so the order is seeded first.
    void sell() {
        test::seed(db(), test::OrderSeed{.id = QStringLiteral("o1"),
                                         .employeeId = QStringLiteral("owner"),
                                         .status = QStringLiteral("paid")});
        test::seed(db(), test::ReceiptSeed{.id = QStringLiteral("r1"),
                                           .orderId = QStringLiteral("o1"),
                                           .number = QStringLiteral("T-1")});
    }

    SetupWizard wizard{*store};
};

TEST_F(SetupAssistant, StepsAreMarkedByTheOwnerWithAKnownStatus) {
    const QString invalid = QStringLiteral("Paso de la puesta en marcha no válido.");
    // Statuses are matched exactly: "hecha" is refused where "hecho" passes, and so is an empty
    // one. "offered" comes with a good status, so it is refused for not being a step key.
    EXPECT_EQ(refusalOf([&] { wizard.markSetupStep(QStringLiteral("cajon"), QStringLiteral("hecha")); }),
              invalid);
    EXPECT_EQ(refusalOf([&] { wizard.markSetupStep(QStringLiteral("cajon"), QString()); }), invalid);
    EXPECT_EQ(refusalOf([&] { wizard.markSetupStep(QStringLiteral("offered"), QStringLiteral("hecho")); }),
              invalid);
    // A skipped step may still be marked done. The later status replaces the earlier one, but both
    // changes are audited, hence the two rows counted below.
    EXPECT_EQ(refusalOf([&] { wizard.markSetupStep(QStringLiteral("cajon"), QStringLiteral("saltado")); }),
              kPassed);
    EXPECT_EQ(refusalOf([&] { wizard.markSetupStep(QStringLiteral("cajon"), QStringLiteral("hecho")); }),
              kPassed);
    test::signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(refusalOf([&] { wizard.markSetupStep(QStringLiteral("salon"), QStringLiteral("hecho")); }),
              QStringLiteral("Esta acción necesita un encargado o el propietario."));

    // The state lists the steps in a fixed order, with an empty status for those not marked.
    // "salon" is still empty because the manager's attempt was refused.
    const auto state = wizard.setupWizardState();
    ASSERT_EQ(state.size(), 6);
    EXPECT_EQ(state[0], std::make_pair(QStringLiteral("negocio"), QString()));
    EXPECT_EQ(state[2], std::make_pair(QStringLiteral("cajon"), QStringLiteral("hecho")));
    EXPECT_EQ(state[5], std::make_pair(QStringLiteral("salon"), QString()));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'settingChanged' AND "
                                  "entity = 'setupWizard.cajon'"),
              2);
}

TEST_F(SetupAssistant, OfferedToTheFullOwnerUntilFinishedPutAsideOrSoldWithoutAnOffer) {
    EXPECT_TRUE(wizard.shouldOfferSetupWizard());
    sell();
    EXPECT_FALSE(wizard.shouldOfferSetupWizard());
    // The offered mark outweighs the sale: a place that was offered the wizard before selling
    // keeps the offer.
    wizard.markSetupOffered();
    EXPECT_TRUE(wizard.shouldOfferSetupWizard());
    // Closed by the owner with its own button: no longer offered, though unfinished.
    wizard.markSetupPutAside();
    EXPECT_FALSE(wizard.shouldOfferSetupWizard());

    for (const SetupStep& step : SetupWizard::setupWizardSteps())
        wizard.markSetupStep(QString::fromLatin1(step.key), QStringLiteral("saltado"));
    EXPECT_FALSE(wizard.shouldOfferSetupWizard());
}

TEST_F(SetupAssistant, NeverOfferedOutsideTheOwnersFullSessionOnAWorkingDatabase) {
    wizard.markSetupOffered();
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"manager", [&] { test::signIn(*store, QStringLiteral("m1")); }},
        {"service", [&] { store->setServiceSession(true); }},
        {"owner as manager", [&] { store->setActor(store->session().actor->asManager()); }},
        {"nobody", [&] { store->setActor(std::nullopt); }},
        {"training", [&] { store->setTrainingMode(true); }},
        {"demo", [&] { store->setPublicDemo(true); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // Each case starts again from a state in which the wizard is offered, so a refusal can
        // come only from its own change. The service session has no reset here: the sign-in has to
        // end it, or the assertion below stops the next case.
        test::signIn(*store, QStringLiteral("owner"));
        store->setTrainingMode(false);
        store->setPublicDemo(false);
        ASSERT_TRUE(wizard.shouldOfferSetupWizard());
        change();
        EXPECT_FALSE(wizard.shouldOfferSetupWizard());
    }
}

} // namespace
