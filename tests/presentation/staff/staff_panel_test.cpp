/*
 * Shows the real staff panel and works it through its controls, on the store and scripted prompts
 * of the signed-in state. The tests cover what an owner and a waiter can reach, the way from a
 * section name to the panel, the choice of month and the steadiness of the layout around an
 * export. A window probe finds the widgets, clicks drive the panel's model, and results are read
 * from the model or the widgets. Some results come later than the click, so these are awaited
 * before they are checked.
 */
#include "presentation/main/section_navigation.h"
#include "presentation/staff/staff_panel.h"

#include "presentation/main/signed_in_state.h"
#include "presentation/prompts/choice_picker.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

using StaffPanelTest = test::SignedInState;

QAbstractButton* staffControl(QWidget& panel, const char* id) {
    return test::WindowProbe(panel).find<QAbstractButton>(QString::fromLatin1(id));
}

} // namespace

TEST_F(StaffPanelTest, TheOwnerEditsRulesOthersOnlyClockAndANewSessionGetsTheNotice) {
    // Done before the panel is built, so that its list of people already holds an inactive
    // employee.
    StaffOperations(*store).setEmployeeActive(managerId, false);
    StaffPanel panel(*store, prompts, TerminalAccess::instance().value());
    panel.resize(panel.sizeHint());
    panel.show();
    const test::WindowProbe ui(panel);
    staffControl(panel, "staff-tab-permissions")->click();
    // Every employee has a button, an inactive one too.
    for (const QString& id : {owner.id, managerId, waiterId}) {
        QAbstractButton* person = ui.find<QAbstractButton>(QStringLiteral("staff-person-") + id);
        ASSERT_TRUE(person);
        ASSERT_EVENTUALLY(person->isVisible());
    }
    QAbstractButton* permissions = staffControl(panel, "staff-tab-permissions");
    ASSERT_TRUE(permissions);
    EXPECT_TRUE(permissions->isVisible());
    permissions->click();
    EXPECT_EQ(panel.model().tab(), StaffTab::permissions);
    staffControl(panel, "staff-role-manager")->click();
    staffControl(panel, "staff-perm-refund")->click();
    EXPECT_EQ(panel.model().permissionsHeading(), QStringLiteral("Configuración del rol Encargado"));
    EXPECT_EQ(panel.model().permissionState(QStringLiteral("refund")),
              QStringLiteral("Requiere autorización"));
    EXPECT_EQ(staffControl(panel, "staff-perm-refund")->accessibleDescription(),
              QStringLiteral("Requiere autorización"));
    // The temporary byte array lives until the end of the whole statement, so the pointer from
    // constData() is still valid while staffControl() reads it.
    staffControl(panel, (QStringLiteral("staff-person-") + waiterId).toLatin1().constData())->click();
    EXPECT_TRUE(ui.find(QStringLiteral("staff-alias"))->isVisible());

    // The open panel belongs to the owner's session; it shows the notice as soon as someone else
    // signs in.
    signInAs(waiterId);
    const QWidget* notice = ui.find(QStringLiteral("sessionChanged"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());

    StaffPanel own(*store, prompts, TerminalAccess::instance().value());
    own.show();
    // The lookup still returns the tab for a waiter, and it is hidden rather than absent.
    EXPECT_FALSE(staffControl(own, "staff-tab-permissions")->isVisible());
    EXPECT_FALSE(own.model().ownerSignedIn());
}

TEST_F(StaffPanelTest, FicharOpensThePanelAndTheScreenReloadsAfter) {
    QStringList opened;
    // Takes the place of the real opener: it notes which sheet came, deletes it, as the sheet is
    // now its to free, and ends at once with an empty result, so the navigation can go on.
    state->wiring().sheetOpener = [&opened](Sheet* sheet) -> QCoro::Task<QVariant> {
        opened << sheet->objectName();
        delete sheet;
        co_return QVariant();
    };
    test::awaitTask(state->navigation().openTerminalSection(QStringLiteral("Fichar")));
    EXPECT_EQ(opened, QStringList{QStringLiteral("staff-panel")});
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(QLatin1Char('\n')).toStdString();
}

// The month comes from the date sheet's lists of months and years, not a typed «aaaa-MM»; a year
// whose months end before the one shown takes its last.
TEST_F(StaffPanelTest, TheMonthIsChosenFromTheDateSheetsLists) {
    // Set before the panel is built, which takes its first month and the last year and month on
    // offer from this clock.
    store->setTimeSource([] { return QDateTime(QDate(2026, 3, 15), QTime(11, 0), Qt::UTC); });
    StaffPanel panel(*store, prompts, TerminalAccess::instance().value());
    panel.resize(panel.sizeHint());
    panel.show();
    test::WindowProbe ui(panel);
    const auto shownIn = [&ui](const char* picker) {
        auto* field = ui.find<ChoicePicker>(QString::fromLatin1(picker));
        return field ? field->currentText() : QString();
    };
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("staff-month")));
    EXPECT_EQ(shownIn("staff-month"), QStringLiteral("Marzo"));
    EXPECT_EQ(shownIn("staff-year"), QStringLiteral("2026"));

    // Queues the zero-based row to pick, then clicks. The number of questions is noted before the
    // click, so the wait ends with the question this click raised and not an earlier one.
    const auto choose = [&](const char* picker, int row) {
        const qsizetype asked = prompts.asked().size();
        prompts.script(row);
        ui.click(QString::fromLatin1(picker));
        ASSERT_EVENTUALLY(prompts.asked().size() == asked + 1);
    };
    choose("staff-year", 0);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Año"));
    EXPECT_EQ(prompts.asked().last().buttons,
              (QStringList{QStringLiteral("2022"), QStringLiteral("2023"), QStringLiteral("2024"),
                           QStringLiteral("2025"), QStringLiteral("2026")}));
    ASSERT_EVENTUALLY_EQ(panel.model().shownMonth(), QStringLiteral("2022-03"));
    choose("staff-month", 10);
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Mes"));
    EXPECT_EQ(prompts.asked().last().buttons.size(), 12);
    EXPECT_EQ(prompts.asked().last().buttons.first(), QStringLiteral("Enero"));
    ASSERT_EVENTUALLY_EQ(panel.model().shownMonth(), QStringLiteral("2022-11"));
    EXPECT_EQ(shownIn("staff-month"), QStringLiteral("Noviembre"));

    // Row 4 is 2026, the clock's own year, whose months end at March. The November picked before
    // lies past that, so the month falls back to 03 and the list shrinks to three names.
    choose("staff-year", 4);
    ASSERT_EVENTUALLY_EQ(panel.model().shownMonth(), QStringLiteral("2026-03"));
    EXPECT_EQ(ui.find<ChoicePicker>(QStringLiteral("staff-month"))->texts(),
              (QStringList{QStringLiteral("Enero"), QStringLiteral("Febrero"), QStringLiteral("Marzo")}));
}

// «Registro guardado en …» once pushed the clock and export buttons down as it came.
TEST_F(StaffPanelTest, TheSavedLineMovesNoButton) {
    StaffPanel panel(*store, prompts, TerminalAccess::instance().value());
    panel.resize(panel.sizeHint());
    panel.show();
    test::WindowProbe ui(panel);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("staff-export-csv")));
    const QStringList buttons{QStringLiteral("staff-clock-in"), QStringLiteral("staff-month"),
                              QStringLiteral("staff-export-csv"), QStringLiteral("staff-records")};
    // Positions are taken relative to the panel, so a move of the window itself does not count.
    const auto places = [&] {
        QList<QPoint> found;
        for (const QString& id : buttons)
            found.append(ui.find(id)->mapTo(&panel, QPoint(0, 0)));
        return found;
    };
    // Gives pending layout work time to finish before the places are noted; the same pause comes
    // before the second look, so a late shift would show.
    QTest::qWait(50);
    const QList<QPoint> before = places();
    QTemporaryDir folder;
    prompts.script(folder.filePath(QStringLiteral("registro.csv")));
    ui.click(QStringLiteral("staff-export-csv"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("staff-saved")));
    EXPECT_THAT(ui.text(QStringLiteral("staff-saved")).toStdString(),
                testing::StartsWith("Registro guardado en"));
    QTest::qWait(50);
    EXPECT_EQ(places(), before);
}
