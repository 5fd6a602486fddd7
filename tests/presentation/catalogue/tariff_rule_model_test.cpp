/*
 * Drives the dialog model that prices one tariff from another, by an amount in cents or by a
 * percentage. Choosing a kind and typing an amount builds a rule; after a pause the store previews
 * it, and only a previewed rule can be saved, under an operation id that belongs to that request.
 * The fixture wraps the store's preview and save calls to count them, record the ids and simulate
 * a lost answer, while manual timers let the tests step through the pause. The last test swaps the
 * store's preview for fixed figures to check the wording alone.
 */
#include "data/catalogue/catalogue_operations.h"
#include "domain/ids.h"
#include "presentation/catalogue/tariff_rule_model.h"
#include "presentation/main/signed_in_state.h"
#include "support/manual_timers.h"

using namespace norvan;
using Kind = TariffRuleModel::Kind;

namespace {

// The rule key is left out when there is no rule, the shape of a tariff priced by hand.
Json tariff(const char* id, const char* name, std::optional<Json> rule = {}) {
    Json map{{"id", id}, {"name", name}};
    if (rule)
        map["rule"] = *rule;
    return map;
}

// The rule dialog of Terraza over the new business's tariffs and two products; the store's calls
// are counted, and a save can lose its answer after the store committed.
class TariffRuleModelTest : public test::SignedInState {
protected:
    void SetUp() override {
        test::SignedInState::SetUp();
        CatalogueOperations catalogue(*store);
        const QString family =
            catalogue.saveCatalogueFamily(QStringLiteral("Cervezas"), QStringLiteral("barra"), 0xFF3368A5);
        // Prices are in cents and chosen so that a rule of Barra + 0,30 € moves Terraza on both
        // products: Caña from 250 to 230 and Café from 170 to 180.
        catalogue.saveCatalogueProduct(family, QStringLiteral("Caña"),
                                       Json{{"barra", 200}, {"salon", 220}, {"terraza", 250}}, 10);
        catalogue.saveCatalogueProduct(family, QStringLiteral("Café"),
                                       Json{{"barra", 150}, {"salon", 160}, {"terraza", 170}}, 10);
    }
    // Opens the dialog for `edited`. Without a list of tariffs it gets Barra and Salón beside the
    // edited one, so there are bases to choose from. The calls refer to this fixture and its
    // store, so the model must not outlive the test.
    std::unique_ptr<TariffRuleModel> dialog(Json edited, QList<Json> tariffs = {}) {
        if (tariffs.isEmpty())
            tariffs = {tariff("barra", "Barra"), tariff("salon", "Salón"), edited};
        TariffRuleModel::Calls calls;
        PosStore* shared = store.get();
        calls.preview = [this, shared](const QString& id, const std::optional<TariffRule>& rule) {
            ++previews;
            return TariffRuleOperations(*shared).tariffRulePreview(id, rule);
        };
        calls.save = [this, shared](const QString& id, const std::optional<TariffRule>& rule,
                                    const QString& operation, bool keep) {
            // Recorded before the store is called, so an attempt counts even when it fails.
            sentIds.append(operation);
            TariffRuleOperations(*shared).saveTariffRule(id, rule, operation, keep);
            if (loseAnswer) {
                // Cleared before throwing, so that one attempt loses its answer and the next goes
                // through.
                loseAnswer = false;
                throw std::runtime_error("connection lost");
            }
        };
        return std::make_unique<TariffRuleModel>(*store, std::move(edited), std::move(tariffs), timers,
                                                 calls);
    }
    // Reads Terraza's rule from the store, not from the model, so the tests see what was really
    // saved. It is empty when the tariff is not among the stored ones.
    std::optional<TariffRule> storedRule() {
        for (const Json& each : CatalogueOperations(*store).configurations(QStringLiteral("tariff")))
            if (each["id"] == "terraza")
                return TariffRule::fromJson(each.value("rule", Json()));
        return std::nullopt;
    }

    test::ManualTimers timers;
    int previews = 0;
    QStringList sentIds;
    bool loseAnswer = false;
};

} // namespace

TEST_F(TariffRuleModelTest, StoredRulesStartAsTheirAmountText) {
    // A hundred basis points are one percent: 1250 becomes «12,5» and 1 becomes «0,01».
    // Percentages drop trailing zeros, whereas cents keep two decimals, so -20 is «-0,20».
    const std::vector<std::pair<Json, QString>> cases{
        {Json{{"base", "barra"}, {"cents", -20}}, QStringLiteral("-0,20")},
        {Json{{"base", "barra"}, {"basisPoints", 1000}}, QStringLiteral("10")},
        {Json{{"base", "barra"}, {"basisPoints", -500}}, QStringLiteral("-5")},
        {Json{{"base", "barra"}, {"basisPoints", 1250}}, QStringLiteral("12,5")},
        {Json{{"base", "barra"}, {"basisPoints", 1}}, QStringLiteral("0,01")},
    };
    for (const auto& [rule, text] : cases)
        EXPECT_EQ(dialog(tariff("terraza", "Terraza", rule))->amount(), text) << rule.dump();
    // A tariff without a rule opens with kind none, yet a base and an amount are already filled in
    // for when a kind is chosen.
    auto fresh = dialog(tariff("terraza", "Terraza"));
    EXPECT_EQ(std::tuple(fresh->kind(), fresh->base(), fresh->amount()),
              std::tuple(Kind::none, std::optional(QStringLiteral("barra")), QStringLiteral("0,20")));
    EXPECT_FALSE(fresh->canSave()); // nothing to remove
}

TEST_F(TariffRuleModelTest, TheAmountBuildsTheRuleOrItsSentence) {
    struct Case {
        Kind kind;
        const char* typed;
        std::optional<qint64> cents;
        std::optional<qint64> basisPoints;
        QString error;
    };
    const QString euros = QStringLiteral("Escribe el importe, por ejemplo 0,20.");
    const QString percent = QStringLiteral("Escribe el porcentaje, por ejemplo 10.");
    // Euros take a typographic minus and spaces around the sign, but no thousands separator.
    // Percentages take a comma or a point and round halves up to whole basis points: 12,345 is
    // 1234.5 and gives 1235, 1,005 is 100.5 and gives 101. The latter needs decimal arithmetic,
    // because 1.005 × 100 in floating point falls just short of 100.5.
    const std::vector<Case> cases{
        {Kind::euros, "−0,20", -20, {}, {}},       {Kind::euros, " - 1,5 ", -150, {}, {}},
        {Kind::euros, "1.000,00", {}, {}, euros},  {Kind::euros, "abc", {}, {}, euros},
        {Kind::percent, "+5", {}, 500, {}},        {Kind::percent, "12,345", {}, 1235, {}},
        {Kind::percent, "1,005", {}, 101, {}},     {Kind::percent, "-12.5", {}, -1250, {}},
        {Kind::percent, "1e3", {}, {}, percent},   {Kind::percent, "", {}, {}, percent},
        {Kind::percent, "1,2,3", {}, {}, percent},
    };
    auto model = dialog(tariff("terraza", "Terraza"));
    for (const Case& each : cases) {
        // The kind goes first because choosing one can replace the amount, which would overwrite
        // the typed text.
        model->chooseKind(each.kind);
        model->setAmount(QString::fromUtf8(each.typed));
        const TariffRuleModel::Built built = model->build();
        SCOPED_TRACE(each.typed);
        EXPECT_EQ(built.error.value_or(QString()), each.error);
        if (each.error.isEmpty()) {
            ASSERT_TRUE(built.rule);
            // Basis points are present only in a percentage rule, which is how the two kinds are
            // told apart; its cents are then plain zero.
            EXPECT_EQ(built.rule->basisPoints, each.basisPoints);
            EXPECT_EQ(built.rule->cents, each.cents.value_or(0));
        }
    }
    // Past 64 bits the magnitude saturates and the store's own bounds answer.
    model->setAmount(QStringLiteral("99999999999999999999"));
    // The model is still on percentages from the last case. The refusal comes from the preview
    // call, so it shows only once the pause is over.
    timers.advance(TariffRuleModel::kPreviewDelayMs);
    EXPECT_THAT(model->error().value_or(QString()).toStdString(),
                testing::StartsWith("La regla no es razonable: "));
    EXPECT_FALSE(model->canSave());
}

TEST_F(TariffRuleModelTest, TypingPreviewsOnceAfterAPauseAndSavesOnlyWhatWasPreviewed) {
    auto model = dialog(tariff("terraza", "Terraza"));
    EXPECT_EQ(previews, 1); // at once when it opens
    model->chooseKind(Kind::euros);
    // Five edits without a pause must cost one preview, not five, and it has to be of the last
    // text.
    for (const char* typed : {"0", "0,", "0,3", "0,30", "0,3"})
        model->setAmount(QString::fromUtf8(typed));
    // One millisecond short of the delay nothing may have been asked; the single millisecond added
    // below completes it.
    timers.advance(TariffRuleModel::kPreviewDelayMs - 1);
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(model->canSave()); // the preview shown is of another rule
    EXPECT_FALSE(test::awaitTask(model->save()));
    timers.advance(1);
    EXPECT_EQ(previews, 2);
    ASSERT_TRUE(model->preview());
    EXPECT_EQ(model->headline(), QStringLiteral("2 de 2 artículos cambian de precio en Terraza:"));
    // Barra's 2,00 € plus 0,30 € is 2,30 €, against the 2,50 € that Terraza charged so far.
    EXPECT_TRUE(model->sampleLines().contains(QStringLiteral("· Caña: 2,50 € pasa a 2,30 €")));
    EXPECT_EQ(model->keepOffered(), 2);
    EXPECT_EQ(model->summary(), QStringLiteral("Terraza = Barra + 0,30 €"));

    model->setKeep(true);
    EXPECT_TRUE(model->canSave()); // the keep choice starts no preview
    EXPECT_TRUE(test::awaitTask(model->save()));
    // The stored rule reads: base, 30 cents, no basis points, and formats included, which is the
    // dialog's default.
    EXPECT_EQ(storedRule(), (TariffRule{QStringLiteral("barra"), 30, std::nullopt, true}));
}

TEST_F(TariffRuleModelTest, TheOperationIdChangesWithTheRequestSoALostAnswerDoesNotBlockAChangedRule) {
    auto model = dialog(tariff("terraza", "Terraza"));
    model->chooseKind(Kind::euros);
    timers.advance(TariffRuleModel::kPreviewDelayMs);
    // Taken before the save, to prove that the id sent is the one the dialog already held for this
    // request.
    const QString first = model->operationId();
    loseAnswer = true;
    EXPECT_FALSE(test::awaitTask(model->save()));
    EXPECT_EQ(model->error(), QStringLiteral("No se pudo guardar. Los precios no han cambiado."));
    // A failed save blocks the next one until a new preview has arrived, even though the rule
    // itself is still valid.
    EXPECT_FALSE(model->canSave());

    // The store has already committed the rule of 0,20 € under the first id. A changed rule
    // therefore needs a new id to count as a new request, and the 50 cents read back at the end
    // show that it was applied.
    model->setAmount(QStringLiteral("0,50"));
    timers.advance(TariffRuleModel::kPreviewDelayMs);
    ASSERT_TRUE(model->canSave());
    EXPECT_TRUE(test::awaitTask(model->save()));
    ASSERT_EQ(sentIds.size(), 2);
    EXPECT_EQ(sentIds[0], first);
    EXPECT_NE(sentIds[1], first);
    EXPECT_EQ(storedRule()->cents, 50);
}

TEST_F(TariffRuleModelTest, AnUnchangedRetryKeepsItsIdAndTheStoreAnswersOnce) {
    auto model = dialog(tariff("terraza", "Terraza"));
    // Coming from kind none, percentages start at 10, which is why 1000 basis points are stored
    // below without any typing.
    model->chooseKind(Kind::percent);
    timers.advance(TariffRuleModel::kPreviewDelayMs);
    loseAnswer = true;
    EXPECT_FALSE(test::awaitTask(model->save()));
    // Setting the value it already has still starts a preview, which makes saving possible again
    // while the request, and so its id, stays the same.
    model->setFormats(true); // the same rule again
    timers.advance(TariffRuleModel::kPreviewDelayMs);
    EXPECT_TRUE(test::awaitTask(model->save()));
    ASSERT_EQ(sentIds.size(), 2);
    // The equal id is what lets the store recognise the retry of a request it has already carried
    // out.
    EXPECT_EQ(sentIds[0], sentIds[1]);
    EXPECT_EQ(storedRule()->basisPoints, 1000);
}

TEST_F(TariffRuleModelTest, ABaseOfAnotherTariffShowsOnlyWhyAndSwitchingKindsResetsTheAmount) {
    const Json terraza = tariff("terraza", "Terraza", Json{{"base", "barra"}, {"basisPoints", 1200}});
    // Terraza's rule starts from Barra, so Barra may not have a rule of its own; otherwise one
    // rule would rest on another.
    auto barra = dialog(tariff("barra", "Barra"), {tariff("barra", "Barra"), terraza});
    EXPECT_TRUE(barra->isBase());
    EXPECT_EQ(barra->baseSentence(),
              QStringLiteral("Otra tarifa se calcula a partir de Barra: no puede tener regla propia."));
    EXPECT_FALSE(barra->canSave());

    auto model = dialog(
        terraza, {tariff("barra", "Barra"), tariff("happy", "Happy", Json{{"base", "barra"}}), terraza});
    // Happy is missing because it has a rule itself, and Terraza because it is the tariff being
    // edited. Barra is all that remains.
    EXPECT_EQ(model->bases(),
              (QList<std::pair<QString, QString>>{{QStringLiteral("barra"), QStringLiteral("Barra")}}));
    // Terraza opens at 12 percent, and going to euros replaces that with the euro default. Going
    // back to percentages keeps the text, so «0,20» is now read as 0,20 %, or 20 basis points.
    model->chooseKind(Kind::euros);
    EXPECT_EQ(model->amount(), QStringLiteral("0,20"));
    model->chooseKind(Kind::percent);
    EXPECT_EQ(model->amount(), QStringLiteral("0,20"));
    EXPECT_EQ(model->build().rule->basisPoints, 20);

    // The edited tariff is the only one, so there is no base to pick, and that is reported
    // although the amount is valid.
    auto alone = dialog(tariff("terraza", "Terraza"), {tariff("terraza", "Terraza")});
    alone->chooseKind(Kind::euros);
    EXPECT_EQ(alone->build().error, QStringLiteral("Elige la tarifa de la que se parte."));
}

TEST_F(TariffRuleModelTest, TheHeadlineCountsTheVariantsAndTheListNamesOrCountsEveryChange) {
    struct Case {
        const char* name;
        qint64 products, changed, variants, variantsChanged;
        qsizetype samples;
        QString headline;
        QString lastLine;
        qsizetype lines;
    };
    // The list holds seven lines. With 9 changes it names six and counts the other 3; 7 articles
    // and 3 variants make 10 changes, so six are named and 4 counted. Exactly seven changes all
    // fit and need no count. A side without changes is left out of the headline, and a single
    // variant takes the singular.
    const QList<Case> cases{
        {"articles only, all listed", 7, 7, 0, 0, 7,
         QStringLiteral("7 de 7 artículos cambian de precio en Terraza:"),
         QStringLiteral("· P6: 1,00 € pasa a 1,20 €"), 7},
        {"more than the list holds", 9, 9, 0, 0, 7,
         QStringLiteral("9 de 9 artículos cambian de precio en Terraza:"), QStringLiteral("· y 3 más"), 7},
        {"articles and variants", 7, 7, 4, 3, 7,
         QStringLiteral("7 de 7 artículos y 3 de 4 variantes cambian de precio en Terraza:"),
         QStringLiteral("· y 4 más"), 7},
        {"variants only", 2, 0, 1, 1, 1, QStringLiteral("1 de 1 variante cambia de precio en Terraza:"),
         QStringLiteral("· P0: 1,00 € pasa a 1,20 €"), 1},
        {"nothing", 2, 0, 1, 0, 0, QStringLiteral("Ningún precio de venta cambia."), QString(), 0},
    };
    for (const Case& c : cases) {
        TariffRulePreview canned;
        canned.products = c.products;
        canned.changed = c.changed;
        canned.variants = c.variants;
        canned.variantsChanged = c.variantsChanged;
        for (qsizetype i = 0; i < c.samples; ++i)
            canned.samples.append({QStringLiteral("P%1").arg(i), 100, 120});
        TariffRuleModel::Calls calls;
        // The preview is captured by value, so each model answers with its own case's figures
        // whatever the store contains.
        calls.preview = [canned](const QString&, const std::optional<TariffRule>&) { return canned; };
        calls.save = [](const QString&, const std::optional<TariffRule>&, const QString&, bool) {};
        TariffRuleModel model(*store, tariff("terraza", "Terraza"),
                              {tariff("barra", "Barra"), tariff("terraza", "Terraza")}, timers, calls);
        // The model previews as soon as it is built, so the headline is ready without moving the
        // timers.
        EXPECT_EQ(model.headline(), c.headline) << c.name;
        const QStringList lines = model.sampleLines();
        EXPECT_EQ(lines.size(), c.lines) << c.name;
        // last() needs a non-empty list, hence the check for the case where nothing changes.
        EXPECT_EQ(lines.isEmpty() ? QString() : lines.last(), c.lastLine) << c.name;
    }
}
