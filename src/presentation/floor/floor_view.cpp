/*
 * Holds the plan of one zone and the transform that shows it, where a view point is the plan point
 * times m_scale plus m_translation. Setting or replacing records changes the content and its
 * measures but not the transform; fitting, panning and zooming do the reverse. layout stores the
 * view's size, on which the limits of panning and the smallest zoom depend. m_tableBounds runs
 * parallel to m_tables, one box at the same index for each table.
 */
#include "presentation/floor/floor_view.h"

#include "presentation/floor/floor_geometry.h"

#include <algorithm>

namespace norvan {
namespace {

constexpr qreal kFitMargin = 16;
constexpr qreal kZoomPanelBand = 80;     // taken from the height when fitting with the zoom panel
constexpr qreal kZoomPanelCentring = 72; // the height in which the plan is centred then
constexpr qreal kLeftInset = 8;
constexpr qreal kSmallestScale = 0.01;
constexpr qreal kZoomOutLimit = 0.4;
constexpr qreal kPanKeep = 48;

// The range of one coordinate of the translation that keeps part of the content [low, high] (at the
// current scale) inside a view of that extent: 48 pixels of it, or all of it when it is smaller.
std::pair<qreal, qreal> panRange(qreal low, qreal high, qreal extent) {
    // For content from 0 to 1000 in a view of 400, keep is 48 and the translation may run from
    // -952 to 352. Content of 30 keeps all 30, so it runs from 0 to 370.
    const qreal keep = std::min({kPanKeep, high - low, extent});
    return {keep - high, extent - keep - low};
}

// Moves a coordinate by delta within [lower, upper], never further out when it is already outside.
qreal panned(qreal value, qreal delta, std::pair<qreal, qreal> range) {
    // The range is widened to take in the present value. At 400 with an upper end of 352, a step
    // of 10 outwards stays at 400 and one of 10 inwards gives 390, so a plan left outside by a
    // zoom does not snap back.
    return std::clamp(value + delta, std::min(range.first, value), std::max(range.second, value));
}

} // namespace

FloorView::FloorView(FloorViewOptions options) : m_options(options) {
    // Measures the empty plan, so that the size and bounds are set by the same rules even if a
    // layout comes before the first plan.
    setFloor({}, {});
}

void FloorView::setFloor(QList<DiningTable> tables, QList<FloorItem> items) {
    m_tables = std::move(tables);
    m_items = std::move(items);
    m_tableBounds.clear();
    m_tableBounds.reserve(m_tables.size());
    for (const DiningTable& table : m_tables)
        m_tableBounds.append(tableBounds(table));
    m_planSize = floorSize(m_tables, m_items);
    m_contentBounds = floorContentBounds(m_tables, m_items);
}

bool FloorView::replaceTable(const DiningTable& table) {
    const auto at = std::find_if(m_tables.begin(), m_tables.end(),
                                 [&](const DiningTable& shown) { return shown.id == table.id; });
    if (at == m_tables.end())
        return false;
    *at = table;
    // The position in m_tables is also the index of the box; tableAt would hit the old place if it
    // were not renewed.
    m_tableBounds[at - m_tables.begin()] = tableBounds(table);
    m_planSize = floorSize(m_tables, m_items);
    m_contentBounds = floorContentBounds(m_tables, m_items);
    return true;
}

bool FloorView::replaceItem(const FloorItem& item) {
    const auto at = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const FloorItem& shown) { return shown.id == item.id; });
    if (at == m_items.end())
        return false;
    *at = item;
    m_planSize = floorSize(m_tables, m_items);
    m_contentBounds = floorContentBounds(m_tables, m_items);
    return true;
}

QRectF FloorView::toView(const QRectF& planRect) const {
    // Only the corner takes the translation; a size just scales.
    return QRectF(toView(planRect.topLeft()), planRect.size() * m_scale);
}

QRectF FloorView::toPlan(const QRectF& viewRect) const {
    return QRectF(toPlan(viewRect.topLeft()), viewRect.size() / m_scale);
}

qreal FloorView::fittedScale(const QSizeF& size, const QRectF& bounds) const {
    // The floor of 1 keeps a view smaller than its margins from giving a zero or negative scale.
    const qreal availableWidth = std::max<qreal>(1, size.width() - kFitMargin);
    const qreal availableHeight =
        std::max<qreal>(1, size.height() - (m_options.zoomButtons ? kZoomPanelBand : kFitMargin));
    // The tighter direction decides, so the whole content fits. A view of 816 × 680 without zoom
    // buttons leaves 800 × 664; content of 1000 × 600 then allows 0.8 across and about 1.11 down,
    // and gets 0.8.
    const qreal scale = std::min(availableWidth / bounds.width(), availableHeight / bounds.height());
    return std::clamp(scale, kSmallestScale, m_options.fitShrinksOnly ? qreal(1) : maximumZoom);
}

void FloorView::fit(const QSizeF& size, const QRectF& bounds) {
    const qreal scale = fittedScale(size, bounds);
    // Chosen so that the content's left edge, once scaled, lands at 8, or its centre at the middle
    // of the view.
    const qreal x = m_options.leftAligned ? kLeftInset - bounds.left() * scale
                                          : size.width() / 2 - bounds.center().x() * scale;
    // With the zoom panel a view 680 high centres the content at 304 instead of 340, which leaves
    // the room at the bottom.
    const qreal height =
        std::max<qreal>(1, m_options.zoomButtons ? size.height() - kZoomPanelCentring : size.height());
    m_scale = scale;
    m_translation = QPointF(x, height / 2 - bounds.center().y() * scale);
}

void FloorView::zoom(const QSizeF& size, qreal factor, qreal minimum) {
    scaleAbout(QPointF(size.width() / 2, size.height() / 2), factor, minimum);
}

qreal FloorView::minimumZoom() const {
    if (!m_options.fitToView || !m_size)
        return kZoomOutLimit;
    // A large plan can be zoomed out until it is whole: a fitted scale of 0.25 lowers the limit to
    // 0.25, one of 0.8 leaves it at 0.4.
    return std::min(kZoomOutLimit, fittedScale(*m_size, m_contentBounds));
}

void FloorView::changeView(std::optional<FloorViewAction> action) {
    // m_viewSize is set only by a layout with fitToView, so other views ignore these requests.
    if (!m_viewSize || !action)
        return;
    const qreal minimum = std::min(kZoomOutLimit, fittedScale(*m_viewSize, m_contentBounds));
    switch (*action) {
    case FloorViewAction::fit:
        fit(*m_viewSize, m_contentBounds);
        break;
    case FloorViewAction::zoomIn:
        zoom(*m_viewSize, zoomStep, minimum);
        break;
    case FloorViewAction::zoomOut:
        zoom(*m_viewSize, 1 / zoomStep, minimum);
        break;
    }
}

void FloorView::reset() {
    m_scale = 1;
    m_translation = QPointF();
}

FloorView::Layout FloorView::layout(const QSizeF& size) {
    // Stored before the early return, as panning needs the size in views that never fit too.
    m_size = size;
    if (!m_options.fitToView || m_viewSize == size)
        return Layout::unchanged;
    const bool first = !m_viewSize;
    m_viewSize = size;
    if (!first)
        return Layout::fitLater;
    fit(size, m_contentBounds);
    return Layout::fitted;
}

bool FloorView::fitIfStill(const QSizeF& size) {
    // When the size went from 800 to 900 wide in between, the call for 800 does nothing and the
    // one for 900 fits.
    if (m_viewSize != size)
        return false;
    fit(size, m_contentBounds);
    return true;
}

void FloorView::pan(const QPointF& delta) {
    if (!m_size) {
        m_translation += delta;
        return;
    }
    // Scaled but not translated, because panRange gives limits for the translation itself.
    const QRectF content(m_contentBounds.topLeft() * m_scale, m_contentBounds.size() * m_scale);
    const auto across = panRange(content.left(), content.right(), m_size->width());
    const auto down = panRange(content.top(), content.bottom(), m_size->height());
    m_translation =
        QPointF(panned(m_translation.x(), delta.x(), across), panned(m_translation.y(), delta.y(), down));
}

void FloorView::zoomAbout(const QPointF& viewPoint, qreal factor) {
    scaleAbout(viewPoint, factor, minimumZoom());
}

void FloorView::pinch(const QLineF& from, const QLineF& to) {
    // Fingers on one spot have no spread to divide by or to scale to.
    if (from.length() <= 0 || to.length() <= 0)
        return;
    // The pan comes first, to bring the plan under the new centre, and the zoom then holds that
    // centre. A spread from 100 to 150 scales by 1.5.
    pan(to.center() - from.center());
    zoomAbout(to.center(), to.length() / from.length());
}

std::optional<QString> FloorView::tableAt(const QPointF& viewPoint) const {
    const QPointF planPoint = toPlan(viewPoint);
    // Searched from the end, since later tables lie above earlier ones where boxes overlap.
    for (qsizetype i = m_tables.size() - 1; i >= 0; --i) {
        if (m_tableBounds[i].contains(planPoint))
            return m_tables[i].id;
    }
    return std::nullopt;
}

void FloorView::scaleAbout(const QPointF& viewPoint, qreal factor, qreal minimum) {
    const qreal scale = std::clamp(m_scale * factor, minimum, maximumZoom);
    if (scale == m_scale)
        return;
    // Keeps the plan point under viewPoint in place: from scale 1 to 2 about 100 with a
    // translation of 0, the new translation is -100, and plan point 100 still shows at 100. It
    // needs the old m_scale, so the scale is stored after it.
    m_translation = viewPoint + scale / m_scale * (m_translation - viewPoint);
    m_scale = scale;
}

} // namespace norvan
