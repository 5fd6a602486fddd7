/*
 * Runs the product form model against scripted prompts and a store callback kept in the fixture,
 * without a real store. Each test builds a form for a new or an existing article, changes it
 * through fields or setters, and then checks the record from input() or what save() and leave()
 * pass to the callbacks. Typed prices are text with a decimal comma, while records hold whole
 * cents, so "2,50" becomes 250. A prompt's answer has to be scripted before the call that asks,
 * unless the test holds the prompt open and answers it later.
 */
#include "presentation/catalogue/product_form_model.h"

#include "domain/pos_exception.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/terminal_access.h"
#include "support/await_task.h"

#include <QCoro/QCoroSignal>
#include <QImage>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Tariff ids shared by the tariff lists, the price maps and the form's fields; a different
// spelling would address another tariff.
const QString barra = QStringLiteral("barra");
const QString salon = QStringLiteral("salon");
const QString terraza = QStringLiteral("terraza");

// Salón derives from Barra by +0,20 €, Terraza by +10 %.
QList<Json> ruledTariffs() {
    // Basis points are hundredths of a percent, so 1000 means +10 %. With barra at 250, salon
    // gives 250 + 20 = 270 and terraza 250 + 25 = 275.
    return {
        Json{{"id", "barra"}, {"name", "Barra"}},
        Json{{"id", "salon"}, {"name", "Salón"}, {"rule", {{"base", "barra"}, {"cents", 20}}}},
        Json{{"id", "terraza"}, {"name", "Terraza"}, {"rule", {{"base", "barra"}, {"basisPoints", 1000}}}}};
}

// The id f1 is the one gin() refers to, and also what a new article's record carries when no
// family is chosen.
QList<Family> drinks() {
    Family family;
    family.id = QStringLiteral("f1");
    family.name = QStringLiteral("Bebidas");
    return {family};
}

// An article already stored, as opposed to the new one a form starts with when it gets no product.
// Its format v1 has a price of its own, which is what keeps the ask-price switch disabled.
Product gin() {
    Product product;
    product.id = QStringLiteral("p1");
    product.name = QStringLiteral("Gin");
    product.family = QStringLiteral("f1");
    product.vat = 21;
    // These prices differ on purpose from what ruledTariffs() would derive from 500 (520 and 550),
    // and t4 is an id that neither tariff list names.
    product.prices = Json{{"barra", 500}, {"salon", 550}, {"terraza", 600}, {"t4", 700}};
    product.details =
        Json{{"formats", Json::array({Json{{"id", "v1"}, {"name", "Copa"}, {"prices", {{"barra", 800}}}}})}};
    return product;
}

// The three base tariffs, none with a rule.
QList<Json> plainTariffs() {
    // Without rules, a new article's other tariffs can follow the first price, which ruled ones do
    // not.
    return {Json{{"id", "barra"}, {"name", "Barra"}}, Json{{"id", "salon"}, {"name", "Salón"}},
            Json{{"id", "terraza"}, {"name", "Terraza"}}};
}

// Holds a form together with everything it calls. The callbacks capture this, so the fixture has
// to stay at the address where it was built. With browsing set, the model gets a navigate callback
// that logs steps; otherwise it gets an empty one, and leaving shows up in closes.
struct FormFixture {
    explicit FormFixture(std::optional<Product> product = std::nullopt, QList<Family> families = drinks(),
                         QList<Json> tariffs = ruledTariffs(), bool browsing = false)
        : model(
              prompts, std::move(product), std::move(families), std::move(tariffs), std::nullopt,
              [this](ProductInput input) { return store(std::move(input)); },
              browsing ? ProductFormModel::NavigateCallback([this](int step) { steps.append(step); })
                       : ProductFormModel::NavigateCallback(),
              0, browsing ? 2 : 1) {
        // Connected without a context object, so the connection ends with the model, which is a
        // member of the same fixture as the counter.
        QObject::connect(&model, &ProductFormModel::closeRequested, [this] { ++closes; });
    }
    // Stands in for the real save. The record is logged before the wait and before the refusal, so
    // saved counts attempts and not successes. The input is taken by value because the coroutine
    // may suspend, and a reference could outlive its argument.
    QCoro::Task<void> store(ProductInput input) {
        saved.append(input);
        // Keeps the save in flight until the prompts emit answered, which lets a test look at the
        // model halfway through.
        if (hold)
            co_await qCoro(&prompts, &ScriptedPrompts::answered);
        // The exception travels through the awaited task into the model, which shows its text as
        // saveError().
        if (refusal)
            throw PosException(*refusal);
    }

    // Declared before model because the model is constructed with it; members are destroyed in
    // reverse, so the prompts also outlive the model.
    ScriptedPrompts prompts;
    ProductFormModel model;
    // One entry per call of the store callback, refused ones included.
    QList<ProductInput> saved;
    std::optional<QString> refusal;
    bool hold = false;
    // Stays empty unless the fixture was built with browsing.
    QList<int> steps;
    int closes = 0;
};

} // namespace

// Checks how input() turns fields into cents: a ruled tariff is computed from its base, an own
// price is read from its field, and the ask-price switch overrides both.
TEST(ProductFormModel, TheRecordFollowsRulesOwnPricesAndTheAskPriceSwitch) {
    struct Case {
        const char* what;
        std::function<void(ProductFormModel&)> edit;
        // Expected cents for all three tariffs; the whole map is compared, so a missing or an
        // extra tariff fails too.
        QHash<QString, qint64> prices;
    };
    // For the untouched article salon is 0 + 20 = 20, while terraza stays 0 because 10 % of
    // nothing is nothing.
    const QList<Case> cases{
        {"a new article untouched: rules applied to 0",
         [](ProductFormModel&) {},
         {{barra, 0}, {salon, 20}, {terraza, 0}}},
        {"a typed base moves the ruled tariffs",
         [](ProductFormModel& m) { m.prices[barra] = QStringLiteral("2,50"); },
         {{barra, 250}, {salon, 270}, {terraza, 275}}},
        {"an own price starts from the rule's and is typed over",
         [](ProductFormModel& m) {
             m.prices[barra] = QStringLiteral("2");
             // makeOwn() fills the field with the rule's current result, 200 + 20 = 220, so the
             // user starts from "2,20". Terraza is left on its rule and still gives 200 + 20 =
             // 220.
             m.makeOwn(salon);
             EXPECT_EQ(m.prices[salon], QStringLiteral("2,20"));
             m.prices[salon] = QStringLiteral("3");
         },
         {{barra, 200}, {salon, 300}, {terraza, 220}}},
        {"asking the price stores 0 whatever the fields hold",
         [](ProductFormModel& m) {
             // This text would normally make input() refuse; with the switch on, the price fields
             // no longer matter.
             m.prices[barra] = QStringLiteral("no");
             m.setAskPrice(true);
         },
         {{barra, 0}, {salon, 0}, {terraza, 0}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        FormFixture form;
        // Assigned straight to the field, without setName(); the surrounding blanks must be gone
        // from the record.
        form.model.name = QStringLiteral("  Caña ");
        each.edit(form.model);
        const std::optional<ProductInput> input = form.model.input();
        // An assertion and not an expectation, since the lines below dereference the optional.
        ASSERT_TRUE(input);
        EXPECT_EQ(input->name, QStringLiteral("Caña"));
        EXPECT_EQ(input->familyId, QStringLiteral("f1"));
        // No case sets the rate, so 10 is what a new article starts with.
        EXPECT_EQ(input->vat, 10);
        EXPECT_EQ(input->prices, each.prices);
        // No value here means the variants were not touched, which differs from an empty list.
        EXPECT_FALSE(input->formats);
    }
}

// input() does two jobs: it returns no record, and it leaves a message beside each field that
// stopped it. The errors are therefore read only after it has run.
TEST(ProductFormModel, FieldsThatCannotBeStoredBuildNoRecord) {
    FormFixture noFamily(std::nullopt, {});
    noFamily.model.name = QStringLiteral("Caña");
    EXPECT_FALSE(noFamily.model.input());
    EXPECT_EQ(noFamily.model.familyError, QStringLiteral("Crea una familia primero."));

    FormFixture form;
    form.model.name = QStringLiteral("   ");
    // An unreadable base leaves the rule nothing to work from, so salon shows a dash where its
    // price would be.
    form.model.prices[barra] = QStringLiteral("2,5x");
    EXPECT_EQ(form.model.ruledText(salon), QStringLiteral("—"));
    EXPECT_FALSE(form.model.input());
    EXPECT_EQ(form.model.nameError, QStringLiteral("Completa este campo."));
    EXPECT_EQ(form.model.priceErrors.value(barra), QStringLiteral("Precio como 2,50"));
    EXPECT_FALSE(form.model.priceErrors.contains(salon)); // shown by rule, not typed
    // A refusal speaks of the text it was given: the next change to that field takes it away.
    form.model.setName(QStringLiteral("C"));
    form.model.setPrice(barra, QStringLiteral("2,5"));
    EXPECT_TRUE(form.model.nameError.isEmpty());
    EXPECT_FALSE(form.model.priceErrors.contains(barra));

    // A rule on a tariff the new article has no price for gives none, and 0 in the record.
    FormFixture further(
        std::nullopt, drinks(),
        {Json{{"id", "salon"}, {"name", "Salón"}, {"rule", {{"base", "t4"}, {"cents", 50}}}}});
    // The rule's base is t4, for which this article has no price.
    further.model.name = QStringLiteral("Caña");
    EXPECT_EQ(further.model.ruledText(salon), QStringLiteral("—"));
    further.model.makeOwn(salon); // no base price: the field keeps its text
    EXPECT_EQ(further.model.prices[salon], QStringLiteral("0,00"));
    // Back on its rule, the tariff still has no base price, yet the record is built and holds 0.
    further.model.useRule(salon);
    EXPECT_EQ(further.model.input()->prices[salon], 0);
}

// Follows the variant list from one stored format through adding, renaming and removing, and
// checks what depends on it: the price line, the suggested names and the ask-price switch.
TEST(ProductFormModel, VariantsChipsAndTheAskPriceSwitch) {
    FormFixture form(gin());
    EXPECT_FALSE(form.model.askPriceEnabled());
    EXPECT_EQ(form.model.variantPrices(form.model.formats().first()), QStringLiteral("Barra 8,00 €"));
    // A suggested name disappears once a variant carries exactly that name.
    EXPECT_FALSE(form.model.ideas().contains(QStringLiteral("Copa")));
    // The request is ignored while the article has variants, so the switch stays off.
    form.model.setAskPrice(true);
    EXPECT_FALSE(form.model.askPrice());
    EXPECT_FALSE(form.model.input()->formats); // untouched: none

    // A chip opens the price dialog with its name; a lower-case "copa" does not hide the chip.
    // Its prices as the store may hold them; the line reads barra, salon, terraza first.
    form.prompts.script(
        QStringLiteral(R"({"id":"v2","name":"copa","prices":{"t4":1,"terraza":950,"barra":900}})"));
    // Without a format the call adds a variant, and the second argument only prefills the name in
    // the dialog; the answer decides what is stored, here "copa" and not "Chupito".
    test::awaitTask(form.model.editVariant(std::nullopt, QStringLiteral("Chupito")));
    ASSERT_EQ(form.prompts.priceOptions().size(), 1);
    const PriceOptionRequest asked = form.prompts.priceOptions().first();
    EXPECT_EQ(asked.title, QStringLiteral("Variante"));
    EXPECT_EQ(asked.option, (Json{{"name", "Chupito"}}));
    EXPECT_TRUE(asked.useRules && asked.forFormat && !asked.showAllergens);
    EXPECT_EQ(form.model.formats().size(), 2);
    // The answer lists t4 first, but the line puts the known tariffs ahead of it. Salon has no
    // price and is left out, and t4 has no name in the list, so its id is shown; 1 cent reads as
    // 0,01 €.
    EXPECT_EQ(form.model.variantPrices(form.model.formats().last()),
              QStringLiteral("Barra 9,00 € · Terraza 9,50 € · t4 0,01 €"));

    form.prompts.script(QStringLiteral(R"({"id":"v1","name":"Copa grande","prices":{}})"));
    // Passing an existing format replaces it in place. Now no variant is called exactly "Copa",
    // since the other one is "copa", so the suggestion returns.
    test::awaitTask(form.model.editVariant(form.model.formats().first()));
    EXPECT_EQ(form.model.formats().first()["name"], "Copa grande");
    EXPECT_TRUE(form.model.ideas().contains(QStringLiteral("Copa")));

    // The higher index goes first, because removing 0 would move the second variant to index 0.
    form.model.removeVariant(1);
    form.model.removeVariant(0);
    EXPECT_TRUE(form.model.askPriceEnabled());
    const std::optional<ProductInput> input = form.model.input();
    ASSERT_TRUE(input && input->formats);
    EXPECT_TRUE(input->formats->isEmpty()); // all removed: an empty list, not none
}

// The prices the form edits are the normal ones: each band that changes one is named beside it.
TEST(ProductFormModel, TheBandsThatChangeThePricesAreNamedBesideThem) {
    Product product = gin();
    // Start and end are minutes after midnight: 1200 is 20:00, 1320 is 22:00, 1020 is 17:00 and
    // 1140 is 19:00. Days count from Monday as 1, so 5 and 6 read as V S. A null formatId makes
    // the band apply to the article itself, not to one of its formats.
    product.details["happyHours"] = Json::array({Json{{"formatId", "v1"},
                                                      {"start", 1200},
                                                      {"end", 1320},
                                                      {"days", {5, 6}},
                                                      {"prices", {{"barra", 600}}}},
                                                 Json{{"formatId", nullptr},
                                                      {"start", 1020},
                                                      {"end", 1140},
                                                      {"days", {1, 2, 3, 4, 5}},
                                                      {"prices", {{"barra", 400}, {"salon", 450}}}}});
    FormFixture form(product);
    // Each call lists only its own bands: the one for v1 is missing here, and the article's is
    // missing from the call for v1.
    EXPECT_EQ(form.model.bandLines(),
              QStringList{QStringLiteral("Happy hour 17:00–19:00 · L M X J V: Barra 4,00 €, Salón 4,50 €")});
    EXPECT_EQ(form.model.bandLines(QStringLiteral("v1")),
              QStringList{QStringLiteral("Happy hour 20:00–22:00 · V S: Barra 6,00 €")});
    EXPECT_TRUE(FormFixture().model.bandLines().isEmpty());
}

// A photo choice has three outcomes to keep apart: a readable file replaces the photo, an
// unreadable one leaves it and sets a message, and removal counts as a change even though nothing
// is left to store.
TEST(ProductFormModel, APhotoPickedThenRemovedStillCountsAndABadFileKeepsThePrevious) {
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("a.png"));
    QImage(40, 20, QImage::Format_RGB32).save(good);
    const QString bad = folder.filePath(QStringLiteral("b.jpg"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .jpg but the content is no image, so the refusal has to come from reading
    // the file.
    file.write("not a picture");
    file.close();

    FormFixture form(gin());
    // The scripted list of paths is the file picker's answer.
    form.prompts.script(QStringList{good});
    test::awaitTask(form.model.pickPhoto());
    ASSERT_TRUE(form.model.photo());
    EXPECT_EQ(form.prompts.files().first().types.first().label, QStringLiteral("Fotos"));
    // Kept as a copy, to compare after the failed pick.
    const QByteArray picked = *form.model.photo();

    form.prompts.script(QStringList{bad});
    test::awaitTask(form.model.pickPhoto());
    EXPECT_EQ(form.model.photoFailure(), QStringLiteral("No se pudo abrir esa foto."));
    EXPECT_EQ(form.model.photo(), picked);

    form.model.removePhoto();
    EXPECT_TRUE(form.model.dirty());
    // photoChanged with no photo is how the record says that the picture is to be absent; without
    // the flag this would look like an untouched photo.
    EXPECT_TRUE(form.model.input()->photoChanged);
    EXPECT_FALSE(form.model.input()->photo);
}

// leave() takes a step for moving to another article, or none for closing. Unsaved changes bring
// up a question whose answer true saves first and false discards; the step or the close follows
// only if nothing failed.
TEST(ProductFormModel, LeavingAsksOnlyWithChangesAndAFailedSaveStays) {
    FormFixture clean(gin(), drinks(), ruledTariffs(), true);
    test::awaitTask(clean.model.leave(1));
    EXPECT_EQ(clean.steps, QList<int>{1});
    EXPECT_TRUE(clean.prompts.asked().isEmpty());

    FormFixture form(gin(), drinks(), ruledTariffs(), true);
    form.model.name = QStringLiteral("Gin tonic");
    form.refusal = QStringLiteral("Ya existe un artículo con ese código.");
    // The user chooses to save, and the store then refuses with the text set above.
    form.prompts.script(true);
    test::awaitTask(form.model.leave(1));
    ASSERT_EQ(form.prompts.asked().size(), 1);
    // The title is the stored name, not the edited "Gin tonic".
    EXPECT_EQ(form.prompts.asked().first().title, QStringLiteral("Gin"));
    // The attempt reached the store, but the refusal keeps the form open with its edits, so no
    // step is logged.
    EXPECT_EQ(form.saved.size(), 1);
    EXPECT_TRUE(form.steps.isEmpty());
    EXPECT_EQ(form.model.saveError(), QStringLiteral("Ya existe un artículo con ese código."));
    EXPECT_EQ(form.model.name, QStringLiteral("Gin tonic"));

    form.refusal.reset();
    form.prompts.script(true);
    test::awaitTask(form.model.leave(-1));
    // The second attempt succeeds: the step is taken, the old error is gone, and the saved state
    // becomes the one later changes are measured against.
    EXPECT_EQ(form.steps, QList<int>{-1});
    EXPECT_FALSE(form.model.saveError());
    EXPECT_FALSE(form.model.dirty());

    // Discarding closes without a save.
    form.model.vat = 4;
    form.prompts.script(false);
    test::awaitTask(form.model.leave());
    EXPECT_EQ(form.closes, 1);
    // Still the refused save and the successful one; discarding added none.
    EXPECT_EQ(form.saved.size(), 2);
}

// An answer given under another session must not act on the form, even when that answer is to
// discard.
TEST(ProductFormModel, ASessionChangeDuringThePromptKeepsTheForm) {
    // This object is shared by the whole process, so the key is set before the form is built, to
    // give it a known session to start from.
    TerminalAccess::instance().set(QStringLiteral("key-1"));
    FormFixture form(gin());
    form.model.name = QStringLiteral("Gin tonic");
    // The task runs at once up to the open prompt, which is why waiting() can be checked without
    // awaiting it. It is kept in a variable so it can be finished after the session has changed.
    auto leaving = form.model.leave();
    ASSERT_TRUE(form.prompts.waiting());
    test::awaitTask(form.model.leave()); // a second request while the prompt is open does nothing
    TerminalAccess::instance().set(QStringLiteral("key-2"));
    form.prompts.answer(false);
    test::awaitTask(std::move(leaving));
    EXPECT_EQ(form.closes, 0);
    EXPECT_TRUE(form.model.dirty());
    // The second leave() opened no prompt of its own.
    EXPECT_EQ(form.prompts.asked().size(), 1);
}

// While one save is waiting on the store, another returns false at once and hands over no record.
TEST(ProductFormModel, TwoQuickSavesStoreOnce) {
    FormFixture form;
    form.model.name = QStringLiteral("Caña");
    // A price above zero keeps save() from stopping at the question about tariffs at 0,00 €.
    form.model.setPrice(barra, QStringLiteral("2"));
    form.hold = true;
    auto first = form.model.save();
    EXPECT_TRUE(form.model.saving());
    EXPECT_FALSE(test::awaitTask(form.model.save()));
    // No prompt is open here; the call serves to emit the signal that the held store() is waiting
    // for.
    form.prompts.answer(QVariant());
    EXPECT_TRUE(test::awaitTask(std::move(first)));
    EXPECT_EQ(form.saved.size(), 1);
    EXPECT_FALSE(form.model.saving());
}

// On a new article, typing the first tariff's price copies its text into the tariffs not yet
// typed. Typing one of those detaches it for good, and its label changes back from "igual que
// Barra" to the plain form.
TEST(ProductFormModel, ANewArticlesTariffsFollowTheFirstPriceUntilEachIsTyped) {
    FormFixture form(std::nullopt, drinks(), plainTariffs());
    ProductFormModel& m = form.model;
    EXPECT_EQ(m.priceLabel(salon), QStringLiteral("Salón · € con IVA"));
    m.setPrice(barra, QStringLiteral("2,50"));
    EXPECT_EQ(m.prices[salon], QStringLiteral("2,50"));
    EXPECT_EQ(m.prices[terraza], QStringLiteral("2,50"));
    EXPECT_EQ(m.priceLabel(salon), QStringLiteral("Salón · igual que Barra"));
    EXPECT_EQ(m.priceLabel(barra), QStringLiteral("Barra · € con IVA"));
    m.setPrice(terraza, QStringLiteral("3"));
    // Salon still follows and moves to 2,60; terraza was typed just before and keeps 3.
    m.setPrice(barra, QStringLiteral("2,60"));
    EXPECT_EQ(m.prices[salon], QStringLiteral("2,60"));
    EXPECT_EQ(m.prices[terraza], QStringLiteral("3"));
    EXPECT_EQ(m.priceLabel(terraza), QStringLiteral("Terraza · € con IVA"));

    // A tariff priced by a rule keeps its rule; an article already stored follows nothing.
    FormFixture ruled(std::nullopt, drinks(), ruledTariffs());
    ruled.model.name = QStringLiteral("Tónica");
    ruled.model.setPrice(barra, QStringLiteral("2"));
    EXPECT_FALSE(ruled.model.follows(salon));
    const std::optional<ProductInput> record = ruled.model.input();
    ASSERT_TRUE(record);
    // The price comes from the rule, 200 + 20, not from a copied 200.
    EXPECT_EQ(record->prices.value(salon), 220);
    FormFixture stored(gin(), drinks(), plainTariffs());
    stored.model.setPrice(barra, QStringLiteral("9"));
    // The stored 550 stays although barra went from 500 to 900.
    EXPECT_EQ(stored.model.prices[salon], QStringLiteral("5,50"));
}

// A tariff left at zero may be an oversight, so save() asks first. Agreeing records those tariffs
// in freePrices, and later saves do not ask about them again.
TEST(ProductFormModel, SavingATariffAtZeroAsksOnceAndRecordsItAsMeant) {
    FormFixture form(std::nullopt, drinks(), plainTariffs());
    ProductFormModel& m = form.model;
    m.name = QStringLiteral("Agua");
    m.setPrice(barra, QStringLiteral("1,20"));
    m.setPrice(salon, QStringLiteral("0"));
    m.setPrice(terraza, QStringLiteral("0,00"));
    // False is the second button, "Poner precio": save() returns false and the store callback is
    // not reached.
    form.prompts.script(false);
    EXPECT_FALSE(test::awaitTask(m.save()));
    EXPECT_TRUE(form.saved.isEmpty());
    ASSERT_EQ(form.prompts.asked().size(), 1);
    EXPECT_EQ(form.prompts.asked().first().text,
              QStringLiteral("Salón y Terraza quedarán a 0,00 €. ¿Guardar así?"));
    EXPECT_EQ(form.prompts.asked().first().buttons,
              (QStringList{QStringLiteral("Guardar así"), QStringLiteral("Poner precio")}));

    form.prompts.script(true);
    EXPECT_TRUE(test::awaitTask(m.save()));
    ASSERT_EQ(form.saved.size(), 1);
    EXPECT_EQ(form.saved.last().freePrices, (QSet<QString>{salon, terraza}));
    // Confirmed once: the next save asks nothing; a tariff given a price leaves the set.
    m.setPrice(salon, QStringLiteral("1"));
    EXPECT_TRUE(test::awaitTask(m.save()));
    // Still the two questions from before, as terraza's zero was already confirmed.
    EXPECT_EQ(form.prompts.asked().size(), 2);
    EXPECT_EQ(form.saved.last().freePrices, QSet<QString>{terraza});

    // An article that asks its price at sale is never at 0 by mistake.
    FormFixture asks(std::nullopt, drinks(), plainTariffs());
    asks.model.name = QStringLiteral("Pescado");
    asks.model.setAskPrice(true);
    EXPECT_TRUE(test::awaitTask(asks.model.save()));
    EXPECT_TRUE(asks.prompts.asked().isEmpty());

    // Nor one sold only through its formats, whose own prices are charged.
    Product byFormat = gin();
    // All three base prices are zero, but format v1 still has barra at 800, so no question is due.
    byFormat.prices = Json{{"barra", 0}, {"salon", 0}, {"terraza", 0}};
    FormFixture formats(byFormat, drinks(), plainTariffs());
    EXPECT_TRUE(test::awaitTask(formats.model.save()));
    EXPECT_TRUE(formats.prompts.asked().isEmpty());
    EXPECT_EQ(formats.saved.size(), 1);
}

// save() looks for another article of the same name in the chosen family and asks before storing a
// second one. Agreeing holds for later saves of the same form.
TEST(ProductFormModel, ASecondArticleOfTheSameNameInAFamilyAsksOnce) {
    Product cana;
    cana.id = QStringLiteral("p9");
    cana.name = QStringLiteral("Caña");
    cana.family = QStringLiteral("f1");
    cana.prices = Json{{"barra", 200}, {"salon", 200}, {"terraza", 200}};
    // Same family but another name, placed first in the catalogue, so the question must come from
    // the article that really matches.
    Product elsewhere = cana;
    elsewhere.id = QStringLiteral("p8");
    elsewhere.name = QStringLiteral("Tercio");
    FormFixture form(std::nullopt, drinks(), plainTariffs());
    ProductFormModel& m = form.model;
    // Has to come before save(), which compares the name with the articles given here.
    m.setCatalogue({elsewhere, cana});
    // Blanks and case do not count in the comparison, and the question quotes the stored spelling
    // "Caña".
    m.name = QStringLiteral(" caña");
    m.setPrice(barra, QStringLiteral("2"));
    form.prompts.script(false);
    EXPECT_FALSE(test::awaitTask(m.save()));
    ASSERT_EQ(form.prompts.asked().size(), 1);
    EXPECT_EQ(form.prompts.asked().first().text,
              QStringLiteral("Ya hay un artículo «Caña» en Bebidas. ¿Guardar otro igual?"));
    form.prompts.script(true);
    EXPECT_TRUE(test::awaitTask(m.save()));
    EXPECT_TRUE(test::awaitTask(m.save()));
    EXPECT_EQ(form.prompts.asked().size(), 2);
    EXPECT_EQ(form.saved.size(), 2);

    // Editing the article itself asks nothing.
    FormFixture same(cana, drinks(), plainTariffs());
    // The catalogue contains the edited article under its own id p9, and that entry must not count
    // as a duplicate.
    same.model.setCatalogue({cana});
    EXPECT_TRUE(test::awaitTask(same.model.save()));
    EXPECT_TRUE(same.prompts.asked().isEmpty());
}

TEST(ProductFormModel, FamilyAndVatAreChosenOnTouchPickers) {
    Family tapas;
    tapas.id = QStringLiteral("f2");
    tapas.name = QStringLiteral("Tapas");
    FormFixture form(gin(), drinks() << tapas);
    EXPECT_EQ(form.model.familyLabel(), QStringLiteral("Bebidas"));
    EXPECT_EQ(form.model.vatChoices(), (QList<qint64>{0, 4, 10, 21}));

    // The answer is an index into the offered names, so 1 picks Tapas.
    form.prompts.script(1);
    test::awaitTask(form.model.chooseFamily());
    const ScriptedPrompts::Asked& asked = form.prompts.asked().last();
    EXPECT_EQ(asked.kind, QStringLiteral("choose"));
    EXPECT_EQ(asked.title, QStringLiteral("Familia"));
    EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Bebidas"), QStringLiteral("Tapas")}));
    EXPECT_EQ(form.model.family, QStringLiteral("f2"));
    EXPECT_EQ(form.model.familyLabel(), QStringLiteral("Tapas"));
    form.prompts.script(QVariant()); // cancelled: stays
    test::awaitTask(form.model.chooseFamily());
    EXPECT_EQ(form.model.family, QStringLiteral("f2"));
    form.model.chooseVat(4);
    EXPECT_EQ(form.model.vat, 4);
    EXPECT_TRUE(form.model.dirty());

    // A family no longer listed and a rate no longer offered stay the article's own.
    Product old = gin();
    // No family in the list has this id, so the label falls back to a fixed text.
    old.family = QStringLiteral("gone");
    old.vat = 7;
    FormFixture archived(old);
    EXPECT_EQ(archived.model.familyLabel(), QStringLiteral("Familia archivada"));
    // The article's own rate of 7 is added after the regular ones; without it the picker could not
    // show the current value.
    EXPECT_EQ(archived.model.vatChoices(), (QList<qint64>{0, 4, 10, 21, 7}));
}
