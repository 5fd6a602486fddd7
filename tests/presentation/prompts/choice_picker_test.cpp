/*
 * Drives the button that stands in for a drop-down: it holds items, asks for one through the
 * prompts when clicked, and shows the current one as its text. Scripted prompts supply the answers
 * and record what was asked. The tests separate changes made by code from choices made by a
 * person, and then check how the text and the size hint react to long options and to the width of
 * the field.
 */
#include "presentation/prompts/choice_picker.h"

#include "presentation/prompts/scripted_prompts.h"
#include "support/eventually.h"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

TEST(ChoicePicker, ATapAsksTheRowsAndOnlyANewChoiceIsActivated) {
    ScriptedPrompts prompts;
    ChoicePicker picker(prompts, QStringLiteral("size"), QStringLiteral("Tamaño"), nullptr);
    QSignalSpy changed(&picker, &ChoicePicker::currentIndexChanged);
    QSignalSpy activated(&picker, &ChoicePicker::activated);
    picker.addItem(QStringLiteral("Pequeña"), QStringLiteral("pequena"));
    picker.addItem(QStringLiteral("Normal"), QStringLiteral("normal"));
    picker.addItem(QStringLiteral("Grande"), QStringLiteral("grande"));
    EXPECT_EQ(picker.currentIndex(), 0) << "the first one added, as a drop-down's";
    EXPECT_EQ(picker.text(), QStringLiteral("Pequeña"));
    picker.setCurrentIndex(picker.findData(QStringLiteral("normal")));
    // The two changes are the first addItem, which makes row 0 current, and the setCurrentIndex to
    // row 1. Adding the other rows moves nothing.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(activated.count(), 0) << "set by the screen, not chosen";

    // Closed, the current row again, then a new one.
    for (const QVariant& answer : {QVariant(), QVariant(1), QVariant(2)}) {
        // The answer has to be queued before the click that asks for it. The empty QVariant closes
        // the question, 1 repeats the current row and 2 is new, so three questions yield a single
        // activation.
        prompts.script(answer);
        picker.click();
    }
    // The answers may arrive after click() has returned, so the count is waited for and not read
    // at once.
    ASSERT_EVENTUALLY(activated.count() == 1);
    EXPECT_EQ(activated.first().first().toInt(), 2);
    EXPECT_EQ(picker.currentData().toString(), QStringLiteral("grande"));
    ASSERT_EQ(prompts.asked().size(), 3);
    EXPECT_EQ(prompts.asked().first().kind, QStringLiteral("choose"));
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Tamaño"));
    EXPECT_EQ(prompts.asked().first().buttons,
              (QStringList{QStringLiteral("Pequeña"), QStringLiteral("Normal"), QStringLiteral("Grande")}));

    // A second tap while the rows are up asks nothing more.
    picker.click();
    // Three questions came before, and the first of these two clicks asks the fourth. It has no
    // scripted answer and stays open until the answer below ends it.
    picker.click();
    EXPECT_EQ(prompts.asked().size(), 4);
    prompts.answer(QVariant());
}

TEST(ChoicePicker, ALongOptionIsCutToTheFieldAndWholeInItsTooltip) {
    ScriptedPrompts prompts;
    ChoicePicker picker(prompts, QStringLiteral("family"), QStringLiteral("Familia"), nullptr);
    // The ampersand is deliberate: in a button's text Qt reads a single one as a shortcut mark, so
    // the picker must double it, while the tooltip keeps the plain name.
    const QString name = QStringLiteral("Vinos blancos de la Ribera & del Rueda, por copa");
    picker.addItem(name, QStringLiteral("f1"));
    picker.resize(900, 56);
    picker.show();
    QApplication::processEvents();
    const QString shownWhole = QString(name).replace(QStringLiteral("&"), QStringLiteral("&&"));
    EXPECT_EQ(picker.text(), shownWhole);
    // Measured while the whole text is shown. The hint must stay the same once the text is cut,
    // and resizing to exactly this width must bring the whole text back.
    const int whole = picker.sizeHint().width();

    picker.resize(220, 56);
    QApplication::processEvents();
    EXPECT_TRUE(picker.text().endsWith(QStringLiteral("…"))) << picker.text().toStdString();
    EXPECT_EQ(picker.toolTip(), name);
    EXPECT_EQ(picker.sizeHint().width(), whole) << "a cut text would keep the field narrow";

    picker.resize(whole, 56);
    QApplication::processEvents();
    EXPECT_EQ(picker.text(), shownWhole);
    EXPECT_TRUE(picker.toolTip().isEmpty());
}

TEST(ChoicePicker, AFilterKeepsTheWidthOfItsWidestOptionWhicheverIsChosen) {
    ScriptedPrompts prompts;
    ChoicePicker picker(prompts, QStringLiteral("order"), QStringLiteral("Orden"), nullptr);
    picker.addItem(QStringLiteral("A–Z"));
    // The width with just the short option, taken before keepWidestWidth() so that it can serve as
    // the baseline after clear().
    const int shortOne = picker.sizeHint().width();
    picker.keepWidestWidth();
    picker.addItem(QStringLiteral("Código / PLU de cada artículo"));
    const int widest = picker.sizeHint().width();
    EXPECT_GT(widest, shortOne);
    picker.setCurrentIndex(1);
    EXPECT_EQ(picker.sizeHint().width(), widest);
    picker.setCurrentIndex(0);
    EXPECT_EQ(picker.sizeHint().width(), widest);
    // Clearing must also drop the remembered width, or the field would stay as wide as an option
    // it no longer has.
    picker.clear();
    picker.addItem(QStringLiteral("A–Z"));
    EXPECT_EQ(picker.sizeHint().width(), shortOne);
}

} // namespace
