/*
 * Checks that the plan editor's canvas repaints just what a drag touches and that two fingers zoom
 * without editing. The fixture loads a fixed plan into a draft, connects the draft's change signal
 * to the canvas and records the regions of its paint events. Mouse or touch input goes to the
 * canvas, which changes the draft; the draft signals back, and the tests compare the repainted
 * regions, the pixels on screen and the draft's data.
 */
#include "presentation/floor/floor_editor_canvas.h"

#include "data/store/pos_store.h"
#include "presentation/floor/floor_editor_draft.h"
#include "support/temp_database.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Collects what the canvas paints, frame by frame.
class PaintedRegions : public QObject {
public:
    // Grows with every paint event until a test empties it.
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // False passes the event on; true would swallow it and the canvas would not paint.
        return false;
    }
};

// A zone with a plain table, a turned one, a long drawing and a small one, on a shown 800 × 600 canvas.
class FloorEditorCanvasTest : public testing::Test {
protected:
    void SetUp() override {
        // The reader ignores the store and hands over a plan built here, so positions and ids do
        // not depend on the database.
        draft.load([](PosStore&) {
            FloorEditorDraft::Plan plan;
            Room room;
            room.id = QStringLiteral("salon");
            room.name = QStringLiteral("Salón");
            plan.rooms.append(room);
            const auto table = [&](const char* id, int x, int y, int rotation) {
                DiningTable added;
                added.id = QString::fromLatin1(id);
                added.roomId = room.id;
                added.name = added.id;
                added.gridX = x;
                added.gridY = y;
                added.rotation = rotation;
                added.seats = 4;
                plan.tables.append(added);
            };
            table("t1", 100, 100, 0);
            table("t2", 420, 120, 45);
            const auto item = [&](const char* id, const char* kind, int x, int y) {
                plan.items.append(FloorItem{.id = QString::fromLatin1(id),
                                            .roomId = room.id,
                                            .kind = QString::fromLatin1(kind),
                                            .gridX = x,
                                            .gridY = y});
            };
            item("d1", "barra", 120, 380);
            item("d2", "planta", 560, 420);
            return plan;
        });
        // As the page does it: every change of the draft reaches the canvas.
        QObject::connect(&draft, &FloorEditorDraft::changed, &canvas, &FloorEditorCanvas::refresh);
        // The draft was loaded before the connection was made, so the canvas has to be told once
        // by hand.
        canvas.refresh();
        canvas.resize(800, 600);
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        QCoreApplication::processEvents();
        // Installed after the first frame has been shown, which keeps that full paint out of the
        // record.
        canvas.installEventFilter(&regions);
    }
    // What the window shows now, against the canvas painted whole from scratch.
    QImage shownOnScreen() {
        // Reads the pixels of the window itself, where a trace left by a partial repaint would
        // still be visible. Both pictures are converted to the same format so that they can be
        // compared directly.
        return canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Painting for the grab sends paint events for the whole widget, which the filter records as
    // well. Checks of the recorded region therefore have to come before it.
    QImage paintedWhole() { return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Presses and moves in equal steps but does not release, so the caller can compare the screen
    // in the middle of the drag and must send the release itself.
    void dragBy(const QPointF& from, const QPointF& delta, int steps) {
        QTest::mousePress(&canvas, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            QMouseEvent move(QEvent::MouseMove, from + delta * i / steps,
                             canvas.mapToGlobal(from + delta * i / steps), Qt::NoButton, Qt::LeftButton, {});
            // Events are processed after every step so that each one gets its own repaint;
            // otherwise the updates could merge into one.
            QCoreApplication::sendEvent(&canvas, &move);
            QCoreApplication::processEvents();
        }
    }

    // Each of these members needs the one above it: the store opens the path, the draft refers to
    // the store and the canvas to the draft. Destruction runs the other way round.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    FloorEditorDraft draft{*store, QStringLiteral("salon")};
    FloorEditorCanvas canvas{draft};
    PaintedRegions regions;
};

} // namespace

TEST_F(FloorEditorCanvasTest, ADragPaintsOnlyWhereTheElementWasAndIsAndLeavesNoTrace) {
    const struct {
        const char* what;
        QString id;
        bool handle;
        QPointF delta;
    } cases[] = {{"a table", QStringLiteral("t1"), false, {37, 23}},
                 {"a turned table", QStringLiteral("t2"), false, {37, 23}},
                 {"a drawing", QStringLiteral("d1"), false, {37, 23}},
                 {"a turned table's corner", QStringLiteral("t2"), true, {37, 23}},
                 // Shrunk below its handles, which then stand out of it.
                 {"a small drawing's corner", QStringLiteral("d2"), true, {-80, -80}}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const bool isItem = one.id.startsWith(QLatin1Char('d'));
        // Asks the canvas anew at every call, since the rectangle changes during the drag.
        const auto shownRect = [&] { return isItem ? canvas.itemRect(one.id) : canvas.tableRect(one.id); };
        // Selected beforehand: a new selection paints the whole plan once, as the panels change.
        isItem ? draft.selectItem(one.id) : draft.select(one.id);
        QCoreApplication::processEvents();
        const QRectF before = shownRect();
        // Emptied once the repaint caused by the selection is done, so what follows belongs to the
        // drag.
        regions.painted = QRegion();
        const QPointF from = one.handle ? canvas.handleCenter(1, 1) : before.center();
        dragBy(from, one.delta, 6);
        const QRectF after = shownRect();
        EXPECT_NE(after, before);
        // The old place has to be painted again to clear the element and the new one to show it.
        EXPECT_TRUE(regions.painted.boundingRect().contains(before.united(after).toRect()));
        // The far corner of the plan is never painted again during the drag.
        EXPECT_FALSE(regions.painted.contains(QPoint(790, 590)));
        EXPECT_EQ(shownOnScreen(), paintedWhole());
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, (from + one.delta).toPoint());
        QCoreApplication::processEvents();
        EXPECT_EQ(shownOnScreen(), paintedWhole());
    }
    EXPECT_EQ(draft.changes(), 4); // the turned table, moved and resized, counts once
}

TEST_F(FloorEditorCanvasTest, TwoFingersZoomThePlanAndMoveNothing) {
    QPointingDevice* screen = QTest::createTouchDevice();
    // The fingers start 20 pixels either side of this point, still inside the tile, so each alone
    // could have begun a move.
    const QPoint centre = canvas.tableRect(QStringLiteral("t1")).center().toPoint();
    const QRectF table = canvas.tableRect(QStringLiteral("t1"));
    const qreal scale = canvas.view().scale();

    // Pressed together on a table: a pinch, not a move.
    QTest::touchEvent(&canvas, screen).press(0, centre - QPoint(20, 0)).press(1, centre + QPoint(20, 0));
    QTest::touchEvent(&canvas, screen).move(0, centre - QPoint(40, 0)).move(1, centre + QPoint(40, 0));
    // From 40 to 80 pixels apart doubles whatever scale the canvas started with.
    EXPECT_NEAR(canvas.view().scale(), scale * 2, 0.01);
    // One finger lifted: the other pans on.
    QTest::touchEvent(&canvas, screen).release(1, centre + QPoint(40, 0)).stationary(0);
    QTest::touchEvent(&canvas, screen).move(0, centre - QPoint(10, 0));
    QTest::touchEvent(&canvas, screen).release(0, centre - QPoint(10, 0));
    EXPECT_EQ(draft.changes(), 0);
    EXPECT_FALSE(draft.selectedTableId());
    const DiningTable* t1 = draft.draftTables().find(QStringLiteral("t1"));
    EXPECT_EQ(QPoint(t1->gridX, t1->gridY), QPoint(100, 100));
    // The rectangle on the canvas has moved although the grid position is still (100, 100): the
    // view changed, not the table.
    EXPECT_NE(canvas.tableRect(QStringLiteral("t1")).center(), table.center());

    // A finger that starts a move, then a second one: the move so far is kept and the plan zooms.
    const QPoint on = canvas.tableRect(QStringLiteral("t1")).center().toPoint();
    QTest::touchEvent(&canvas, screen).press(0, on);
    QTest::touchEvent(&canvas, screen).move(0, on + QPoint(60, 0));
    // The position is copied out of the draft to be checked by itself, before the second finger
    // lands.
    const QPoint moved(draft.draftTables().find(QStringLiteral("t1"))->gridX,
                       draft.draftTables().find(QStringLiteral("t1"))->gridY);
    EXPECT_NE(moved, QPoint(100, 100));
    const qreal zoomed = canvas.view().scale();
    QTest::touchEvent(&canvas, screen).stationary(0).press(1, on + QPoint(160, 0));
    // The fingers were 100 pixels apart, at 60 and 160, and are now 60 apart, at 80 and 140, so
    // the scale must drop.
    QTest::touchEvent(&canvas, screen).move(0, on + QPoint(80, 0)).move(1, on + QPoint(140, 0));
    QTest::touchEvent(&canvas, screen).release(0, on + QPoint(80, 0)).release(1, on + QPoint(140, 0));
    EXPECT_LT(canvas.view().scale(), zoomed);
    // Just the move begun by the first finger counts; the zoom adds nothing.
    EXPECT_EQ(draft.changes(), 1);
    // The kept move has ended on the grid of 20, not at a loose position where the second finger
    // interrupted it.
    EXPECT_EQ(draft.draftTables().find(QStringLiteral("t1"))->gridX % 20, 0);
}
