/*
 * Checks the pan and zoom arithmetic of the floor plan without showing a window. A view takes its
 * tables through `setFloor` and its size through `layout`, and then keeps a scale and a
 * translation that map plan points to view points. With `fitToView` the first layout fits the
 * plan; without it the plan starts at scale 1 from its corner. Later zooming, panning and taps all
 * work from that scale and translation.
 */
#include "presentation/floor/floor_view.h"
#include "presentation/floor/floor_view_controller.h"

#include <QSignalSpy>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

const FloorViewOptions floorSection{.fitToView = true, .leftAligned = true};
const FloorViewOptions movePage{.zoomButtons = true};

// Sets no size, so the content bounds in the tests rest on the default size of a table.
DiningTable tableAt(const QString& id, qint64 x, qint64 y) {
    DiningTable table;
    table.id = id;
    table.gridX = x;
    table.gridY = y;
    return table;
}

// The plan point under a view point.
QPointF planUnder(const FloorView& view, const QPointF& viewPoint) {
    return view.toPlan(viewPoint);
}

} // namespace

TEST(FloorView, AnEmptyZoneFitsWithAnEightPixelMargin) {
    for (const bool leftAligned : {false, true}) {
        FloorView view({.fitToView = true, .leftAligned = leftAligned});
        // With no tables the content is 1200 × 800. Taking 8 pixels off each side of 1216 × 816
        // leaves just that, hence scale 1.
        view.fit(QSizeF(1216, 816), view.contentBounds());
        EXPECT_DOUBLE_EQ(view.scale(), 1);
        EXPECT_EQ(view.translation(), QPointF(8, 8));

        // Now the width decides: 1000 / 1200 is 5/6, while the height alone would allow 1. As the
        // width is filled, both alignments give x = 8, and the spare height is shared above and
        // below.
        view.fit(QSizeF(1016, 816), view.contentBounds());
        EXPECT_DOUBLE_EQ(view.scale(), 5.0 / 6);
        EXPECT_DOUBLE_EQ(view.translation().x(), 8);
        EXPECT_NEAR(view.translation().y(), 408 - 400 * 5.0 / 6, 1e-9);
        EXPECT_NEAR(view.translation().y(), 74.67, 0.005);
    }
}

TEST(FloorView, LeftAlignedFitPutsThePlanEightFromTheLeftEdge) {
    FloorView centred({.fitToView = true});
    FloorView leftAligned(floorSection);
    for (FloorView* view : {&centred, &leftAligned}) {
        // One table makes content 196 wide, at most 490 pixels at the largest scale of 2.5. That
        // leaves spare width in 1000, without which the two alignments would not differ.
        view->setFloor({tableAt(QStringLiteral("t1"), 1500, 900)}, {});
        view->fit(QSizeF(1000, 600), view->contentBounds());
    }
    EXPECT_DOUBLE_EQ(leftAligned.scale(), centred.scale());
    // The content begins 16 units before the table: 1500 − 16 = 1484.
    EXPECT_DOUBLE_EQ(leftAligned.toView(QPointF(1484, 884)).x(), 8);
    EXPECT_DOUBLE_EQ(centred.toView(leftAligned.contentBounds().center()).x(), 500);
    EXPECT_DOUBLE_EQ(leftAligned.translation().y(), centred.translation().y());
}

TEST(FloorView, TheZoomPanelKeepsABandFreeAtTheBottom) {
    FloorView view({.fitToView = true, .zoomButtons = true});
    // Height: 880 − 80 = 800 for 800 units of content; centred in 880 − 72.
    view.fit(QSizeF(1216, 880), view.contentBounds());
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    // The middle of the free height is 808 / 2 = 404, less half the content's 400, which leaves 4.
    EXPECT_EQ(view.translation(), QPointF(8, 4));
}

TEST(FloorView, ATinyViewKeepsTheScaleAboveItsFloor) {
    FloorView view({.fitToView = true});
    // The margins use up the whole 10 pixels. One pixel for 1200 units would be below 0.01, so the
    // lower bound applies.
    EXPECT_DOUBLE_EQ(view.fittedScale(QSizeF(10, 10), view.contentBounds()), 0.01);
    const QRectF small(0, 0, 50, 20);
    EXPECT_DOUBLE_EQ(view.fittedScale(QSizeF(10, 10), small), 1.0 / 50);
    // The room would allow a scale near 80, but fitting stops at the same 2.5 as zooming.
    EXPECT_DOUBLE_EQ(view.fittedScale(QSizeF(4000, 4000), small), 2.5);
}

TEST(FloorView, ZoomingStopsAtTheLimitsAndKeepsTheCentreStill) {
    FloorView view(floorSection);
    view.layout(QSizeF(1216, 816));
    const QSizeF size(1216, 816);
    const QPointF centre(608, 408);
    const QPointF planCentre = planUnder(view, centre);

    view.zoom(size, 1.25, view.minimumZoom());
    EXPECT_DOUBLE_EQ(view.scale(), 1.25);
    EXPECT_NEAR(planUnder(view, centre).x(), planCentre.x(), 1e-9);
    EXPECT_NEAR(planUnder(view, centre).y(), planCentre.y(), 1e-9);

    // 1.25 to the fourth is 2.44, so the next step is cut to 2.5 and the rest change nothing.
    for (int i = 0; i < 10; ++i)
        view.zoom(size, 1.25, view.minimumZoom());
    EXPECT_DOUBLE_EQ(view.scale(), 2.5);
    const QPointF atLimit = view.translation();
    // At the limit the translation has to stay as well, or the plan would creep with each further
    // request.
    view.zoom(size, 1.25, view.minimumZoom());
    EXPECT_EQ(view.translation(), atLimit);

    for (int i = 0; i < 20; ++i)
        view.zoom(size, 0.8, view.minimumZoom());
    // The whole plan fits at scale 1 here, so the usual 0.4 stays the minimum.
    EXPECT_DOUBLE_EQ(view.minimumZoom(), 0.4);
    EXPECT_DOUBLE_EQ(view.scale(), 0.4);
    EXPECT_NEAR(planUnder(view, centre).x(), planCentre.x(), 1e-9);
}

TEST(FloorView, TheMinimumZoomReachesBelowPointFourWhenThePlanNeedsIt) {
    const QList<DiningTable> wide{tableAt(QStringLiteral("near"), 0, 0),
                                  tableAt(QStringLiteral("far"), 6000, 4000)};
    FloorView view(floorSection);
    view.setFloor(wide, {});
    view.layout(QSizeF(1216, 816));
    // The content is 6196 wide, and 1200 / 6196 is about 0.19. With a minimum of 0.4 the fitted
    // view would lie outside its own limits.
    EXPECT_LT(view.minimumZoom(), 0.4);
    EXPECT_DOUBLE_EQ(view.minimumZoom(), view.fittedScale(QSizeF(1216, 816), view.contentBounds()));
    EXPECT_DOUBLE_EQ(view.scale(), view.minimumZoom());

    FloorView move(movePage);
    move.setFloor(wide, {});
    move.layout(QSizeF(1216, 816));
    // Without `fitToView` the same wide plan does not lower the minimum.
    EXPECT_DOUBLE_EQ(move.minimumZoom(), 0.4);
}

TEST(FloorView, TheFirstLayoutFitsAtOnceALaterSizeOnlyOnceItHolds) {
    FloorView view(floorSection);
    EXPECT_FALSE(view.viewSize());
    EXPECT_EQ(view.layout(QSizeF(1216, 816)), FloorView::Layout::fitted);
    EXPECT_EQ(view.viewSize(), QSizeF(1216, 816));
    EXPECT_DOUBLE_EQ(view.scale(), 1);

    EXPECT_EQ(view.layout(QSizeF(1216, 816)), FloorView::Layout::unchanged);
    // A later size changes nothing yet; it only tells the caller to fit afterwards through
    // `fitIfStill`, which acts if that size is still the latest.
    EXPECT_EQ(view.layout(QSizeF(1016, 816)), FloorView::Layout::fitLater);
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    EXPECT_EQ(view.layout(QSizeF(616, 416)), FloorView::Layout::fitLater);
    EXPECT_FALSE(view.fitIfStill(QSizeF(1016, 816))); // the size moved on meanwhile
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    EXPECT_TRUE(view.fitIfStill(QSizeF(616, 416)));
    // 600 / 1200 and 400 / 800 both give 0.5.
    EXPECT_DOUBLE_EQ(view.scale(), 0.5);
}

TEST(FloorView, NewListsKeepTheView) {
    FloorView view(floorSection);
    view.layout(QSizeF(1216, 816));
    view.zoom(QSizeF(1216, 816), 1.25, view.minimumZoom());
    const QPointF translation = view.translation();
    // The plan's size follows the new table at once, while the user's zoom and position stay.
    view.setFloor({tableAt(QStringLiteral("t1"), 1500, 900)}, {});
    EXPECT_DOUBLE_EQ(view.scale(), 1.25);
    EXPECT_EQ(view.translation(), translation);
    EXPECT_EQ(view.planSize(), QSizeF(1704, 1094));
}

TEST(FloorView, TheMovePageShowsThePlanAtScaleOneFromItsCorner) {
    FloorView view(movePage);
    view.setFloor({tableAt(QStringLiteral("t1"), 1500, 900)}, {});
    EXPECT_EQ(view.layout(QSizeF(800, 600)), FloorView::Layout::unchanged);
    EXPECT_EQ(view.layout(QSizeF(1024, 768)), FloorView::Layout::unchanged);
    // The request has no effect on a view that does not fit its plan.
    view.changeView(FloorViewAction::fit);
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    EXPECT_EQ(view.translation(), QPointF(0, 0));
    // `viewSize` stays empty here even after two layouts, though panning on such a view is still
    // limited by the size laid out.
    EXPECT_FALSE(view.viewSize());
}

TEST(FloorView, RequestsApplyOnlyAfterTheFirstLayout) {
    FloorView view(floorSection);
    // Dropped, not kept for later: after the layout two steps give 1.25 × 1.25 = 1.5625, with no
    // third one added.
    view.changeView(FloorViewAction::zoomIn);
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    EXPECT_EQ(view.translation(), QPointF(0, 0));

    view.layout(QSizeF(1216, 816));
    view.changeView(FloorViewAction::zoomIn);
    view.changeView(FloorViewAction::zoomIn);
    EXPECT_DOUBLE_EQ(view.scale(), 1.5625);
    view.changeView(FloorViewAction::zoomOut);
    EXPECT_DOUBLE_EQ(view.scale(), 1.25);
    view.changeView(FloorViewAction::fit);
    EXPECT_DOUBLE_EQ(view.scale(), 1);
    EXPECT_EQ(view.translation(), QPointF(8, 8));
    view.changeView(std::nullopt);
    EXPECT_DOUBLE_EQ(view.scale(), 1);
}

TEST(FloorView, TheControllerNotifiesEveryRequestAlsoARepeat) {
    FloorViewController controller;
    EXPECT_FALSE(controller.action());
    QSignalSpy requested(&controller, &FloorViewController::requested);
    controller.request(FloorViewAction::zoomIn);
    controller.request(FloorViewAction::zoomIn);
    // A repeated action has to be signalled again, or a second press of the same zoom button would
    // be lost.
    EXPECT_EQ(requested.count(), 2);
    EXPECT_EQ(controller.action(), FloorViewAction::zoomIn);
}

TEST(FloorView, PinchAndWheelZoomAboutTheirPointWithinTheLimits) {
    FloorView view(movePage);
    view.layout(QSizeF(1024, 768));
    const QPointF fingers(300, 200);
    const QPointF under = planUnder(view, fingers);
    view.zoomAbout(fingers, 1.5);
    EXPECT_DOUBLE_EQ(view.scale(), 1.5);
    EXPECT_NEAR(planUnder(view, fingers).x(), under.x(), 1e-9);
    EXPECT_NEAR(planUnder(view, fingers).y(), under.y(), 1e-9);
    // 1.5 × 10 is cut to 2.5, and 2.5 × 0.01 is then raised to 0.4.
    view.zoomAbout(fingers, 10);
    EXPECT_DOUBLE_EQ(view.scale(), 2.5);
    view.zoomAbout(fingers, 0.01);
    EXPECT_DOUBLE_EQ(view.scale(), 0.4);
}

TEST(FloorView, PanningStopsWhileLessThanFortyEightPixelsOfThePlanWouldStayInView) {
    FloorView view(movePage);
    view.layout(QSizeF(1024, 768));
    // Content (0, 0, 1200, 800) at scale 1: its right edge may go no further left than x = 48.
    view.pan(QPointF(-5000, -5000));
    EXPECT_EQ(view.translation(), QPointF(48 - 1200, 48 - 800));
    view.pan(QPointF(10000, 10000));
    EXPECT_EQ(view.translation(), QPointF(1024 - 48, 768 - 48));
    // Starts from the stopped position, 976, and not from the 10000 asked for, so the plan answers
    // a pan back at once.
    view.pan(QPointF(-100, -20));
    EXPECT_EQ(view.translation(), QPointF(1024 - 148, 768 - 68));
}

TEST(FloorView, APanNeverPushesAPlanThatIsAlreadyOutFurtherOut) {
    FloorView view(movePage);
    view.setFloor({tableAt(QStringLiteral("t1"), 0, 0)}, {});
    view.layout(QSizeF(1024, 768));
    view.pan(QPointF(-5000, 0)); // the table's content (−16 … 180) keeps 48 pixels in view
    EXPECT_DOUBLE_EQ(view.translation().x(), 48 - 180);
    // The translation becomes 1000 − 1132 × 2 = −1264, and the content's right edge lands at −904,
    // far past the limit of 48.
    view.zoomAbout(QPointF(1000, 0), 2); // zooming moves the content beyond that
    const qreal out = view.translation().x();
    ASSERT_LT(out + 180 * view.scale(), 48);
    view.pan(QPointF(-10, 0));
    EXPECT_DOUBLE_EQ(view.translation().x(), out);
    // The way back moves by just the 10 pixels asked, without a jump to the limit.
    view.pan(QPointF(10, 0));
    EXPECT_DOUBLE_EQ(view.translation().x(), out + 10);
}

TEST(FloorView, ATapFindsTheTopmostTableUnderIt) {
    FloorView view(floorSection);
    view.setFloor({tableAt(QStringLiteral("below"), 100, 100), tableAt(QStringLiteral("above"), 200, 150)},
                  {});
    view.layout(QSizeF(1216, 816));
    // Takes plan coordinates and turns them into view points, which is what `tableAt` expects, so
    // the points hold whatever scale the layout chose.
    const auto at = [&](qreal x, qreal y) { return view.tableAt(view.toView(QPointF(x, y))); };
    EXPECT_EQ(at(120, 120), QStringLiteral("below"));
    // Where both tables lie under the point, the later one in the list wins.
    EXPECT_EQ(at(250, 200), QStringLiteral("above"));
    EXPECT_EQ(at(330, 270), QStringLiteral("above"));
    EXPECT_EQ(at(600, 600), std::nullopt);
}
