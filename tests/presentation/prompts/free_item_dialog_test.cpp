/*
 * Exercises the free item dialog as a person would, with chips, a family picker, typed fields and
 * an accept button, and compares the item it answers with. A refused accept shows an error and
 * keeps the dialog open, so one run can pass through both refusals before it succeeds. The second
 * test submits from inside a field, without the button.
 */
#include "presentation/input/terminal_text_commit.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/prompts/free_item_dialog.h"
#include "sheet_driver.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLineEdit>
#include <QPushButton>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

namespace {

// Two destinations and one family are enough here: chip 0 is "barra", chip 1 is "cocina", and the
// picker's entry 1 is the family.
FreeItemRequest request(std::optional<qint64> price) {
    FreeItemRequest r;
    r.price = price;
    r.quantity = 2;
    r.canSaveToMenu = true;
    r.destinations = {QStringLiteral("barra"), QStringLiteral("cocina")};
    r.families = {{QStringLiteral("f1"), QStringLiteral("Tapas")}};
    return r;
}

} // namespace

TEST(FreeItemDialog, ChipsMenuAndRefusalsThenTheItem) {
    SheetDriver d(QSize(1024, 768));
    const auto item = d.run(d.prompts.freeItem(request(std::nullopt)), [](SheetDriver& d) {
        EXPECT_EQ(d.text(QStringLiteral("promptTitle")),
                  QStringLiteral("Artículo libre · VARIOS · 2 unidades"));
        auto* name = d.find<QLineEdit>(QStringLiteral("free-item-name"));
        auto* price = d.find<QLineEdit>(QStringLiteral("free-item-price"));
        ASSERT_EVENTUALLY(name->hasFocus());
        // Relies on the entries being found in layout order: 0 wraps the name and 1 the price. The
        // on-screen keyboard follows the focus, so it is shown by one of them at a time.
        const QList<TouchTextEntry*> entries = test::WindowProbe(*d.sheet()).all<TouchTextEntry>();
        ASSERT_EQ(entries.size(), 2);
        ASSERT_EVENTUALLY(entries[0]->keyboardShown() && !entries[1]->keyboardShown());
        EXPECT_TRUE(d.find(QStringLiteral("free-item-vat-10"))->property("chosen").toBool());
        d.tap(QStringLiteral("free-item-vat-21"));
        d.tap(QStringLiteral("free-item-destination-1"));
        EXPECT_EQ(d.find(QStringLiteral("free-item-destination-1"))->accessibleName(),
                  QStringLiteral("Cocina"));
        EXPECT_TRUE(d.find(QStringLiteral("free-item-destination-1"))->property("chosen").toBool());

        // No price was given or typed, so this is the first refusal. The chips tapped above must
        // survive it.
        d.tap(QStringLiteral("free-item-accept"));
        EXPECT_EQ(d.text(QStringLiteral("free-item-error")),
                  QStringLiteral("Usa un precio válido, por ejemplo 2,50."));
        auto* family = d.find<ChoicePicker>(QStringLiteral("free-item-family"));
        ASSERT_TRUE(family);
        EXPECT_EQ(family->itemText(1), QStringLiteral("En Tapas"));
        family->setCurrentIndex(1);
        // Setting the index from code does not emit activated, so the signal is sent by hand to
        // imitate a person's choice.
        Q_EMIT family->activated(1);
        price->setFocus();
        ASSERT_EVENTUALLY(entries[1]->keyboardShown() && !entries[0]->keyboardShown());
        QTest::keyClicks(price, QStringLiteral("3.5"));
        EXPECT_EQ(price->text(), QStringLiteral("3,5")) << "the point types a comma";
        // The price is valid now, but a family is chosen and the name is still empty, which brings
        // the second refusal.
        d.tap(QStringLiteral("free-item-accept"));
        EXPECT_EQ(d.text(QStringLiteral("free-item-error")),
                  QStringLiteral("Para guardarlo en la carta escribe el nombre."));

        // Confirming the name submits the whole dialog.
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Tarta"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // 3,5 gives 350 cents, 21 and "cocina" come from the tapped chips, 2 from the request and "f1"
    // from the picker.
    EXPECT_EQ(item, (FreeItemInput{QStringLiteral("Tarta"), QStringLiteral("cocina"), 350, 21, 2,
                                   QStringLiteral("f1")}));
}

TEST(FreeItemDialog, TheCommitMarkerAroundAFieldSubmits) {
    SheetDriver d;
    const auto item = d.run(d.prompts.freeItem(request(250)), [](SheetDriver& d) {
        auto* price = d.find<QLineEdit>(QStringLiteral("free-item-price"));
        EXPECT_EQ(price->text(), QStringLiteral("2,50"));
        // Widgets outside the dialog have no commit marker around them, so a commit there would
        // find nothing to submit.
        EXPECT_EQ(TerminalTextCommit::enclosing(d.navigator.home()), nullptr);
        EXPECT_TRUE(TerminalTextCommit::commitAround(price));
    });
    // Nothing was touched, so these are the defaults: the first destination, a rate of 10, no name
    // and no family.
    EXPECT_EQ(item, (FreeItemInput{QString(), QStringLiteral("barra"), 250, 10, 2, std::nullopt}));
}
