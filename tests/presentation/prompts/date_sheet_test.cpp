/*
 * Runs the date sheet through a driver that opens it, taps its buttons by name and returns the
 * date it answers with. Month and year are each picked in a second sheet laid over the first,
 * after which the calendar underneath moves to the chosen page. The single test walks from March
 * 2026 to the end of the allowed range and back by one page, then confirms a day.
 */
#include "presentation/prompts/date_sheet.h"

#include "presentation/prompts/sheet_driver.h"
#include "support/eventually.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QScrollArea>

using namespace norvan;

namespace {

// The month and the year are chosen from lists of big rows over the date sheet, never from the
// calendar's own desktop menu and spin box.
TEST(DateSheetTest, MonthAndYearComeFromBigRowsAndTheArrowsStopAtTheRange) {
    test::SheetDriver driver({1024, 768});
    DateRequest request;
    request.title = QStringLiteral("Desde");
    request.first = QDate(2000, 1, 1);
    request.last = QDate(2100, 1, 1);
    request.initial = QDate(2026, 3, 5);
    const std::optional<QDate> chosen = driver.run(driver.prompts.date(request), [](test::SheetDriver& d) {
        auto* sheet = qobject_cast<DateSheet*>(d.sheet());
        ASSERT_TRUE(sheet);
        QCalendarWidget* calendar = sheet->calendar();
        EXPECT_FALSE(calendar->isNavigationBarVisible());
        auto* month = d.find<QPushButton>(QStringLiteral("date-month"));
        auto* year = d.find<QPushButton>(QStringLiteral("date-year"));
        EXPECT_EQ(month->text(), QStringLiteral("Marzo"));
        EXPECT_EQ(year->text(), QStringLiteral("2026"));
        for (const char* id : {"date-previous", "date-month", "date-year", "date-next"})
            EXPECT_GE(d.find<QPushButton>(QString::fromLatin1(id))->height(), 56) << id;

        d.tap(QStringLiteral("date-month"));
        // The driver's sheet() now gives the list on top, so the date sheet has to be reached
        // through the pointers taken earlier.
        ASSERT_NE(d.sheet(), sheet);
        EXPECT_EQ(d.find<QPushButton>(QStringLiteral("promptOption11"))->text(), QStringLiteral("Diciembre"));
        EXPECT_GE(d.find<QPushButton>(QStringLiteral("promptOption0"))->height(), 56);
        // Rows count from 0 and QCalendarWidget months from 1, so row 6 is month 7, July.
        d.tap(QStringLiteral("promptOption6"));
        ASSERT_EVENTUALLY(calendar->monthShown() == 7);
        EXPECT_EQ(month->text(), QStringLiteral("Julio"));

        // A year far down the list is in sight with its mark.
        d.tap(QStringLiteral("date-year"));
        // Rows start at the first year of the range: 2026 - 2000 gives row 26, and 2100 gives row
        // 100.
        auto* current = d.find<QPushButton>(QStringLiteral("promptOption26"));
        ASSERT_TRUE(current);
        EXPECT_EQ(current->text(), QStringLiteral("2026"));
        // A row scrolled out of view would still be found by name, but its visible region would be
        // empty.
        EXPECT_FALSE(current->visibleRegion().isEmpty());
        EXPECT_TRUE(d.find<QPushButton>(QStringLiteral("promptOption100")));
        d.tap(QStringLiteral("promptOption100"));
        // 2100 has only its first day: the page stops at January.
        ASSERT_EVENTUALLY(calendar->yearShown() == 2100);
        EXPECT_EQ(calendar->monthShown(), 1);
        EXPECT_FALSE(d.find<QPushButton>(QStringLiteral("date-next"))->isEnabled());
        // Going back from January 2100 has to cross into the previous year, so both headings
        // change.
        d.tap(QStringLiteral("date-previous"));
        EXPECT_EQ(year->text(), QStringLiteral("2099"));
        EXPECT_EQ(month->text(), QStringLiteral("Diciembre"));

        // Sets the day directly on the calendar. The sheet must answer with the selected date and
        // not with the first day of the page shown.
        calendar->setSelectedDate(QDate(2099, 12, 24));
        EXPECT_EQ(calendar->monthShown(), 12);
        d.tap(QStringLiteral("promptYes"));
    });
    EXPECT_EQ(chosen, QDate(2099, 12, 24));
}

} // namespace
