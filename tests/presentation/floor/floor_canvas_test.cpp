/*
 * Drives a floor plan widget with simulated mouse, touch and wheel input and reads back the taps
 * it emits, its scale and its translation. A small fixture shows the widget with two tables and
 * one drawing, and the options passed to it decide whether the plan is fitted to the window or
 * starts at scale 1. A separate controller object can send the widget zoom and fit requests while
 * it is attached. The last test renders a hidden widget into images and compares them pixel by
 * pixel.
 */
#include "presentation/floor/floor_canvas.h"
#include "presentation/floor/floor_view_controller.h"
#include "support/eventually.h"
#include "support/window_probe.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// With floorSection the plan is scaled to the window. With movePage it starts at scale 1 without
// an offset, so plan coordinates equal widget pixels until something zooms or pans.
const FloorViewOptions floorSection{.fitToView = true, .leftAligned = true};
const FloorViewOptions movePage{.zoomButtons = true};

DiningTable table(const QString& id, qint64 x, qint64 y) {
    DiningTable table;
    table.id = id;
    table.name = id;
    table.gridX = x;
    table.gridY = y;
    return table;
}

// At scale 1 the tables cover x 100 to 264 and 400 to 564, both y 100 to 254, and the bar lies
// below them from y 400. Nothing overlaps, so a click hits one element.
const QList<DiningTable> tables{table(QStringLiteral("m1"), 100, 100), table(QStringLiteral("m2"), 400, 100)};
const QList<FloorItem> items{
    FloorItem{.id = QStringLiteral("bar"), .kind = QStringLiteral("barra"), .gridX = 100, .gridY = 400}};

struct Canvas {
    // Must stay the first member: the spy and the probe below are initialised from it and have to
    // be destroyed before it.
    FloorCanvas canvas;
    QSignalSpy taps{&canvas, &FloorCanvas::tableTapped};
    test::WindowProbe ui{canvas};

    // The floor is set before the window is shown, and the wait for exposure lets input reach a
    // window that is really there. EXPECT is used because a fatal ASSERT cannot stand in a
    // constructor.
    explicit Canvas(FloorViewOptions options, QSize size = QSize(1024, 768)) : canvas(options) {
        canvas.setFloor(QStringLiteral("salon"), tables, items);
        canvas.resize(size);
        canvas.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }
    // In widget pixels under the current zoom and pan, so it has to be read again after either
    // changes.
    QPoint centreOf(const QString& tableId) const { return canvas.tableRect(tableId).center().toPoint(); }
    QToolButton* button(const char* id) const { return ui.find<QToolButton>(QString::fromLatin1(id)); }
};

} // namespace

TEST(FloorCanvas, AClickOnATableTapsItAndADragFromItPans) {
    Canvas c(movePage);
    QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, c.centreOf(QStringLiteral("m2")));
    ASSERT_EQ(c.taps.count(), 1);
    EXPECT_EQ(c.taps.first().first().toString(), QStringLiteral("m2"));

    // Goes from (182, 177) to (302, 237). The plan ends up moved by the full (120, 60), so the
    // small first step of 3 pixels is not lost from the pan, and the tap count stays at the 1 of
    // the earlier click.
    const QPoint from = c.centreOf(QStringLiteral("m1"));
    const QPoint to = from + QPoint(120, 60);
    QTest::mousePress(&c.canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(&c.canvas, from + QPoint(3, 0));
    QTest::mouseMove(&c.canvas, to);
    QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, to);
    EXPECT_EQ(c.taps.count(), 1);
    EXPECT_EQ(c.canvas.view().translation(), QPointF(120, 60));
    EXPECT_EQ(c.centreOf(QStringLiteral("m1")), to);
}

TEST(FloorCanvas, DrawingsTakeNoTapsAndTapsCanBeSwitchedOff) {
    Canvas c(movePage);
    const QRectF bar = c.canvas.itemRect(QStringLiteral("bar"));
    // The item gives no width or height, so 280 × 70 comes from defaults; at scale 1 the rectangle
    // starts at the item's own grid position.
    EXPECT_EQ(bar, QRectF(100, 400, 280, 70));
    QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, bar.center().toPoint());
    EXPECT_EQ(c.taps.count(), 0);

    // Aims at a table, since the drawing takes no taps anyway and would prove nothing about the
    // switch.
    c.canvas.setTapsEnabled(false);
    QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, c.centreOf(QStringLiteral("m1")));
    EXPECT_EQ(c.taps.count(), 0);
    EXPECT_TRUE(c.canvas.itemRect(QStringLiteral("none")).isNull());
}

TEST(FloorCanvas, ATwoFingerPinchZoomsWithinTheLimitsAndIsNoTap) {
    Canvas c(movePage);
    QPointingDevice* screen = QTest::createTouchDevice();
    const QPoint centre = c.centreOf(QStringLiteral("m1"));
    // The plan point under the middle of the two fingers, taken before the zoom so that it can be
    // looked up again afterwards.
    const QPointF planPoint = c.canvas.view().toPlan(QPointF(centre));

    // The touch sequence is sent when the temporary dies at the end of the statement, so both
    // chained presses arrive in one event. The fingers start 40 pixels apart.
    QTest::touchEvent(&c.canvas, screen).press(0, centre - QPoint(20, 0)).press(1, centre + QPoint(20, 0));
    // 80 pixels against the 40 at the start doubles the scale, and the middle of the fingers has
    // not moved, so the plan point under it must not move either.
    QTest::touchEvent(&c.canvas, screen).move(0, centre - QPoint(40, 0)).move(1, centre + QPoint(40, 0));
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 2);
    const QPointF stays = c.canvas.view().toView(planPoint);
    EXPECT_NEAR(stays.x(), centre.x(), 1e-9);
    EXPECT_NEAR(stays.y(), centre.y(), 1e-9);
    // 400 pixels apart would mean a scale of 10; the upper limit holds it at 2.5.
    QTest::touchEvent(&c.canvas, screen).move(0, centre - QPoint(200, 0)).move(1, centre + QPoint(200, 0));
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 2.5);
    // 2 pixels against the starting 40 would mean 0.05; the lower limit holds it at 0.4.
    QTest::touchEvent(&c.canvas, screen).move(0, centre - QPoint(1, 0)).move(1, centre + QPoint(1, 0));
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 0.4);
    QTest::touchEvent(&c.canvas, screen).release(0, centre - QPoint(1, 0)).release(1, centre + QPoint(1, 0));
    EXPECT_EQ(c.taps.count(), 0);

    // One finger that barely moves is a tap.
    const QPoint m2 = c.centreOf(QStringLiteral("m2"));
    // The position of m2 was read after the pinch, because at scale 0.4 the table is no longer
    // where it was.
    QTest::touchEvent(&c.canvas, screen).press(0, m2);
    QTest::touchEvent(&c.canvas, screen).move(0, m2 + QPoint(1, 1));
    QTest::touchEvent(&c.canvas, screen).release(0, m2 + QPoint(1, 1));
    ASSERT_EQ(c.taps.count(), 1);
    EXPECT_EQ(c.taps.first().first().toString(), QStringLiteral("m2"));
}

TEST(FloorCanvas, TheWheelZoomsAboutThePointer) {
    Canvas c(movePage);
    const QPoint pointer(300, 250);
    const QPointF planPoint = c.canvas.view().toPlan(QPointF(pointer));
    // An angle delta of 120 is one notch of an ordinary wheel. The plan point (300, 250) would
    // land on (375, 312.5) at 1.25, so the plan has to shift by (-75, -62.5) to keep it under the
    // pointer.
    QWheelEvent wheel(pointer, c.canvas.mapToGlobal(pointer), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&c.canvas, &wheel);
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 1.25);
    EXPECT_NEAR(c.canvas.view().toView(planPoint).x(), 300, 1e-9);
    EXPECT_NEAR(c.canvas.view().toView(planPoint).y(), 250, 1e-9);
}

TEST(FloorCanvas, TheZoomPanelNeedsBothFittingAndZoomButtons) {
    // One set of options fits without buttons, one has buttons without fitting, and the third
    // drops left alignment as well, to show that alignment is not what hides the panel.
    for (const FloorViewOptions options : {floorSection, movePage, FloorViewOptions{.fitToView = true}}) {
        Canvas c(options);
        EXPECT_FALSE(c.button("floor-zoom-in"));
        EXPECT_FALSE(c.button("floor-zoom-out"));
        EXPECT_FALSE(c.button("floor-fit"));
    }
    Canvas c({.fitToView = true, .zoomButtons = true});
    QToolButton* in = c.button("floor-zoom-in");
    QToolButton* out = c.button("floor-zoom-out");
    QToolButton* fit = c.button("floor-fit");
    ASSERT_TRUE(in && out && fit);
    EXPECT_EQ(out->toolTip(), QStringLiteral("Alejar plano"));
    EXPECT_EQ(in->toolTip(), QStringLiteral("Acercar plano"));
    EXPECT_EQ(fit->toolTip(), QStringLiteral("Ver todo el plano"));
    for (QToolButton* button : {in, out, fit}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_GE(button->width(), 56);
        EXPECT_GE(button->height(), 56);
    }
    // The right edge of the last button is measured in canvas coordinates and must leave at least
    // 8 pixels to the edge of the 1024 wide canvas.
    EXPECT_LE(fit->mapTo(&c.canvas, QPoint(fit->width(), fit->height())).x(), 1024 - 8);

    // One step in and two out give 1.25 × 0.8 × 0.8 = 0.8 of the fitted scale. The first step
    // reaches its full 1.25 only while the fitted scale is at most 2, because of the 2.5 limit.
    const qreal fitted = c.canvas.view().scale();
    QTest::mouseClick(in, Qt::LeftButton);
    EXPECT_NEAR(c.canvas.view().scale(), fitted * 1.25, 1e-12);
    QTest::mouseClick(out, Qt::LeftButton);
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_NEAR(c.canvas.view().scale(), fitted * 0.8, 1e-12);
    QTest::mouseClick(fit, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), fitted);

    // A finger on a button presses the button, not the plan.
    QPointingDevice* screen = QTest::createTouchDevice();
    // Touches are sent to the canvas, so the middle of the button is mapped into canvas
    // coordinates first.
    const QPoint onIn = in->mapTo(&c.canvas, in->rect().center());
    QTest::touchEvent(&c.canvas, screen).press(0, onIn);
    QTest::touchEvent(&c.canvas, screen).release(0, onIn);
    EXPECT_NEAR(c.canvas.view().scale(), fitted * 1.25, 1e-12);
}

TEST(FloorCanvas, TheFloorSectionFitsAtOnceAndFollowsItsController) {
    // Declared before the canvas, so it outlives the widget that is given its address.
    FloorViewController controller;
    Canvas c(floorSection, QSize(1216, 816));
    c.canvas.setController(&controller);
    // The content of the two tables and the bar (84 … 580 by 84 … 486), 8 from the left edge.
    const QRectF content = c.canvas.view().contentBounds();
    // 1216 × 816 less 8 on every side leaves 1200 × 800. For a content of 496 × 402 that gives
    // 2.42 across and 1.99 down, and the smaller one wins.
    const qreal fitted = std::min(1200 / content.width(), 800 / content.height());
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), std::min(fitted, 2.5));
    EXPECT_DOUBLE_EQ(c.canvas.view().toView(content.topLeft()).x(), 8);

    // Two steps of 0.8 make 0.64.
    controller.request(FloorViewAction::zoomOut);
    controller.request(FloorViewAction::zoomOut);
    EXPECT_NEAR(c.canvas.view().scale(), std::min(fitted, 2.5) * 0.64, 1e-12);
    controller.request(FloorViewAction::fit);
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), std::min(fitted, 2.5));

    // Once detached, a request on the old controller must leave the scale alone.
    c.canvas.setController(nullptr);
    controller.request(FloorViewAction::zoomOut);
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), std::min(fitted, 2.5));
}

TEST(FloorCanvas, ANewZoneFitsAtOnceNewListsOfTheSameZoneKeepTheView) {
    FloorViewController controller;
    Canvas c(floorSection, QSize(1216, 816));
    c.canvas.setController(&controller);
    controller.request(FloorViewAction::zoomOut);
    const qreal zoomed = c.canvas.view().scale();
    // One table without the bar would be fitted to another scale, so an unchanged scale shows that
    // the same zone id prevents a new fit.
    c.canvas.setFloor(QStringLiteral("salon"), tables.mid(0, 1), {});
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), zoomed);

    // The figures match an empty plan counted as 1200 × 800: it fills the window at scale 1 inside
    // a margin of 8.
    c.canvas.setFloor(QStringLiteral("terraza"), {}, {});
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 1);
    EXPECT_EQ(c.canvas.view().translation(), QPointF(8, 8));
}

TEST(FloorCanvas, ANewSizeIsFittedOnceItHolds) {
    Canvas c(floorSection, QSize(1216, 816));
    c.canvas.setFloor(QStringLiteral("terraza"), {}, {});
    c.canvas.resize(616, 416);
    // Right after the resize the old scale still holds; the fit comes later, which is why the next
    // check waits. 616 less 16 is 600, half of 1200, hence 0.5.
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 1);
    ASSERT_EVENTUALLY(c.canvas.view().scale() == 0.5);
}

TEST(FloorCanvas, TheMovePageStartsAtScaleOneFromTheCorner) {
    Canvas c(movePage);
    EXPECT_DOUBLE_EQ(c.canvas.view().scale(), 1);
    EXPECT_EQ(c.canvas.view().translation(), QPointF(0, 0));
    EXPECT_EQ(c.canvas.tableRect(QStringLiteral("m1")), QRectF(100, 100, 164, 154));
}

TEST(FloorCanvas, TilesAreBuiltByTheScreen) {
    Canvas c(movePage);
    QStringList built;
    c.canvas.setTableBuilder([&](const DiningTable& t) {
        built.append(t.id);
        return TableTile{.fill = QColor(Qt::yellow), .lines = {{.text = t.name}}};
    });
    // Setting the builder calls it at once, one time for each table in list order, before anything
    // is grabbed.
    EXPECT_EQ(built, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    const QImage frame = c.canvas.grab().toImage();
    EXPECT_EQ(frame.pixelColor(c.canvas.tableRect(QStringLiteral("m1")).topLeft().toPoint() + QPoint(30, 20)),
              QColor(Qt::yellow));
}

namespace {

// Render frames of a hidden canvas: the first paints every shape, the next copy their pictures.
QImage frameOf(FloorCanvas& canvas) {
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. The same white under every frame means that a difference
    // can come only from the canvas.
    frame.fill(Qt::white);
    canvas.render(&frame);
    return frame;
}

// Compares red, green and blue, not alpha, and gives 0 for equal pictures. Both images must have
// the same size, since the loops follow the first one.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

} // namespace

TEST(FloorCanvas, FramesOfAStillPlanCopyWhatTheFirstOnePainted) {
    FloorCanvas canvas(floorSection);
    canvas.setFloor(QStringLiteral("salon"), tables, items);
    canvas.resize(1000, 700); // a scale and a translation that are not whole numbers
    const QImage painted = frameOf(canvas);
    const QImage copied = frameOf(canvas);
    // Copying pictures at fractional positions may round edges differently, so up to 8 of 255 per
    // channel is accepted.
    EXPECT_LE(largestDifference(painted, copied), 8);

    // A tile that changes is painted again.
    canvas.setTableBuilder([](const DiningTable& t) {
        return TableTile{.fill = QColor(Qt::yellow), .lines = {{.text = t.name}}};
    });
    const QPoint inside = canvas.tableRect(QStringLiteral("m1")).topLeft().toPoint() + QPoint(30, 20);
    // Checks the earlier frame too, so the yellow in the next one can only come from the new
    // builder.
    EXPECT_NE(copied.pixelColor(inside), QColor(Qt::yellow));
    EXPECT_EQ(frameOf(canvas).pixelColor(inside), QColor(Qt::yellow));
}
