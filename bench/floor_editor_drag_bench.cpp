// One step of a table dragged on the floor editor: the draft's record changed and the canvas's
// 1280 × 800 window painted again as Qt does it, only where the step marked it, on a zone of 80
// tables and 40 drawings with the table selected. Its yardstick is BM_PanFrame of floor_paint_bench
// (one pan frame of the same zone, painted whole).
#include "data/store/pos_store.h"
#include "presentation/floor/floor_editor_canvas.h"
#include "presentation/floor/floor_editor_draft.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace norvan;

// Counts the canvas's paint events, so the figure shows that every step painted.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

FloorEditorDraft::Plan busyPlan() {
    FloorEditorDraft::Plan plan;
    Room room;
    room.id = QStringLiteral("salon");
    room.name = QStringLiteral("Salón");
    plan.rooms.append(room);
    const QStringList shapes{QStringLiteral("square"), QStringLiteral("round"), QStringLiteral("rectangle"),
                             QStringLiteral("bar")};
    for (int i = 0; i < 80; ++i) {
        DiningTable table;
        table.id = QStringLiteral("t%1").arg(i);
        table.roomId = room.id;
        table.name = QStringLiteral("Mesa %1").arg(i + 1);
        table.shape = shapes[i % shapes.size()];
        table.gridX = 40 + (i % 10) * 240;
        table.gridY = 40 + (i / 10) * 200;
        table.rotation = i % 7 == 0 ? 45 : 0;
        table.seats = 4;
        plan.tables.append(table);
    }
    const QList<FloorItemKind>& kinds = floorItemKinds();
    for (int i = 0; i < 40; ++i) {
        const FloorItemKind& kind = kinds[i % kinds.size()];
        plan.items.append(FloorItem{.id = QStringLiteral("d%1").arg(i),
                                    .roomId = room.id,
                                    .kind = kind.key,
                                    .label = i % 2 ? kind.label : QString(),
                                    .gridX = 20 + (i % 8) * 300,
                                    .gridY = 180 + (i / 8) * 330,
                                    .rotation = i % 5 == 0 ? 90 : 0});
    }
    return plan;
}

void BM_EditorDragStep(benchmark::State& state) {
    QTemporaryDir folder;
    const std::unique_ptr<PosStore> store = PosStore::open(folder.filePath(QStringLiteral("pos.sqlite")));
    FloorEditorDraft draft(*store, QStringLiteral("salon"));
    draft.load([](PosStore&) { return busyPlan(); });
    draft.select(QStringLiteral("t11"));
    FloorEditorCanvas canvas(draft);
    canvas.resize(1280, 800);
    canvas.show();
    QCoreApplication::processEvents(); // the first, whole frame
    const QPointF start = canvas.tableRect(QStringLiteral("t11")).center();
    const auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButton button) {
        QMouseEvent event(type, at, at, button, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&canvas, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPointF(20, 0), Qt::NoButton);
    PaintCount count;
    canvas.installEventFilter(&count);
    int step = 0;
    for (auto _ : state) {
        send(QEvent::MouseMove, start + QPointF(20 + step++ % 2, 0), Qt::NoButton);
        QCoreApplication::sendPostedEvents(&canvas, QEvent::UpdateRequest);
    }
    state.counters["paints per step"] = double(count.paints) / double(state.iterations());
}
BENCHMARK(BM_EditorDragStep)->Unit(benchmark::kMillisecond);

} // namespace
