/*
 * Tests the model behind the dialog that creates, edits and archives modifier groups, families,
 * destinations and tariffs, without any window. Each test builds a model for one kind, with or
 * without a record, changes its public fields as the dialog would and then saves, archives or asks
 * to leave. Questions to the user go through scripted prompts, whose answers have to be queued
 * before the call that asks. Results are read from the model's error and options, or from the
 * store.
 */
#include "data/catalogue/catalogue_operations.h"
#include "presentation/catalogue/config_dialog_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

const QString kBounds = QStringLiteral("Revisa mínimo, máximo y opciones del grupo.");

// The price is in cents, so 50 stands for 0,50 €. Tests compare whole records, so an edited option
// has to come back with each of these fields.
Json optionRecord(const char* id, const char* name) {
    return Json{{"id", id}, {"name", name}, {"allergens", Json::array()}, {"prices", {{"barra", 50}}}};
}

class ConfigDialogModelTest : public test::SignedInState {
protected:
    std::unique_ptr<ConfigDialogModel> dialog(const QString& kind, std::optional<Json> record = {}) {
        // Without a record the model starts a new one. It is loaded before it is handed out,
        // because the option dialog needs the tariffs.
        auto model = std::make_unique<ConfigDialogModel>(*store, prompts, kind, std::move(record));
        model->load();
        return model;
    }
};

} // namespace

TEST_F(ConfigDialogModelTest, NewRecordsStartFromTheirDefaultsAndBadBoundsAreRefused) {
    auto group = dialog(QStringLiteral("modifier"));
    EXPECT_EQ(group->title(), QStringLiteral("Grupo de modificadores"));
    // The bounds are kept as text, as typed, and become numbers only on saving. That is why the
    // cases below can hold letters and spaces.
    EXPECT_EQ(std::tuple(group->minimum, group->maximum, group->options().size()),
              std::tuple(QStringLiteral("0"), QStringLiteral("1"), qsizetype(0)));
    group->name = QStringLiteral("Salsas");
    // The default bounds do not save while the group has no options, and the message is the same
    // as for bad bounds.
    EXPECT_FALSE(test::awaitTask(group->save()));
    EXPECT_EQ(group->error(), kBounds);

    struct Case {
        const char* minimum;
        const char* maximum;
        bool saved;
    };
    // Letters in either bound are refused, and so is a maximum of twenty nines, which is more than
    // 64 bits can hold. Spaces around a number are accepted, so " 1 " saves as a minimum.
    for (const Case& each : {Case{"0", "abc", false}, Case{"x", "1", false},
                             Case{"0", "99999999999999999999", false}, Case{" 1 ", "1", true}}) {
        auto bounded = dialog(QStringLiteral("modifier"));
        bounded->name = QStringLiteral("Salsas ") + QString::fromUtf8(each.maximum);
        bounded->minimum = QString::fromUtf8(each.minimum);
        bounded->maximum = QString::fromUtf8(each.maximum);
        // Every case gets one option, so only the bounds decide whether the group saves. The
        // option dialog answers with the record as compact JSON text.
        prompts.script(compactJson(optionRecord("o1", "Alioli")));
        test::awaitTask(bounded->editOption(std::nullopt));
        EXPECT_EQ(test::awaitTask(bounded->save()), each.saved) << each.minimum << " " << each.maximum;
        EXPECT_EQ(bounded->error(), each.saved ? std::nullopt : std::optional(kBounds));
    }

    auto family = dialog(QStringLiteral("family"));
    EXPECT_EQ(std::tuple(family->destination, family->color, family->position),
              std::tuple(QStringLiteral("barra"), qint64(0xFF3368A5), QStringLiteral("0")));
    family->name = QStringLiteral("Tapas");
    // A position left empty is no error for a family: it is stored as 0.
    family->position = QString();
    EXPECT_TRUE(test::awaitTask(family->save()));
    EXPECT_EQ(CatalogueOperations(*store).families().last().position, 0);
    EXPECT_EQ(dialog(QStringLiteral("tariff"))->color, 0xFF7B4FB8);
}

TEST_F(ConfigDialogModelTest, ArchiveIsOfferedOnlyForStoredRecordsThatMayGo) {
    struct Case {
        const char* kind;
        std::optional<Json> record;
        bool archive;
    };
    // Barra and Cocina may not be archived while Horno, a record of the same shape, may, so the id
    // decides. A tariff may not go either, and a group without a record has nothing to archive.
    const std::vector<Case> cases{
        {"destination", Json{{"id", "barra"}, {"name", "Barra"}}, false},
        {"destination", Json{{"id", "cocina"}, {"name", "Cocina"}}, false},
        {"destination", Json{{"id", "horno"}, {"name", "Horno"}}, true},
        {"tariff", Json{{"id", "happy"}, {"name", "Happy"}}, false},
        {"modifier", std::nullopt, false},
        {"family", Json{{"id", "f1"}, {"name", "Tapas"}}, true},
    };
    for (const Case& each : cases)
        EXPECT_EQ(dialog(QString::fromUtf8(each.kind), each.record)->canArchive(), each.archive)
            << each.kind << " " << (each.record ? each.record->dump() : "none");

    // Archiving acts on the store, so the destination is saved first and the id it was given goes
    // into the record.
    const QString id = CatalogueOperations(*store).saveConfiguration(QStringLiteral("destination"),
                                                                     QStringLiteral("Horno"), Json::object());
    auto horno = dialog(QStringLiteral("destination"), Json{{"id", id}, {"name", "Horno"}});
    EXPECT_TRUE(test::awaitTask(horno->archive()));
    EXPECT_EQ(CatalogueOperations(*store).configurations(QStringLiteral("destination")).size(), 2);
}

TEST_F(ConfigDialogModelTest, AnEditedOptionGoesToTheEndAndACancelledOneChangesNothing) {
    const Json group{
        {"id", "g1"},
        {"name", "Salsas"},
        {"min", 0},
        {"max", 1},
        {"options", {optionRecord("a", "Alioli"), optionRecord("b", "Brava"), optionRecord("c", "Cóctel")}}};
    auto model = dialog(QStringLiteral("modifier"), group);
    Json edited = optionRecord("a", "Alioli suave");
    prompts.script(compactJson(edited));
    // The option edited is taken out and its new version added at the end, so a, b, c becomes b,
    // c, a. The expected list below fixes that order.
    test::awaitTask(model->editOption(group["options"][0]));
    ASSERT_EQ(prompts.priceOptions().size(), 1);
    const PriceOptionRequest& asked = prompts.priceOptions().first();
    EXPECT_EQ(asked.title, QStringLiteral("Opción y suplemento"));
    EXPECT_TRUE(asked.showAllergens);
    EXPECT_FALSE(asked.useRules);
    EXPECT_EQ(asked.tariffs.size(), 3); // the built-in tariffs, loaded
    EXPECT_EQ(model->options(),
              (QList<Json>{optionRecord("b", "Brava"), optionRecord("c", "Cóctel"), edited}));

    // An invalid QVariant is how a cancelled dialog answers; the three options must stay as they
    // are.
    prompts.script(QVariant());
    test::awaitTask(model->editOption(std::nullopt));
    EXPECT_EQ(model->options().size(), 3);
}

TEST_F(ConfigDialogModelTest, LeavingWithChangesAsksBeforeDroppingThem) {
    const Json salsas{{"id", "g1"},
                      {"name", "Salsas"},
                      {"min", 0},
                      {"max", 1},
                      {"options", Json::array({optionRecord("o1", "Alioli")})}};
    struct Case {
        const char* edit;
        std::function<void(ConfigDialogModel&)> change;
        std::optional<bool> answer; // none: nothing is asked
        bool leaves;
    };
    // A change is judged by comparing values, not by whether a field was touched: a name changed
    // to "Salsa" and back to "Salsas" asks nothing. The answer true drops the changes and lets the
    // user leave, and false keeps the dialog open.
    const std::vector<Case> cases{
        {"nothing", [](ConfigDialogModel&) {}, std::nullopt, true},
        {"the name typed back as it was",
         [](ConfigDialogModel& group) {
             group.name = QStringLiteral("Salsa");
             group.name = QStringLiteral("Salsas");
         },
         std::nullopt, true},
        {"the minimum, dropped", [](ConfigDialogModel& group) { group.minimum = QStringLiteral("1"); }, true,
         true},
        {"the minimum, kept", [](ConfigDialogModel& group) { group.minimum = QStringLiteral("1"); }, false,
         false},
        {"an option added",
         [this](ConfigDialogModel& group) {
             prompts.script(compactJson(optionRecord("o2", "Brava")));
             test::awaitTask(group.editOption(std::nullopt));
         },
         false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.edit);
        auto group = dialog(QStringLiteral("modifier"), salsas);
        each.change(*group);
        // Counted after the change, because adding an option opens a prompt of its own that must
        // not pass for the question about leaving.
        const qsizetype before = prompts.asked().size();
        if (each.answer)
            prompts.script(*each.answer);
        EXPECT_EQ(test::awaitTask(group->confirmDiscard()), each.leaves);
        // This has to stop the case on failure, since the lines below read the last question and
        // could otherwise read none or an older one.
        ASSERT_EQ(prompts.asked().size() - before, each.answer ? 1 : 0);
        if (each.answer) {
            const ScriptedPrompts::Asked& asked = prompts.asked().last();
            EXPECT_EQ(asked.title, QStringLiteral("¿Descartar los cambios?"));
            EXPECT_EQ(asked.text, QStringLiteral("Si los descartas, «Salsas» queda como estaba."));
            EXPECT_EQ(asked.buttons,
                      (QStringList{QStringLiteral("Descartar"), QStringLiteral("Seguir editando")}));
        }
    }
}
