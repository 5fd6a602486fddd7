/*
 * Runs the unit-splitting prompt inside a 1024 by 768 sheet driver, taps its buttons by object
 * name and checks the map of line ids to counts that comes back. The order mixes a single-unit
 * line, a voided one and one of three units, so one pass covers both ends of the stepper and the
 * skipped line.
 */
#include "presentation/prompts/split_units_dialog.h"
#include "sheet_driver.h"

#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::SheetDriver;

TEST(SplitUnitsDialog, StepsPerLineAndAnswersTheChosenUnits) {
    SplitUnitsRequest request;
    request.title = QStringLiteral("Separar unidades a otra cuenta");
    request.confirmLabel = QStringLiteral("Separar y cobrar");
    request.explanation = QStringLiteral("Los cobros anteriores permanecen en la cuenta original.");
    for (const auto& [id, quantity, voided] :
         {std::tuple{"a", 1, false}, std::tuple{"b", 2, true}, std::tuple{"c", 3, false}}) {
        OrderLine line;
        line.id = QString::fromLatin1(id);
        line.name = QStringLiteral("Línea ") + line.id;
        line.quantity = quantity;
        line.voided = voided;
        request.order.lines.append(line);
    }
    SheetDriver d(QSize(1024, 768));
    const auto units = d.run(d.prompts.splitUnits(request), [](SheetDriver& d) {
        EXPECT_EQ(d.text(QStringLiteral("promptTitle")), QStringLiteral("Separar unidades a otra cuenta"));
        EXPECT_EQ(d.find(QStringLiteral("split-units-more-b")), nullptr) << "voided";
        EXPECT_EQ(d.find(QStringLiteral("split-units-more-a"))->toolTip(),
                  QStringLiteral("Separar más Línea a"));
        EXPECT_GE(d.find(QStringLiteral("split-units-more-a"))->height(), 56);
        EXPECT_FALSE(d.enabled(QStringLiteral("split-units-accept")));
        EXPECT_FALSE(d.enabled(QStringLiteral("split-units-less-a")));
        // Line a has one unit, so a single tap goes from its floor to its ceiling: more goes dead
        // while accept wakes up.
        d.tap(QStringLiteral("split-units-more-a"));
        EXPECT_FALSE(d.enabled(QStringLiteral("split-units-more-a")));
        EXPECT_TRUE(d.enabled(QStringLiteral("split-units-accept")));
        d.tap(QStringLiteral("split-units-less-a"));
        EXPECT_FALSE(d.enabled(QStringLiteral("split-units-accept")));
        // Two of c's three units are taken; a is back at 0 and so must be missing from the answer,
        // not present with a zero.
        d.tap(QStringLiteral("split-units-more-c"), 2);
        EXPECT_EQ(d.text(QStringLiteral("split-units-count-c")), QStringLiteral("2"));
        d.tap(QStringLiteral("split-units-accept"));
    });
    EXPECT_EQ(units, (UnitsByLine{{QStringLiteral("c"), 2}}));
}
