// One frame of a busy zone while a finger pans or pinches it: 80 tables with five lines and a badge
// each, 40 drawings and the grid, painted into a 1280 × 800 image.
#include "presentation/floor/floor_canvas.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// Builds a crowded floor and times how long the canvas takes to handle one input event and paint
// the result. busyTables, busyItems and busyTile supply fixed content, which BusyFloor loads into
// a canvas and renders once before any timing. Each benchmark then sends mouse or wheel events
// straight to that canvas and renders it into the same image after each timed event.
QList<DiningTable> busyTables() {
    const QStringList shapes{QStringLiteral("square"), QStringLiteral("round"), QStringLiteral("rectangle"),
                             QStringLiteral("bar")};
    QList<DiningTable> tables;
    for (int i = 0; i < 80; ++i) {
        DiningTable table;
        table.id = QStringLiteral("t%1").arg(i);
        table.name = QStringLiteral("Mesa %1").arg(i + 1);
        table.shape = shapes[i % shapes.size()];
        // Ten columns by eight rows: table 11 falls in column 1, row 1, at 280, 240.
        table.gridX = 40 + (i % 10) * 240;
        table.gridY = 40 + (i / 10) * 200;
        table.rotation = i % 7 == 0 ? 45 : 0;
        table.seats = 4;
        tables.append(table);
    }
    return tables;
}

QList<FloorItem> busyItems() {
    const QList<FloorItemKind>& kinds = floorItemKinds();
    QList<FloorItem> items;
    for (int i = 0; i < 40; ++i) {
        const FloorItemKind& kind = kinds[i % kinds.size()];
        // Kinds repeat in turn, odd entries carry their kind's label, and every fifth is turned by
        // 90. Eight columns by five rows: drawing 9 sits at 320, 510.
        items.append(FloorItem{.id = QStringLiteral("d%1").arg(i),
                               .kind = kind.key,
                               .label = i % 2 ? kind.label : QString(),
                               .gridX = 20 + (i % 8) * 300,
                               .gridY = 180 + (i / 8) * 330,
                               .rotation = i % 5 == 0 ? 90 : 0});
    }
    return items;
}

TableTile busyTile(const DiningTable& table) {
    // Drops the leading letter of the id, so t65 gives 65 and the tile reads 195,50 € and 21:05 ·
    // 65 min.
    const int n = table.id.mid(1).toInt();
    return TableTile{
        .fill = QColor::fromRgba(n % 3 ? 0xFFFFE0B2 : 0xFFC8E6C9),
        .borderWidth = 3,
        .lines = {{.text = table.name, .weight = QFont::Bold, .size = 18},
                  {.text = QStringLiteral("%1 comensales").arg(table.seats), .size = 12},
                  {.text = QStringLiteral("%1,50 €").arg(n * 3), .weight = QFont::Bold, .size = 15},
                  {.text = QStringLiteral("Abierta · Ana"), .size = 12},
                  {.text = QStringLiteral("21:%1 · %2 min").arg(n % 60, 2, 10, QLatin1Char('0')).arg(n),
                   .size = 12}},
        .badge = TableTileBadge{QStringLiteral("Terraza"), QColor::fromRgba(0xFF2457C5), Qt::white}};
}

struct BusyFloor {
    FloorCanvas canvas{FloorViewOptions{.fitToView = true, .leftAligned = true}};
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};

    BusyFloor() {
        canvas.setTableBuilder(busyTile);
        canvas.setFloor(QStringLiteral("salon"), busyTables(), busyItems());
        canvas.resize(frame.size());
        canvas.render(&frame); // lays the canvas out, fits the plan and prepares every tile
    }
    // Delivery is synchronous: the canvas has handled the event when this returns, so a temporary
    // is enough.
    void send(QEvent&& event) { QCoreApplication::sendEvent(&canvas, &event); }
};

// A drag that moves one pixel a frame, back and forth.
void BM_PanFrame(benchmark::State& state) {
    BusyFloor floor;
    const QPointF start(640, 400);
    // The press and a first 20-pixel move come before the loop, so each timed move continues a
    // drag already begun.
    floor.send(QMouseEvent(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, {}));
    floor.send(
        QMouseEvent(QEvent::MouseMove, start + QPointF(20, 0), start, Qt::NoButton, Qt::LeftButton, {}));
    int frame = 0;
    for (auto _ : state) {
        // x alternates between 660 and 661, so the plan never drifts away however many frames run.
        const QPointF at = start + QPointF(20 + frame++ % 2, 0);
        floor.send(QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {}));
        floor.canvas.render(&floor.frame);
    }
    benchmark::DoNotOptimize(floor.frame.constBits());
}
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond);

// A zoom that changes the scale every frame, so every text is laid out at a new size.
void BM_ZoomFrame(benchmark::State& state) {
    BusyFloor floor;
    const QPointF centre(640, 400);
    int frame = 0;
    for (auto _ : state) {
        // Opposite wheel steps take turns, starting with 12, so the scale keeps changing without
        // running off in one direction.
        const QPoint step(0, frame++ % 2 ? -12 : 12);
        floor.send(QWheelEvent(centre, centre, {}, step, Qt::NoButton, {}, Qt::NoScrollPhase, false));
        floor.canvas.render(&floor.frame);
    }
    // Marks the pixels as used, so the compiler cannot discard the painting.
    benchmark::DoNotOptimize(floor.frame.constBits());
}
BENCHMARK(BM_ZoomFrame)->Unit(benchmark::kMillisecond);

} // namespace
