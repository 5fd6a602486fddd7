#pragma once

#include "presentation/floor/floor_item_shape.h"
#include "presentation/floor/floor_pan_zoom.h"
#include "presentation/floor/floor_view.h"
#include "presentation/floor/table_shape.h"
#include "presentation/floor/table_tile.h"
#include "presentation/floor/table_tile_content.h"
#include "presentation/shell/painted_controls.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace norvan {

class FloorViewController;

// One zone's plan on its grid: drawings below tables, tables as tiles that a screen builds, in a view
// that a finger pans and pinches. The floor section fits it and follows its controller; the table
// move page shows it at scale 1 from the top-left corner. Tiles are painted values, not widgets, so
// tests find them by tableRect and itemRect.
class FloorCanvas : public QWidget, public PaintedControls {
    Q_OBJECT

public:
    using TableBuilder = std::function<TableTile(const DiningTable&)>;

    explicit FloorCanvas(FloorViewOptions options, QWidget* parent = nullptr);

    // A new zone starts with a fresh view, so its plan fits at once; new lists for the same zone keep
    // the view.
    void setFloor(const QString& zoneId, QList<DiningTable> tables, QList<FloorItem> items);
    // Builds the tile of each table; a tile that comes out as before keeps what was laid out for it.
    void setTableBuilder(TableBuilder builder);
    // Builds every tile again, as after a change of the tables' states.
    void rebuildTiles();
    // Listens to one controller at a time; the canvas never owns it.
    void setController(FloorViewController* controller);
    // Off while a screen is busy: drags and zooms still move the plan.
    void setTapsEnabled(bool enabled) { m_tapsEnabled = enabled; }

    const FloorView& view() const { return m_view; }
    // Where a table's tile and a drawing lie in the canvas, in pixels; empty for an unknown id.
    QRectF tableRect(const QString& tableId) const;
    QRectF itemRect(const QString& itemId) const;
    // Every table's tile as the view shows it now.
    QList<QRect> paintedControls() const override;

Q_SIGNALS:
    void tableTapped(const QString& tableId);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A table or drawing painted once at the current scale and then only copied while the plan pans:
    // translucent fills cost far more than a copy.
    struct Picture {
        QImage image;
        QPoint origin; // in device pixels of the scaled plan
    };
    struct TableEntry {
        QString id;
        TableTile tile;
        TableShapeGeometry shape;
        TableTileContent content;
        Picture picture;
    };
    struct ItemEntry {
        QString id;
        FloorItemShapeGeometry shape;
        Picture picture;
    };

    template <typename Paint>
    void paintPicture(QPainter& painter, Picture& picture, const QRectF& bounds, QPoint shift, qreal ratio,
                      Paint&& paint);
    // A request of the controller or of the zoom panel, which both come with fitting.
    void changeView(FloorViewAction action);
    void applyLayout();
    void buildZoomPanel();
    void placeZoomPanel();

    FloorViewOptions m_options;
    FloorView m_view;
    QString m_zoneId;
    TableBuilder m_builder;
    QList<TableEntry> m_tables;
    QList<ItemEntry> m_items;
    // The scale and pixel ratio of the last frame: pictures are kept while both hold.
    qreal m_paintedScale = 0;
    qreal m_paintedRatio = 0;
    QPointer<FloorViewController> m_controller;
    QWidget* m_zoomPanel = nullptr;
    bool m_tapsEnabled = true;
    bool m_laidOut = false;
    FloorPanZoom m_input;
};

} // namespace norvan
