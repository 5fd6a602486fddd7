/*
 * Draws the classic order panel as a card of widgets and hands the waiter's taps to the sale's
 * flows. redraw() reads the current account and inputs, compares them with those last shown and,
 * when something differs, throws the card away and builds a new one from a ClassicOrderModel. The
 * tap handlers therefore keep copies of the account, the line or their ids, because the model is
 * gone by the time they run. Scrolling is done in posted steps after the layout, and each of them
 * checks first that the list still exists.
 */
#include "presentation/sale/classic_order_panel.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/money.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/prompts.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/page_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {
namespace {

constexpr int kWide = 360; // «Nota / modificar» whole beside the units' keys

QLabel* label(const QString& id, const QString& text, QWidget* parent, double scale = 1.0,
              bool bold = false) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(id);
    // Names, notes and allergies are free text: as plain text, a "<" in them is shown as typed and
    // not read as markup.
    shown->setTextFormat(Qt::PlainText);
    QFont font = shown->font();
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    shown->setFont(font);
    return shown;
}

QPushButton* outlined(const QString& id, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setMinimumHeight(36);
    return button;
}

QPushButton* flat(const QString& id, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setFlat(true);
    button->setMinimumHeight(36);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(highlight); padding: 4px 8px; }"));
    return button;
}

QToolButton* iconButton(const QString& id, const QIcon& icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    // The size for a finger by default; the panel's tight rows set 44 over it after the call.
    button->setMinimumSize(56, 56);
    return button;
}

// As tall as its content needs at its width, up to two fifths of the panel's height, beyond which
// it scrolls: a fixed height cut the guest and round buttons off on a narrow panel.
class ClassicHeaderScroll : public QScrollArea {
public:
    explicit ClassicHeaderScroll(QWidget* panel) : QScrollArea(panel) {
        // With a fixed vertical policy the height of sizeHint() is the height the header gets,
        // neither stretched nor squeezed by the list below it.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The limit depends on the panel's height, and a panel that only grows taller need not
        // resize this area, so the panel's own resizes are watched.
        panel->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        // The buttons inside wrap, so the height needed depends on the width: the same pills take
        // more rows in a narrower viewport.
        const int wanted = content->hasHeightForWidth() ? content->heightForWidth(viewport()->width())
                                                        : content->sizeHint().height();
        // In a panel 600 high the limit is 240: without a frame, content of 180 gets 180, and
        // content of 300 gets 240 and scrolls.
        return {QScrollArea::sizeHint().width(),
                std::min(wanted + 2 * frameWidth(), parentWidget()->height() * 2 / 5)};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The layout asks for the size hint again only when told that it changed. The event itself
        // goes on to the panel as usual.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        // A new height alone is the layout applying the hint and changes nothing in it, so only a
        // new width asks for another.
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

} // namespace

// Sets up the frame and an empty column; the card itself appears with the first redraw() that
// finds an account.
ClassicOrderPanel::ClassicOrderPanel(SaleModel& sale, QWidget* parent) : QFrame(parent), m_sale(sale) {
    setObjectName(QStringLiteral("classic-order-panel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 8, 12, 8);
    m_column->setSpacing(6);
}

// The one way from a tap to a coroutine flow in this panel. The task is moved in, so the caller
// keeps nothing of it.
void ClassicOrderPanel::run(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_sale.context().store().databasePath());
}

// May be called as often as wanted: an unchanged account and unchanged inputs cost a comparison
// and leave the widgets alone, which also keeps a press in progress on its button.
void ClassicOrderPanel::redraw() {
    MainContext& context = m_sale.context();
    SaleHost& host = m_sale.host();
    const std::optional<TabOrder> account = host.current();
    // Without a current account the last card stays as it is.
    if (!account)
        return;
    ClassicPanelInputs inputs;
    inputs.busy = context.busy();
    inputs.signedIn = context.signedIn();
    inputs.sendsFromTerminal = TpvOperations(context.store()).tpvBool(option::comandasOrdenador);
    inputs.quantity = m_sale.quantity();
    inputs.pendingGuests = m_sale.pendingGuests();
    inputs.tariffName = m_sale.tariffName(account->effectiveTariff());
    inputs.selectedLineId = m_sale.tactil().selectedLineId;
    const ClassicOrderModel model(*account, inputs);
    // Compares the inputs one by one. A field added to ClassicPanelInputs must be added here too,
    // or a change in it alone would not reach the screen.
    const bool same = m_shownAccount && *m_shownAccount == *account && m_shownInputs.busy == inputs.busy &&
                      m_shownInputs.signedIn == inputs.signedIn &&
                      m_shownInputs.sendsFromTerminal == inputs.sendsFromTerminal &&
                      m_shownInputs.quantity == inputs.quantity &&
                      m_shownInputs.pendingGuests == inputs.pendingGuests &&
                      m_shownInputs.tariffName == inputs.tariffName &&
                      m_shownInputs.selectedLineId == inputs.selectedLineId;
    if (!same) {
        // The same account keeps its place in the list through the rebuild.
        const bool sameAccount = m_shownAccount && m_shownAccount->id == account->id;
        // Read before rebuild(), which lets go of the old list. Another account starts at the top.
        const int scrolled = m_lines && sameAccount ? m_lines->verticalScrollBar()->value() : 0;
        m_shownAccount = account;
        m_shownInputs = inputs;
        rebuild(model);
        if (m_lines && scrolled > 0) {
            const QPointer<QScrollArea> lines(m_lines);
            // The new list has no scroll range until it is laid out, and a value set now would be
            // cut down to 0. By the time this runs another rebuild may have deleted the list,
            // which the QPointer then shows.
            QTimer::singleShot(0, this, [lines, scrolled] {
                if (lines)
                    lines->verticalScrollBar()->setValue(scrolled);
            });
        }
    }
    // A tap that wrote a line of its own follows it to the end of the list.
    if (m_lines && m_followed != m_sale.tactil().followEnd) {
        m_followed = m_sale.tactil().followEnd;
        const QPointer<QScrollArea> lines(m_lines);
        QTimer::singleShot(0, this, [lines] {
            if (lines)
                lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
        });
    }
    // The selected line comes whole into view with its controls when it changes; a scroll of the
    // waiter's own is left alone otherwise.
    QString shown;
    // The account's id goes into the key too, so moving to another account counts as a new
    // selection. With no line selected the key is empty and the step below finds no row to show.
    for (const ClassicLineEntry& entry : model.entries())
        if (entry.selected)
            shown = account->id + QLatin1Char('/') + entry.lineId;
    // The list is laid out later than this (shown, then resized): each size it takes until the
    // waiter touches it brings the line in again.
    if (m_lines && shown != m_shownSelection) {
        m_shownSelection = shown;
        // Set before the posted step, which does nothing without it. It stays set so that later
        // resizes repeat the step, and the waiter's first touch in the list clears it.
        m_reveal = true;
        QTimer::singleShot(0, this, [this] { revealSelected(); });
    }
}

// Finds the row by the "selected" property that lineEntry() sets. Captions do not have it and read
// as false. Only direct children are searched, because the rows are the list's own children and
// their labels and buttons are of no interest here.
void ClassicOrderPanel::revealSelected() {
    if (!m_reveal || !m_lines || !m_lines->widget())
        return;
    for (QWidget* row : m_lines->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (row->property("selected").toBool())
            m_lines->ensureWidgetVisible(row, 0, 0);
}

bool ClassicOrderPanel::eventFilter(QObject* watched, QEvent* event) {
    // Both the list's content and its viewport are watched, as the filter is installed on the two:
    // a touch or a new size may reach either one.
    if (m_lines && (watched == m_lines->widget() || watched == m_lines->viewport())) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::TouchBegin)
            m_reveal = false;
        else if (type == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { revealSelected(); });
    }
    // Watching takes nothing away: the event goes on, so taps and scrolls work as before.
    return QFrame::eventFilter(watched, event);
}

void ClassicOrderPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Built before the screen gave the panel its width, a line's words are chosen again.
    if (m_shownAccount && (width() >= kWide) != m_builtWide) {
        // The account is unchanged, so redraw() would find nothing to do; forgetting what was
        // shown forces the rebuild. If there is no current account now, the next redraw that has
        // one builds the card.
        m_shownAccount.reset();
        redraw();
    }
}

// Replaces the whole card, from top to bottom: header, allergy line, divider, the lines or the
// hint for an empty order, divider and footer. redraw() must have checked that something changed,
// as this does not.
void ClassicOrderPanel::rebuild(const ClassicOrderModel& model) {
    // Recorded before the lines are built, since lineEntry() picks its words by it and
    // resizeEvent() compares the next width with it.
    m_builtWide = width() >= kWide;
    // A button of the old card may be the sender of the tap that led here.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, and until then the old widget would still be
            // painted over the new card; hidden, it is gone at once.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which must be deleted here; the widget it held is
        // not deleted with it.
        delete item;
    }
    // The old list is on its way out. For an empty order this stays null, which is why the other
    // methods test it before use.
    m_lines = nullptr;
    m_column->addWidget(header(model));
    // Outside the header's scroll: whoever adds, moves or answers on this account reads it first.
    if (const std::optional<QString> allergy = model.allergyText()) {
        auto* line = new TapFrame(this);
        line->setObjectName(QStringLiteral("classic-order-allergy-line"));
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(themed(
            QStringLiteral("#classic-order-allergy-line { background: {saleDanger}; border-radius: 8px; }"
                           "#classic-order-allergy-line QLabel { color: {onFilled}; font-weight: bold; }")));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(10, 3, 10, 3);
        auto* text = label(QStringLiteral("classic-order-allergy-text"), *allergy, line, 0.9);
        text->setWordWrap(true);
        row->addWidget(text);
        const TabOrder account = model.account();
        // While busy the line gets no tap handler, so it still shows the allergy but opens
        // nothing.
        if (!model.busy())
            line->onTap = [this, account] {
                run(m_sale.accounts().orderAction(account, QStringLiteral("allergy")));
            };
        m_column->addWidget(line);
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    m_column->addWidget(divider);

    const QList<ClassicLineEntry> entries = model.entries();
    if (entries.isEmpty()) {
        auto* empty =
            label(QStringLiteral("classic-order-empty"),
                  QStringLiteral("Pulsa un artículo para añadirlo.\nPuedes escribir la nota desde su línea."),
                  this);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        // The hint takes the stretch that the list would have, so the footer stays at the bottom
        // of an empty order too.
        m_column->addWidget(empty, 1);
    } else {
        m_lines = new QScrollArea(this);
        m_lines->setObjectName(QStringLiteral("classic-order-lines"));
        m_lines->setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, so long names wrap instead of running out at
        // the side, where there is no scroll bar.
        m_lines->setWidgetResizable(true);
        m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets a drag with the finger or the mouse scroll the list, not just the scroll bar.
        QScroller::grabGesture(m_lines->viewport(), QScroller::LeftMouseButtonGesture);
        auto* list = new QWidget(m_lines);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 4, 0);
        column->setSpacing(2);
        for (const ClassicLineEntry& entry : entries)
            column->addWidget(lineEntry(model, entry));
        // Takes up the space left over, so that a few lines stay together at the top instead of
        // spreading out.
        column->addStretch();
        m_lines->setWidget(list);
        list->installEventFilter(this);
        m_lines->viewport()->installEventFilter(this);
        m_column->addWidget(m_lines, 1);
    }
    auto* lower = new QFrame(this);
    lower->setFrameShape(QFrame::HLine);
    m_column->addWidget(lower);
    m_column->addWidget(footer(model));
}

QWidget* ClassicOrderPanel::header(const ClassicOrderModel& model) {
    const TabOrder& account = model.account();
    auto* scroll = new ClassicHeaderScroll(this);
    scroll->setObjectName(QStringLiteral("classic-order-header"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    auto* block = new QWidget(scroll);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // The tariff under the name in small type, both beside the multiplier and the menu: one row.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* named = new QVBoxLayout;
    named->setSpacing(0);
    auto* title = new ElidedLabel(block);
    title->setObjectName(QStringLiteral("classic-order-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setFullText(account.label);
    named->addWidget(title);
    auto* tariff = new ElidedLabel(block);
    tariff->setObjectName(QStringLiteral("classic-order-tariff"));
    QFont tariffFont = tariff->font();
    tariffFont.setPointSizeF(tariffFont.pointSizeF() * 0.85);
    tariff->setFont(tariffFont);
    tariff->setFullText(model.tariffLine());
    tariff->setStyleSheet(themed(QStringLiteral("color: {mutedInk};")));
    named->addWidget(tariff);
    titleRow->addLayout(named, 1);
    // Taken now and kept by the menu button's handler, so the menu offers what held when this card
    // was drawn; a change in the account brings a new card with new entries.
    const QList<AccountMenuEntry> entries = model.menu();
    // The next tap's multiplier on the name's row: among the pills it took a row of its own at 310 px.
    QPushButton* multiplier =
        outlined(QStringLiteral("classic-order-multiplier"), model.multiplierText(), block);
    multiplier->setStyleSheet(QStringLiteral("QPushButton { min-height: 36px; padding: 0px 10px; }"));
    connect(multiplier, &QPushButton::clicked, this, [this] { m_sale.toggleQuantity(); });
    titleRow->addWidget(multiplier);
    if (model.stored()) {
        auto* menuButton = iconButton(QStringLiteral("classic-order-options"),
                                      symbolIcon(Symbol::more, palette().color(QPalette::ButtonText)),
                                      QStringLiteral("Opciones de cuenta"), block);
        menuButton->setMinimumSize(44, 44);
        menuButton->setMaximumSize(44, 44);
        menuButton->setEnabled(!model.busy());
        connect(menuButton, &QToolButton::clicked, this,
                [this, account, entries] { run(m_sale.accounts().chooseOption(account, entries)); });
        titleRow->addWidget(menuButton);
    }
    column->addLayout(titleRow);

    auto* pills = new QWidget(block);
    // Tighter than the theme's buttons, so that they take two rows rather than four in 310 px.
    pills->setStyleSheet(QStringLiteral("QPushButton { min-height: 36px; padding: 0px 10px; }"));
    // Wraps the pills onto as many rows as the width asks for, which is why the header's height
    // has to follow its width.
    auto* flow = new FlowLayout(pills, 4);
    QPushButton* guests = outlined(QStringLiteral("classic-order-guests"), model.guestsText(), pills);
    guests->setEnabled(!model.busy());
    connect(guests, &QPushButton::clicked, this,
            [this, account] { run(m_sale.accounts().orderAction(account, QStringLiteral("guests"))); });
    flow->addWidget(guests);
    if (model.allergyShown()) {
        QPushButton* allergy =
            outlined(QStringLiteral("classic-order-allergy"), QStringLiteral("Cliente con alergia"), pills);
        // Recorded, it keeps its words and place, in the warning's red.
        if (model.allergyText())
            allergy->setStyleSheet(themed(QStringLiteral(
                "QPushButton { background: {saleDanger}; color: {onFilled}; border-radius: 8px; }")));
        allergy->setEnabled(!model.busy());
        connect(allergy, &QPushButton::clicked, this,
                [this, account] { run(m_sale.accounts().orderAction(account, QStringLiteral("allergy"))); });
        flow->addWidget(allergy);
    }
    if (model.newRoundShown()) {
        QPushButton* round =
            outlined(QStringLiteral("classic-order-new-round"), QStringLiteral("Nueva ronda"), pills);
        round->setIcon(symbolIcon(Symbol::reload, palette().color(QPalette::ButtonText)));
        // Already false while busy, so it needs no test of its own beside the other pills.
        round->setEnabled(model.newRoundEnabled());
        connect(round, &QPushButton::clicked, this,
                [this, account] { run(m_sale.accounts().orderAction(account, QStringLiteral("newRound"))); });
        flow->addWidget(round);
    }
    if (model.repeatShown()) {
        QPushButton* repeat =
            outlined(QStringLiteral("classic-order-repeat"), QStringLiteral("Repetir ronda"), pills);
        repeat->setEnabled(!model.busy());
        connect(repeat, &QPushButton::clicked, this,
                [this, account] { run(m_sale.accounts().orderAction(account, QStringLiteral("repeat"))); });
        flow->addWidget(repeat);
    }
    // One pill for each course that can be marched now, none when the list is empty. Course 2
    // gives "Marchar pase 2" under the name "classic-march-2". The handler keeps the account's id
    // and the course, not a copy of the account.
    for (const qint64 course : model.marchCourses()) {
        QPushButton* march = outlined(QStringLiteral("classic-march-") + QString::number(course),
                                      QStringLiteral("Marchar pase ") + QString::number(course), pills);
        march->setStyleSheet(themed(QStringLiteral(
            "QPushButton { background: {selectionContainer}; border-radius: 8px; padding: 4px 10px; }")));
        march->setEnabled(!model.busy());
        connect(march, &QPushButton::clicked, this,
                [this, id = account.id, course] { run(m_sale.flows().marchCourse(id, course)); });
        flow->addWidget(march);
    }
    column->addWidget(pills);
    if (const std::optional<QString> paid = model.paidText()) {
        auto* shown = label(QStringLiteral("classic-order-paid"), *paid, block);
        QFont font = shown->font();
        font.setPointSize(12);
        shown->setFont(font);
        shown->setStyleSheet(QStringLiteral("color: palette(highlight);"));
        shown->setWordWrap(true);
        column->addWidget(shown);
    }
    column->addStretch();
    scroll->setWidget(block);
    return scroll;
}

// Builds one row of the list in stages and returns as soon as the entry needs no more: a caption
// is a label alone, a plain line one row, a line with details or allergens gets more under it, and
// the selected line also its controls.
QWidget* ClassicOrderPanel::lineEntry(const ClassicOrderModel& model, const ClassicLineEntry& entry) {
    if (entry.caption) {
        auto* caption = label(QStringLiteral("classic-caption"), *entry.caption, this, 0.85, true);
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("color: palette(mid);"));
        return caption;
    }
    const TabOrder account = model.account();
    // The entry must come from this same model: its id is then one of the model's lines and the
    // pointer is not null. The line is copied because the handlers below outlive the model.
    const OrderLine line = *model.line(entry.lineId);
    const bool busy = model.busy();
    // Two short rows a line, its controls under the selected one alone: each line spreading every
    // control left one and a half lines of the order in sight.
    auto* holder = new TapFrame(this);
    holder->setFrameShape(QFrame::NoFrame);
    holder->setObjectName(QStringLiteral("classic-line-") + entry.lineId);
    // revealSelected() finds the row by this property.
    holder->setProperty("selected", entry.selected);
    holder->setAttribute(Qt::WA_StyledBackground);
    // The selector names this frame alone, so its background and border are not passed on to the
    // labels inside. The theme's colours go in first, then the name at %1.
    holder->setStyleSheet(
        entry.selected
            ? themed(
                  QStringLiteral("#%1 { background: {lineHighlight}; border-left: 4px solid {selection}; }"))
                  .arg(holder->objectName())
            : QString());
    // A voided line cannot be selected and the selected one needs no tap. Busy is asked when the
    // tap comes, not when the row is built.
    if (!entry.voided && !entry.selected)
        holder->onTap = [this, id = entry.lineId] {
            if (!m_sale.context().busy())
                m_sale.selectLine(id);
        };
    auto* column = new QVBoxLayout(holder);
    // A modifier is set further in, so it reads as part of the line above it.
    column->setContentsMargins(entry.modifier ? 20 : 6, 3, 4, 3);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // Its state in the touch sale's colours; the words show on the selected line and the headings.
    auto* dot = new QLabel(QStringLiteral("●"), holder);
    dot->setObjectName(QStringLiteral("classic-line-dot"));
    dot->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(lineStatusColor(account, line)).name()));
    top->addWidget(dot, 0, Qt::AlignTop);
    auto* name = label(QStringLiteral("classic-line-name"), entry.name, holder, 1.0, false);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setStrikeOut(entry.voided);
    name->setFont(nameFont);
    name->setWordWrap(true);
    top->addWidget(name, 1);
    top->addWidget(label(QStringLiteral("classic-line-quantity"),
                         QString::number(entry.quantity) + QStringLiteral(" ×"), holder));
    auto* amount = label(QStringLiteral("classic-line-amount"), money(entry.amount), holder);
    // Amounts up to three digits before the comma take the same width, so they stand in one
    // column; a longer one widens its own row.
    amount->setMinimumWidth(amount->fontMetrics().horizontalAdvance(QStringLiteral("000,00 €")));
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(amount);
    column->addLayout(top);

    // Then what else it carries, the selected one its state in words; the allergens in red.
    const bool stated = entry.selected || entry.voided;
    // A line with nothing more to say ends here with its single row, which keeps more of the order
    // in sight.
    if (!stated && entry.detail.isEmpty() && entry.allergens.isEmpty())
        return holder;
    auto* under = new QHBoxLayout;
    // The dot's width plus the gap after it, so that this row starts right under the name.
    under->setContentsMargins(dot->sizeHint().width() + top->spacing(), 0, 0, 0);
    under->setSpacing(6);
    auto* status = new QLabel(entry.status, holder);
    // Hidden, the status takes no room in the row and the detail has the whole width.
    status->setVisible(stated);
    status->setObjectName(QStringLiteral("classic-line-status"));
    QFont small = status->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    status->setFont(small);
    status->setStyleSheet(
        themed(QStringLiteral("background: %1; color: {lightInk}; border-radius: 6px; padding: 0px 6px;"))
            .arg(QColor::fromRgba(entry.statusColor).name()));
    under->addWidget(status);
    auto* detail = new ElidedLabel(holder);
    detail->setObjectName(QStringLiteral("classic-line-detail"));
    detail->setFont(small);
    detail->setFullText(entry.detail);
    detail->setStyleSheet(themed(QStringLiteral("color: {mutedInk};")));
    under->addWidget(detail, 1);
    column->addLayout(under);
    if (!entry.allergens.isEmpty())
        column->addWidget(new AllergenLabel(entry.allergens, true, holder));
    if (!entry.selected)
        return holder;

    auto* units = new QHBoxLayout;
    units->setContentsMargins(0, 4, 0, 0);
    units->setSpacing(4);
    const QColor ink = palette().color(QPalette::ButtonText);
    // The same square of 44 for the three icon keys, so that they fit beside the note button on a
    // narrow panel.
    const auto key = [holder](const QString& id, const QIcon& icon, const QString& tip) {
        QToolButton* button = iconButton(id, icon, tip, holder);
        button->setMinimumSize(44, 44);
        button->setMaximumSize(44, 44);
        return button;
    };
    QToolButton* minus = key(QStringLiteral("classic-line-minus"), symbolIcon(Symbol::minus, ink),
                             QStringLiteral("Restar ") + entry.name);
    minus->setEnabled(!busy);
    // Minus and plus go to different flows: taking a unit away goes through adjustQuantity() with
    // -1, adding one through addUnits(). Both receive the account and the line as they were drawn.
    connect(minus, &QToolButton::clicked, this,
            [this, account, line] { run(m_sale.flows().adjustQuantity(account, line, -1)); });
    units->addWidget(minus);
    QToolButton* plus = key(QStringLiteral("classic-line-plus"), symbolIcon(Symbol::plus, ink),
                            QStringLiteral("Añadir ") + entry.name);
    plus->setEnabled(!busy);
    connect(plus, &QToolButton::clicked, this,
            [this, account, line] { run(m_sale.flows().addUnits(account, line, 1)); });
    units->addWidget(plus);
    // The panel's 310 px hold «Nota» whole beside the units' keys and the menu, not the rest.
    const QString noteWords = QStringLiteral("Nota / modificar");
    QPushButton* notes =
        flat(QStringLiteral("classic-line-notes"), m_builtWide ? noteWords : QStringLiteral("Nota"), holder);
    notes->setToolTip(noteWords);
    // The short "Nota" of a narrow panel still has its full words in the tooltip and for screen
    // readers.
    notes->setAccessibleName(noteWords);
    notes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    notes->setIcon(symbolIcon(Symbol::pencil, palette().color(QPalette::Highlight)));
    notes->setMinimumHeight(44);
    notes->setEnabled(!busy);
    connect(notes, &QPushButton::clicked, this,
            [this, account, line] { run(m_sale.flows().lineNotes(account, line)); });
    units->addWidget(notes);
    units->addStretch();
    QToolButton* more = key(QStringLiteral("classic-line-more"), symbolIcon(Symbol::more, ink),
                            QStringLiteral("Más de la línea"));
    more->setEnabled(!busy);
    connect(more, &QToolButton::clicked, this, [this, account, line, entries = model.lineMenu(entry)] {
        run(lineMenu(account, line, entries));
    });
    units->addWidget(more);
    column->addLayout(units);
    return holder;
}

// Shows the line's menu, waits for the choice and passes it to its flow. The arguments are taken
// by value because they must last through the wait, while the button whose handler started this
// may be deleted by a rebuild.
QCoro::Task<void> ClassicOrderPanel::lineMenu(TabOrder account, OrderLine line,
                                              QList<AccountMenuEntry> entries) {
    // The panel may be destroyed while the chooser is open, and this is how the code after the
    // wait finds out.
    QPointer<ClassicOrderPanel> self(this);
    MainContext& context = m_sale.context();
    // Noted before the wait to be compared after it: if the store's key is another by then, the
    // choice is dropped.
    const QString accessKey = context.store().accessKey();
    ChooseRequest choice;
    choice.title = line.name;
    for (const AccountMenuEntry& entry : entries) {
        if (!entry.enabled)
            choice.disabled.append(int(choice.options.size()));
        choice.options.append(entry.text);
    }
    const std::optional<int> chosen = co_await context.prompts().choose(std::move(choice));
    // The order of the tests matters: the panel first, then that there is an answer, then its
    // range, and only then the entry it points to. A cancelled chooser ends here as well.
    if (!self || !chosen || *chosen < 0 || *chosen >= entries.size() || !entries.at(*chosen).enabled ||
        context.store().accessKey() != accessKey)
        co_return;
    const QString key = entries.at(*chosen).key;
    // The panel's members are used again only now, after the check that it still exists. Nothing
    // of the panel is touched once the chosen flow has been awaited.
    SaleFlows& flows = m_sale.flows();
    if (key == QStringLiteral("course"))
        co_await flows.chooseCourse(std::move(account), std::move(line));
    else if (key == QStringLiteral("void"))
        co_await flows.voidFlow(std::move(account), std::move(line), true);
    else
        co_await flows.lineAction(std::move(account), std::move(line), key);
}

QWidget* ClassicOrderPanel::footer(const ClassicOrderModel& model) {
    const TabOrder account = model.account();
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // «Enviar» and «Pre-cuenta» share a row: three side by side cut «Pre-cuenta» (and «Cuenta
    // pedida») in the 370 px panel. What is pending sits beside «Cobrar», where a row of its own
    // cost the order a line.
    auto* upper = new QHBoxLayout;
    upper->setSpacing(4);
    column->addLayout(upper);
    // When the terminal does not send the orders there is no send button, and «Pre-cuenta» has the
    // row to itself.
    if (const std::optional<QString> send = model.sendText()) {
        auto* button = outlined(QStringLiteral("classic-order-send"), *send, holder);
        button->setMinimumHeight(48);
        button->setEnabled(model.sendEnabled());
        // Sending and the pre-bill are given the account's id, while charging further down is
        // given the account as it was drawn.
        connect(button, &QPushButton::clicked, this,
                [this, id = account.id] { run(m_sale.flows().send(id)); });
        upper->addWidget(button);
    }
    auto* preBill = outlined(QStringLiteral("classic-order-prebill"), model.preBillText(), holder);
    preBill->setMinimumHeight(48);
    preBill->setEnabled(model.preBillEnabled());
    connect(preBill, &QPushButton::clicked, this,
            [this, id = account.id] { run(m_sale.flows().preBill(id, true)); });
    upper->addWidget(preBill);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(8);
    auto* totals = new QVBoxLayout;
    totals->setSpacing(0);
    auto* caption = new QHBoxLayout;
    caption->setSpacing(4);
    caption->addWidget(
        label(QStringLiteral("classic-order-count"), model.itemCountText(), holder, 0.85, true));
    caption->addWidget(
        label(QStringLiteral("classic-order-pending-label"), QStringLiteral("· Pendiente"), holder, 0.85));
    caption->addStretch();
    totals->addLayout(caption);
    totals->addWidget(label(QStringLiteral("classic-order-pending"), model.pendingText(), holder, 1.5, true));
    lower->addLayout(totals);
    auto* charge = outlined(QStringLiteral("classic-order-charge"), QStringLiteral("Cobrar"), holder);
    charge->setProperty("filled", true);
    charge->setMinimumHeight(48);
    // Needs something pending and no work in progress, so an empty or fully paid account cannot be
    // charged from here.
    charge->setEnabled(model.chargeEnabled());
    connect(charge, &QPushButton::clicked, this, [this, account] { run(m_sale.flows().checkout(account)); });
    // The totals keep the width of their text and the charge button takes the rest.
    lower->addWidget(charge, 1);
    column->addLayout(lower);
    return holder;
}

} // namespace norvan
