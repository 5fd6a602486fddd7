/*
 * Shows the history held by a DocumentHistoryModel as filter chips and pickers, a totals line and
 * a scrolling list of tappable tiles. Input goes from a widget to a model call and comes back as
 * `changed`, which redraws everything, or as `totalsChanged`, which redraws the totals alone. The
 * list is rebuilt rather than edited, so m_toTop and m_keptOffset carry the wanted scroll position
 * until the next rebuild uses them. Reading starts when the view is first shown, not when it is
 * built. Opening a document runs as a coroutine that holds the view by QPointer, as the view may
 * be gone when it resumes.
 */
#include "presentation/documents/document_history_view.h"

#include "data/store/pos_store.h"
#include "presentation/documents/document_parts.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

namespace {

// A document tile: a tap anywhere on it opens the document.
class DocumentTileFrame : public QFrame {
public:
    DocumentTileFrame(std::function<void()> tapped, QWidget* parent)
        : QFrame(parent), m_tapped(std::move(tapped)) {
        setObjectName(QStringLiteral("history-tile"));
        setFrameShape(QFrame::StyledPanel);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(64);
    }

protected:
    // A release outside the frame does nothing, so a press can be dragged off the tile to cancel
    // it. The base handler still uses this frame after m_tapped, so the callback must not delete
    // the tile outright; drawList retires old tiles with deleteLater.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_tapped();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_tapped;
};

// Wording and colours come from documentTile; only the layout is decided here. The tile belongs to
// `parent`, and the callback is moved into it.
QWidget* historyTile(const DocumentRow& row, std::function<void()> tapped, QWidget* parent) {
    const DocumentTileText text = documentTile(row);
    auto* tile = new DocumentTileFrame(std::move(tapped), parent);
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    auto* icon = new QLabel(tile);
    icon->setPixmap(symbolIcon(documentSymbol(text.look.icon), text.look.color).pixmap(28, 28));
    icon->setFixedSize(28, 28);
    line->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* title = new ElidedLabel(tile);
    title->setFullText(text.title);
    QFont bold = title->font();
    // 15 * 0.75 is 11.25 points, a little under the 16 * 0.75 = 12 of the amount.
    bold.setPointSizeF(15 * 0.75);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* subtitle = new ElidedLabel(tile);
    subtitle->setFullText(text.subtitle);
    column->addWidget(subtitle);
    auto* tags = new QWidget(tile);
    auto* flow = new FlowLayout(tags, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const DocumentTag& tag : text.tags)
        flow->addWidget(documentTagLabel(tag, tags));
    column->addWidget(tags);
    // Only this column stretches: the icon and the amount keep their width, and a long title is
    // cut instead of pushing the amount out.
    line->addLayout(column, 1);

    auto* amount = new QLabel(text.amount, tile);
    amount->setObjectName(QStringLiteral("history-tile-amount"));
    QFont heavy = amount->font();
    heavy.setPointSizeF(16 * 0.75);
    heavy.setWeight(QFont::ExtraBold);
    amount->setFont(heavy);
    // An invalid QColor still has a name, "#000000", so without this test ordinary amounts would
    // turn black whatever the theme.
    if (text.amountColor.isValid())
        amount->setStyleSheet(QStringLiteral("color: %1;").arg(text.amountColor.name()));
    line->addWidget(amount, 0, Qt::AlignVCenter);
    // Has to come after the last child is added. The search is recursive, so the tag labels are
    // covered too, and the frame gets the mouse wherever the tile is touched.
    for (QWidget* child : tile->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

// A filter chip as wide chosen as not, and a chip that narrowed moved every filter after it under
// the finger: choosing polishes it again, which drops a sheet button's 96 px (58 of content, the
// theme's paddings and border) and, with the theme, its border.
QPushButton* filterChip(const QString& label, const QString& id, QWidget* parent) {
    QPushButton* chip = sheetButton(label, id, parent);
    chip->setMinimumHeight(48); // a chip that shows its whole label
    // A transparent border still takes its 1 px on each side, so the chosen chip keeps its outer
    // size without showing a line.
    chip->setStyleSheet(QStringLiteral("QPushButton { min-width: 58px; } "
                                       "QPushButton[chosen=\"true\"] { border: 1px solid transparent; }"));
    return chip;
}

QLabel* centredHistoryText(const QString& text, const QString& id, QWidget* parent) {
    QLabel* label = sheetText(text, id, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The order matters: filters() reads m_model, so the model comes first, and the model's signals
// are connected last because redraw touches the chips, the totals and the list.
DocumentHistoryView::DocumentHistoryView(MainContext& context, HistoryPeriod period, QString type,
                                         std::optional<QString> hint, QWidget* parent)
    : QWidget(parent), m_context(context) {
    setObjectName(QStringLiteral("document-history"));
    // The notice may be called late, so it holds the context as a plain pointer and uses it only
    // while the lifetime object exists; after that the message is dropped.
    const QPointer<QObject> owner(context.lifetime());
    MainContext* shown = &context;
    m_model = new DocumentHistoryModel(
        context.store(), context.prompts(), period, std::move(type), std::move(hint),
        [owner, shown](const QString& text, bool failed) {
            if (owner)
                shown->message(text, failed);
        },
        TimerSource::system(), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_filterArea = new QScrollArea(this);
    m_filterArea->setObjectName(QStringLiteral("history-filters"));
    m_filterArea->setFrameShape(QFrame::NoFrame);
    m_filterArea->setWidgetResizable(true);
    m_filterArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterArea->setWidget(filters());
    m_filterArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_filterArea);

    // The list and the panel that stands in for it share this column: drawList hides the one when
    // it adds the other.
    m_listColumn = new QVBoxLayout;
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_list = touchList(QStringLiteral("history-list"), this);
    m_listColumn->addWidget(m_list, 1);
    column->addLayout(m_listColumn, 1);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentHistoryView::scrolled);
    connect(m_model, &DocumentHistoryModel::changed, this, &DocumentHistoryView::redraw);
    // The list stays as it is, scrolled where the person left it.
    connect(m_model, &DocumentHistoryModel::totalsChanged, this, [this] {
        // New totals can wrap onto more or fewer lines, so the filter area is measured again.
        drawTotals();
        fitFilters();
    });
}

// The box is made without a parent because QScrollArea::setWidget takes ownership of it.
QWidget* DocumentHistoryView::filters() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(8);
    if (m_model->hint()) {
        QLabel* hint = sheetText(*m_model->hint(), QStringLiteral("history-hint"), box);
        QFont bold = hint->font();
        bold.setBold(true);
        hint->setFont(bold);
        column->addWidget(hint);
    }
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("history-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por número, mesa o cuenta, o cliente"));
    m_search->setMinimumHeight(48);
    // The field's own action icons sit off centre in a field this tall (below the placeholder).
    QToolButton* clear = decorateSearchField(m_search, palette().color(QPalette::Text),
                                             QStringLiteral("history-search-clear"));
    clear->setVisible(false);
    connect(clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        // Set before the model is called, since the redraw that follows reads it. The flag
        // outlasts the typing delay and the loading, as only a rebuilt list clears it.
        m_toTop = true;
        m_model->setSearch(text);
    });
    column->addWidget(m_search);

    auto* periods = new QWidget(box);
    auto* periodFlow = new FlowLayout(periods, 8);
    periodFlow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [period, label] : DocumentHistoryModel::periods()) {
        QPushButton* chip = filterChip(label, QStringLiteral("history-period"), periods);
        // The lambda keeps its own copy, not a structured binding of the loop.
        const HistoryPeriod chosen = period;
        connect(chip, &QPushButton::clicked, this, [this, chosen] {
            m_toTop = true;
            if (chosen == HistoryPeriod::fechas)
                startMainFlow(m_model->pickDates(), m_context.store().databasePath());
            else
                m_model->choosePeriod(chosen);
            redraw(); // a cancelled picker leaves the chip as it was
        });
        periodFlow->addWidget(chip);
        // Chips are kept in the order of periods(), because redraw matches them to it by index;
        // the type chips depend on types() in the same way.
        m_periodChips.append(chip);
    }
    column->addWidget(periods);

    auto* types = new QWidget(box);
    auto* typeFlow = new FlowLayout(types, 8);
    typeFlow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [key, label] : DocumentHistoryModel::types()) {
        QPushButton* chip = filterChip(label, QStringLiteral("history-type"), types);
        const QString chosen = key;
        connect(chip, &QPushButton::clicked, this, [this, chosen] {
            m_toTop = true;
            m_model->chooseType(chosen);
        });
        typeFlow->addWidget(chip);
        m_typeChips.append(chip);
    }
    m_employees = new ChoicePicker(m_context.prompts(), QStringLiteral("history-employee"),
                                   QStringLiteral("Personal"), types);
    m_employees->setMinimumWidth(220);
    m_employees->setMaximumWidth(320); // a long name is cut, with the whole one in its tooltip
    m_employees->keepWidestWidth();
    // This first entry carries no id, so its data reads as an empty string and the handler below
    // turns it into nullopt, no filter. The employees are added in showEvent, once the model has
    // read them.
    m_employees->addItem(QStringLiteral("Todo el personal"));
    connect(m_employees, &ChoicePicker::activated, this, [this](int index) {
        m_toTop = true;
        const QString id = m_employees->itemData(index).toString();
        m_model->chooseEmployee(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    typeFlow->addWidget(m_employees);
    m_methods = new ChoicePicker(m_context.prompts(), QStringLiteral("history-method"),
                                 QStringLiteral("Forma de pago"), types);
    m_methods->setMinimumWidth(220);
    m_methods->keepWidestWidth();
    for (const auto& [key, label] : DocumentHistoryModel::methods())
        m_methods->addItem(label, key);
    connect(m_methods, &ChoicePicker::activated, this, [this](int index) {
        m_toTop = true;
        // The "" key of methods() stands for any method and becomes nullopt, so the model never
        // gets an empty key from here.
        const QString key = m_methods->itemData(index).toString();
        m_model->chooseMethod(key.isEmpty() ? std::nullopt : std::optional<QString>(key));
    });
    typeFlow->addWidget(m_methods);
    column->addWidget(types);

    m_totals = new QWidget(box);
    m_totals->setObjectName(QStringLiteral("history-totals"));
    // Given m_totals as parent, the layout installs itself there; drawTotals finds it again
    // through layout().
    new FlowLayout(m_totals, 12);
    column->addWidget(m_totals);
    return box;
}

// Show events come each time the view reappears, and m_started lets only the first one read. The
// picker is filled right after start() returns, so employees that reached the model later would
// not be listed.
void DocumentHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_model->start();
    for (const Employee& employee : m_model->employeeChoices())
        m_employees->addItem(employee.name, employee.id);
}

void DocumentHistoryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitFilters();
}

void DocumentHistoryView::fitFilters() {
    // As tall as the filters are, up to 60 % of the view; beyond that they scroll by themselves.
    QWidget* content = m_filterArea->widget();
    // The chips wrap, so the height depends on the width. A result of 0 or less means the content
    // gives no height for a width, and its size hint is used. In a view 1000 px tall, filters
    // wanting 280 get 280, and filters wanting 700 get 600.
    const int wanted = content->heightForWidth(m_filterArea->viewport()->width());
    m_filterArea->setFixedHeight(
        std::min(wanted > 0 ? wanted : content->sizeHint().height(), height() * 60 / 100));
}

// The totals are drawn before fitFilters because they are part of the height it measures.
void DocumentHistoryView::redraw() {
    for (int i = 0; i < m_periodChips.size(); ++i)
        setChipChosen(m_periodChips[i], DocumentHistoryModel::periods()[i].first == m_model->period());
    for (int i = 0; i < m_typeChips.size(); ++i)
        setChipChosen(m_typeChips[i], DocumentHistoryModel::types()[i].first == m_model->type());
    drawTotals();
    fitFilters();
    drawList();
}

void DocumentHistoryView::drawTotals() {
    QLayout* flow = m_totals->layout();
    // takeAt only detaches the item, so its widget has to be deleted as well. Deleting at once,
    // not later, keeps old pieces out of the findChildren loop below.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_model->showsTotals())
        flow->addWidget(sheetText(m_model->periodLine(), QStringLiteral("history-period-line"), m_totals));
    for (const TotalsPiece& piece : m_model->showsTotals() ? m_model->totalsPieces() : QList<TotalsPiece>()) {
        auto* label = new QLabel(piece.text, m_totals);
        label->setObjectName(QStringLiteral("history-total"));
        QFont font = label->font();
        font.setBold(piece.bold);
        label->setFont(font);
        flow->addWidget(label);
    }
    if (m_model->showsTotals() && m_model->totalsFailed()) {
        QPushButton* retry =
            sheetButton(QStringLiteral("Reintentar"), QStringLiteral("history-totals-retry"), m_totals);
        retry->setIcon(symbolIcon(Symbol::reload, palette().color(QPalette::ButtonText)));
        // Queued: the redraw it causes deletes this button, the sender of the click.
        connect(
            retry, &QPushButton::clicked, this, [this] { m_model->retryTotals(); }, Qt::QueuedConnection);
        flow->addWidget(retry);
    }
    // New labels in a shown layout appear only at the next turn of the event loop: measured
    // before, the filters left the totals line half under the list.
    for (QWidget* piece : m_totals->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        piece->show();
}

// The cases are tried in order: an error hides even rows still held, then come no rows, rows
// waiting for an answer, and rows to draw. Only the last one uses up m_toTop and m_keptOffset, so
// a wanted position survives the loading redraw.
void DocumentHistoryView::drawList() {
    if (m_listState) {
        // Deferred because the click on this panel's own retry button can lead here through
        // reload() and `changed`.
        m_listState->deleteLater();
        m_listState = nullptr;
    }
    const QList<DocumentRow>& rows = m_model->rows();
    if (m_model->error()) {
        m_list->hide();
        m_listState = new QWidget(this);
        auto* column = new QVBoxLayout(m_listState);
        column->addStretch();
        column->addWidget(
            centredHistoryText(*m_model->error(), QStringLiteral("history-error"), m_listState));
        QPushButton* retry =
            sheetButton(QStringLiteral("Reintentar"), QStringLiteral("history-retry"), m_listState);
        retry->setIcon(symbolIcon(Symbol::reload, palette().color(QPalette::ButtonText)));
        retry->setMinimumSize(180, 56);
        connect(retry, &QPushButton::clicked, this, [this] { m_model->reload(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch();
        m_listColumn->addWidget(m_listState, 1);
        return;
    }
    if (rows.isEmpty()) {
        m_list->hide();
        m_listState = m_model->loading()
                          ? loadingPanel(this)
                          : centredHistoryText(m_model->emptyText(), QStringLiteral("history-empty"), this);
        m_listColumn->addWidget(m_listState, 1);
        return;
    }
    if (m_model->loading())
        return; // the rows shown stay until the answer comes
    // Going to the top wins over a kept offset, and a kept offset over the present one. With
    // neither set, a list at 1200 that gains a page stays at 1200.
    const int offset =
        m_toTop ? 0 : (m_keptOffset >= 0 ? m_keptOffset : m_list->verticalScrollBar()->value());
    m_toTop = false;
    m_keptOffset = -1;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    for (const DocumentRow& row : rows) {
        // The tile keeps its own copy of the row, since a reload replaces the model's rows while
        // the tile may still be on screen.
        const DocumentRow shown = row;
        column->addWidget(historyTile(
            row, [this, shown] { open(shown); }, content));
    }
    // A cursor means another page exists; without one the footer text closes the list.
    if (m_model->cursor()) {
        QPushButton* more = sheetButton(m_model->loadingMore() ? QStringLiteral("Cargando…")
                                                               : QStringLiteral("Cargar más documentos"),
                                        QStringLiteral("history-more"), content);
        more->setMinimumSize(220, 56);
        more->setEnabled(!m_model->loadingMore());
        connect(more, &QPushButton::clicked, this, [this] { m_model->loadMore(); });
        column->addWidget(more, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(centredHistoryText(m_model->footerText(), QStringLiteral("history-end"), content));
    }
    column->addStretch();
    // Taken out first because setWidget would delete the old content at once, perhaps while a
    // button inside it is still handling its click.
    QWidget* old = m_list->takeWidget();
    if (old)
        old->deleteLater();
    m_list->setWidget(content);
    m_list->show();
    // The range is known once the new list is laid out.
    const QPointer<QScrollArea> list(m_list);
    QTimer::singleShot(0, this, [list, offset] {
        if (list)
            list->verticalScrollBar()->setValue(std::min(offset, list->verticalScrollBar()->maximum()));
    });
}

// Asks for the next page within 300 px of the end: with a maximum of 2000, 1650 leaves 350 and
// does nothing, while 1750 leaves 250 and loads. A maximum of 0 means there is nothing to scroll.
void DocumentHistoryView::scrolled(int value) {
    QScrollBar* bar = m_list->verticalScrollBar();
    if (!m_model->cursor() || bar->maximum() == 0 || bar->maximum() - value >= 300)
        return;
    const QPointer<DocumentHistoryModel> model(m_model);
    // Put off a turn so that the list is not replaced inside its scroll bar's own signal. A fast
    // scroll can queue several calls, so loadMore has to cope with repeats.
    QTimer::singleShot(0, this, [model] {
        if (model)
            model->loadMore();
    });
}

void DocumentHistoryView::reloadKeepingPlace() {
    // Read before the reload can move the bar; a hidden list counts as 0. Keeping the row count
    // matters too: with 120 rows shown, a single page of 40 could end above the old offset.
    m_keptOffset = m_list->isVisible() ? m_list->verticalScrollBar()->value() : 0;
    m_model->reload(true);
}

void DocumentHistoryView::open(const DocumentRow& row) {
    auto changed = std::make_shared<bool>(false);
    const QPointer<DocumentHistoryView> self(this);
    // The lambda captures nothing and takes all it needs as parameters. Those are kept in the
    // coroutine's frame, whereas captures would die with this local lambda when open() returns.
    // The context is only a reference and must outlive the flow.
    auto flow = [](QPointer<DocumentHistoryView> view, MainContext& context, QString id,
                   std::shared_ptr<bool> touched) -> QCoro::Task<void> {
        std::function<void()> changed = [touched] { *touched = true; };
        co_await openDocument(context, std::move(id), std::move(changed));
        // Reached after openDocument finishes; an unchanged document leaves the list untouched.
        if (view && *touched)
            view->reloadKeepingPlace();
    };
    startMainFlow(flow(self, m_context, row.id, changed), m_context.store().databasePath());
}

DocumentHistoryPage::DocumentHistoryPage(MainContext& context, HistoryPeriod period, QString type,
                                         std::optional<QString> hint, std::function<void()> close,
                                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("document-history-page"));
    // A child widget does not fill its background by default, so what lies beneath would show
    // through this page.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* bar = documentTopBar(QStringLiteral("Tickets y documentos"), QStringLiteral("history-back"),
                                  std::move(close), nullptr, this);
    column->addWidget(bar);
    m_view = new DocumentHistoryView(context, period, std::move(type), std::move(hint), this);
    column->addWidget(m_view, 1);
}

} // namespace norvan
