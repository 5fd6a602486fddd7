/*
 * Shows the classic sale as two stacked pages: an invitation to open an account, and the working
 * page with search, chips, product grid and order panel. User input goes into the shared
 * SaleModel, and redraw() copies the model's state back into the widgets, so the model stays the
 * source of what is shown. The constructor builds both pages, hands the model a full and a
 * panel-sized redraw callback, and then runs applyLayout() and redraw() once. Placement depends on
 * the width alone and is recalculated on each resize, apart from the content.
 */
#include "presentation/sale/classic_sale_screen.h"

#include "data/store/pos_store.h"
#include "presentation/sale/classic_order_panel.h"
#include "presentation/sale/classic_product_grid.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStackedWidget>
#include <QToolButton>

namespace norvan {

// The panel goes below the grid up to 679 px. At 680 px it takes 310 px beside it, which with the
// 16 px gap and the two 12 px margins leaves 330 px for the grid; at 950 px the panel grows to 370
// and the grid gets 540.
ClassicSaleLayout classicSaleLayout(int width) {
    if (width < 680)
        return {false, 0, 10};
    return {true, width >= 950 ? 370 : 310, 16};
}

ClassicSaleScreen::ClassicSaleScreen(SaleModel& sale, QWidget* parent) : QWidget(parent), m_sale(sale) {
    setObjectName(QStringLiteral("classic-sale"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    // Added first, so it has index 0; redraw() picks the page by number and relies on this order.
    m_pages->addWidget(emptyState());

    m_salePage = new QWidget(m_pages);
    m_split = new QBoxLayout(QBoxLayout::LeftToRight, m_salePage);
    m_split->setContentsMargins(12, 12, 12, 12);
    m_gridColumn = new QWidget(m_salePage);
    auto* column = new QVBoxLayout(m_gridColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_search = new QLineEdit(m_gridColumn);
    m_search->setObjectName(QStringLiteral("classic-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar artículo"));
    m_search->setMinimumHeight(48);
    // Filled before textChanged is connected, so restoring the search does not write it back to
    // the model. For the same reason the clear button's visibility has to be set by hand below.
    m_search->setText(m_sale.saleSearch());
    QToolButton* clear = decorateSearchField(m_search, palette().color(QPalette::PlaceholderText),
                                             QStringLiteral("classic-search-clear"));
    clear->setVisible(!m_sale.saleSearch().isEmpty());
    connect(clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    // Typing, the clear button and a setText() from redraw() all arrive here, so the model and the
    // clear button follow the field whatever changed it.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        m_sale.setSaleSearch(text);
    });
    column->addWidget(m_search);
    auto* chipScroll = new QScrollArea(m_gridColumn);
    chipScroll->setObjectName(QStringLiteral("classic-chips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(52);
    // Both scroll bars are off, so dragging is what lets a user reach chips beyond the visible
    // width.
    QScroller::grabGesture(chipScroll->viewport(), QScroller::LeftMouseButtonGesture);
    m_chips = new QWidget(chipScroll);
    chipScroll->setWidget(m_chips);
    column->addWidget(chipScroll);
    m_noProducts = new QLabel(QStringLiteral("Añade tu carta desde Artículos."), m_gridColumn);
    m_noProducts->setObjectName(QStringLiteral("classic-no-products"));
    m_noProducts->setAlignment(Qt::AlignCenter);
    // Label and grid have the same stretch and trade places in redraw(), so the column keeps its
    // shape with or without products.
    column->addWidget(m_noProducts, 1);
    m_grid = new ClassicProductGrid(m_sale, m_gridColumn);
    column->addWidget(m_grid, 1);
    m_panel = new ClassicOrderPanel(m_sale, m_salePage);
    // The grid column must be item 0 and the panel item 1, because applyLayout() sets their
    // stretch by index.
    m_split->addWidget(m_gridColumn);
    m_split->addWidget(m_panel);
    m_pages->addWidget(m_salePage);

    // The second callback refreshes the panel without touching chips or grid. It checks for an
    // account first, since without one the sale page is not the page on show.
    m_sale.drawOn(
        this, [this] { redraw(); },
        [this] {
            if (m_sale.host().current())
                m_panel->redraw();
        });
    applyLayout();
    redraw();
}

QWidget* ClassicSaleScreen::emptyState() {
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("classic-sale-empty"));
    auto* column = new QVBoxLayout(holder);
    // This stretch and the one at the end share the spare height, which keeps the icon, text and
    // button vertically centred.
    column->addStretch();
    auto* icon = new QLabel(holder);
    icon->setPixmap(symbolIcon(Symbol::sale, palette().color(QPalette::Mid)).pixmap(QSize(64, 64)));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("Abre una mesa o una cuenta de barra para empezar."), holder);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* open = new QPushButton(QStringLiteral("Nueva cuenta de barra"), holder);
    open->setObjectName(QStringLiteral("classic-new-bar"));
    open->setProperty("filled", true);
    open->setMinimumHeight(56);
    connect(open, &QPushButton::clicked, this, [this] {
        MainContext& context = m_sale.context();
        SaleHost& host = m_sale.host();
        startMainFlow(host.newBar(), context.store().databasePath());
    });
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch();
    return holder;
}

void ClassicSaleScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

// Needs m_split and m_panel, so the constructor calls it after building both. Each branch sets
// direction, width limits and stretch again, because a resize can cross the 680 px threshold
// either way.
void ClassicSaleScreen::applyLayout() {
    const ClassicSaleLayout layout = classicSaleLayout(width());
    m_split->setSpacing(layout.gap);
    if (layout.beside) {
        m_split->setDirection(QBoxLayout::LeftToRight);
        // Equal minimum and maximum fix the panel's width, and the grid takes the rest through its
        // stretch of 1 against 0.
        m_panel->setMinimumWidth(layout.panelWidth);
        m_panel->setMaximumWidth(layout.panelWidth);
        m_split->setStretch(0, 1);
        m_split->setStretch(1, 0);
    } else {
        m_split->setDirection(QBoxLayout::TopToBottom);
        // Lifts the fixed width left by the side-by-side arrangement; otherwise the panel would
        // stay 310 or 370 px wide below the grid. The stretches 4 and 5 then share the height, so
        // 900 px would split into about 400 for the grid and 500 for the panel.
        m_panel->setMinimumWidth(0);
        m_panel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_split->setStretch(0, 4);
        m_split->setStretch(1, 5);
    }
}

// Rebuilds the chip row only when its content or the chosen filter differs from what was last
// built, so frequent redraws do not replace buttons needlessly.
void ClassicSaleScreen::redrawChips() {
    const std::optional<QString>& filter = m_sale.saleFilter();
    QList<QPair<std::optional<QString>, QString>> chips{
        {std::nullopt, QStringLiteral("Todos")},
        {QStringLiteral("@favorite"), QStringLiteral("Favoritos")},
        {QStringLiteral("@popular"), QStringLiteral("Más vendidos")},
        {QStringLiteral("@mine"), QStringLiteral("Mis favoritos")},
        {QStringLiteral("@recent"), QStringLiteral("Recientes")}};
    for (const Family& family : m_sale.context().data().families)
        chips.append({family.id, family.name});
    QStringList key{filter.value_or(QStringLiteral("-"))};
    for (const auto& chip : std::as_const(chips))
        key << chip.first.value_or(QString()) << chip.second;
    const QString built = key.join(QChar(0x1e));
    if (built == m_builtChips)
        return;
    m_builtChips = built;
    // Deletion is deferred so that a chip whose own click leads to this rebuild is still alive
    // when its handler returns. Hiding it takes the old chip off the screen at once.
    for (QWidget* old : m_chips->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // A widget accepts a new layout only after the old one is gone. Deleting the layout leaves the
    // chips to deleteLater(), and on the first build there is none, which delete accepts.
    delete m_chips->layout();
    auto* row = new QHBoxLayout(m_chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const auto& [value, name] : std::as_const(chips)) {
        auto* chip = new QPushButton(name, m_chips);
        chip->setObjectName(QStringLiteral("classic-chip-") + value.value_or(QStringLiteral("all")));
        chip->setCheckable(true);
        chip->setChecked(filter == value);
        chip->setMinimumHeight(44);
        chip->setStyleSheet(themed(QStringLiteral(
            "QPushButton { border: 1px solid palette(mid); border-radius: 10px; padding: 4px 12px; }"
            "QPushButton:checked { background: {selectionContainer}; border-color: {selection}; }")));
        // The row scrolls rather than squeezing its chips.
        chip->setMinimumWidth(chip->sizeHint().width());
        // Clicking a checked chip would uncheck it, and choosing the same filter leaves the key
        // unchanged, so no rebuild would restore the mark. Checking it again here does.
        connect(chip, &QPushButton::clicked, this, [this, chip, value = value] {
            chip->setChecked(true);
            m_sale.setSaleFilter(value);
        });
        row->addWidget(chip);
    }
    row->addStretch();
}

// Brings the page in line with the model. Without an account it stops after switching to page 0,
// leaving the hidden sale page as it was last drawn.
void ClassicSaleScreen::redraw() {
    SaleHost& host = m_sale.host();
    const std::optional<TabOrder> account = host.current();
    m_pages->setCurrentIndex(account ? 1 : 0);
    if (!account)
        return;
    // Written only when different, because setText() moves the cursor to the end and would disturb
    // someone typing in the middle.
    if (m_search->text() != m_sale.saleSearch())
        m_search->setText(m_sale.saleSearch());
    redrawChips();
    // Looks at the whole product list, not the filtered one, so a search without matches still
    // shows the grid rather than the hint to add products.
    const bool empty = m_sale.context().data().products.isEmpty();
    m_noProducts->setVisible(empty);
    m_grid->setVisible(!empty);
    if (!empty)
        m_grid->redraw();
    m_panel->redraw();
}

} // namespace norvan
