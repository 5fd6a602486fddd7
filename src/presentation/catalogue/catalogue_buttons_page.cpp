/*
 * Shows the sale buttons as cards that can be moved, with selectors above them for the view, the
 * order and the family. The model holds the whole state; the page writes to it and rebuilds the
 * controls and the list from it on each change, while the bar and the search field are made once
 * and only updated. Moves go straight to the model by the button's id. Editing a family runs as a
 * separate flow that opens a dialog and reloads the model once something was saved.
 */
#include "presentation/catalogue/catalogue_buttons_page.h"

#include "data/store/pos_store.h"
#include "presentation/catalogue/button_arrangement_model.h"
#include "presentation/catalogue/catalogue_config_dialog.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

// The enabled state is fixed at creation: arrows are not updated later, because a redraw replaces
// them together with their card. The key becomes the object name, by which the arrow can be found.
QToolButton* arrowKey(Symbol symbol, const QString& key, const QString& tip, bool enabled, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setObjectName(key);
    arrow->setToolTip(tip);
    arrow->setIcon(symbolIcon(symbol, parent->palette().color(QPalette::ButtonText)));
    arrow->setIconSize(QSize(24, 24));
    arrow->setFixedSize(56, 56);
    arrow->setEnabled(enabled);
    return arrow;
}

} // namespace

// The model is a child of the page and dies with it, while the store and the prompts are held by
// reference and must outlive it. The families flag only picks the first view; later the model says
// which one is shown.
CatalogueButtonsPage::CatalogueButtonsPage(PosStore& store, Prompts& prompts, bool families,
                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_store(store), m_prompts(prompts),
      m_model(new ButtonArrangementModel(store, families, this)) {
    setObjectName(QStringLiteral("catalogue-buttons-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("buttons-app-bar"));
    bar->setMinimumHeight(64);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 12, 4);
    barRow->setSpacing(10);
    QToolButton* back = pageBackButton(QStringLiteral("buttons-back"), bar);
    back->setIconSize(QSize(24, 24));
    // The callback is copied into the handler, and an empty one is allowed: calling an empty
    // std::function would throw.
    connect(back, &QToolButton::clicked, this, [close] {
        if (close)
            close();
    });
    barRow->addWidget(back);
    m_title = wrappedLabel(QString(), bar, true);
    QFont big = m_title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_title->setFont(big);
    barRow->addWidget(m_title, 1);
    m_add = filledSheetButton(QStringLiteral("Nueva familia"), QStringLiteral("buttons-new-family"), bar);
    m_add->setIcon(symbolIcon(Symbol::add, themeColor(Role::onFilled)));
    connect(m_add, &QPushButton::clicked, this, [this] { editFamily(std::nullopt); });
    barRow->addWidget(m_add);
    barRow->addWidget(new FixedButtonsGap(bar));
    column->addWidget(bar);

    auto* head = new QWidget(this);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(20, 12, 20, 8);
    headColumn->setSpacing(10);
    headColumn->addWidget(wrappedLabel(
        QStringLiteral(
            "Fiscal no conectado · Cambia la carta y los botones, nunca los tickets ya guardados."),
        head));
    auto* controls = new QWidget(head);
    // These columns are fixed slots in the layout. Redraw swaps the widget inside them, so the
    // search field between controls and list is not rebuilt and keeps its focus and cursor while
    // the user types.
    m_controlsColumn = new QVBoxLayout(controls);
    m_controlsColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->addWidget(controls);
    m_search = new QLineEdit(head);
    m_search->setObjectName(QStringLiteral("buttons-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar"));
    m_search->setMinimumSize(280, 48);
    m_search->setMaximumWidth(420);
    QToolButton* clear = decorateSearchField(m_search, palette().color(QPalette::PlaceholderText),
                                             QStringLiteral("buttons-search-clear"));
    clear->setVisible(false);
    connect(clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    // The search is a plain field of the model and assigning it signals nothing, so the page
    // redraws by itself. Redraw then finds the same text in both places and leaves the field
    // alone.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString& text) {
        clear->setVisible(!text.isEmpty());
        m_model->search = text;
        redraw();
    });
    headColumn->addWidget(m_search);
    headColumn->addWidget(
        wrappedLabel(QStringLiteral("Usa las flechas para subir o bajar los botones. Cada cambio se "
                                    "guarda al momento. Al mover se selecciona «A mi gusto»."),
                     head));
    column->addWidget(head);
    auto* listBox = new QWidget(this);
    m_listColumn = new QVBoxLayout(listBox);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(listBox, 1);

    // The connection comes before the load so that no change is missed, and the first redraw fills
    // both slots without waiting for it.
    connect(m_model, &ButtonArrangementModel::changed, this, &CatalogueButtonsPage::redraw);
    redraw();
    m_model->load();
}

void CatalogueButtonsPage::redraw() {
    const bool families = m_model->isFamilies();
    m_title->setText(families ? QStringLiteral("Familias") : QStringLiteral("Organizar botonera"));
    m_add->setVisible(families);
    m_add->setEnabled(!m_model->busy());
    // Writes the text back only when the model's search differs, since setting it would move the
    // cursor. The blocker stops textChanged from calling redraw again from inside redraw.
    if (m_search->text() != m_model->search) {
        QSignalBlocker quiet(m_search);
        m_search->setText(m_model->search);
    }
    // Each tuple ties a slot's current widget to its column and to the method that builds its
    // replacement, so both parts go through the same steps. The slot is a pointer to the member,
    // which lets the loop store the new widget in it.
    for (auto [slot, column, build] :
         {std::tuple(&m_controls, m_controlsColumn, &CatalogueButtonsPage::controls),
          std::tuple(&m_list, m_listColumn, &CatalogueButtonsPage::list)}) {
        // The slot is null on the first pass. Later the old part may hold the very button whose
        // click led here, so it is deleted only when control returns to the event loop; deleting
        // it at once would destroy the sender during its own signal. Hiding keeps it from showing
        // beside the new part until then.
        if (*slot) {
            column->removeWidget(*slot);
            (*slot)->hide();
            (*slot)->deleteLater();
        }
        *slot = (this->*build)();
        column->addWidget(*slot);
    }
}

// Builds the row afresh from the model's present state, so no selector has to be synchronised
// later. Everything in it is disabled while the model is busy.
QWidget* CatalogueButtonsPage::controls() {
    auto* part = new QWidget(m_controlsColumn->parentWidget());
    auto* flow = new QHBoxLayout(part);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(8);
    const bool idle = !m_model->busy();
    const bool families = m_model->isFamilies();
    // True stands for families and false for products, in this order from left to right. With
    // products shown, "Artículos" comes out filled and checked and "Familias" plain.
    for (const bool view : {true, false}) {
        // A chip would shorten these words; the view shown is the checked button, filled.
        QPushButton* chip =
            view == families
                ? filledSheetButton(view ? QStringLiteral("Familias") : QStringLiteral("Artículos"),
                                    QString(), part)
                : sheetButton(view ? QStringLiteral("Familias") : QStringLiteral("Artículos"), QString(),
                              part);
        chip->setObjectName(view ? QStringLiteral("buttons-view-families")
                                 : QStringLiteral("buttons-view-products"));
        chip->setCheckable(true);
        chip->setChecked(view == families);
        chip->setEnabled(idle);
        connect(chip, &QPushButton::clicked, this, [this, view] {
            if (view != m_model->isFamilies())
                m_model->setFamilies(view);
        });
        flow->addWidget(chip);
    }
    // Both selectors share this recipe. The captures are copies of pointers and a flag, and the
    // lambda is used only within this method.
    const auto selector = [this, part, flow, idle](const QString& label, const QString& key) {
        ChoicePicker* picker = captionedPicker(m_prompts, label, key, part, flow);
        picker->setEnabled(idle);
        return picker;
    };
    ChoicePicker* order = selector(QStringLiteral("Orden en el TPV"), QStringLiteral("buttons-order"));
    // The selection comes from shownMode, so the picker follows the model, also after a move has
    // changed the mode.
    for (const ButtonArrangementModel::Mode& mode : m_model->modes()) {
        order->addItem(QString::fromUtf8(mode.label), QString::fromLatin1(mode.key));
        if (m_model->shownMode() == QLatin1String(mode.key))
            order->setCurrentIndex(order->count() - 1);
    }
    // Connected after the items and the selection are in place; picking an entry goes to the model
    // and not straight to the page.
    connect(order, &ChoicePicker::activated, this,
            [this, order] { m_model->setMode(order->currentData().toString()); });
    // Filtering by family makes sense only for products, so the families view leaves this selector
    // out.
    if (!families) {
        ChoicePicker* family = selector(QStringLiteral("Familia"), QStringLiteral("buttons-family"));
        family->addItem(QStringLiteral("Todas las familias"), QString());
        for (const Family& each : m_model->families()) {
            family->addItem(each.name, each.id);
            if (each.id == m_model->familyFilter())
                family->setCurrentIndex(family->count() - 1);
        }
        connect(family, &ChoicePicker::activated, this,
                [this, family] { m_model->setFamilyFilter(family->currentData().toString()); });
    }
    flow->addStretch();
    return part;
}

// Returns a new widget each time, either a loading panel or the scrollable cards, and leaves
// placing it and retiring the old one to redraw.
QWidget* CatalogueButtonsPage::list() {
    QWidget* owner = m_listColumn->parentWidget();
    if (m_model->loading())
        return loadingPanel(owner);
    auto* scroll = touchList(QStringLiteral("buttons-list"), owner);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);
    // An error does not replace the list: it is a line on top with a retry that loads again, and
    // the rows the model still has are drawn below it.
    if (const std::optional<QString>& error = m_model->error()) {
        auto* line = new QWidget(content);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        QLabel* text = sheetError(QStringLiteral("buttons-error"), line);
        text->setText(*error);
        text->show();
        row->addWidget(text, 1);
        QPushButton* retry = sheetButton(QStringLiteral("Reintentar"), QStringLiteral("buttons-retry"), line);
        connect(retry, &QPushButton::clicked, this, [this] { m_model->load(); });
        row->addWidget(retry);
        column->addWidget(line);
    }
    // These are positions in the model's full rows, not in the filtered view. If the filter leaves
    // 2 and 5, the second card is row 5 and its arrows ask canMove(5, …), not canMove(1, …).
    const QList<int> shown = m_model->shownRows();
    if (shown.isEmpty())
        column->addWidget(
            wrappedLabel(QStringLiteral("No hay elementos. Crea una familia o cambia el filtro."), content));
    const bool idle = !m_model->busy();
    const QString path = m_store.databasePath();
    for (const int index : shown) {
        const ButtonArrangementModel::ButtonRow& each = m_model->rows().at(index);
        auto* card = new QFrame(content);
        card->setObjectName(QStringLiteral("buttons-row-") + each.id);
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(0, 0, 12, 0);
        row->setSpacing(12);
        auto* tint = new QWidget(card);
        tint->setFixedWidth(8);
        // The strip is an empty widget, and the attribute asks Qt to paint its style sheet
        // background.
        tint->setAttribute(Qt::WA_StyledBackground);
        // The stored colour is read as 32-bit ARGB: 4280391411 is 0xFF2196F3 and becomes
        // "#ff2196f3".
        tint->setStyleSheet(QStringLiteral("background: %1;")
                                .arg(QColor::fromRgba(quint32(each.color)).name(QColor::HexArgb)));
        row->addWidget(tint);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 8, 0, 8);
        texts->setSpacing(2);
        texts->addWidget(wrappedLabel(each.name, card, true));
        if (!each.subtitle.isEmpty())
            texts->addWidget(wrappedLabel(each.subtitle, card));
        row->addLayout(texts, 1);
        // The handlers keep a copy of the id, not the row index or the reference. A reload may
        // reorder or replace the rows before a click, and the id still names the same button.
        const QString id = each.id;
        // The direction is -1 towards the start and 1 towards the end; the same value decides
        // whether the arrow is enabled and what the click asks for.
        QToolButton* up = arrowKey(Symbol::moveUp, QStringLiteral("buttons-up-") + id,
                                   QStringLiteral("Subir"), m_model->canMove(index, -1), card);
        connect(up, &QToolButton::clicked, this, [this, id] { m_model->move(id, -1); });
        row->addWidget(up);
        QToolButton* down = arrowKey(Symbol::moveDown, QStringLiteral("buttons-down-") + id,
                                     QStringLiteral("Bajar"), m_model->canMove(index, 1), card);
        connect(down, &QToolButton::clicked, this, [this, id] { m_model->move(id, 1); });
        row->addWidget(down);
        // Products get no edit button here, because editFamily is the only editor this page opens.
        if (m_model->isFamilies()) {
            QPushButton* edit =
                sheetButton(QStringLiteral("Editar"), QStringLiteral("buttons-edit-") + id, card);
            edit->setEnabled(idle);
            connect(edit, &QPushButton::clicked, this, [this, id] { editFamily(id); });
            row->addWidget(edit);
        }
        column->addWidget(card);
    }
    // The stretch takes the spare height, so a few cards stay together at the top.
    column->addStretch();
    scroll->setWidget(content);
    return scroll;
}

// Without an id the dialog gets no record and opens for a new family; with one it gets the
// family's present values as JSON.
void CatalogueButtonsPage::editFamily(std::optional<QString> id) {
    std::optional<Json> record;
    if (id) {
        for (const Family& family : m_model->families())
            if (family.id == *id)
                record = Json{{"id", family.id.toStdString()},
                              {"name", family.name.toStdString()},
                              {"destination", family.destination.toStdString()},
                              {"color", family.color},
                              {"position", family.position}};
        // An id the model no longer knows ends here. Going on without a record would open the form
        // for a new family instead of the one clicked.
        if (!record)
            return;
    }
    // The dialog can outlast the page, so the flow watches the page through a QPointer instead of
    // holding this.
    const QPointer<CatalogueButtonsPage> self(this);
    PosStore* store = &m_store;
    Prompts* prompts = &m_prompts;
    // The lambda captures nothing on purpose: a coroutine copies its parameters into its frame,
    // but captures stay in the lambda object, which is gone when editFamily returns while the flow
    // is still suspended.
    auto flow = [](QPointer<CatalogueButtonsPage> page, PosStore* shared, Prompts* asked,
                   std::optional<Json> edited) -> QCoro::Task<void> {
        TerminalWindow* window = page ? TerminalWindow::of(page) : nullptr;
        if (!window)
            co_return;
        // The flow sleeps here until the dialog closes. The store and prompts came in as pointers
        // of their own, so they are reached without going through the page.
        const bool saved = co_await showCatalogueConfig(window->navigator(), *shared, *asked,
                                                        QStringLiteral("family"), std::move(edited));
        // The page may have been deleted during the wait, so it is tested again. A dialog closed
        // without saving leaves the list as it is.
        if (page && saved)
            page->m_model->load();
    };
    startMainFlow(flow(self, store, prompts, std::move(record)), m_store.databasePath());
}

} // namespace norvan
