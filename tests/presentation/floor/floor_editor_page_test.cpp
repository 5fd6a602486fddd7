/*
 * Drives the floor editor through a real terminal window: widgets are found by object name, then
 * clicked, dragged or sent keys, and the outcome is read back from the store, the app state or the
 * page's draft. The fixture sets up a business, signs its owner in and starts the main flow, so a
 * test begins on the floor section and opens the editor itself. Edits stay in the draft until they
 * are saved, which is why some tests look at the draft and others at the store. Window changes and
 * saves finish later than the call that starts them, so their results are awaited rather than read
 * at once.
 */
#include "presentation/floor/floor_editor_page.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/configuration/configuration_actions.h"
#include "presentation/floor/floor_editor_canvas.h"
#include "presentation/floor/floor_editor_gesture.h"
#include "presentation/main/pos_app.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/window/terminal_window.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/terminal_app.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Salón of a new business on the terminal window, the owner signed in.
class FloorEditorPageTest : public testing::Test, protected test::TerminalApp {
protected:
    // The order matters: the employee list has no owner until the setup task has finished, and the
    // access key is read from the store only after that owner has signed in. The key is in place
    // before the app is made and the main flow starts. The first screen gets a wait of its own,
    // 20000, as it includes the whole start.
    void SetUp() override {
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        // Right after setup the first employee is the owner, whose id is kept so that a test can
        // sign back in after switching to somebody else.
        owner = StaffOperations(*store).employees().first().id;
        test::signIn(*store, owner);
        TerminalAccess::instance().set(store->accessKey());
        makeApp();
        window.resize(1280, 800);
        window.show();
        startMainFlow(app->state().reload(), QString());
        ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("floor-section")), 20000);
        // The editor opens on the zone the floor shows, so this choice decides which tables the
        // tests find on the canvas.
        app->state().floor().selectRoom(QStringLiteral("salon"));
    }
    void TearDown() override { closeApp(); }
    void openEditor() {
        ui.click(QStringLiteral("floor-edit"));
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("editor-canvas")));
    }
    // Gives an empty string while the label is absent, so it can be polled before the editor has
    // been built or while it is hidden.
    QString statusText() const {
        auto* status = ui.find<QLabel>(QStringLiteral("editor-status"));
        return status ? status->text() : QString();
    }
    // Reads the store, not the draft or the app state, so it shows only what has been saved. A
    // name without a match gives a default table, whose empty id then matches nothing on the
    // canvas.
    DiningTable storedTable(const QString& name) const {
        for (const DiningTable& table : store->tables()) {
            if (table.name == name)
                return table;
        }
        return {};
    }
    // Points are in the canvas's own coordinates. The move goes through a halfway point before the
    // end, so the canvas handles a drag of several steps, and the release falls exactly on the
    // last move.
    void drag(QWidget* canvas, QPoint from, QPoint by) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from + by / 2);
        QTest::mouseMove(canvas, from + by);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + by);
    }

    QString owner;
};

} // namespace

TEST_F(FloorEditorPageTest, ATableDraggedAndSavedShowsOnSalon) {
    openEditor();
    auto* canvas = ui.find<FloorEditorCanvas>(QStringLiteral("editor-canvas"));
    const DiningTable m1 = storedTable(QStringLiteral("M1"));
    EXPECT_EQ(statusText(), QStringLiteral("Sin cambios. Toca una mesa o un dibujo para editarlo."));
    EXPECT_FALSE(ui.find<QAbstractButton>(QStringLiteral("editor-save"))->isEnabled());
    // The rectangle is empty until the canvas has been laid out, and the centre of an empty one
    // would put the press beside the table.
    ASSERT_EVENTUALLY(!canvas->tableRect(m1.id).isEmpty());
    // At scale 1 a pixel is a unit; the end snaps to the 20 grid.
    drag(canvas, canvas->tableRect(m1.id).center().toPoint(), QPoint(43, 38));
    EXPECT_EQ(statusText(), QStringLiteral("1 cambio sin guardar"));
    EXPECT_TRUE(ui.find<QAbstractButton>(QStringLiteral("editor-save"))->isEnabled());
    // A QPointer turns null when its widget is destroyed, so waiting for that proves the page has
    // really gone after the save, not merely been hidden.
    QPointer<QWidget> page = ui.find(QStringLiteral("floorEditorPage"));
    ui.click(QStringLiteral("editor-save"));
    ASSERT_EVENTUALLY(!page);
    ASSERT_EVENTUALLY(app->state().feedback().text == QStringLiteral("Plano guardado."));
    const DiningTable moved = storedTable(QStringLiteral("M1"));
    // The offset is added first and the sum snapped to the nearest 20: a table at (100, 100) would
    // reach (143, 138) and be stored at (140, 140).
    EXPECT_EQ(QPoint(moved.gridX, moved.gridY),
              QPoint(snapped(m1.gridX + 43, 20), snapped(m1.gridY + 38, 20)));
    // The app state holds its own copy of the tables, which catches up with the store after the
    // save. The lookup is repeated until the copy carries the new position.
    ASSERT_EVENTUALLY([&] {
        for (const DiningTable& table : app->state().data().tables) {
            if (table.id == m1.id)
                return table.gridX == moved.gridX;
        }
        return false;
    }());
}

TEST_F(FloorEditorPageTest, EscapeWithChangesAsksBeforeDiscarding) {
    openEditor();
    ui.click(QStringLiteral("editor-add-table"));
    ASSERT_EVENTUALLY(statusText() == QStringLiteral("1 cambio sin guardar"));
    // The key goes to the widget that has the focus, as a real key press would, and to the window
    // itself when nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("confirmSheet")));
    // While the question is open the page must still exist; it goes only after the answer.
    EXPECT_TRUE(ui.find(QStringLiteral("floorEditorPage")));
    ui.click(QStringLiteral("promptYes"));
    ASSERT_EVENTUALLY(!ui.find(QStringLiteral("floorEditorPage")));
    // The added table lived only in the draft, so the store still holds the 12 tables of a new
    // business.
    EXPECT_EQ(store->tables().size(), 12);
}

TEST_F(FloorEditorPageTest, ALostPermissionHidesTheEditorAndKeepsTheDraft) {
    openEditor();
    ui.click(QStringLiteral("editor-add-table"));
    // This pointer is used again after the lock and the return, so the test relies on the page
    // being kept alive while its canvas is hidden.
    auto* page = ui.find<FloorEditorPage>(QStringLiteral("floorEditorPage"));
    ASSERT_TRUE(page);
    const QString waiter = test::awaitTask(StaffOperations(*store).addEmployee(
        QStringLiteral("Pepe"), QStringLiteral("112233"), StaffRole::waiter));
    test::signIn(*store, waiter);
    // Signing in changes who the store acts for; the terminal's access follows only when the new
    // key is handed over, so both steps are needed at each switch.
    TerminalAccess::instance().set(store->accessKey());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("accessRestricted")));
    EXPECT_FALSE(ui.find(QStringLiteral("editor-canvas")));
    test::signIn(*store, owner);
    TerminalAccess::instance().set(store->accessKey());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("editor-canvas")));
    // The one change is the table added before the waiter signed in, read from the same page
    // object.
    EXPECT_EQ(page->draft().changes(), 1);
    ASSERT_EVENTUALLY(statusText() == QStringLiteral("1 cambio sin guardar"));
}

TEST_F(FloorEditorPageTest, TablesAddedBeyondTheVisiblePlanAreBroughtIntoView) {
    window.resize(1024, 768);
    openEditor();
    auto* canvas = ui.find<FloorEditorCanvas>(QStringLiteral("editor-canvas"));
    auto* page = ui.find<FloorEditorPage>(QStringLiteral("floorEditorPage"));
    ASSERT_TRUE(canvas && page);
    bool leftTheFirstView = false;
    for (int added = 0; added < 8; ++added) {
        ui.click(QStringLiteral("editor-add-table"));
        const std::optional<QString> id = page->draft().selectedTableId();
        ASSERT_TRUE(id);
        // A translation other than zero means the view has been panned. It is remembered across
        // the rounds, since one pan is enough to show that a table fell outside the first view.
        leftTheFirstView = leftTheFirstView || !canvas->view().translation().isNull();
        EXPECT_TRUE(QRectF(canvas->rect()).contains(canvas->tableRect(*id)))
            << page->draft().selected()->name.toStdString();
    }
    EXPECT_TRUE(leftTheFirstView) << "every new table fitted the first view: the case is not shown";
}

TEST_F(FloorEditorPageTest, EveryTableOfTheZoneShowsWholeBesideThePanel) {
    openEditor();
    auto* canvas = ui.find<FloorEditorCanvas>(QStringLiteral("editor-canvas"));
    ASSERT_TRUE(canvas);
    QList<DiningTable> salon;
    for (const DiningTable& table : store->tables()) {
        if (table.roomId == QStringLiteral("salon"))
            salon.append(table);
    }
    ASSERT_FALSE(salon.isEmpty());
    // Opened wide, then narrowed as a 1024 screen is: the plan shrinks to hold every table.
    for (const QSize size : {QSize(1280, 800), QSize(1024, 768)}) {
        // The same open editor is resized, so the second round checks that the plan is fitted
        // again and not just when it opens.
        window.resize(size);
        for (const DiningTable& table : salon)
            ASSERT_EVENTUALLY(QRectF(canvas->rect()).contains(canvas->tableRect(table.id)))
                << table.name.toStdString() << " at " << size.width();
    }
    // Without this the loop could pass on a plan that fitted at full scale and never had to
    // shrink.
    EXPECT_LT(canvas->view().scale(), 1);
}

// "Editar salón y mesas" in Configuración opens the editor on the zone the floor shows, and the
// zone panel's heading names the zone being edited as the zone changes.
TEST_F(FloorEditorPageTest, TheConfigurationEntryOpensTheZoneShownAndThePanelNamesIt) {
    app->state().floor().selectRoom(QStringLiteral("terraza"));
    // Guards the loop: if no entry has this id and an action, the test stops here instead of
    // waiting for an editor nobody opened.
    bool opened = false;
    for (const ConfigurationEntry& entry : configurationEntries(app->state(), {})) {
        if (entry.id == QStringLiteral("floor") && entry.action) {
            startMainFlow(entry.action(), QString());
            opened = true;
        }
    }
    ASSERT_TRUE(opened);
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("editor-canvas")));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("room-title")));
    EXPECT_TRUE(ui.find(QStringLiteral("editor-room-terraza"))->property("chosen").toBool());
    EXPECT_EQ(ui.text(QStringLiteral("room-title")), QStringLiteral("Zona · Terraza"));
    ui.click(QStringLiteral("editor-room-salon"));
    ASSERT_EVENTUALLY_EQ(ui.text(QStringLiteral("room-title")), QStringLiteral("Zona · Salón"));
}
