/*
 * Drives the quick modifiers page as a user would, typing into its fields and clicking its
 * buttons, then checks the stored list. The page is opened on a navigator, so closing it also
 * shows whether unsaved work raises a question first.
 */
#include "data/settings/tpv_operations.h"
#include "presentation/configuration/opened_entry_page.h"
#include "presentation/configuration/quick_modifiers_editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace norvan;

namespace {

class QuickModifiersEditorTest : public test::OpenedEntryPage {
protected:
    // Opens the page after the base set-up and stops the test early if the page or its editor is
    // missing.
    void SetUp() override {
        OpenedEntryPage::SetUp();
        openEntry(QStringLiteral("modifiers"));
        ASSERT_TRUE(page);
        ASSERT_TRUE(test::WindowProbe(*page).find<QuickModifiersEditor>());
    }
};

} // namespace

TEST_F(QuickModifiersEditorTest, TextTypedButNotAddedAsksBeforeLeaving) {
    // Row 5 is the last of the six built-in entries.
    ASSERT_TRUE(test::WindowProbe(*page).find(QStringLiteral("modifiers-row-5")));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("modifiers-text")), QStringLiteral("Sin"));
    // The request is turned down for now; the page closes only once the question has been
    // answered.
    EXPECT_FALSE(navigator.requestClose());
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().text,
              QStringLiteral("Hay cambios sin guardar. Puedes seguir editando o descartarlos para salir."));
    // Accepting discards the typed text, and the bar gets no list of its own.
    prompts.answer(true);
    ASSERT_EVENTUALLY(closed());
    EXPECT_FALSE(TpvOperations(*store).tpv()["quickModifiers"].contains("destination:barra"));
}

TEST_F(QuickModifiersEditorTest, AddRemoveAndSaveOnThePage) {
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("modifiers-text")), QStringLiteral("Doble"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("modifiers-supplement")), QStringLiteral("0,5"));
    find<QPushButton>(QStringLiteral("modifiers-add"))->click();
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("modifiers-text"))->text().isEmpty());
    ASSERT_TRUE(test::WindowProbe(*page).find(QStringLiteral("modifiers-row-6")));
    QToolButton* first = find<QToolButton>(QStringLiteral("modifiers-remove-0"));
    EXPECT_EQ(first->toolTip(), QStringLiteral("Quitar Sin hielo"));
    first->click();
    // Removed row widgets may linger until their deferred deletion runs. The probe below does not
    // trigger it, unlike the fixture's own find, which would also fail on a missing widget.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(test::WindowProbe(*page).find(QStringLiteral("modifiers-row-6")));

    // Both fields are empty after the earlier add, so this click is refused.
    find<QPushButton>(QStringLiteral("modifiers-add"))->click();
    EXPECT_EQ(find<QLabel>(QStringLiteral("modifiers-error"))->text(),
              QStringLiteral("Escribe el texto y un suplemento válido."));
    find<QPushButton>(QStringLiteral("modifiers-save"))->click();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("modifiers-error"))->isHidden());
    const Json stored = TpvOperations(*store).tpv()["quickModifiers"]["destination:barra"];
    // Six built-in entries, one added and one removed leave six, with the new one last.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[0]["text"], "Con hielo");
    EXPECT_EQ(stored[5], Json::parse(R"({"text": "Doble", "cents": 50})"));
    EXPECT_TRUE(navigator.requestClose()) << "saved: nothing to ask";
    EXPECT_TRUE(prompts.asked().isEmpty());
}
