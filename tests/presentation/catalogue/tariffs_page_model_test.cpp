/*
 * Runs the tariffs page against a real store: how each tariff's pricing is summed up, how one is
 * retired in favour of another and restored, and what the page shows when the store refuses or the
 * user lacks the right. The fixture replaces the dialog that asks for a replacement with a
 * scripted answer and notes what it was offered. Rules are written straight to the store, so a
 * test has to load the page again before it can see them.
 */
#include "data/catalogue/tariff_rule_operations.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "presentation/catalogue/tariffs_page_model.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/shell/access_scope.h"

using namespace norvan;

namespace {

// The page over the new business's three tariffs; the replacement dialog answers from a script.
class TariffsPageModelTest : public test::SignedInState {
protected:
    void SetUp() override {
        test::SignedInState::SetUp();
        TariffsPageModel::Dialogs dialogs;
        // Notes the tariff asked about and the ids on offer, then answers at once with
        // `replacement`. Left unset, that stands for a cancelled dialog, so a test must set it
        // before calling retire().
        dialogs.replacement = [this](Json tariff, QList<Json> others) -> QCoro::Task<std::optional<QString>> {
            offered.clear();
            for (const Json& other : others)
                offered.append(jsonTextForm(other["id"]));
            asked = jsonTextForm(tariff["name"]);
            co_return replacement;
        };
        model = std::make_unique<TariffsPageModel>(*store, std::move(dialogs));
        model->load();
    }
    // Each call takes a new operation id, so that two rules set in a row count as separate
    // requests.
    void setRule(const QString& tariff, const QString& base, qint64 cents, bool formats = true) {
        TariffRuleOperations(*store).saveTariffRule(tariff, TariffRule{base, cents, std::nullopt, formats},
                                                    newId());
    }
    // Searches the page's active tariffs as last loaded. A retired or unknown id gives a null
    // value.
    Json tariff(const QString& id) const {
        for (const Json& each : model->tariffs())
            if (jsonTextForm(each["id"]) == id)
                return each;
        return Json();
    }
    QString roomTariff(const QString& name) {
        // The page changes the store, not the signed-in state, so that state has to be reloaded
        // before its rooms are read.
        reload();
        for (const Room& room : state->data().rooms)
            if (room.name == name)
                return room.effectiveTariff();
        return {};
    }

    std::unique_ptr<TariffsPageModel> model;
    std::optional<QString> replacement;
    QStringList offered;
    QString asked;
};

} // namespace

TEST_F(TariffsPageModelTest, SummariesTellHowEachTariffIsPriced) {
    // Terraza's rule leaves out the formats and Salón's includes them. With the same base and
    // amount, the note «sin variantes» is all that tells the two summaries apart.
    setRule(QStringLiteral("terraza"), QStringLiteral("barra"), 20, false);
    setRule(QStringLiteral("salon"), QStringLiteral("barra"), 20);
    model->load();
    EXPECT_EQ(model->summary(tariff(QStringLiteral("barra"))),
              QStringLiteral("Tarifa base · se conserva como respaldo. Puedes renombrarla · precios por "
                             "artículo en Carta"));
    EXPECT_EQ(model->summary(tariff(QStringLiteral("salon"))),
              QStringLiteral("Activa · precio por regla: Barra + 0,20 €"));
    EXPECT_EQ(model->summary(tariff(QStringLiteral("terraza"))),
              QStringLiteral("Activa · precio por regla: Barra + 0,20 € (sin variantes)"));
    // The base is not among the page's tariffs, so its id stands in for the name. -250 basis
    // points read as «- 2,5 %», with the sign set apart as an operator.
    const Json orphan{{"id", "t9"}, {"name", "Noche"}, {"rule", {{"base", "gone"}, {"basisPoints", -250}}}};
    EXPECT_EQ(model->ruleDescription(orphan), QStringLiteral("precio por regla: gone - 2,5 %"));
    EXPECT_FALSE(TariffsPageModel::canRetire(tariff(QStringLiteral("barra"))));
    EXPECT_TRUE(TariffsPageModel::canRetire(tariff(QStringLiteral("terraza"))));
}

TEST_F(TariffsPageModelTest, RetiringMovesTheZonesAndRestoringBringsTheTariffBack) {
    // No replacement is set yet, so this first attempt is cancelled. The retired tariff itself
    // must not be among those offered.
    test::awaitTask(model->retire(tariff(QStringLiteral("terraza"))));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("barra"), QStringLiteral("salon")}));
    EXPECT_EQ(asked, QStringLiteral("Terraza"));
    EXPECT_EQ(model->tariffs().size(), 3); // cancelled: nothing changed
    EXPECT_FALSE(model->busy());

    replacement = QStringLiteral("salon");
    test::awaitTask(model->retire(tariff(QStringLiteral("terraza"))));
    EXPECT_EQ(model->message(), std::nullopt);
    EXPECT_EQ(model->tariffs().size(), 2);
    ASSERT_EQ(model->retired().size(), 1);
    EXPECT_EQ(model->retired().first()["id"], "terraza");
    // The zone that used Terraza now charges by Salón, so no zone is left pointing at a retired
    // tariff.
    EXPECT_EQ(roomTariff(QStringLiteral("Terraza")), QStringLiteral("salon"));

    test::awaitTask(model->restore(QStringLiteral("terraza")));
    EXPECT_EQ(model->tariffs().size(), 3);
    EXPECT_TRUE(model->retired().isEmpty());
    EXPECT_FALSE(model->busy());
}

TEST_F(TariffsPageModelTest, ARefusalIsShownOverTheListAsItWas) {
    // Terraza is priced from Salón, so retiring Salón would leave its rule without a base.
    setRule(QStringLiteral("terraza"), QStringLiteral("salon"), 20);
    model->load();
    replacement = QStringLiteral("terraza"); // offered, though it derives from the retired one
    test::awaitTask(model->retire(tariff(QStringLiteral("salon"))));
    EXPECT_EQ(model->message(),
              QStringLiteral("«Terraza» se calcula a partir de esta tarifa. Quita antes esa "
                             "regla de precio."));
    EXPECT_EQ(model->tariffs().size(), 3);
    // The page has to be released after a refusal as well, or no further action could follow.
    EXPECT_FALSE(model->busy());
}

TEST_F(TariffsPageModelTest, WithoutTheCatalogueRightTheLoadFailsAndTheGuardRefuses) {
    signInAs(waiterId);
    model->load();
    EXPECT_TRUE(model->failed());
    EXPECT_FALSE(accessDecision(*store, QStringLiteral("editCatalogue"), false).allowed);
    signInAs(managerId);
    // The failure belongs to the last load: once a manager has signed in, the same model loads and
    // clears it.
    model->load();
    EXPECT_FALSE(model->failed());
}
