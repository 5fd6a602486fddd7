#include "presentation/catalogue/happy_hour_dialog.h"

#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/theme.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace norvan;

// With the theme's buttons the seven day chips overran the sheet's width, cutting "D".
TEST(HappyHourDialogTest, TheDayChipsFitTheSheet) {
    applyTheme(ThemeMode::light); // the program's sizes
    ScriptedPrompts prompts;
    HappyHourRequest request;
    request.tariffs = {Json{{"id", "barra"}, {"name", "Barra"}}};
    HappyHourDialog dialog(prompts, std::move(request));
    dialog.resize(900, 700);
    dialog.show();
    QPushButton* sunday = nullptr;
    ASSERT_EVENTUALLY((sunday = test::WindowProbe(dialog).find<QPushButton>(QStringLiteral("band-day-7"))) &&
                      sunday->isVisible());
    // The sheet's content is as wide as the sheet allows; what lies beyond is cut.
    QScrollArea* scroll = nullptr;
    for (QWidget* above = sunday->parentWidget(); above && !scroll; above = above->parentWidget())
        scroll = qobject_cast<QScrollArea*>(above);
    ASSERT_TRUE(scroll);
    QWidget* content = scroll->widget();
    const QRect shown(sunday->mapTo(content, QPoint(0, 0)), sunday->size());
    EXPECT_LT(shown.right(), content->width()) << shown.width();
}

// Where the band shares minutes with another of the article's, the sheet says what a sale takes
// there, and follows the hours and days as they change.
TEST(HappyHourDialogTest, TheSheetSaysWhereTheBandOverlapsAnother) {
    ScriptedPrompts prompts;
    HappyHourRequest request;
    request.tariffs = {Json{{"id", "barra"}, {"name", "Barra"}}};
    request.otherBands = {
        Json{{"start", 1080}, {"end", 1200}, {"days", {1, 2, 3, 4, 5}}, {"prices", {{"barra", 250}}}}};
    HappyHourDialog dialog(prompts, std::move(request)); // a new band: 17:00–19:00, L to V
    dialog.resize(900, 700);
    dialog.show();
    test::WindowProbe ui(dialog);
    QLabel* said = nullptr;
    ASSERT_EVENTUALLY((said = ui.find<QLabel>(QStringLiteral("band-overlaps"))) && said->isVisible());
    EXPECT_EQ(said->text(), QStringLiteral("Se solapa con «18:00–20:00 · L M X J V» de 18:00 a 19:00: en ese "
                                           "tramo se cobra Barra 2,50 €"));
    ui.type(QStringLiteral("band-end"), QStringLiteral("18:00"));
    EXPECT_FALSE(said->isVisible());
    ui.type(QStringLiteral("band-end"), QStringLiteral("19:00"));
    for (int day = 1; day <= 4; ++day)
        ui.tap(QStringLiteral("band-day-") + QString::number(day));
    EXPECT_EQ(said->text(), QStringLiteral("Se solapa con «18:00–20:00 · L M X J V» de 18:00 a 19:00: en ese "
                                           "tramo se cobra Barra 2,50 €"));
    ui.tap(QStringLiteral("band-day-6"));
    EXPECT_EQ(said->text(), QStringLiteral("Se solapa con «18:00–20:00 · L M X J V» de 18:00 a 19:00 (V): en "
                                           "ese tramo se cobra Barra 2,50 €"));
}
