#pragma once

#include "presentation/floor/floor_item_shape.h"
#include "presentation/floor/floor_pan_zoom.h"
#include "presentation/floor/floor_view.h"
#include "presentation/floor/table_shape.h"
#include "presentation/floor/table_tile_content.h"

#include <QHash>
#include <QWidget>
#include <optional>

namespace norvan {

class FloorEditorDraft;

// The floor editor's plan of the current zone: a tap selects a table or a drawing, a drag moves it,
// the corners of the selected one resize it, and a drag on the free plan pans. A gesture writes its
// steps straight into the draft and records the result once, at its end.
class FloorEditorCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal tableHandle = 30;
    static constexpr qreal itemHandle = 32;

    explicit FloorEditorCanvas(FloorEditorDraft& draft, QWidget* parent = nullptr);

    const FloorView& view() const { return m_view; }
    // The part of the plan the canvas shows; (0, 0, 640, 480) before it has a size.
    QRectF visiblePlan() const;
    // Where a table, a drawing or a corner handle lies in the canvas, in pixels; empty when not shown.
    QRectF tableRect(const QString& tableId) const;
    QRectF itemRect(const QString& itemId) const;
    QPointF handleCenter(int sx, int sy) const;
    // The draft changed: the zone's lists are read again.
    void refresh();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Target { none, table, item, handle };
    struct Hit {
        Target target = Target::none;
        QString id;
        bool isItem = false; // of a handle
        int sx = 0;
        int sy = 0;
    };
    struct TablePicture {
        TableTile tile;
        TableTileContent content;
    };

    Hit hitAt(const QPointF& viewPoint) const;
    // The selected element's box and rotation, for its handles.
    std::optional<std::pair<QRectF, qreal>> selectedBox() const;
    void paintHandles(QPainter& painter) const;
    TableTile tile(const DiningTable& table, bool selected) const;
    // A drag on a table, a drawing or a handle that has just started: it selects what it holds.
    void startDrag();
    void step(const QPointF& viewDelta);
    // A tap selects what lies under it, or nothing on the free plan.
    void pick();
    // The pixels a plan box painted there covers, with its border and what reaches out of it.
    QRect repaintRect(const QRectF& planBounds, qreal reach) const;
    void endGesture();
    // A table or drawing selected from outside the plan (added, duplicated) may lie off screen.
    void revealNewSelection();
    // Until the plan is panned or zoomed by hand, the zone's content is shown whole: at its own size
    // from the top-left corner when it fits, else shrunk to fit beside the side panel.
    void fitShown();

    FloorEditorDraft& m_draft;
    FloorView m_view{FloorViewOptions{.fitShrinksOnly = true}};
    bool m_viewMoved = false; // panned or zoomed by hand since the zone was shown
    QString m_roomId;
    QHash<QString, TablePicture> m_tablePictures;

    Hit m_hit;
    // The unrounded, unclamped box of the element being dragged or resized.
    std::optional<QRectF> m_dragRect;
    std::optional<QString> m_revealed; // the selection the plan was last brought to
    bool m_picking = false;
    FloorPanZoom m_input;
};

} // namespace norvan
