/*
 * Draws the touch catalogue: a families block with paging, the tariff and navigation tiles below
 * it, and the product grid beside it. A redraw builds a signature of what the tiles depend on and
 * recreates both blocks only when it changes; enabled states are then refreshed over the lists
 * that rebuild filled. Taps change the filter or page in the sale model or start main flows.
 * Filter, pages and tariff live in the model, while the panel keeps only widgets, the signature
 * and a cache of decoded photos. The text helpers are free functions that take all they need as
 * arguments.
 */
#include "presentation/sale/catalogue_panel.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/store/pos_store.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "presentation/catalogue/catalogue_entries.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace norvan {
namespace {

// Opaque ARGB colour for a product when neither it nor its family has one.
constexpr quint32 kNoColor = 0xFF3368A5;

// Gives an empty text when the key is absent or its value is not a string, so callers need no type
// check of their own.
QString text(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

// A zero counts as no colour, just like a missing or non-integer value, so the family's colour can
// take over.
std::optional<qint64> productColor(const Product& product) {
    const auto found = product.details.find("color");
    if (found != product.details.end() && found->is_number_integer() && found->get<qint64>() != 0)
        return found->get<qint64>();
    return std::nullopt;
}

// For readers that parse stored details and may throw: one badly formed product then falls back to
// the given value instead of stopping the whole grid from being built. T is named by the caller,
// because the fallback may be a bare {}.
template <typename T, typename Read> T readOr(Read read, T fallback) {
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

// A family or command tile: a bold centred name whose size keeps every word inside the tile.
class NameTile : public QAbstractButton {
public:
    NameTile(const QString& name, std::optional<qint64> stripe, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_stripe(stripe), m_selected(selected) {
        setText(name);
        setMinimumSize(40, 40);
        // The ignored policy keeps a long name from widening its grid cell, so the cells stay
        // equal and the text adapts to the tile.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath shape;
        shape.addRoundedRect(area, 10, 10);
        // The clip makes the square-edged stripe follow the tile's rounded corners.
        painter.setClipPath(shape);
        painter.fillPath(shape, m_selected ? themeColor(Role::selection) : palette().color(QPalette::Button));
        if (m_stripe)
            painter.fillRect(QRectF(area.left(), area.top(), 6, area.height()),
                             QColor::fromRgba(quint32(*m_stripe)));
        // The 16 px are the 8 px margins used on each side when the name is drawn; change both
        // together or the fitted size no longer matches the space.
        const double inner = area.width() - 16;
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(14);
        const QFontMetricsF metrics(font);
        // Words are measured once at 14 px and scaled to 13.5, so a word 56 px wide counts as 54.
        // The size that comes back is rounded and never goes below 9 px.
        const double size = tileFontSize(text(), inner, [&metrics](const QString& word) {
            return metrics.horizontalAdvance(word) * 13.5 / 14;
        });
        font.setPixelSize(std::max(9, int(std::round(size))));
        painter.setFont(font);
        painter.setPen(m_selected ? themeColor(Role::onFilled) : palette().color(QPalette::ButtonText));
        // The opacity is set after the background and stripe are painted, so a disabled tile fades
        // only its name.
        if (!isEnabled())
            painter.setOpacity(0.5);
        painter.drawText(area.adjusted(8, 2, -8, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
    }

private:
    std::optional<qint64> m_stripe;
    bool m_selected;
};

// Up, "page/pages", down.
QWidget* pager(const QString& prefix, int page, int pages, std::function<void(int)> onPage,
               QList<QPair<QAbstractButton*, bool>>& arrows, QWidget* parent) {
    // Pages count from zero and are shown from one: page 0 of 3 reads "1/3", with up disabled and
    // down leading to page 1.
    auto* holder = new QWidget(parent);
    holder->setFixedWidth(46);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const auto arrow = [&](const QString& id, const QString& glyph, int target, bool enabled) {
        auto* button = new QToolButton(holder);
        button->setObjectName(prefix + id);
        button->setText(glyph);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The arrow's own limit is stored here rather than applied, since redraw combines it with
        // the busy state and sets the style to match.
        arrows.append({button, enabled});
        // The callback and target are copied, because this click outlives the call that builds the
        // pager.
        QObject::connect(button, &QToolButton::clicked, holder, [onPage, target] { onPage(target); });
        return button;
    };
    column->addWidget(arrow(QStringLiteral("-previous"), QStringLiteral("▲"), page - 1, page >= 1), 1);
    auto* label = new QLabel(QString::number(page + 1) + QLatin1Char('/') + QString::number(pages), holder);
    label->setObjectName(prefix + QStringLiteral("-page"));
    label->setAlignment(Qt::AlignCenter);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    column->addWidget(label);
    column->addWidget(arrow(QStringLiteral("-next"), QStringLiteral("▼"), page + 1, page < pages - 1), 1);
    return holder;
}
} // namespace

// The order of the tests matters. A product that asks its price says so first, one with nothing
// for this tariff comes next, and one with formats sends the user to choose before the price
// function is called. Details that throw while being read give "Sin precio".
QString tilePriceText(const Product& product, const QString& tariffId,
                      const std::function<qint64(const Product&)>& price) {
    try {
        if (product.askPrice())
            return QStringLiteral("Pide precio");
        if (!tileHasPrice(product, tariffId))
            return QStringLiteral("Sin precio");
        if (!product.formats().isEmpty())
            return QStringLiteral("Elegir ›");
        const qint64 cents = price(product);
        return product.unpricedAt(tariffId, cents) ? QStringLiteral("Pide precio") : money(cents);
    } catch (const std::exception&) {
        return QStringLiteral("Sin precio");
    }
}

// Formats count as a price even when the tariff has none of its own. Formats that cannot be read
// count as none.
bool tileHasPrice(const Product& product, const QString& tariffId) {
    return product.prices.contains(tariffId.toStdString()) ||
           !readOr<QList<Json>>([&product] { return product.formats(); }, {}).isEmpty();
}

// Stock comes in thousandths and the division drops the fraction: 2500 with code A7 gives "2 uds.
// · A7". Without a stock figure only the code is shown.
QString tileStockText(const Product& product, const std::optional<qint64>& availableMilli) {
    if (!availableMilli)
        return product.code;
    QString text = QString::number(*availableMilli / 1000) + QStringLiteral(" uds.");
    if (!product.code.isEmpty())
        text += QStringLiteral(" · ") + product.code;
    return text;
}

// An empty menu goes before the filter, since no list could hold anything then. "@recent" must be
// tested before the general "@" case, which would otherwise catch it.
QString emptyProductsText(bool menuEmpty, const std::optional<QString>& filter) {
    if (menuEmpty || !filter)
        return QStringLiteral("Añade tu carta desde Artículos.");
    if (*filter == QLatin1String("@recent"))
        return QStringLiteral("Aquí aparecerán los artículos que vendas.");
    if (filter->startsWith(QLatin1Char('@')))
        return QStringLiteral("No hay artículos en esta lista.");
    return QStringLiteral("No hay artículos en esta familia.");
}

ProductTile::ProductTile(ProductTileLook look, QWidget* parent)
    : QAbstractButton(parent), m_look(std::move(look)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(40, 40);
}

// Two layouts share the background, the clip and the top stripe: a photo with a strip of text over
// its foot, or name, notes and a bottom row. The look is fixed when the tile is built, and fading
// follows its unavailable flag, not the enabled state.
void ProductTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_look.unavailable)
        painter.setOpacity(0.45);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(area, 10, 10);
    painter.setClipPath(shape);
    QColor tint = m_look.color;
    // An alpha of 38 out of 255 leaves about 15 % of the colour over the base, light enough for
    // the text to stay readable.
    tint.setAlpha(38);
    painter.fillPath(shape, palette().color(QPalette::Base));
    painter.fillPath(shape, tint);
    QFont bold = painter.font();
    bold.setBold(true);
    bold.setPixelSize(14);
    bold.setStrikeOut(m_look.soldOutFlag);
    QFont small = painter.font();
    small.setPixelSize(12);
    const QColor ink = palette().color(QPalette::Text);
    if (!m_look.photo.isNull()) {
        // The photo is scaled to cover the tile and its middle is cut out. A 400 by 400 photo on a
        // 200 by 100 area becomes 200 by 200, and the source rectangle starts at y 50.
        const QPixmap scaled = m_look.photo.scaled(area.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                                   Qt::SmoothTransformation);
        painter.drawPixmap(area.topLeft(), scaled,
                           QRectF((scaled.width() - area.width()) / 2, (scaled.height() - area.height()) / 2,
                                  area.width(), area.height()));
        const QRectF strip(area.left(), area.bottom() - 38, area.width(), 38);
        painter.save();
        // Multiplied rather than set, so the strip of an unavailable product stays faded: 0.45 *
        // 0.86 is about 0.39.
        painter.setOpacity(painter.opacity() * 0.86);
        painter.fillRect(strip, themeColor(Role::paper));
        painter.restore();
        painter.setPen(themeColor(Role::lightInk));
        painter.setFont(bold);
        const QRectF inner = strip.adjusted(6, 2, -6, -2);
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(bold).elidedText(m_look.name, Qt::ElideRight, int(inner.width())));
        QString second = m_look.soldOutFlag ? QStringLiteral("AGOTADO") : m_look.priceText;
        // The part before the first separator is the quantity, so "12 uds. · A7" adds only "12
        // uds." after the price. This relies on the separator that tileStockText writes.
        if (!m_look.soldOutFlag && m_look.hasStock)
            second += QStringLiteral(" · ") + m_look.stockText.section(QStringLiteral(" · "), 0, 0);
        painter.setFont(small);
        painter.drawText(QRectF(inner.left(), inner.top() + 18, inner.width(), 16),
                         Qt::AlignLeft | Qt::AlignVCenter, second);
    } else {
        const QRectF inner = area.adjusted(8, 9, -8, -5);
        painter.setPen(ink);
        painter.setFont(bold);
        // A reason takes two lines above the bottom row; the name keeps what is left.
        const bool reason = m_look.unavailable && !m_look.unavailableReason.isEmpty();
        // The 50 px are the 32 of the reason, the 16 of the bottom row and 2 of air; without a
        // reason only the last two are kept.
        const QRectF nameBox(inner.left(), inner.top(), inner.width(), inner.height() - (reason ? 50 : 18));
        const QFontMetricsF nameMetrics(bold);
        // At least one line is tried even in a very low tile, and never more than two.
        const int room = std::clamp(int(nameBox.height() / nameMetrics.lineSpacing()), 1, 2);
        const QStringList lines =
            tileNameLines(m_look.name, nameBox.width(), room, [&nameMetrics](const QString& text) {
                return nameMetrics.horizontalAdvance(text);
            });
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRectF(nameBox.left(), nameBox.top() + i * nameMetrics.lineSpacing(),
                                    nameBox.width(), nameMetrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignTop, lines.at(i));
        // A reason and the allergen count use the same space above the bottom row, so the reason
        // wins. It is filled in only for products that are unavailable without the sold-out flag.
        if (reason) {
            painter.setFont(small);
            painter.setPen(themeColor(Role::saleDanger));
            const QRectF reasonBox(inner.left(), inner.bottom() - 48, inner.width(), 32);
            painter.drawText(reasonBox, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                             m_look.unavailableReason);
        } else if (m_look.allergens > 0) {
            painter.setFont(small);
            painter.setPen(themeColor(Role::pending));
            painter.drawText(QRectF(inner.left(), inner.bottom() - 34, inner.width(), 16), Qt::AlignLeft,
                             QStringLiteral("⚠ ") + countLabel(m_look.allergens, u"alérgeno", u"alérgenos"));
        }
        painter.setFont(small);
        painter.setPen(themeColor(Role::mutedInk));
        const QRectF bottom(inner.left(), inner.bottom() - 16, inner.width(), 16);
        painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, m_look.stockText);
        QFont price = small;
        price.setBold(true);
        painter.setFont(price);
        painter.setPen(m_look.unavailable ? themeColor(Role::saleDanger) : ink);
        painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter,
                         m_look.unavailable ? QStringLiteral("AGOTADO") : m_look.priceText);
    }
    // Painted last so that it lies over the photo too, with its corners cut by the clip.
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), 5), m_look.color);
}

CataloguePanel::CataloguePanel(SaleModel& sale, QWidget* parent) : QWidget(parent), m_sale(sale) {
    setObjectName(QStringLiteral("sale-catalogue"));
}

// Decodes a photo only when its bytes change. The cache holds one entry per product with the hash
// of its bytes, so a new photo replaces the old one. Bytes that cannot be decoded are cached as a
// null pixmap, and the tile then uses the layout without a photo.
QPixmap CataloguePanel::photo(const QString& id, const QByteArray& bytes) {
    const size_t key = qHash(bytes);
    const auto found = m_photos.constFind(id);
    if (found != m_photos.constEnd() && found->first == key)
        return found->second;
    QPixmap pixmap;
    pixmap.loadFromData(bytes);
    m_photos.insert(id, {key, pixmap});
    return pixmap;
}

// Clearing the signature only marks the tiles as stale; they are rebuilt at the next redraw.
void CataloguePanel::setFamiliesWidth(int width) {
    if (width == m_familiesWidth)
        return;
    m_familiesWidth = width;
    m_built.clear();
}

void CataloguePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_built.clear();
    redraw();
}

// Must run after any change in the model or the screen data. It first decides whether to rebuild,
// then always refreshes the enabled states, in that order, because the control lists are filled by
// the rebuild.
void CataloguePanel::redraw() {
    MainContext& context = m_sale.context();
    const MainScreenData& data = context.data();
    // Everything the tiles show but the enabled state: a tap that only toggles busy keeps the tiles.
    QStringList key{QString::number(width()),
                    QString::number(height()),
                    QString::number(m_familiesWidth),
                    m_sale.saleFilter().value_or(QStringLiteral("-")),
                    QString::number(m_sale.tactil().familyPage),
                    QString::number(m_sale.tactil().productPage),
                    m_sale.effectiveTariff(),
                    QString::number(quintptr(data.products.constData())),
                    QString::number(data.products.size()),
                    QString::number(quintptr(data.families.constData())),
                    QString::number(quintptr(data.tariffs.constData())),
                    QString::number(data.saleAvailability.size()),
                    QString::number(quintptr(&data.stock))};
    // Quantities are added one by one because the address of the stock table stays the same when a
    // figure inside it changes.
    for (auto it = data.stock.constBegin(); it != data.stock.constEnd(); ++it)
        key << it.key() << QString::number(it.value());
    // The separator keeps neighbouring values apart: without it "1", "23" and "12", "3" would give
    // the same signature.
    const QString signature = key.join(QChar(0x1e));
    if (signature != m_built) {
        m_built = signature;
        rebuild();
    }
    const bool busy = context.busy();
    for (QWidget* control : std::as_const(m_busyControls))
        control->setEnabled(!busy);
    for (const auto& [arrow, allowed] : std::as_const(m_pagerArrows)) {
        const bool enabled = allowed && !busy;
        // Setting a style sheet makes Qt polish the widget again, so an arrow already in the right
        // state is skipped. An empty sheet marks a new arrow, which must be styled even if its
        // state already matches.
        if (arrow->isEnabled() == enabled && !arrow->styleSheet().isEmpty())
            continue;
        arrow->setEnabled(enabled);
        arrow->setStyleSheet(
            enabled ? themed(QStringLiteral("background: {selectionContainer}; border-radius: 8px;"))
                    : themed(QStringLiteral("background: {arrowDisabled}; border-radius: 8px;")));
    }
    // An unavailable product stays enabled so that its tap still reaches tapTile.
    for (const auto& [button, product] : std::as_const(m_productTiles))
        button->setEnabled(m_sale.saleUnavailable(product) || m_sale.canTapProduct(product));
}

void CataloguePanel::rebuild() {
    // A tile may be the sender of the tap that led here.
    for (QWidget* old : {m_families, m_products}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    // These lists point into the widgets just scheduled for deletion. They must be emptied before
    // the new blocks are built, as building fills them again.
    m_productTiles.clear();
    m_busyControls.clear();
    m_pagerArrows.clear();
    // The families never take more than the panel has. With 1000 px and a families width of 400,
    // the products start at 406 and get 594; in a very narrow panel their width stops at zero.
    const int familiesWidth = std::min(m_familiesWidth, width());
    m_families = families(familiesWidth, height());
    m_families->setGeometry(0, 0, familiesWidth, height());
    m_families->show();
    m_products = products(std::max(0, width() - familiesWidth - 6), height());
    m_products->setGeometry(familiesWidth + 6, 0, std::max(0, width() - familiesWidth - 6), height());
    m_products->show();
}

// Each tile made here joins the busy controls, so redraw disables it while an operation runs.
QAbstractButton* CataloguePanel::tile(const QString& id, const QString& name, std::optional<qint64> stripe,
                                      bool selected, QWidget* parent) {
    auto* button = new NameTile(name, stripe, selected, parent);
    button->setObjectName(id);
    m_busyControls.append(button);
    return button;
}

// The block fills a fixed grid of four by four, so tiles keep their place and size on a page that
// is not full. The bottom row has a fixed height and the grid takes the rest.
QWidget* CataloguePanel::families(int width, int height) {
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("sale-families"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* top = new QHBoxLayout;
    top->setSpacing(5);
    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    struct Entry {
        std::optional<QString> id;
        QString name;
        std::optional<qint64> color;
    };
    QList<Entry> entries{{std::nullopt, QStringLiteral("Todos"), std::nullopt},
                         {QStringLiteral("@mine"), QStringLiteral("Mis favoritos"), std::nullopt},
                         {QStringLiteral("@recent"), QStringLiteral("Recientes"), std::nullopt}};
    // A family colour of zero means none and leaves the tile without a stripe.
    for (const Family& family : m_sale.context().data().families)
        entries.append(
            {family.id, family.name, family.color ? std::optional<qint64>(family.color) : std::nullopt});
    const GridPaging paging = familyPaging(int(entries.size()), m_sale.tactil().familyPage);
    for (int cell = 0; cell < 16; ++cell) {
        const int index = paging.first() + cell;
        QWidget* widget = nullptr;
        if (index < entries.size()) {
            const Entry entry = entries.at(index);
            QAbstractButton* button =
                tile(QStringLiteral("family-") + entry.id.value_or(QStringLiteral("all")), entry.name,
                     entry.color, m_sale.saleFilter() == entry.id, holder);
            connect(button, &QAbstractButton::clicked, this,
                    [this, id = entry.id] { m_sale.setSaleFilter(id); });
            widget = button;
        } else {
            // Empty cells get a blank widget so that the rows and columns keep their equal shares.
            widget = new QWidget(holder);
        }
        widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        grid->addWidget(widget, cell / 4, cell % 4);
    }
    top->addLayout(grid, 1);
    if (paging.paged) {
        QWidget* pages = pager(
            QStringLiteral("families"), paging.page, paging.pages,
            [this](int page) { m_sale.setFamilyPage(page); }, m_pagerArrows, holder);
        top->addWidget(pages);
    }
    column->addLayout(top, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    bottom->addWidget(tariffTile(holder), 1);
    QAbstractButton* salon =
        tile(QStringLiteral("sale-salon"), QStringLiteral("Salón"), std::nullopt, false, holder);
    connect(salon, &QAbstractButton::clicked, this, [this] {
        startMainFlow(m_sale.flows().leaveToFloor(), m_sale.context().store().databasePath());
    });
    bottom->addWidget(salon, 1);
    QAbstractButton* bar =
        tile(QStringLiteral("sale-bar"), QStringLiteral("Barra"), std::nullopt, false, holder);
    connect(bar, &QAbstractButton::clicked, this, [this] { m_sale.host().goTo(QStringLiteral("barra")); });
    bottom->addWidget(bar, 1);
    const bool favourites = m_sale.saleFilter() == QStringLiteral("@favorite");
    QAbstractButton* favorite =
        tile(QStringLiteral("sale-favorites"), QStringLiteral("Favoritos"), std::nullopt, favourites, holder);
    // The button works as a toggle: on when favourites are not shown, back to no filter when they
    // are. The state captured here stays true because the filter is part of the signature, so a
    // change of filter builds a new button.
    connect(favorite, &QAbstractButton::clicked, this, [this, favourites] {
        m_sale.setSaleFilter(favourites ? std::nullopt : std::optional<QString>(QStringLiteral("@favorite")));
    });
    bottom->addWidget(favorite, 1);
    auto* bottomHolder = new QWidget(holder);
    bottomHolder->setFixedHeight(56);
    bottomHolder->setLayout(bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bottomHolder);
    Q_UNUSED(width);
    Q_UNUSED(height);
    return holder;
}

// Shows the tariff in force in its own colour and opens the quick choice. If two entries had the
// same id the last would be used; with no match, the colour is asked for a null entry.
QWidget* CataloguePanel::tariffTile(QWidget* parent) {
    const QString id = m_sale.effectiveTariff();
    const MainScreenData& data = m_sale.context().data();
    Json entry;
    for (const Json& tariff : data.tariffs) {
        if (text(tariff, "id") == id)
            entry = tariff;
    }
    // Weighs the channels by how bright they look, to choose a readable ink. Pure green gives
    // 0.7152 and takes black text; pure red gives 0.2126 and takes white.
    const QColor background = QColor::fromRgba(quint32(tariffColor(entry)));
    const double luminance =
        0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("quick-tariff"));
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    const QString name = m_sale.tariffName(id);
    button->setText(QStringLiteral("TARIFA\n") + name);
    button->setToolTip(QStringLiteral("Elegir tarifa · ") + name);
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 10px; font-weight: bold; }")
            .arg(background.name(), luminance > 0.45 ? QStringLiteral("black") : QStringLiteral("white")));
    connect(button, &QToolButton::clicked, this,
            [this] { startMainFlow(m_sale.quickTariff(), m_sale.context().store().databasePath()); });
    m_busyControls.append(button);
    return button;
}

// Builds one page of the filtered products. With none, it returns early with a message and no
// grid, so the paging below always has at least one product.
QWidget* CataloguePanel::products(int width, int height) {
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("sale-products"));
    const QList<Product> products = m_sale.filteredProducts();
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (products.isEmpty()) {
        auto* empty = new QLabel(
            emptyProductsText(m_sale.context().data().products.isEmpty(), m_sale.saleFilter()), holder);
        empty->setObjectName(QStringLiteral("sale-products-empty"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        row->addWidget(empty);
        return holder;
    }
    const GridPaging paging =
        productGridPaging(width, height, int(products.size()), m_sale.tactil().productPage);
    MainContext& context = m_sale.context();
    const MainScreenData& data = context.data();
    const QString tariffId = m_sale.effectiveTariff();
    const CatalogueOperations catalogue(context.store());
    // Read once for the whole page rather than once per tile; decoding is then limited to the
    // products shown that have a photo.
    const QHash<QString, QByteArray> photos = catalogue.productPhotos();
    auto* grid = new QGridLayout;
    grid->setSpacing(5);
    const int cells = paging.rows * paging.columns;
    for (int cell = 0; cell < cells; ++cell) {
        const int index = paging.first() + cell;
        QWidget* widget = nullptr;
        if (index < products.size()) {
            const Product product = products.at(index);
            ProductTileLook look;
            look.name = product.name;
            // The references captured here last long enough because tilePriceText calls the
            // function at once and does not keep it.
            look.priceText = tilePriceText(product, tariffId, [&catalogue, &tariffId](const Product& p) {
                return catalogue.cataloguePrice(p, tariffId);
            });
            const auto stock = data.stock.constFind(product.id);
            look.hasStock = stock != data.stock.constEnd();
            look.stockText = tileStockText(product, look.hasStock ? std::optional<qint64>(*stock)
                                                                  : std::optional<qint64>());
            // The product's own colour wins, then its family's, then the default. A family with
            // colour zero leaves the default in place.
            qint64 color = kNoColor;
            for (const Family& family : data.families) {
                if (family.id == product.family && family.color)
                    color = family.color;
            }
            look.color = QColor::fromRgba(quint32(productColor(product).value_or(color)));
            look.soldOutFlag = product.soldOut;
            look.unavailable = m_sale.saleUnavailable(product);
            // A sold-out product already reads "AGOTADO", so a reason is asked for only when
            // something else makes it unavailable.
            if (look.unavailable && !product.soldOut)
                look.unavailableReason = m_sale.unavailableReason(product);
            look.allergens = int(readOr<QStringList>([&product] { return product.allergens(); }, {}).size());
            if (const auto found = photos.constFind(product.id); found != photos.constEnd())
                look.photo = photo(product.id, *found);
            auto* tileWidget = new ProductTile(look, holder);
            // The name tells whether a usable photo is shown: bytes that failed to decode leave it
            // null and give the plain name.
            tileWidget->setObjectName(look.photo.isNull() ? QStringLiteral("product-") + product.id
                                                          : QStringLiteral("product-photo-") + product.id);
            // The click keeps its own copy of the product, so it does not depend on the filtered
            // list, which ends with this call.
            connect(tileWidget, &QAbstractButton::clicked, this, [this, product] {
                startMainFlow(m_sale.tapTile(product), m_sale.context().store().databasePath());
            });
            // Products go into their own list, not the busy controls, because their enabled state
            // depends on each product and redraw asks the model for it.
            m_productTiles.append({tileWidget, product});
            widget = tileWidget;
        } else {
            widget = new QWidget(holder);
        }
        widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        grid->addWidget(widget, cell / paging.columns, cell % paging.columns);
    }
    row->addLayout(grid, 1);
    // The pager appears only when there is more than one page to show by the paging's own flag;
    // its arrows go to the same list as those of the families.
    if (paging.paged)
        row->addWidget(pager(
            QStringLiteral("products"), paging.page, paging.pages,
            [this](int page) { m_sale.setProductPage(page); }, m_pagerArrows, holder));
    return holder;
}

} // namespace norvan
