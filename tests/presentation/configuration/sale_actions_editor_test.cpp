/*
 * Works the page for the sale buttons by clicks: ticking boxes, moving cards, switching profile,
 * saving and going back. The widgets are checked together with the editor's model and the stored
 * settings, which must not change before the save. Leaving with changes asks first, while a
 * successful save closes the page by itself.
 */
#include "data/settings/tpv_operations.h"
#include "presentation/configuration/opened_entry_page.h"
#include "presentation/configuration/sale_actions_editor.h"
#include "shared/service_ui/draft_exit_guard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace norvan;

namespace {

class SaleActionsEditorTest : public test::OpenedEntryPage {
protected:
    void SetUp() override {
        OpenedEntryPage::SetUp();
        openEntry(QStringLiteral("sale-buttons"));
        ASSERT_TRUE(page);
        editor = test::WindowProbe(*page).find<SaleActionsEditor>();
        ASSERT_TRUE(editor);
    }
    // Found inside the page and owned by it, so it must not be used once the page has closed.
    SaleActionsEditor* editor = nullptr;
};

} // namespace

TEST_F(SaleActionsEditorTest, TheNinthBoxIsRefusedOnThePageAndLeavingAsksFirst) {
    // The bar starts with six visible actions; these two bring it to eight, and the next one is
    // over the limit.
    find<QCheckBox>(QStringLiteral("actions-visible-bar-send"))->click();
    find<QCheckBox>(QStringLiteral("actions-visible-bar-repeat"))->click();
    QCheckBox* split = find<QCheckBox>(QStringLiteral("actions-visible-bar-split"));
    split->click();
    // The click has ticked the box, so the refusal must also set it back.
    EXPECT_FALSE(split->isChecked());
    auto* error = find<QLabel>(QStringLiteral("actions-error"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(),
              QStringLiteral("Caben 8 botones a la vez. Quita otro antes de añadir «Dividir cuenta»."));

    find<QToolButton>(QStringLiteral("actions-back"))->click();
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Cambios sin guardar"));
    // Declining keeps the page open with its edits.
    prompts.answer(false);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(editor->model().dirty());
    EXPECT_FALSE(TpvOperations(*store).tpv().contains("saleActions")) << "nothing is stored before the save";
}

TEST_F(SaleActionsEditorTest, ArrowsReorderTheCardsAndTheSaveStoresBothListsAndCloses) {
    QToolButton* up = find<QToolButton>(QStringLiteral("actions-up-newRound"));
    // The first card has nowhere higher to go.
    EXPECT_FALSE(up->isEnabled());
    EXPECT_EQ(up->toolTip(), QStringLiteral("Subir Nueva ronda (sin imprimir)"));
    find<QToolButton>(QStringLiteral("actions-down-newRound"))->click();
    EXPECT_EQ(editor->model().order().mid(0, 2),
              (QStringList{QStringLiteral("prebill"), QStringLiteral("newRound")}));
    // The other profile is only looked at, yet the save writes its list of seven too.
    find<QPushButton>(QStringLiteral("actions-profile-tables"))->click();
    ASSERT_TRUE(test::WindowProbe(*page).find<QCheckBox>(QStringLiteral("actions-visible-tables-send")));
    find<QPushButton>(QStringLiteral("actions-save"))->click();
    ASSERT_EVENTUALLY(closed());
    EXPECT_TRUE(prompts.asked().isEmpty());
    const TpvOperations tpv(*store);
    // True selects the bar's list, false the one for tables.
    EXPECT_EQ(tpv.saleActionsFor(true).mid(0, 2),
              (QStringList{QStringLiteral("prebill"), QStringLiteral("newRound")}));
    EXPECT_EQ(tpv.tpv()["saleActions"]["tables"].size(), 7u);
}
