#include "presentation/catalogue/happy_hour_dialog.h"

#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/theme.h"
#include "support/eventually.h"
#include "support/window_probe.h"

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
