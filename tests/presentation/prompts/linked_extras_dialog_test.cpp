/*
 * Runs the sheet that asks how many linked extras go along with units taken off an order line. The
 * same request is shown twice through SheetDriver: accepting gives a count by line id, cancelling
 * gives nullopt. Widgets are checked inside the callback, while the sheet is open, and the answer
 * once run() has returned.
 */
#include "presentation/prompts/linked_extras_dialog.h"
#include "sheet_driver.h"

#include <QScrollArea>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

TEST(LinkedExtrasDialog, SteppersPerExtraAndTheAnswerForEveryExtra) {
    LinkedExtrasRequest request;
    request.line.name = QStringLiteral("Hamburguesa");
    request.line.quantity = 2;
    for (const auto& [id, quantity] : {std::pair{"q", 1}, std::pair{"b", 3}}) {
        OrderLine extra;
        extra.id = QString::fromLatin1(id);
        extra.name = QStringLiteral("Extra ") + extra.id;
        extra.quantity = quantity;
        request.extras.append(extra);
    }
    SheetDriver d;
    const auto leaving = d.run(d.prompts.linkedExtras(request), [](SheetDriver& d) {
        EXPECT_EQ(d.text(QStringLiteral("promptTitle")), QStringLiteral("¿Qué extras retiras?"));
        // The expected height comes from the model's own formula with the live text scale and
        // window height, so it holds at whatever size the driver uses.
        EXPECT_EQ(d.find(QStringLiteral("linked-extras-list"))->height(),
                  LinkedExtrasModel::listHeight(2, textScale(), d.navigator.height()));
        for (const char* id : {"extra-minus-q", "extra-plus-q", "linked-extras-accept"}) {
            EXPECT_GE(d.find(QString::fromLatin1(id))->height(), 56) << id;
            EXPECT_GE(d.find(QString::fromLatin1(id))->width(), 56) << id;
        }
        EXPECT_GE(d.find(QStringLiteral("linked-extras-accept"))->width(), 96);
        EXPECT_EQ(d.find(QStringLiteral("extra-plus-q"))->toolTip(), QStringLiteral("Retirar un extra más"));
        // Extra q has quantity 1, so minus starts disabled at 0 and a single tap on plus reaches
        // the limit.
        EXPECT_FALSE(d.enabled(QStringLiteral("extra-minus-q")));
        d.tap(QStringLiteral("extra-plus-q"));
        EXPECT_FALSE(d.enabled(QStringLiteral("extra-plus-q")));
        EXPECT_EQ(d.text(QStringLiteral("extra-count-q")), QStringLiteral("1 a retirar"));
        d.tap(QStringLiteral("linked-extras-accept"));
    });
    // b was not touched but is still listed with 0, which keeps "accepted, none removed" apart
    // from the nullopt of a cancel.
    EXPECT_EQ(leaving, (UnitsByLine{{QStringLiteral("q"), 1}, {QStringLiteral("b"), 0}}));

    EXPECT_EQ(d.run(d.prompts.linkedExtras(request),
                    [](SheetDriver& d) { d.tap(QStringLiteral("linked-extras-cancel")); }),
              std::nullopt);
}
