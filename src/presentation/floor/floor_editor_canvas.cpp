/*
 * Paints one zone of the draft and turns pointer input into selecting, moving and resizing. The
 * handlers given to m_input share m_hit, which is set on press: a tap ends in pick, while a drag
 * runs startDrag, step and endGesture. Each step writes to the draft without a signal and updates
 * m_view itself; endGesture then records the result as one edit. refresh goes the other way and
 * reloads m_view from the draft, refitting the view only when the zone changes.
 */
#include "presentation/floor/floor_editor_canvas.h"

#include "domain/plural.h"
#include "presentation/floor/floor_editor_draft.h"
#include "presentation/floor/floor_editor_gesture.h"
#include "presentation/floor/floor_geometry.h"
#include "presentation/floor/floor_painting.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <cmath>

namespace norvan {
namespace {

constexpr qreal kTableMinimum = 64;
constexpr qreal kTableMaximum = 600;
// Drawings have the same range as FloorDimensionsEntry accepts for typed sizes, so the two belong
// together when either changes.
constexpr qreal kItemMinimum = 16;
constexpr qreal kItemMaximum = 1200;
// Half the widest border drawn, in plan units: tables' 3 and the selected drawing's.
constexpr qreal kBorderReach = 2;
const QColor kTableFill = themeColor(Role::tableFree);
// Signs of each corner seen from the centre: -1 is left or top, 1 is right or bottom, in the
// element's own unturned axes.
const QList<std::pair<int, int>> kCorners{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
// The room kept around an element brought into view, in pixels.
constexpr qreal kRevealMargin = 24;

// Whether a plan point lies in a box turned about its centre.
bool inTurnedBox(const QPointF& point, const QRectF& box, qreal rotation) {
    // Turning the point back into the box's axes reduces the test to half sizes. For a 100 by 40
    // box turned 90 degrees, a point 45 below the centre lies 45 along its width, within 50,
    // though it would miss the unturned box.
    const QPointF local = toLocal(point - box.center(), rotation);
    return std::abs(local.x()) <= box.width() / 2 && std::abs(local.y()) <= box.height() / 2;
}

// The centre of a corner handle, inside the turned box's corner.
QPointF handlePoint(const QRectF& box, qreal rotation, int sx, int sy, qreal side) {
    // Moves in from the corner by half a handle: with a 100 wide box and a side of 30, the centre
    // lies 35 from the box's centre. The offset is turned afterwards, so handles follow the
    // rotation.
    const QPointF corner(sx * (box.width() / 2 - side / 2), sy * (box.height() / 2 - side / 2));
    return box.center() + toWorld(corner, rotation);
}

} // namespace

// The handlers capture this and use m_view, m_hit and m_dragRect. m_input is declared after those
// members, so they exist before it and outlive it.
FloorEditorCanvas::FloorEditorCanvas(FloorEditorDraft& draft, QWidget* parent)
    : QWidget(parent), m_draft(draft), m_input(m_view, {.pressed =
                                                            [this](const QPointF& at) {
                                                                // What the finger holds is settled at the press, so
                                                                // the element stays held even when the finger runs
                                                                // ahead of it or crosses another one.
                                                                m_hit = hitAt(at);
                                                                m_dragRect.reset();
                                                            },
                                                        .dragStarted = [this] { startDrag(); },
                                                        .dragged =
                                                            [this](const QPointF& delta) {
                                                                // False reports the movement as unused, which leaves
                                                                // a drag on the free plan to panning.
                                                                if (m_hit.target == Target::none)
                                                                    return false;
                                                                step(delta);
                                                                return true;
                                                            },
                                                        .dragEnded = [this] { endGesture(); },
                                                        .pinchStarted = [this] { m_hit = {}; },
                                                        .tapped = [this](const QPointF&) { pick(); },
                                                        .viewChanged =
                                                            [this] {
                                                                // From now on fitShown leaves the view alone, until
                                                                // refresh meets another zone.
                                                                m_viewMoved = true;
                                                                update();
                                                            }}) {
    setObjectName(QStringLiteral("editor-canvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt no longer clears the background with this set, so paintEvent has to fill the exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without this attribute Qt sends the widget no touch events for event to pass on.
    setAttribute(Qt::WA_AcceptTouchEvents);
    refresh();
}

void FloorEditorCanvas::refresh() {
    const QString roomId = m_draft.currentRoomId().value_or(QString());
    // Edits within a zone must not disturb the user's pan and zoom, so only a different zone id
    // resets the view.
    const bool newZone = roomId != m_roomId;
    // The lists go in before fitShown, which measures the content held by m_view.
    m_view.setFloor(m_draft.roomTables(roomId), m_draft.roomItems(roomId));
    if (newZone) {
        m_roomId = roomId;
        m_viewMoved = false;
        m_view.reset();
        fitShown();
    }
    // Comes after the fit, because the shift depends on where the selection lies in the final
    // view.
    revealNewSelection();
    update();
}

void FloorEditorCanvas::revealNewSelection() {
    // The draft clears one selection when it sets the other, so the order of this choice hides
    // nothing.
    const std::optional<QString> selection =
        m_draft.selectedTableId() ? m_draft.selectedTableId() : m_draft.selectedItemId();
    if (selection == m_revealed)
        return;
    // Remembered even if no pan follows. Otherwise an element picked by finger would be brought
    // into view by some later refresh, when the finger is already gone.
    m_revealed = selection;
    // What a finger selects on the plan is where the finger is.
    if (m_input.pressed() || m_picking || width() <= 0 || height() <= 0)
        return;
    QRectF bounds;
    if (const DiningTable* table = m_draft.selected(); table && table->roomId == m_roomId)
        bounds = tableBounds(*table);
    else if (const FloorItem* item = m_draft.selectedItem(); item && item->roomId == m_roomId)
        bounds = floorItemBounds(*item);
    else
        return;
    m_view.pan(revealShift(m_view.toView(bounds), QRectF(rect()), kRevealMargin));
}

// Tries the reset view first and shrinks only if the content, with its margin at the right and
// bottom, leaves the canvas. On an 800 wide canvas, content ending at 770 needs 794 and stays;
// content ending at 780 needs 804 and is fitted.
void FloorEditorCanvas::fitShown() {
    if (m_viewMoved || width() <= 0 || height() <= 0)
        return;
    m_view.reset();
    if (m_view.tables().isEmpty() && m_view.items().isEmpty())
        return;
    const QRectF content = m_view.contentBounds();
    if (!QRectF(rect()).contains(content.adjusted(0, 0, kRevealMargin, kRevealMargin)))
        m_view.fit(QSizeF(size()), content);
}

void FloorEditorCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitShown();
}

QRectF FloorEditorCanvas::visiblePlan() const {
    if (width() <= 0 || height() <= 0)
        return QRectF(0, 0, 640, 480);
    return m_view.toPlan(QRectF(rect()));
}

QRectF FloorEditorCanvas::tableRect(const QString& tableId) const {
    const DiningTable* table = m_draft.draftTables().find(tableId);
    return table && table->roomId == m_roomId ? m_view.toView(tableBounds(*table)) : QRectF();
}

QRectF FloorEditorCanvas::itemRect(const QString& itemId) const {
    const FloorItem* item = m_draft.draftItems().find(itemId);
    return item && item->roomId == m_roomId ? m_view.toView(floorItemBounds(*item)) : QRectF();
}

// Gives the box before rotation, in plan units, with the angle beside it. It is empty when the
// selection belongs to another zone, so no handles are painted or hit then.
std::optional<std::pair<QRectF, qreal>> FloorEditorCanvas::selectedBox() const {
    if (const DiningTable* table = m_draft.selected(); table && table->roomId == m_roomId)
        return std::make_pair(tableBox(*table), qreal(table->rotation));
    if (const FloorItem* item = m_draft.selectedItem(); item && item->roomId == m_roomId)
        return std::make_pair(floorItemBox(*item), qreal(item->rotation));
    return std::nullopt;
}

QPointF FloorEditorCanvas::handleCenter(int sx, int sy) const {
    const auto box = selectedBox();
    // With nothing selected in this zone the result is the point (0, 0), which is not a handle's
    // place.
    if (!box)
        return {};
    const qreal side = m_draft.selectedItem() ? itemHandle : tableHandle;
    return m_view.toView(handlePoint(box->first, box->second, sx, sy, side));
}

// paintEvent compares this tile with the cached one to decide whether to lay the label out again.
// Whatever changes the label's look must therefore be part of the tile, or the old picture stays.
TableTile FloorEditorCanvas::tile(const DiningTable& table, bool selected) const {
    TableTile tile;
    tile.fill = selected ? primaryContainer(palette()) : kTableFill;
    if (selected)
        tile.borderColor = palette().color(QPalette::Highlight);
    tile.borderWidth = 3;
    tile.lines.append(TableTileLine{.text = table.name, .weight = QFont::Bold, .size = 18});
    tile.lines.append(TableTileLine{.text = countLabel(table.seats, u"plaza", u"plazas")});
    if (m_draft.openTableIds().contains(table.id))
        tile.lines.append(TableTileLine{.text = QStringLiteral("Cuenta abierta"), .size = 12});
    return tile;
}

void FloorEditorCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    // From here on the painter works in plan units: at scale 0.5 and a translation of 10, plan x
    // 200 lands on pixel 110.
    painter.setTransform(
        QTransform(m_view.scale(), 0, 0, m_view.scale(), m_view.translation().x(), m_view.translation().y()));
    paintFloorGrid(painter, m_view.planSize());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF visible = m_view.toPlan(QRectF(event->rect()));
    // An unset optional differs from each id, so with no drawing selected the first loop paints
    // them all beneath the tables.
    const std::optional<QString>& selectedItem = m_draft.selectedItemId();
    for (const FloorItem& item : m_view.items()) {
        if (item.id != selectedItem && floorItemBounds(item).intersects(visible))
            paintFloorItemShape(painter, floorItemShapeGeometry(item));
    }
    for (const DiningTable& table : m_view.tables()) {
        if (!tableBounds(table).intersects(visible))
            continue;
        const TableTile shown = tile(table, table.id == m_draft.selectedTableId());
        // Creates an empty picture on first sight of a table. The reference stays good because
        // nothing else is inserted into the hash before it is used.
        TablePicture& picture = m_tablePictures[table.id];
        // Laying out the label block is most of a table's cost: it is kept while the tile holds.
        if (picture.content.isEmpty() || !(picture.tile == shown))
            picture = {shown, TableTileContent(shown)};
        paintTableShape(painter, tableShapeGeometry(table, shown), picture.content);
    }
    // The selected drawing is painted last so that it can be seen and grabbed above the tables;
    // hitAt assumes this same order.
    for (const FloorItem& item : m_view.items()) {
        if (item.id == selectedItem)
            paintFloorItemShape(painter, floorItemShapeGeometry(item, true));
    }
    paintHandles(painter);
}

void FloorEditorCanvas::paintHandles(QPainter& painter) const {
    const auto box = selectedBox();
    if (!box)
        return;
    // The side is in plan units, so handles grow and shrink with the zoom. handleCenter and hitAt
    // choose it the same way, which keeps the touch area on the painted square.
    const qreal side = m_draft.selectedItem() ? itemHandle : tableHandle;
    const QColor primary = palette().color(QPalette::Highlight);
    for (const auto& [sx, sy] : kCorners) {
        const QPointF centre = handlePoint(box->first, box->second, sx, sy, side);
        painter.save();
        // Moving before turning makes the square rotate about its own centre instead of the plan's
        // origin.
        painter.translate(centre);
        painter.rotate(box->second);
        const QRectF square(-side / 2, -side / 2, side, side);
        painter.setPen(QPen(themeColor(Role::onFilled), 2));
        painter.setBrush(primary);
        painter.drawRoundedRect(square, 6, 6);
        // Two diagonal arrows: the corner pulls outwards.
        const qreal arm = side * 0.22;
        painter.setPen(QPen(themeColor(Role::onFilled), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(-arm, arm), QPointF(arm, -arm));
        painter.drawPolyline(QPolygonF{QPointF(0, -arm), QPointF(arm, -arm), QPointF(arm, 0)});
        painter.drawPolyline(QPolygonF{QPointF(-arm, 0), QPointF(-arm, arm), QPointF(0, arm)});
        painter.restore();
    }
}

// Searches from the top layer down, the reverse of the painting order. Handles come first because
// they lie within the selected box, which would otherwise take their presses.
FloorEditorCanvas::Hit FloorEditorCanvas::hitAt(const QPointF& viewPoint) const {
    const QPointF at = m_view.toPlan(viewPoint);
    if (const auto box = selectedBox()) {
        const bool isItem = m_draft.selectedItem() != nullptr;
        const qreal side = isItem ? itemHandle : tableHandle;
        for (const auto& [sx, sy] : kCorners) {
            const QPointF centre = handlePoint(box->first, box->second, sx, sy, side);
            // The square is built unturned around the handle's centre; inTurnedBox applies the
            // element's rotation to it.
            const QRectF square(centre - QPointF(side / 2, side / 2), QSizeF(side, side));
            if (inTurnedBox(at, square, box->second)) {
                const QString id = isItem ? *m_draft.selectedItemId() : *m_draft.selectedTableId();
                return Hit{Target::handle, id, isItem, sx, sy};
            }
        }
    }
    const QList<FloorItem>& items = m_view.items();
    // The selected drawing lies above the tables; the others below them, smaller ones on top.
    if (const FloorItem* item = m_draft.selectedItem();
        item && item->roomId == m_roomId && inTurnedBox(at, floorItemBox(*item), qreal(item->rotation)))
        return Hit{Target::item, item->id};
    const QList<DiningTable>& tables = m_view.tables();
    // Tables are painted in list order, so where two overlap the later one is on top and must be
    // tried first.
    for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
        if (inTurnedBox(at, tableBox(*table), qreal(table->rotation)))
            return Hit{Target::table, table->id};
    }
    // roomItems sorts by falling area, so walking backwards reaches a small drawing before the
    // large one it stands on.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (inTurnedBox(at, floorItemBox(*item), qreal(item->rotation)))
            return Hit{Target::item, item->id};
    }
    return {};
}

bool FloorEditorCanvas::event(QEvent* event) {
    // m_input sees each event first, and what it doesn't take goes to QWidget, which dispatches
    // painting and resizing to the handlers above.
    return m_input.handle(event) || QWidget::event(event);
}

void FloorEditorCanvas::startDrag() {
    // A drag on an element selects it as it starts; while a save runs only the plan pans.
    if (m_draft.saving() && m_hit.target != Target::none)
        m_hit = {};
    // Selecting again would emit changed and refill the text field for nothing, so an element
    // already selected is skipped. A handle needs no selecting, as only the selected element has
    // handles.
    if (m_hit.target == Target::table && m_draft.selectedTableId() != m_hit.id)
        m_draft.select(m_hit.id);
    else if (m_hit.target == Target::item && m_draft.selectedItemId() != m_hit.id)
        m_draft.selectItem(m_hit.id);
}

void FloorEditorCanvas::step(const QPointF& viewDelta) {
    // The finger moves in pixels and the box in plan units: 10 pixels at scale 0.5 are 20 units.
    const QPointF planDelta = viewDelta / m_view.scale();
    const bool isItem = m_hit.target == Target::item || (m_hit.target == Target::handle && m_hit.isItem);
    const bool sized = m_hit.target == Target::handle;
    const QSizeF planSize = m_view.planSize();
    QRectF before;
    QRectF after;
    bool shown = false;
    if (isItem) {
        const FloorItem* item = m_draft.draftItems().find(m_hit.id);
        // The element may have left the draft since the press; the step is then dropped.
        if (!item)
            return;
        const qreal rotation = qreal(item->rotation);
        // Continues from the unrounded box of the last step. Three moves of 0.4 thus add up to
        // 1.2, where starting from the rounded position could lose each of them.
        const QRectF box = m_dragRect.value_or(floorItemBox(*item));
        const QPointF local = toLocal(planDelta, rotation);
        m_dragRect = sized ? resizedBox(box, m_hit.sx, m_hit.sy, local, rotation, kItemMinimum, kItemMaximum)
                           : movedBox(box, local, rotation);
        const FloorItem placed = floorItemAt(*item, *m_dragRect, sized);
        // Both bounds are taken before placeItem, which replaces the record that item points to.
        before = floorItemBounds(*item);
        after = floorItemBounds(placed);
        // placeItem emits no signal, so the view's own copy is replaced here as well and the
        // repaint is asked for below.
        m_draft.placeItem(placed);
        shown = m_view.replaceItem(placed);
    } else {
        const DiningTable* table = m_draft.draftTables().find(m_hit.id);
        if (!table)
            return;
        const qreal rotation = qreal(table->rotation);
        const QRectF box = m_dragRect.value_or(tableBox(*table));
        const QPointF local = toLocal(planDelta, rotation);
        m_dragRect = sized
                         ? resizedBox(box, m_hit.sx, m_hit.sy, local, rotation, kTableMinimum, kTableMaximum)
                         : movedBox(box, local, rotation);
        // Works on a copy, as for drawings, so the old bounds can still be read from the draft.
        const DiningTable placed = tableAt(*table, *m_dragRect, sized);
        before = tableBounds(*table);
        after = tableBounds(placed);
        m_draft.placeTable(placed);
        shown = m_view.replaceTable(placed);
    }
    // Only the element's old and new places are painted again, unless the plan and its grid grew.
    if (!shown || m_view.planSize() != planSize) {
        update();
        return;
    }
    // A small drawing's handles stand out of it by up to half their side.
    const qreal reach = (isItem ? itemHandle : tableHandle) / 2;
    update(repaintRect(before, reach));
    update(repaintRect(after, reach));
}

QRect FloorEditorCanvas::repaintRect(const QRectF& planBounds, qreal reach) const {
    // The border straddles the box's edge and antialiasing reaches one pixel further.
    const qreal margin = (reach + kBorderReach) * m_view.scale() + 2;
    return m_view.toView(planBounds).adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

void FloorEditorCanvas::pick() {
    // select emits changed while this flag is set, so a refresh run by that signal doesn't pan the
    // plan under the finger. The rollback restores the flag on leaving.
    const QScopedValueRollback picking(m_picking, true);
    switch (m_hit.target) {
    case Target::table:
        m_draft.select(m_hit.id);
        break;
    case Target::item:
        m_draft.selectItem(m_hit.id);
        break;
    // A tap on a handle keeps the selection, though the handle may cover another element.
    case Target::handle:
        break;
    case Target::none:
        // Clears a selected drawing too, since select always resets the item selection.
        m_draft.select(std::nullopt);
        break;
    }
}

void FloorEditorCanvas::endGesture() {
    // The gesture's state is cleared before the draft is written, because putItem and putTable
    // emit changed and listeners should find no drag in progress.
    const Hit hit = m_hit;
    m_hit = {};
    m_dragRect.reset();
    const bool isItem = hit.target == Target::item || (hit.target == Target::handle && hit.isItem);
    if (hit.target == Target::none)
        return;
    if (isItem) {
        if (const FloorItem* item = m_draft.draftItems().find(hit.id)) {
            FloorItem ended = *item;
            // Only a move snaps, to 10 for drawings and 20 for tables. Snapping the position after
            // a resize would shift the corner that was meant to stay put.
            if (hit.target == Target::item) {
                ended.gridX = snapped(ended.gridX, 10);
                ended.gridY = snapped(ended.gridY, 10);
            }
            // Unlike placeItem in the steps, this goes through the draft's edit, which announces
            // the change and drops the old operation id.
            m_draft.putItem(ended);
        }
    } else if (const DiningTable* table = m_draft.draftTables().find(hit.id)) {
        DiningTable ended = *table;
        if (hit.target == Target::table) {
            ended.gridX = snapped(ended.gridX, 20);
            ended.gridY = snapped(ended.gridY, 20);
        }
        m_draft.putTable(ended);
    }
}

} // namespace norvan
