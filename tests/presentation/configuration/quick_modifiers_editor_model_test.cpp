/*
 * Tests the editor model for quick modifiers, whose lists belong to a scope: bar, kitchen or a
 * product family. A test opens the model, may choose a scope, edits rows or the two typed fields,
 * and saves; the stored settings are then read separately. Two kinds of unsaved work are told
 * apart, the list of rows and the text typed but not yet added, and they behave differently when
 * the scope is chosen again.
 */
#include "data/catalogue/catalogue_operations.h"
#include "data/settings/tpv_operations.h"
#include "domain/money.h"
#include "presentation/configuration/quick_modifiers_editor_model.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

class QuickModifiersEditorModelTest : public test::SignedInState {
protected:
    // Reduces the rows to their texts, in order, for comparing a whole list at once.
    QStringList texts(const QuickModifiersEditorModel& model) {
        QStringList shown;
        for (const QuickModifierEntry& entry : model.rows())
            shown << entry.text;
        return shown;
    }
    // Reads what is stored for all scopes, keyed by scope name; a scope that still uses its
    // built-in list has no key here.
    Json stored() { return TpvOperations(*store).tpv()["quickModifiers"]; }
    // Builds the scope name of the first family, or an empty string if the catalogue has none,
    // which the caller must rule out.
    QString familyScope() {
        const QList<Family> families = CatalogueOperations(*store).families();
        return families.isEmpty() ? QString() : QStringLiteral("family:") + families.first().id;
    }
};

} // namespace

TEST_F(QuickModifiersEditorModelTest, TheBuiltInBarListOpensCleanAndSavesAsItsOwn) {
    QuickModifiersEditorModel model(*store);
    model.open();
    EXPECT_EQ(model.scope(), QuickModifiersEditorModel::barScope);
    EXPECT_EQ(texts(model), (QStringList{QStringLiteral("Sin hielo"), QStringLiteral("Con hielo"),
                                         QStringLiteral("Con limón"), QStringLiteral("Vaso de tubo"),
                                         QStringLiteral("Del tiempo"), QStringLiteral("Para llevar")}));
    EXPECT_FALSE(model.dirty());
    // Saving an unchanged built-in list is allowed and writes it out in full, so the scope has its
    // own list from then on.
    ASSERT_TRUE(model.save());
    EXPECT_EQ(stored()["destination:barra"].size(), 6u);
    EXPECT_EQ(stored()["destination:barra"][0], Json::parse(R"({"text": "Sin hielo", "cents": 0})"));

    model.chooseScope(QuickModifiersEditorModel::kitchenScope);
    EXPECT_EQ(model.rows().last().text, QStringLiteral("Queso"));
    EXPECT_EQ(model.rows().last().cents, 100);
    // Cents above zero are shown as a formatted supplement, here 100 cents.
    EXPECT_EQ(QuickModifiersEditorModel::caption(model.rows().last()),
              QStringLiteral("Suplemento ") + money(100));
}

TEST_F(QuickModifiersEditorModelTest, AddTakesABlankOrParsedSupplementAndRefusesTheRest) {
    QuickModifiersEditorModel model(*store);
    model.open();
    // One attempt to add an entry: the two typed fields and the cents expected, or no value where
    // the model must refuse.
    struct Case {
        const char* text;
        const char* supplement;
        std::optional<qint64> cents; // none: refused
    };
    // A blank supplement counts as 0. Both decimal signs are read, so "0,5" gives 50 and " 1.20 €
    // " gives 120 with its spaces and euro sign ignored. Blank text, words and negative amounts
    // are refused.
    const Case cases[] = {
        {"  Doble  ", "", 0},       {"Queso", "0,5", 50},          {"Bacon", " 1.20 € ", 120},
        {"   ", "1", std::nullopt}, {"Nata", "uno", std::nullopt}, {"Nata", "-1", std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text + std::string(" / ") + item.supplement);
        const qsizetype before = model.rows().size();
        model.setText(QString::fromUtf8(item.text));
        model.setSupplement(QString::fromUtf8(item.supplement));
        EXPECT_EQ(model.add(), item.cents.has_value());
        if (item.cents) {
            EXPECT_EQ(model.rows().size(), before + 1);
            EXPECT_EQ(model.rows().last().text, QString::fromUtf8(item.text).trimmed());
            EXPECT_EQ(model.rows().last().cents, *item.cents);
            // An accepted entry empties both fields, ready for the next one.
            EXPECT_TRUE(model.text().isEmpty() && model.supplement().isEmpty());
            EXPECT_FALSE(model.error());
        } else {
            EXPECT_EQ(model.rows().size(), before);
            EXPECT_EQ(model.error(), QStringLiteral("Escribe el texto y un suplemento válido."));
            // After a refusal the text stays exactly as typed, untrimmed, so it can be corrected.
            EXPECT_EQ(model.text(), QString::fromUtf8(item.text));
        }
    }
    // The six built-in rows take indexes 0 to 5, so "Doble" is at 6 with no price and "Queso" at 7
    // with 50 cents.
    EXPECT_EQ(QuickModifiersEditorModel::caption(model.rows().at(6)),
              QStringLiteral("Sin precio · va a la nota"));
    EXPECT_EQ(QuickModifiersEditorModel::caption(model.rows().at(7)),
              QStringLiteral("Suplemento ") + money(50));
}

TEST_F(QuickModifiersEditorModelTest, TypedTextIsUnsavedAndAScopeSwitchDropsOnlyTheList) {
    QuickModifiersEditorModel model(*store);
    model.open();
    model.setText(QStringLiteral("  "));
    EXPECT_FALSE(model.dirty()) << "blanks are not a change";
    model.setSupplement(QStringLiteral("1"));
    EXPECT_TRUE(model.dirty());
    // Each field alone makes the model dirty, so one is emptied before the other is tried.
    model.setSupplement(QString());
    model.setText(QStringLiteral("Sin"));
    EXPECT_TRUE(model.dirty());
    model.setText(QString());

    const QString family = familyScope();
    ASSERT_FALSE(family.isEmpty());
    // Bar and kitchen come first and the families follow, which puts the first family at index 2.
    ASSERT_EQ(model.scopes().size(), 2 + CatalogueOperations(*store).families().size());
    EXPECT_TRUE(model.scopes().at(2).label.startsWith(QStringLiteral("Familia ")));
    model.chooseScope(family);
    EXPECT_TRUE(model.rows().isEmpty()) << "a family without a list starts empty";
    model.setText(QStringLiteral("Sin gluten"));
    ASSERT_TRUE(model.add());
    model.setText(QStringLiteral("A medias"));
    model.setSupplement(QStringLiteral("x"));
    model.add(); // refused: the error stays over the switch
    // Choosing the scope already shown reloads its stored list, which is empty, so the unsaved
    // "Sin gluten" goes. The typed text and its error do not belong to the list and remain.
    model.chooseScope(family);
    EXPECT_TRUE(model.rows().isEmpty()) << "the chip of the scope shown reloads it too";
    EXPECT_EQ(model.text(), QStringLiteral("A medias"));
    EXPECT_EQ(model.error(), QStringLiteral("Escribe el texto y un suplemento válido."));
    EXPECT_FALSE(stored().contains(family.toStdString()));
}

TEST_F(QuickModifiersEditorModelTest, AnEmptyListRemovesTheScopeAndBringsTheBuiltInListBack) {
    QuickModifiersEditorModel model(*store);
    model.open();
    model.chooseScope(QuickModifiersEditorModel::kitchenScope);
    // A shortened list differs from the built-in one and is stored under the kitchen's key.
    model.remove(0);
    ASSERT_TRUE(model.save());
    ASSERT_TRUE(stored().contains("destination:cocina"));
    while (!model.rows().isEmpty())
        model.remove(0);
    // Saving no rows removes the key instead of storing an empty list.
    ASSERT_TRUE(model.save());
    EXPECT_FALSE(stored().contains("destination:cocina"));
    EXPECT_FALSE(model.dirty());
    // Choosing the scope again reads it afresh, and without a stored list the six built-in entries
    // return.
    model.chooseScope(QuickModifiersEditorModel::kitchenScope);
    EXPECT_EQ(model.rows().size(), 6);
    EXPECT_EQ(model.rows().first().text, QStringLiteral("Sin cebolla"));
}

TEST_F(QuickModifiersEditorModelTest, ATwentyFifthEntryIsRefusedByTheSaveAndStaysShown) {
    QuickModifiersEditorModel model(*store);
    model.open();
    // Starting at the 6 built-in rows, the loop adds 19 and reaches 25. The limit of 24 is not
    // checked by the add, only by the save.
    for (int i = model.rows().size(); i < 25; ++i) {
        model.setText(QStringLiteral("Nota %1").arg(i));
        ASSERT_TRUE(model.add());
    }
    EXPECT_FALSE(model.save());
    EXPECT_EQ(model.error(), QStringLiteral("Máximo 24 modificadores rápidos."));
    EXPECT_EQ(model.rows().size(), 25);
    EXPECT_TRUE(model.dirty());
    EXPECT_FALSE(model.saving());
    EXPECT_FALSE(stored().contains("destination:barra"));
    // Index 24 is the twenty-fifth row; without it the same edits can be saved and the error goes.
    model.remove(24);
    ASSERT_TRUE(model.save());
    EXPECT_FALSE(model.error());
    EXPECT_EQ(stored()["destination:barra"].size(), 24u);
}

TEST_F(QuickModifiersEditorModelTest, AStoredListOpensAsItIsAndUnchanged) {
    // Stored before the model opens, so the single entry must replace the six built-in ones rather
    // than join them.
    TpvOperations(*store).saveQuickModifiers(QuickModifiersEditorModel::barScope,
                                             Json::parse(R"([{"text": "Hielo", "cents": 30}])"));
    QuickModifiersEditorModel model(*store);
    model.open();
    ASSERT_EQ(model.rows().size(), 1);
    EXPECT_EQ(model.rows().first().text, QStringLiteral("Hielo"));
    EXPECT_EQ(model.rows().first().cents, 30);
    EXPECT_FALSE(model.dirty());
}
