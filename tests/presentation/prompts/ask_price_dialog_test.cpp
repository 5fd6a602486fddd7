/*
 * Drives the price sheet by taps and keys and checks the answer it gives back in cents. The driver
 * opens the prompt, runs the steps passed to it while the sheet is up and returns the answer,
 * which is empty when the user backs out.
 */
#include "domain/money.h"
#include "presentation/prompts/ask_price_dialog.h"
#include "sheet_driver.h"

#include <QPushButton>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

TEST(AskPriceDialog, KeypadTotalAndOneAnswerForTwoEnters) {
    SheetDriver d;
    const std::optional<qint64> cents =
        d.run(d.prompts.askPrice({QStringLiteral("Menú del día"), 3}), [](SheetDriver& d) {
            EXPECT_EQ(d.text(QStringLiteral("promptTitle")), QStringLiteral("Precio de Menú del día"));
            EXPECT_EQ(d.text(QStringLiteral("ask-price-display")), QStringLiteral("0,00 €"));
            // A price of zero cannot be accepted.
            EXPECT_FALSE(d.enabled(QStringLiteral("ask-price-accept")));
            for (const char* key : {"7", "0", "⌫", "C", ",", "0"}) {
                auto* button = d.find<QPushButton>(QStringLiteral("ask-price-key-") + QString::fromUtf8(key));
                ASSERT_TRUE(button) << key;
                EXPECT_EQ(button->height(), 60) << key;
                EXPECT_GE(button->width(), 56) << key;
            }
            EXPECT_EQ(d.find(QStringLiteral("ask-price-key-⌫"))->accessibleName(), QStringLiteral("Borrar"));
            d.tap(QStringLiteral("ask-price-key-2"));
            d.tap(QStringLiteral("ask-price-key-,"));
            d.tap(QStringLiteral("ask-price-key-5"));
            EXPECT_EQ(d.text(QStringLiteral("ask-price-display")), QStringLiteral("2,5 €"));
            // The total is for the three units, 3 x 250 = 750 cents, while the accept button names
            // the price of one.
            EXPECT_EQ(d.text(QStringLiteral("ask-price-total")), QStringLiteral("Total: ") + money(750));
            EXPECT_EQ(d.find<QPushButton>(QStringLiteral("ask-price-accept"))->text(),
                      QStringLiteral("Añadir ") + money(250));

            // The point lies in the parent's corner, away from the sheet. The check is fatal
            // because the steps below need the sheet open.
            QTest::mouseClick(d.sheet()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
            ASSERT_EQ(d.navigator.sheetCount(), 1) << "a tap outside leaves it open";
            // Backspace leaves "2,", the period adds no second comma, and the 4 makes it 2,4,
            // which is 240 cents.
            QTest::keyClick(d.sheet(), Qt::Key_Backspace);
            QTest::keyClick(d.sheet(), Qt::Key_Period);
            QTest::keyClick(d.sheet(), Qt::Key_4);
            EXPECT_EQ(d.text(QStringLiteral("ask-price-display")), QStringLiteral("2,4 €"));
            auto* dialog = qobject_cast<AskPriceDialog*>(d.sheet());
            QTest::keyClick(dialog, Qt::Key_Enter);
            // The second key reaches a dialog that has already answered and must not answer again.
            QTest::keyClick(dialog, Qt::Key_Return);
            EXPECT_TRUE(dialog->answered());
        });
    EXPECT_EQ(cents, 240);

    // A single unit has no separate total to show. Cancelling drops the 5 already typed.
    EXPECT_EQ(d.run(d.prompts.askPrice({QStringLiteral("Menú"), 1}),
                    [](SheetDriver& d) {
                        EXPECT_FALSE(d.find(QStringLiteral("ask-price-total"))->isVisible());
                        d.tap(QStringLiteral("ask-price-key-5"));
                        d.tap(QStringLiteral("ask-price-cancel"));
                    }),
              std::nullopt);
    EXPECT_EQ(d.run(d.prompts.askPrice({QStringLiteral("Menú"), 1}),
                    [](SheetDriver& d) {
                        d.tap(QStringLiteral("ask-price-key-5"));
                        // Escape closes the sheet at once and, like cancel, gives no price.
                        QTest::keyClick(d.sheet(), Qt::Key_Escape);
                        EXPECT_EQ(d.navigator.sheetCount(), 0);
                    }),
              std::nullopt);
}
