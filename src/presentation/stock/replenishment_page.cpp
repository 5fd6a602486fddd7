/*
 * Builds the replenishment page and redraws it from a ReplenishmentPageModel. The app bar and the
 * controls are made once; redraw() updates them and replaces the whole list below them whenever
 * the model emits stateChanged. Taps go the other way: they call the model, whose coroutines are
 * run through start(), and the page changes only when the model signals again. The cards therefore
 * keep their own copies of the data they act on, because the list they were built from is gone by
 * the time they are tapped.
 */
#include "presentation/stock/replenishment_page.h"

#include "data/store/pos_store.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/prompts/text_sheet.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/terminal_draft_scope.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// A card; a tap on it outside its buttons runs `tapped` when one is given.
class Card : public QFrame {
public:
    Card(const QString& id, std::function<void()> tapped, QWidget* parent)
        : QFrame(parent), m_tapped(std::move(tapped)) {
        setObjectName(id);
        setFrameShape(QFrame::StyledPanel);
        // The hand cursor marks only cards that react to a tap.
        if (m_tapped)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    // The tap counts on release and only if the pointer is still over the card, so sliding off
    // before letting go cancels it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_tapped && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_tapped();
        // Still valid after `tapped` has redrawn the page: redraw() drops the old list with
        // deleteLater(), so this card outlives its own event.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_tapped;
};

// The size is relative to the label's own font: with a scale of 1.3, a 10 point font becomes 13.
// This needs a font sized in points, since Qt reports -1 for one sized in pixels.
QLabel* emphasised(const QString& text, QWidget* parent, qreal scale, int weight) {
    QLabel* label = sheetText(text, QString(), parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

QToolButton* iconButton(const QString& id, const QString& tip, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setToolTip(tip);
    // The button shows only an icon, so the tip also serves as its name for assistive tools.
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(56, 56);
    return button;
}

QLabel* iconLabel(const QIcon& icon, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icon.pixmap(28, 28));
    label->setFixedSize(36, 36);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The order matters here. appBar() and controls() assign the widget pointers that redraw() uses
// unchecked, so they run before the signal is connected and before the first redraw. The first
// load starts last, when its stateChanged already has a listener.
ReplenishmentPage::ReplenishmentPage(PosStore& store, Prompts& prompts,
                                     ReplenishmentPageModel::ChangeCallback change,
                                     std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_databasePath(store.databasePath()), m_close(std::move(close)) {
    setObjectName(QStringLiteral("replenishment-page"));
    m_model = new ReplenishmentPageModel(store, prompts, std::move(change), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(appBar(m_content));
    m_column->addWidget(controls(m_content));
    // Under another session the notice's "Cerrar" leaves the page, busy or not.
    const QPointer<ReplenishmentPage> self(this);
    outer->addWidget(new TerminalDraftScope(
        m_model->accessKey(), m_content,
        [self] {
            if (self && self->m_close)
                self->m_close();
        },
        this));

    connect(m_model, &ReplenishmentPageModel::stateChanged, this, &ReplenishmentPage::redraw);
    redraw();
    start(m_model->load());
}

QWidget* ReplenishmentPage::appBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("replenishment-app-bar"));
    bar->setMinimumHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 12, 4);
    row->setSpacing(10);
    m_back = pageBackButton(QStringLiteral("replenishment-back"), bar);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The button is disabled while the model is busy as well; this check keeps the rule even
        // if a click arrives before the redraw.
        if (!m_model->busy() && m_close)
            m_close();
    });
    row->addWidget(m_back);
    row->addWidget(emphasised(QStringLiteral("Reposición"), bar, 1.3, QFont::Bold), 1);
    row->addWidget(new FixedButtonsGap(bar));
    return bar;
}

// Builds the fixed part above the list: tabs, search, the bought switch, the sold-out action, the
// hint, the error and the progress bar. Visibility and texts that depend on the state are left to
// redraw().
QWidget* ReplenishmentPage::controls(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 0);
    column->setSpacing(8);
    const QColor ink = palette().color(QPalette::ButtonText);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    m_shortagesTab =
        sheetButton(QStringLiteral("Agotados"), QStringLiteral("replenishment-tab-shortages"), box);
    m_shortagesTab->setIcon(symbolIcon(Symbol::stockBlocked, ink));
    m_shoppingTab =
        sheetButton(QStringLiteral("Por comprar"), QStringLiteral("replenishment-tab-shopping"), box);
    m_shoppingTab->setIcon(symbolIcon(Symbol::stockBasket, ink));
    for (QPushButton* tab : {m_shortagesTab, m_shoppingTab}) {
        tab->setIconSize(QSize(20, 20));
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tabs->addWidget(tab, 1);
    }
    // Tab 0 is the shortages and tab 1 the shopping list. redraw() and list() test for 1, so these
    // numbers must stay in step with them.
    connect(m_shortagesTab, &QPushButton::clicked, this, [this] { m_model->setTab(0); });
    connect(m_shoppingTab, &QPushButton::clicked, this, [this] { m_model->setTab(1); });
    m_refresh = iconButton(QStringLiteral("replenishment-refresh"), QStringLiteral("Actualizar lista"),
                           symbolIcon(Symbol::stockRefresh, ink), box);
    connect(m_refresh, &QToolButton::clicked, this, [this] { start(m_model->load()); });
    tabs->addWidget(m_refresh);
    column->addLayout(tabs);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    // Typed here on a physical keyboard; the lens opens the on-screen one over the page.
    m_search = new QLineEdit(box);
    m_search->setObjectName(QStringLiteral("replenishment-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar en esta lista"));
    m_search->setAccessibleName(QStringLiteral("Buscar en esta lista"));
    m_search->setMinimumHeight(56);
    // The field takes focus by a click only, so it is not reached with the Tab key.
    m_search->setFocusPolicy(Qt::ClickFocus);
    // Each change of the text filters at once, through the model and a redraw. redraw() does not
    // write to this field, so typing is neither disturbed nor sent round in a loop.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model->setSearch(text); });
    QToolButton* lens =
        iconButton(QStringLiteral("replenishment-search-keys"), QStringLiteral("Buscar en esta lista"),
                   symbolIcon(Symbol::search, ink), box);
    connect(lens, &QToolButton::clicked, this, &ReplenishmentPage::openSearch);
    searchRow->addWidget(lens);
    searchRow->addWidget(m_search, 1);
    m_add = filledSheetButton(QStringLiteral("Añadir"), QStringLiteral("replenishment-add"), box);
    m_add->setIcon(symbolIcon(Symbol::stockAdd, palette().color(QPalette::HighlightedText)));
    connect(m_add, &QPushButton::clicked, this, [this] { start(m_model->edit()); });
    searchRow->addWidget(m_add);
    column->addLayout(searchRow);

    m_bought = new QCheckBox(QStringLiteral("Ver comprados"), box);
    m_bought->setObjectName(QStringLiteral("replenishment-bought"));
    m_bought->setMinimumHeight(48);
    // clicked, not toggled: redraw() calls setChecked(), which would emit toggled and start
    // another load from inside a redraw.
    connect(m_bought, &QCheckBox::clicked, this, [this](bool on) { start(m_model->setShowBought(on)); });
    column->addWidget(m_bought);
    m_mark =
        sheetButton(QStringLiteral("Marcar un artículo agotado"), QStringLiteral("replenishment-mark"), box);
    m_mark->setFlat(true);
    m_mark->setIcon(symbolIcon(Symbol::stockBlocked, ink));
    connect(m_mark, &QPushButton::clicked, this, [this] { start(m_model->markSoldOut()); });
    column->addWidget(m_mark, 0, Qt::AlignLeft);
    m_note = sheetText(QString(), QStringLiteral("replenishment-hint"), box);
    QFont small = m_note->font();
    small.setPointSize(12);
    m_note->setFont(small);
    column->addWidget(m_note);
    m_error = sheetError(QStringLiteral("replenishment-error"), box);
    column->addWidget(m_error);
    m_progress = new QProgressBar(box);
    // An equal minimum and maximum make Qt show a moving busy bar instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);
    return box;
}

// The model's coroutines are handed over here together with the database path, which was copied in
// the constructor.
void ReplenishmentPage::start(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_databasePath);
}

// The sheet's text is mirrored into m_search, whose textChanged already feeds the model, so the
// list filters behind the sheet without a second path. Without a terminal window there is no
// navigator to show the sheet, and nothing happens.
void ReplenishmentPage::openSearch() {
    TerminalWindow* window = TerminalWindow::of(this);
    if (!window)
        return;
    TextDialogOptions options;
    options.title = QStringLiteral("Buscar en esta lista");
    options.label = QStringLiteral("Nombre, motivo o nota");
    options.initial = m_search->text();
    options.required = false;
    auto* sheet = new TextSheet(std::move(options));
    // The answer can arrive after the page is gone, so the callback holds a guarded pointer and
    // not `this`.
    const QPointer<QLineEdit> field(m_search);
    connect(sheet->entry()->field(), &QLineEdit::textChanged, m_search, &QLineEdit::setText);
    window->navigator()->showSheet(sheet).then([field](const QVariant& answer) {
        // An answer without a value empties the search, including a text that was there before the
        // sheet opened. A valid answer needs no work, because the field already mirrors what was
        // typed.
        if (field && !answer.isValid())
            field->clear();
    });
}

void ReplenishmentPage::closeEvent(QCloseEvent* event) {
    if (m_model->busy())
        event->ignore();
    else
        event->accept();
}

// Runs at each stateChanged, so it must not call a model method that emits it. The fixed widgets
// are updated in place, then the list is rebuilt from the model's current data.
void ReplenishmentPage::redraw() {
    const bool idle = !m_model->busy();
    const bool shopping = m_model->tab() == 1;
    const QString chosen =
        QStringLiteral("QPushButton { background: %1; }").arg(primaryContainer(palette()).name());
    m_shortagesTab->setStyleSheet(shopping ? QString() : chosen);
    m_shoppingTab->setStyleSheet(shopping ? chosen : QString());
    // The search field is left out, so the list can still be filtered while a change runs. The
    // casts give the braced list a single element type.
    for (QWidget* control :
         {static_cast<QWidget*>(m_shortagesTab), static_cast<QWidget*>(m_shoppingTab),
          static_cast<QWidget*>(m_refresh), static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_bought),
          static_cast<QWidget*>(m_mark), static_cast<QWidget*>(m_back)})
        control->setEnabled(idle);
    m_bought->setVisible(shopping);
    // Set from the model, so the box shows the model's state even if a click changed it first.
    m_bought->setChecked(m_model->showBought());
    m_mark->setVisible(!shopping);
    m_note->setText(
        shopping ? QStringLiteral("Lista guardada en este ordenador. Marcar comprado no aumenta existencias.")
                 : QStringLiteral("Disponibilidad de este TPV. Marcar disponible no repone stock."));
    const QString error = m_model->error().value_or(QString());
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_progress->setVisible(m_model->loading());

    // A page of older bought entries appends to the list: the reader keeps their place.
    const int kind = shopping ? (m_model->showBought() ? 2 : 1) : 0;
    int scrolled = 0;
    if (auto* previous = qobject_cast<QScrollArea*>(m_list); previous && kind == m_listKind)
        scrolled = previous->verticalScrollBar()->value();
    m_listKind = kind;
    if (m_list) {
        // The old list leaves the layout and is hidden now, because deleteLater() keeps it alive
        // until control returns to the event loop.
        m_column->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater(); // its button may be the sender of this redraw
    }
    m_list = list(m_content);
    m_column->addWidget(m_list, 1);
    if (scrolled > 0) {
        QScrollBar* bar = static_cast<QScrollArea*>(m_list)->verticalScrollBar();
        // The new scroll bar has no range until its contents are laid out, and a value set now
        // would be cut to that range. The timer waits for the event loop, and with `bar` as its
        // context it is dropped if this list is replaced first.
        QTimer::singleShot(0, bar, [bar, scrolled] { bar->setValue(scrolled); });
    }
}

// Builds a new list for the current tab, with the rows already filtered by the model. The caller
// owns the swap: nothing here touches m_list.
QWidget* ReplenishmentPage::list(QWidget* parent) {
    const bool shopping = m_model->tab() == 1;
    auto* scroll = touchList(QStringLiteral("replenishment-list"), parent);
    ReplenishmentPageModel* model = m_model;
    // Bought entries come a page at a time: reaching the end reads the next one.
    if (shopping && m_model->canFetchMore())
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, [scroll, model](int value) {
            if (value > 0 && value == scroll->verticalScrollBar()->maximum() && model->canFetchMore())
                QTimer::singleShot(0, model, [model] { model->fetchMore(); });
        });
    auto* rows = new QWidget(scroll);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    int shown = 0;
    if (shopping) {
        for (const ReplenishmentItem& entry : m_model->shoppingList()) {
            column->addWidget(entryCard(entry, rows));
            ++shown;
        }
    } else {
        for (const Shortage& shortage : m_model->shortages()) {
            column->addWidget(shortageCard(shortage, rows));
            ++shown;
        }
    }
    // Also shown when the search hides every row fetched so far, so that older entries can still
    // be brought in and searched.
    if (shopping && m_model->canFetchMore()) {
        auto* more = new QPushButton(QStringLiteral("Ver más compras"), rows);
        more->setObjectName(QStringLiteral("replenishment-more"));
        more->setFlat(true);
        more->setEnabled(!m_model->busy());
        connect(more, &QPushButton::clicked, model, [model] { model->fetchMore(); });
        column->addWidget(more, 0, Qt::AlignHCenter);
    }
    // The empty text waits until nothing is loading and no further page can be fetched; before
    // that, no rows does not yet mean an empty list. A search without matches shows it too.
    if (shown == 0 && !m_model->loading() && !m_model->canFetchMore()) {
        const QString empty = !shopping ? QStringLiteral("No hay agotados para mostrar.")
                              : m_model->showBought()
                                  ? QStringLiteral("No hay compras completadas.")
                                  : QStringLiteral("Todo apuntado: no hay compras pendientes.");
        QLabel* label = sheetText(empty, QStringLiteral("replenishment-empty"), rows);
        label->setAlignment(Qt::AlignCenter);
        // This stretch and the one after the label share the free height and centre the text; with
        // rows present, only the last one remains and pushes them to the top.
        column->addStretch();
        column->addWidget(label);
    }
    column->addStretch();
    scroll->setWidget(rows);
    return scroll;
}

QWidget* ReplenishmentPage::shortageCard(const Shortage& shortage, QWidget* parent) {
    // A product can have several sold-out formats with a card each, so the format id joins the
    // key: product "p1" with format "2" gives "p1-2", and a shortage of the whole product gives
    // "p1".
    const QString key = shortage.product.id +
                        (shortage.formatId.isEmpty() ? QString() : QStringLiteral("-") + shortage.formatId);
    auto* card = new Card(QStringLiteral("replenishment-shortage-") + key, {}, parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    const QColor ink = palette().color(QPalette::ButtonText);
    const bool marked = shortage.product.soldOut;
    row->addWidget(iconLabel(symbolIcon(marked ? Symbol::stockBlocked : Symbol::stockBox, ink), card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(emphasised(shortage.name, card, 1.05, QFont::DemiBold));
    texts->addWidget(sheetText(shortage.reason, QString(), card));
    row->addLayout(texts, 1);
    const bool idle = !m_model->busy();
    ReplenishmentPageModel* model = m_model;
    if (marked) {
        // The product id alone is enough for this name: the model lists a product marked by hand
        // once, without a format.
        QToolButton* unmark =
            iconButton(QStringLiteral("replenishment-unmark-") + shortage.product.id,
                       QStringLiteral("Quitar marcado manual"), symbolIcon(Symbol::stockUndo, ink), card);
        unmark->setEnabled(idle);
        // Copied because `shortage` refers to an element of a list that lives only while list()
        // loops over it, and the click comes later.
        const Product product = shortage.product;
        connect(unmark, &QToolButton::clicked, this,
                [this, model, product] { start(model->unmark(product)); });
        row->addWidget(unmark);
    }
    QToolButton* buy =
        iconButton(QStringLiteral("replenishment-buy-") + key, QStringLiteral("Añadir a Por comprar"),
                   symbolIcon(Symbol::stockCartAdd, ink), card);
    buy->setEnabled(idle);
    const Product product = shortage.product;
    const QString name = shortage.name;
    // The name goes along separately because for a format it reads "product · format", which the
    // product alone does not tell.
    connect(buy, &QToolButton::clicked, this,
            [this, model, product, name] { start(model->edit(std::nullopt, product, name)); });
    row->addWidget(buy);
    return card;
}

QWidget* ReplenishmentPage::entryCard(const ReplenishmentItem& entry, QWidget* parent) {
    ReplenishmentPageModel* model = m_model;
    const bool bought = m_model->showBought();
    // Left empty for bought entries, so their cards do not open the editor; their button can only
    // put them back.
    std::function<void()> tapped;
    if (!bought)
        tapped = [this, model, entry] {
            // A card is not disabled like the buttons are, so the busy state is checked at the
            // moment of the tap.
            if (!model->busy())
                start(model->edit(entry));
        };
    auto* card = new Card(QStringLiteral("replenishment-entry-") + entry.id, std::move(tapped), parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    const QColor ink = palette().color(QPalette::ButtonText);
    row->addWidget(iconLabel(entry.priority ? symbolIcon(Symbol::stockPriority, themeColor(Role::danger))
                                            : symbolIcon(Symbol::stockBasket, ink),
                             card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(emphasised(shoppingTitle(entry), card, 1.05, QFont::DemiBold));
    if (!entry.note.isEmpty())
        texts->addWidget(sheetText(entry.note, QString(), card));
    texts->addWidget(sheetText(QStringLiteral("Anotado por ") + entry.createdByName, QString(), card));
    row->addLayout(texts, 1);
    // One button serves both directions. complete() chooses between them from the model's
    // showBought(), the same value that picks the icon and the tip here.
    QToolButton* tick = iconButton(QStringLiteral("replenishment-complete-") + entry.id,
                                   bought ? QStringLiteral("Volver a Por comprar")
                                          : QStringLiteral("Marcar comprado (no repone stock)"),
                                   symbolIcon(bought ? Symbol::stockUndo : Symbol::stockTick, ink), card);
    tick->setEnabled(!m_model->busy());
    // The entry is captured by value and carries its revision, which complete() passes on to the
    // store.
    connect(tick, &QToolButton::clicked, this, [this, model, entry] { start(model->complete(entry)); });
    row->addWidget(tick);
    return card;
}

} // namespace norvan
