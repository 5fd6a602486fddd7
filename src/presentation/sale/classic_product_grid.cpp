/*
 * Draws the classic sale's product grid by hand and turns a press on a tile into a sale flow.
 * `redraw` loads the model with the filtered products and fits the cell size; painting then asks
 * `look` for each row's state and `classicTileParts` for its rectangles. Taps and tool tips derive
 * the same look and rectangles again and pass them to `classicTileHit`, so what is pressed matches
 * what is drawn as long as both sides share these functions. No look is cached: texts and enabled
 * states are read from the sale at each paint and each tap.
 */
#include "presentation/sale/classic_product_grid.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/prompts/linked_extras_dialog.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace norvan {
namespace {

// Keep this even: painting and `tileRect` each take `kGap / 2` from every side. With 9 they would
// take 4 + 4 = 8 and the tile would come out a pixel larger than `classicTileSize` says.
constexpr int kGap = 10;
constexpr int kMaxTile = 210;
constexpr int kPad = 10;
constexpr int kRowHeight = 40;

// The product's own colour wins, then its family's, then the theme's. Zero counts as no colour at
// both levels, and so does an own colour that is not an integer. The cast keeps the low 32 bits,
// so a colour stored as a negative number still works: -1 becomes 0xFFFFFFFF, opaque white.
QColor productTint(const Product& product, const QList<Family>& families) {
    const Json* own = jsonField(product.details, "color");
    if (own && own->is_number_integer() && own->get<qint64>() != 0)
        return QColor::fromRgba(quint32(own->get<qint64>()));
    for (const Family& family : families) {
        if (family.id == product.family && family.color)
            return QColor::fromRgba(quint32(family.color));
    }
    return themeColor(Role::selection);
}

// Looks at the raw field without parsing the formats, which is enough to choose the tile height.
// An empty array counts as no formats.
bool hasFormats(const Product& product) {
    const Json* formats = jsonField(product.details, "formats");
    return formats && formats->is_array() && !formats->empty();
}

// Paints each tile from the grid's look of its row, at the rectangle of its grid cell.
class ClassicTileDelegate : public QStyledItemDelegate {
public:
    // The grid is also the delegate's parent, so the delegate is destroyed with it and the
    // reference stays valid.
    explicit ClassicTileDelegate(ClassicProductGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ClassicTileLook look = m_grid.look(index.row());
        // These insets must equal those of `tileRect`, or taps would be tested against a rectangle
        // other than the painted one.
        const QRect tile = option.rect.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2);
        const QPalette& palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(tile), 12, 12);
        // The opaque base goes first because the tint over it is only 10% strong. Setting that
        // alpha also discards any alpha held in the product's or family's colour.
        painter->fillPath(shape, palette.color(QPalette::Base));
        QColor tint = look.color;
        tint.setAlphaF(0.10);
        painter->fillPath(shape, tint);
        QFont bold = option.font;
        bold.setBold(true);
        const ClassicTileParts parts = classicTileParts(tile, look, QFontMetrics(option.font));
        painter->setFont(bold);
        painter->setPen(palette.color(QPalette::Text));
        const QFontMetrics boldMetrics(bold);
        const QStringList name = elidedLines(look.name, boldMetrics, parts.name.width(), 2);
        // `drawText` with a point takes the baseline, not the top of the letters, hence the
        // ascent.
        int y = parts.name.top() + boldMetrics.ascent();
        for (const QString& line : name) {
            painter->drawText(parts.name.left(), y, line);
            y += boldMetrics.lineSpacing();
        }
        painter->setFont(option.font);
        const QColor primary = palette.color(QPalette::Highlight);
        painter->setPen(primary);
        painter->drawText(
            parts.status, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(option.font).elidedText(look.status, Qt::ElideRight, parts.status.width()));
        if (!look.allergens.isEmpty())
            AllergenLabel::paint(*painter, parts.allergens, look.allergens, true, option.font,
                                 palette.color(QPalette::Text));
        for (int i = 0; i < parts.formats.size(); ++i)
            button(*painter, parts.formats.at(i), look.formats.at(i), look.formatEnabled.value(i), primary,
                   true);
        button(*painter, parts.soldOut,
               look.soldOut ? QStringLiteral("Quitar agotado") : QStringLiteral("Marcar agotado"), !look.busy,
               look.soldOut ? themeColor(Role::saleDanger) : primary, false);
        if (!parts.info.isEmpty()) {
            painter->setPen(QPen(primary, 2));
            // Only the ring is inset; the whole area answers a tap. An area of 48 by 40 gives a
            // ring of 28 by 20 and a letter 14 pixels high.
            const QRectF ring = QRectF(parts.info).adjusted(10, 10, -10, -10);
            painter->drawEllipse(ring);
            QFont serif = bold;
            serif.setPixelSize(int(ring.height() * 0.7));
            painter->setFont(serif);
            painter->drawText(ring, Qt::AlignCenter, QStringLiteral("i"));
        }
        painter->restore();
    }

    // The item must fill its grid cell, since both `paint` and `tileRect` derive the tile from the
    // item's rectangle.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return m_grid.gridSize();
    }

private:
    static void button(QPainter& painter, const QRect& area, const QString& text, bool enabled,
                       const QColor& ink, bool outlined) {
        painter.save();
        QColor color = ink;
        if (!enabled)
            color.setAlphaF(0.38);
        if (outlined) {
            painter.setPen(QPen(color, 1));
            painter.setBrush(Qt::NoBrush);
            // The half pixel centres the one-pixel line on whole pixels. The outline is 9 pixels
            // lower than the area, so a 40-pixel row shows a 31-pixel button, but the full height
            // takes the tap.
            painter.drawRoundedRect(QRectF(area).adjusted(0.5, 4.5, -0.5, -4.5), 8, 8);
        }
        painter.setPen(color);
        // Beside the allergen mark "Marcar agotado" lacks a few pixels: a smaller letter, not a cut.
        QFont font = painter.font();
        // A 10-point font can shrink in half-point steps down to 8; text still too wide is then
        // elided below. A font sized in pixels reports -1 point, which is already under the limit
        // of -0.8, so the loop does not run.
        const qreal least = font.pointSizeF() * 0.8;
        while (font.pointSizeF() > least && QFontMetrics(font).horizontalAdvance(text) > area.width() - 8)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        painter.setFont(font);
        painter.drawText(area, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, area.width() - 8));
        painter.restore();
    }

    ClassicProductGrid& m_grid;
};

} // namespace

bool classicTileHasPrice(const Product& product, const QString& tariffId) {
    return product.askPrice() || product.prices.contains(tariffId.toStdString());
}

// The order of the checks matters: an unavailable product says so even when it has a price, and a
// price asked at the sale is never looked up. This runs inside painting, where an exception must
// not escape into Qt's event handling, so a failed lookup becomes a text.
QString classicTileStatus(const SaleModel& sale, const Product& product, const QString& tariffId) {
    if (sale.saleUnavailable(product))
        return QStringLiteral("Agotado · ver alternativas");
    if (product.askPrice())
        return QStringLiteral("Pide precio");
    if (!classicTileHasPrice(product, tariffId))
        return QStringLiteral("Precio pendiente");
    try {
        return money(CatalogueOperations(sale.context().store()).cataloguePrice(product, tariffId));
    } catch (const std::exception&) {
        return QStringLiteral("Precio pendiente");
    }
}

ClassicTileLook classicTileLook(const SaleModel& sale, const Product& product, const QString& tariffId) {
    ClassicTileLook look;
    look.name = product.name;
    look.status = classicTileStatus(sale, product, tariffId);
    look.allergens = product.allergens().join(QStringLiteral(", "));
    look.soldOut = product.soldOut;
    look.busy = sale.context().busy();
    look.color = productTint(product, sale.context().data().families);
    // If reading the formats throws, the list stays empty and the tile acts as one for a product
    // without formats.
    QList<Json> formats;
    try {
        formats = product.formats();
    } catch (const std::exception&) {
    }
    // Names, ids and enabled flags are appended together, so one index serves all three lists;
    // `tap` relies on this when it turns a hit's format index into an id.
    for (const Json& format : std::as_const(formats)) {
        const QString id = jsonTextForm(format.value("id", Json()));
        look.formats.append(jsonTextForm(format.value("name", Json())));
        look.formatIds.append(id);
        look.formatEnabled.append(!product.soldOut && sale.canTapProduct(product, id));
    }
    // A product with formats is not added by tapping the tile itself, because a format has to be
    // chosen with its button. An unavailable product stays tappable in either case, since the tap
    // opens its alternatives.
    look.tappable = sale.saleUnavailable(product) || (formats.isEmpty() && sale.canTapProduct(product) &&
                                                      classicTileHasPrice(product, tariffId));
    return look;
}

// Lays the name, status and allergens down from the top, and the format buttons and bottom row up
// from the lower edge. Only the upper parts depend on the font metrics, so the areas with a tap of
// their own stay put when the font changes.
ClassicTileParts classicTileParts(const QRect& tile, const ClassicTileLook& look,
                                  const QFontMetrics& metrics) {
    ClassicTileParts parts;
    const QRect inner = tile.adjusted(kPad, kPad, -kPad, -kPad / 2);
    const int nameHeight = 2 * (metrics.lineSpacing() + 2);
    parts.name = QRect(inner.left(), inner.top(), inner.width(), nameHeight);
    parts.status = QRect(inner.left(), parts.name.bottom() + 4, inner.width(), metrics.lineSpacing() + 4);
    int top = parts.status.bottom() + 4;
    if (!look.allergens.isEmpty()) {
        parts.allergens = QRect(inner.left(), top, inner.width(), 34);
        top = parts.allergens.bottom() + 2;
    }
    const int bottom = inner.bottom() - kRowHeight;
    if (!look.formats.isEmpty()) {
        // Every format keeps a button of its own: one row while they fit at 48 wide, else two.
        const int count = int(look.formats.size());
        // n buttons of 48 with gaps of 4 need 52n - 4 pixels. In a tile 170 wide the inner width
        // is 150: two formats need 100 and share one row at 73 each, while three need 152 and go
        // to two rows, two per row, at 32 high.
        const int rows = count * 52 <= inner.width() + 4 ? 1 : 2;
        const int perRow = (count + rows - 1) / rows;
        const int height = rows == 1 ? kRowHeight : 32;
        const int width = (inner.width() - 4 * (perRow - 1)) / perRow;
        const int top = bottom - rows * (height + 4);
        for (int i = 0; i < count; ++i)
            parts.formats.append(QRect(inner.left() + (i % perRow) * (width + 4),
                                       top + (i / perRow) * (height + 4), width, height));
    }
    // Without allergens the sold-out button takes the whole row and the information area stays an
    // empty rectangle, which painting and hit testing both check.
    const int infoWidth = look.allergens.isEmpty() ? 0 : kRowHeight + 8;
    parts.soldOut = QRect(inner.left(), bottom + 1, inner.width() - infoWidth, kRowHeight);
    if (infoWidth)
        parts.info = QRect(inner.right() - infoWidth + 1, bottom + 1, infoWidth, kRowHeight);
    return parts;
}

// The name, status and allergen areas have no action of their own, so a point there, or in a space
// between buttons, counts as the tile.
ClassicTileHit classicTileHit(const ClassicTileParts& parts, const QPoint& point) {
    for (int i = 0; i < parts.formats.size(); ++i) {
        if (parts.formats.at(i).contains(point))
            return {ClassicTileHit::formatButton, i};
    }
    if (parts.soldOut.contains(point))
        return {ClassicTileHit::soldOut, -1};
    if (!parts.info.isEmpty() && parts.info.contains(point))
        return {ClassicTileHit::info, -1};
    return {ClassicTileHit::tile, -1};
}

// The positions index into the list, so both must change within the same reset; a view reading
// between the two could look up a position the new list lacks. `product` does no range check of
// its own, so callers check the row first.
void ClassicProductModel::setProducts(QList<Product> all, QList<qsizetype> shown) {
    beginResetModel();
    m_all = std::move(all);
    m_shown = std::move(shown);
    endResetModel();
}

int ClassicProductModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ClassicProductModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return product(index.row()).name;
    return {};
}

QSize classicTileSize(int width, bool tall) {
    // Each tile owns its cell of the view with half a gap on every side.
    const int cell = kMaxTile + kGap;
    // Rounding the column count up keeps tiles at or below the maximum: a width of 880 gives 4
    // columns of 210, and 900 gives 5 of 170. One column and 80 pixels are the floors for a very
    // narrow or not yet sized view.
    const int columns = std::max(1, (width + cell - 1) / cell);
    return {std::max(80, width / columns - kGap), tall ? 240 : 190};
}

ClassicProductGrid::ClassicProductGrid(SaleModel& sale, QWidget* parent) : QListView(parent), m_sale(sale) {
    setObjectName(QStringLiteral("classic-product-grid"));
    m_model = new ClassicProductModel(this);
    setModel(m_model);
    setItemDelegate(new ClassicTileDelegate(*this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Holds because `sizeHint` returns the same grid size for every row; one product with formats
    // therefore makes all tiles tall.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
}

void ClassicProductGrid::redraw() {
    const QList<qsizetype> shown = m_sale.filteredPositions();
    const QList<Product>& all = m_sale.context().data().products;
    // Comparing the buffer's address avoids comparing every product. It is reliable because the
    // model keeps a shared copy of the list: that buffer cannot be freed and reused while it is
    // shown, and a write to the screen data's list has to detach to a new address.
    if (shown != m_shown || all.constData() != m_shownList) {
        m_shown = shown;
        m_shownList = all.constData();
        m_formatsShown = std::any_of(shown.cbegin(), shown.cend(),
                                     [&all](qsizetype position) { return hasFormats(all.at(position)); });
        m_model->setProducts(all, shown);
    }
    // Runs even when the products are the same, as the text scale may have changed. The repaint
    // after it picks up new prices, busy state and enabled buttons without resetting the model.
    fitTiles();
    viewport()->update();
}

void ClassicProductGrid::fitTiles() {
    // The view lays its items out in the width left beside a vertical scroll bar, shown or not.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    // Format buttons, or text grown past 1.15 times the theme's, need the taller tile.
    const bool tall = m_formatsShown || textScale() > 1.15;
    // The maximum viewport size ignores whether the scroll bar is visible, so showing it cannot
    // change the column count and start the layout over. With 900 pixels and a bar of 14, 885
    // remain: 5 cells of 177.
    const QSize tile = classicTileSize(maximumViewportSize().width() - scrollBar - 1, tall);
    const QSize cell(tile.width() + kGap, tile.height() + kGap);
    // Setting the grid size lays out all items again, so it is skipped when a resize leaves the
    // cell as it was.
    if (gridSize() != cell)
        setGridSize(cell);
}

void ClassicProductGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitTiles();
}

ClassicTileLook ClassicProductGrid::look(int row) const {
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return classicTileLook(m_sale, m_model->product(row), m_sale.effectiveTariff());
}

// In viewport coordinates, so the result moves with scrolling and can be compared directly with
// mouse and tool tip positions.
QRect ClassicProductGrid::tileRect(int row) const {
    return visualRect(m_model->index(row)).adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2);
}

void ClassicProductGrid::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // `indexAt` answers for the whole cell; the second test drops releases in the gap around the
    // tile.
    if (index.isValid() && tileRect(index.row()).contains(event->position().toPoint()))
        tap(index.row(), event->position().toPoint());
}

bool ClassicProductGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    // Hides a tip still open from the information button once the pointer rests elsewhere.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}

QString ClassicProductGrid::toolTipAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    const ClassicTileLook shown = look(index.row());
    const ClassicTileHit hit =
        classicTileHit(classicTileParts(tileRect(index.row()), shown, fontMetrics()), point);
    return hit.kind == ClassicTileHit::info ? QStringLiteral("Ver alérgenos de ") + shown.name : QString();
}

// The look is built afresh here, so a button that was enabled when last painted but no longer is
// does nothing.
void ClassicProductGrid::tap(int row, const QPoint& point) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    // A copy, because `product` returns a reference into the model's list, which the next
    // `setProducts` replaces.
    const Product product = m_model->product(row);
    const ClassicTileLook shown = look(row);
    const ClassicTileHit hit = classicTileHit(classicTileParts(tileRect(row), shown, fontMetrics()), point);
    MainContext& context = m_sale.context();
    const QString path = context.store().databasePath();
    switch (hit.kind) {
    case ClassicTileHit::formatButton:
        // A disabled format button swallows the tap; it does not fall through to the tile's
        // action.
        if (shown.formatEnabled.value(hit.format))
            startMainFlow(m_sale.addToCurrent(product, std::nullopt, shown.formatIds.at(hit.format)), path);
        break;
    case ClassicTileHit::soldOut:
        if (!context.busy())
            startMainFlow(m_sale.toggleSoldOut(product), path);
        break;
    case ClassicTileHit::info:
        startMainFlow(m_sale.showAllergens(product), path);
        break;
    case ClassicTileHit::tile:
        // Tested before `tappable`, which is also true for unavailable products: they must open
        // the alternatives and not be added.
        if (m_sale.saleUnavailable(product))
            startMainFlow(m_sale.showSaleAlternatives(product), path);
        else if (shown.tappable)
            startMainFlow(m_sale.addToCurrent(product), path);
        break;
    }
}

} // namespace norvan
