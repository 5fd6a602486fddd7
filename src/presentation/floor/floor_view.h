#pragma once

#include "domain/dining_table.h"
#include "domain/floor_item.h"
#include "presentation/floor/floor_view_action.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace norvan {

// How a canvas shows its plan. The floor section fits, follows its controller and lies left-aligned
// on the floor background; the table move page shows the plan at scale 1 from its top-left corner.
struct FloorViewOptions {
    // Fit the plan at the first layout and after every change of size; take the controller's
    // requests; with zoomButtons, show the canvas's own zoom panel.
    bool fitToView = false;
    // Keep a band at the bottom free for the zoom panel when fitting.
    bool zoomButtons = false;
    // Paint the floor background, and fit the plan 8 from the left edge instead of centring it.
    bool leftAligned = false;
    // A fit only ever shrinks the plan: an editor shows its tables at their own size when they fit.
    bool fitShrinksOnly = false;
};

// The plan of one zone inside a view: its tables and drawings, and the transform (one scale, then a
// translation) from plan units to view pixels. No widgets: the canvas paints it and forwards input.
class FloorView {
public:
    static constexpr qreal maximumZoom = 2.5;
    static constexpr qreal zoomStep = 1.25; // one step of the zoom buttons and of a wheel notch

    // What a layout asked for.
    enum class Layout {
        unchanged,
        fitted,   // the first layout: fitted at once
        fitLater, // a new size: fit after the frame with fitIfStill(size)
    };

    explicit FloorView(FloorViewOptions options = {});

    const FloorViewOptions& options() const { return m_options; }

    // New lists keep the transform; the plan size and content bounds follow them.
    void setFloor(QList<DiningTable> tables, QList<FloorItem> items);
    const QList<DiningTable>& tables() const { return m_tables; }
    const QList<FloorItem>& items() const { return m_items; }
    QSizeF planSize() const { return m_planSize; }
    QRectF contentBounds() const { return m_contentBounds; }
    // One record replaced in its place, for the steps of a drag: no list is built again. False when
    // the id is not shown.
    bool replaceTable(const DiningTable& table);
    bool replaceItem(const FloorItem& item);

    qreal scale() const { return m_scale; }
    QPointF translation() const { return m_translation; }
    QPointF toView(const QPointF& planPoint) const { return planPoint * m_scale + m_translation; }
    QRectF toView(const QRectF& planRect) const;
    QPointF toPlan(const QPointF& viewPoint) const { return (viewPoint - m_translation) / m_scale; }
    QRectF toPlan(const QRectF& viewRect) const;

    // The size of the last layout with fitToView; none before it.
    std::optional<QSizeF> viewSize() const { return m_viewSize; }
    // The size of the last layout, whatever the options.
    std::optional<QSizeF> size() const { return m_size; }

    qreal fittedScale(const QSizeF& size, const QRectF& bounds) const;
    void fit(const QSizeF& size, const QRectF& bounds);
    // Multiplies the scale by factor, within minimum … 2.5, keeping the plan point under the view's
    // centre where it is.
    void zoom(const QSizeF& size, qreal factor, qreal minimum);
    // The smaller of 0.4 and the fitted scale of the content when fitting; 0.4 otherwise.
    qreal minimumZoom() const;
    void changeView(std::optional<FloorViewAction> action);
    // Scale 1, the plan's origin at the view's top-left corner.
    void reset();

    // The first layout with fitToView fits at once; a later size is fitted after the frame, and only
    // if it still holds then, so a view that keeps changing size is fitted once it settles.
    Layout layout(const QSizeF& size);
    bool fitIfStill(const QSizeF& size);

    // A finger or mouse drag. Stops while less than 48 pixels of the content would stay in view.
    void pan(const QPointF& delta);
    // A pinch, a touchpad zoom or the wheel: zooms about a view point, within the minimum and 2.5.
    void zoomAbout(const QPointF& viewPoint, qreal factor);
    // Two fingers moved from one place to another: the plan follows their centre and scales with
    // their spread.
    void pinch(const QLineF& from, const QLineF& to);

    // The id of the topmost table whose box holds the view point; later tables lie above.
    std::optional<QString> tableAt(const QPointF& viewPoint) const;

private:
    void scaleAbout(const QPointF& viewPoint, qreal factor, qreal minimum);

    FloorViewOptions m_options;
    QList<DiningTable> m_tables;
    QList<FloorItem> m_items;
    QList<QRectF> m_tableBounds;
    QSizeF m_planSize;
    QRectF m_contentBounds;
    qreal m_scale = 1;
    QPointF m_translation;
    std::optional<QSizeF> m_viewSize;
    std::optional<QSizeF> m_size;
};

} // namespace norvan
