/*
 * Draws one zone's plan and turns touches into taps, pans and zooms. setFloor and rebuildTiles
 * turn tables and drawings into entries whose geometry is ready to paint, while m_view holds the
 * scale and translation that gestures, changeView and the layout alter. paintEvent paints the
 * shapes directly in a frame whose scale or pixel ratio differs from the last one, and otherwise
 * copies pictures kept in the entries. An entry's picture is dropped when its shape, its tile or
 * the scale changes.
 */
#include "presentation/floor/floor_canvas.h"

#include "presentation/floor/floor_painting.h"
#include "presentation/floor/floor_view_controller.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>

namespace norvan {
namespace {

constexpr int kPanelInset = 8;
constexpr int kZoomButtonSide = 56;

// Used until a screen sets its own builder, and again if it sets an empty one.
TableTile nameTile(const DiningTable& table) {
    return TableTile{.lines = {TableTileLine{.text = table.name, .weight = QFont::Bold, .size = 16}}};
}

} // namespace

// Members are initialised in the order of their declaration, so m_options and m_view are ready
// when m_input is built.
FloorCanvas::FloorCanvas(FloorViewOptions options, QWidget* parent)
    : QWidget(parent), m_options(options), m_view(options), m_builder(nameTile),
      m_input(m_view, {.tapped =
                           [this](const QPointF& at) {
                               if (!m_tapsEnabled)
                                   return;
                               if (const std::optional<QString> id = m_view.tableAt(at))
                                   Q_EMIT tableTapped(*id);
                           },
                       .viewChanged = [this] { update(); }}) {
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Only the left-aligned canvas paints its own background. Without that, Qt must still clear
    // the area first, or the last frame would show through.
    setAttribute(Qt::WA_OpaquePaintEvent, m_options.leftAligned);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
    if (m_options.fitToView && m_options.zoomButtons)
        buildZoomPanel();
}

void FloorCanvas::setFloor(const QString& zoneId, QList<DiningTable> tables, QList<FloorItem> items) {
    const bool newZone = zoneId != m_zoneId;
    m_zoneId = zoneId;
    // The view is replaced before the lists go in, so the new plan does not start with the old
    // zone's scale and position.
    if (newZone)
        m_view = FloorView(m_options);
    m_view.setFloor(std::move(tables), std::move(items));

    // Old entries are found by id, so a picture survives a change in the order of the list.
    QHash<QString, qsizetype> previous;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        previous.insert(m_items[i].id, i);
    QList<ItemEntry> entries;
    entries.reserve(m_view.items().size());
    for (const FloorItem& item : m_view.items()) {
        ItemEntry entry{item.id, floorItemShapeGeometry(item), {}};
        const qsizetype before = previous.value(item.id, -1);
        // Shapes are in plan coordinates, so a drawing that moved compares unequal and starts with
        // a null image, which paintPicture fills when it is next needed.
        if (before >= 0 && m_items[before].shape == entry.shape)
            entry.picture = m_items[before].picture;
        entries.append(std::move(entry));
    }
    m_items = std::move(entries);
    rebuildTiles();
    // Before the first resize there is no real size to fit to; resizeEvent then does the layout.
    if (newZone && m_laidOut)
        applyLayout();
}

void FloorCanvas::setTableBuilder(TableBuilder builder) {
    // m_builder is never left empty, so rebuildTiles can call it without a test.
    m_builder = builder ? std::move(builder) : nameTile;
    rebuildTiles();
}

void FloorCanvas::rebuildTiles() {
    QHash<QString, qsizetype> previous;
    for (qsizetype i = 0; i < m_tables.size(); ++i)
        previous.insert(m_tables[i].id, i);
    QList<TableEntry> entries;
    entries.reserve(m_view.tables().size());
    for (const DiningTable& table : m_view.tables()) {
        TableEntry entry{table.id, m_builder(table), {}, {}, {}};
        // The shape is worked out from the finished tile as well as the table, so the tile must be
        // built first.
        entry.shape = tableShapeGeometry(table, entry.tile);
        const qsizetype before = previous.value(table.id, -1);
        // Laying out text is most of a tile's cost: an unchanged tile keeps its laid-out content.
        if (before >= 0 && m_tables[before].tile == entry.tile) {
            // The content depends on the tile alone, but the picture on the shape too: a table
            // that only moved keeps its laid-out text and is painted anew.
            entry.content = m_tables[before].content;
            if (m_tables[before].shape == entry.shape)
                entry.picture = m_tables[before].picture;
        } else {
            entry.content = TableTileContent(entry.tile);
        }
        entries.append(std::move(entry));
    }
    m_tables = std::move(entries);
    update();
}

void FloorCanvas::setController(FloorViewController* controller) {
    if (m_controller == controller)
        return;
    // Cuts only the connections from the old controller to this canvas. A destroyed controller has
    // already turned the QPointer null.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &FloorViewController::requested, this, &FloorCanvas::changeView);
}

QRectF FloorCanvas::tableRect(const QString& tableId) const {
    for (const TableEntry& entry : m_tables) {
        if (entry.id == tableId)
            return m_view.toView(entry.shape.bounds);
    }
    return {};
}

QList<QRect> FloorCanvas::paintedControls() const {
    QList<QRect> tiles;
    // toAlignedRect rounds outwards, so a tile's fractional edges stay inside its rectangle.
    for (const TableEntry& entry : m_tables)
        tiles.append(m_view.toView(entry.shape.bounds).toAlignedRect());
    return tiles;
}

QRectF FloorCanvas::itemRect(const QString& itemId) const {
    for (const ItemEntry& entry : m_items) {
        if (entry.id == itemId)
            return m_view.toView(entry.shape.bounds);
    }
    return {};
}

void FloorCanvas::changeView(FloorViewAction action) {
    m_view.changeView(action);
    update();
}

bool FloorCanvas::event(QEvent* event) {
    // A finger on the zoom panel is left unhandled, so that its buttons get the mouse events made
    // from it.
    if (event->type() == QEvent::TouchBegin && m_zoomPanel &&
        m_zoomPanel->geometry().contains(
            static_cast<QTouchEvent*>(event)->points().first().position().toPoint()))
        return QWidget::event(event);
    // QWidget::event must get what m_input does not take, since it also dispatches the paint and
    // resize events to their handlers.
    return m_input.handle(event) || QWidget::event(event);
}

// Fills the picture if it is empty, then copies it to its place. Sizes are in device pixels: at
// scale 1.5 and ratio 2 the factor is 3, so bounds at 10,10 of 100 by 50 become 30,30 of 300 by
// 150, and with the extra edge an image of 302 by 152 with its origin at 29,29.
template <typename Paint>
void FloorCanvas::paintPicture(QPainter& painter, Picture& picture, const QRectF& bounds, QPoint shift,
                               qreal ratio, Paint&& paint) {
    if (picture.image.isNull()) {
        const qreal scale = m_view.scale() * ratio;
        // A pixel more on every side for the antialiased edge.
        const QRect pixels =
            QRectF(bounds.topLeft() * scale, bounds.size() * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
        picture.origin = pixels.topLeft();
        picture.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        picture.image.fill(Qt::transparent);
        QPainter onPicture(&picture.image);
        onPicture.setRenderHint(QPainter::Antialiasing);
        // Called before scale, so that the offset counts in device pixels and not in plan units.
        onPicture.translate(-pixels.topLeft());
        onPicture.scale(scale, scale);
        paint(onPicture);
        onPicture.end();
        // Set only after painting, because a painter opened on an image with a ratio of 2 would
        // scale by 2 once more.
        picture.image.setDevicePixelRatio(ratio);
    }
    // The painter counts in logical pixels: an origin of 29 and a shift of 11 make 40 device
    // pixels, which is 20 at ratio 2.
    painter.drawImage(QPointF(picture.origin + shift) / ratio, picture.image);
}

void FloorCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_options.leftAligned)
        paintFloorBackground(painter, rect());
    const qreal scale = m_view.scale();
    // The plan lies on whole device pixels, so a copied picture lands exactly where painting would.
    const qreal ratio = painter.device()->devicePixelRatio();
    const QPoint shift = (m_view.translation() * ratio).toPoint();
    // The rounded shift goes back to logical pixels: a translation of 10.3 at ratio 2 is 20.6,
    // rounds to 21 and is applied as 10.5.
    painter.setTransform(QTransform(scale, 0, 0, scale, shift.x() / ratio, shift.y() / ratio));
    paintFloorGrid(painter, m_view.planSize());
    painter.setRenderHint(QPainter::Antialiasing);
    // The part to repaint, in plan units like the shapes' bounds, so shapes outside it can be
    // skipped.
    const QRectF visible = m_view.toPlan(QRectF(event->rect()));

    // While a pinch changes the scale every frame, pictures would be painted for one frame only.
    const bool steady = scale == m_paintedScale && ratio == m_paintedRatio;
    m_paintedScale = scale;
    m_paintedRatio = ratio;
    // The first frame comes here too, since the stored ratio starts at 0. Every picture is
    // dropped, even one out of sight, because it was made for the old scale; the next frame at the
    // same scale starts filling them again.
    if (!steady) {
        for (ItemEntry& item : m_items) {
            item.picture = {};
            if (item.shape.bounds.intersects(visible))
                paintFloorItemShape(painter, item.shape);
        }
        for (TableEntry& table : m_tables) {
            table.picture = {};
            if (table.shape.bounds.intersects(visible))
                paintTableShape(painter, table.shape, table.content);
        }
        return;
    }

    // Pictures are kept for what lies within a view's size of the view, for the next frames of a pan.
    const QRectF shown = m_view.toPlan(QRectF(rect()));
    // Three views wide and three high: a view of 800 by 600 at 0,0 keeps what touches the area
    // from -800,-600 to 1600,1200.
    const QRectF kept = shown.adjusted(-shown.width(), -shown.height(), shown.width(), shown.height());
    // Pictures already contain the scale and get the shift in paintPicture, so the plan's
    // transform would apply both twice.
    painter.resetTransform();
    // A drawing between the repainted area and the edge of kept is left as it is, with its picture
    // if it has one; beyond that edge the image's memory is released.
    for (ItemEntry& item : m_items) {
        if (item.shape.bounds.intersects(visible))
            paintPicture(painter, item.picture, item.shape.bounds, shift, ratio,
                         [&](QPainter& p) { paintFloorItemShape(p, item.shape); });
        else if (!item.shape.bounds.intersects(kept))
            item.picture = {};
    }
    for (TableEntry& table : m_tables) {
        if (table.shape.bounds.intersects(visible))
            paintPicture(painter, table.picture, table.shape.bounds, shift, ratio,
                         [&](QPainter& p) { paintTableShape(p, table.shape, table.content); });
        else if (!table.shape.bounds.intersects(kept))
            table.picture = {};
    }
}

void FloorCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
    placeZoomPanel();
}

void FloorCanvas::applyLayout() {
    m_laidOut = true;
    const QSizeF size = this->size();
    // With this canvas as the timer's context, the call is dropped if the canvas is destroyed
    // first.
    if (m_view.layout(size) == FloorView::Layout::fitLater) {
        // After the frame, and only if the canvas is still shown at that size.
        QTimer::singleShot(0, this, [this, size] {
            if (isVisible() && m_view.fitIfStill(size))
                update();
        });
    }
    update();
}

void FloorCanvas::buildZoomPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("floor-zoom-panel"));
    panel->setStyleSheet(
        QStringLiteral("#floor-zoom-panel { background: palette(base); border-radius: 16px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(shade(70));
    panel->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
    const QColor ink = palette().color(QPalette::WindowText);
    const auto addButton = [&](const char* id, const QIcon& icon, const char* tip, FloorViewAction action) {
        auto* button = new QToolButton(panel);
        button->setObjectName(QString::fromLatin1(id));
        button->setIcon(icon);
        button->setIconSize(QSize(28, 28));
        button->setToolTip(QString::fromUtf8(tip));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setMinimumSize(kZoomButtonSide, kZoomButtonSide);
        // The theme's rule for tool buttons (48 px) would win over the minimum size once polished.
        button->setStyleSheet(
            QStringLiteral("QToolButton { min-width: %1px; min-height: %1px; }").arg(kZoomButtonSide));
        // The action is copied, since addButton's parameters are gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, action] { changeView(action); });
        row->addWidget(button);
    };
    addButton("floor-zoom-out", symbolIcon(Symbol::minus, ink), "Alejar plano", FloorViewAction::zoomOut);
    addButton("floor-zoom-in", symbolIcon(Symbol::plus, ink), "Acercar plano", FloorViewAction::zoomIn);
    addButton("floor-fit", symbolIcon(Symbol::fitScreen, ink), "Ver todo el plano", FloorViewAction::fit);
    m_zoomPanel = panel;
    // The canvas may not have its final size yet; resizeEvent places the panel again.
    placeZoomPanel();
}

void FloorCanvas::placeZoomPanel() {
    if (!m_zoomPanel)
        return;
    // Sized first, because the position is counted back from the bottom right corner: a panel of
    // 176 by 64 on a canvas of 800 by 600 goes to 616,528.
    m_zoomPanel->adjustSize();
    m_zoomPanel->move(width() - kPanelInset - m_zoomPanel->width(),
                      height() - kPanelInset - m_zoomPanel->height());
    // Keeps the panel above any other child of the canvas.
    m_zoomPanel->raise();
}

} // namespace norvan
