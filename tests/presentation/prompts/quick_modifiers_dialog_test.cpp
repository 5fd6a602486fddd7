/*
 * Runs the quick modifiers sheet from opening to answer. The first test is one long walk whose
 * steps build on each other, because the note, the chips, the unit count and the extras are state
 * of the same open sheet; the result is checked after it closes. The second test changes the
 * terminal's session while the sheet is open and expects no answer.
 */
#include "domain/money.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/prompts/quick_modifiers_dialog.h"
#include "sheet_driver.h"

#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

namespace {

// The quantity decides which unit controls appear, so the tests pass 15 for chips plus stepper and
// 1 for none. Chips are numbered by their place in modifiers: 0 is the unpriced text, 1 the priced
// one.
QuickModifiersRequest burgers(qint64 quantity) {
    QuickModifiersRequest request;
    request.line.id = QStringLiteral("l");
    request.line.name = QStringLiteral("Hamburguesa");
    request.line.quantity = quantity;
    request.line.note = QStringLiteral("poco hecha");
    request.modifiers = {{{"text", "Sin cebolla"}}, {{"text", "Queso"}, {"cents", 100}}};
    OrderLine bacon;
    bacon.id = QStringLiteral("e");
    bacon.name = QStringLiteral("Bacon");
    bacon.quantity = 3;
    request.extras = {bacon};
    return request;
}

} // namespace

TEST(QuickModifiersDialog, ChipsNoteUnitsAndExtras) {
    SheetDriver d;
    const auto result = d.run(d.prompts.quickModifiers(burgers(15)), [](SheetDriver& d) {
        EXPECT_EQ(d.text(QStringLiteral("promptTitle")), QStringLiteral("Modificar · Hamburguesa"));
        auto* note = d.find<QLineEdit>(QStringLiteral("quick-mod-note"));
        // A failed ASSERT returns from the callback, so the lines below do not use a null pointer.
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(), QStringLiteral("poco hecha"));
        d.tap(QStringLiteral("quick-mod-chip-0"));
        EXPECT_EQ(note->text(), QStringLiteral("poco hecha, Sin cebolla, "));
        EXPECT_TRUE(d.find(QStringLiteral("quick-mod-chip-0"))->property("chosen").toBool());
        // The chip's state is read from the text. Here its words are just the start of a longer
        // part, so the chip goes off.
        note->setText(QStringLiteral("Sin cebolla y sin sal"));
        EXPECT_FALSE(d.find(QStringLiteral("quick-mod-chip-0"))->property("chosen").toBool()) << "typed";
        // This text is what the result must hold: the next chip is priced, so it goes to the
        // priced list and leaves the note alone.
        note->setText(QStringLiteral("poco hecha, Sin cebolla"));
        d.tap(QStringLiteral("quick-mod-chip-1"));
        EXPECT_EQ(d.find(QStringLiteral("quick-mod-chip-1"))->accessibleName(),
                  QStringLiteral("Queso +") + money(100));

        // Chips stop at 12 of the 15 units and the stepper covers the rest. Chip 13 does not exist
        // at all, whereas the extra's row exists but is hidden, hence the two kinds of check.
        EXPECT_TRUE(d.find(QStringLiteral("quick-mod-units-12"))->isVisible());
        EXPECT_EQ(d.find(QStringLiteral("quick-mod-units-13")), nullptr);
        EXPECT_FALSE(d.find(QStringLiteral("quick-mod-extra-more-e"))->isVisible()) << "all units: no row";
        EXPECT_FALSE(d.enabled(QStringLiteral("quick-mod-units-more")));
        d.tap(QStringLiteral("quick-mod-units-less"));
        EXPECT_EQ(d.text(QStringLiteral("quick-mod-units-value")), QStringLiteral("14"));
        // Three bacon do not share out evenly over 15 units, so with 2 units chosen the row
        // appears and asks. One tap there gives the 1 in extraUnits.
        d.tap(QStringLiteral("quick-mod-units-2"));
        EXPECT_TRUE(d.find(QStringLiteral("quick-mod-units-2"))->property("chosen").toBool());
        EXPECT_EQ(d.text(QStringLiteral("quick-mod-units-value")), QStringLiteral("2"));
        EXPECT_TRUE(d.find(QStringLiteral("quick-mod-extra-more-e"))->isVisible());
        d.tap(QStringLiteral("quick-mod-extra-more-e"));
        for (const char* id : {"quick-mod-extra-more-e", "quick-mod-units-less", "quick-mod-accept"})
            EXPECT_GE(d.find(QString::fromLatin1(id))->height(), 56) << id;
        EXPECT_GE(d.find(QStringLiteral("quick-mod-accept"))->width(), 96);
        QTest::keyClick(note, Qt::Key_Enter); // the note's done key submits
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->note, QStringLiteral("poco hecha, Sin cebolla"));
    EXPECT_EQ(result->priced, (QList<Json>{{{"text", "Queso"}, {"cents", 100}}}));
    EXPECT_EQ(result->units, 2);
    EXPECT_EQ(result->extraUnits, (UnitsByLine{{QStringLiteral("e"), 1}}));
}

TEST(QuickModifiersDialog, AChangedSessionShowsTheNoticeAndAnswersNothing) {
    SheetDriver d;
    const auto result = d.run(d.prompts.quickModifiers(burgers(1)), [](SheetDriver& d) {
        EXPECT_EQ(d.find(QStringLiteral("quick-mod-apply")), nullptr) << "one unit: no units to choose";
        // The swap has to come after the sheet has opened: accept then finds another session,
        // shows the notice and leaves the sheet unanswered.
        TerminalAccess::instance().set(QStringLiteral("session-b"));
        d.find<QPushButton>(QStringLiteral("quick-mod-accept"))->click();
        EXPECT_FALSE(d.sheet()->answered());
        EXPECT_TRUE(d.find(QStringLiteral("sessionChanged"))->isVisible());
    });
    EXPECT_EQ(result, std::nullopt);
}
