#include "presentation/sale/classic_order_panel.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/money.h"
#include "presentation/catalogue/allergen_label.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/flow_layout.h"
#include "presentation/shell/main_context.h"
#include "presentation/shell/main_flow.h"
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

QLabel* label(const QString& id, const QString& text, QWidget* parent, double scale = 1.0,
              bool bold = false) {
    auto* shown = new QLabel(text, parent);
    shown->setObjectName(id);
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
    button->setMinimumHeight(40);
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
    button->setMinimumSize(56, 56);
    return button;
}

// As tall as its content needs at its width, up to two fifths of the panel's height, beyond which
// it scrolls: a fixed height cut the guest and round buttons off on a narrow panel.
class ClassicHeaderScroll : public QScrollArea {
public:
    explicit ClassicHeaderScroll(QWidget* panel) : QScrollArea(panel) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        panel->installEventFilter(this);
    }
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int wanted = content->hasHeightForWidth() ? content->heightForWidth(viewport()->width())
                                                        : content->sizeHint().height();
        return {QScrollArea::sizeHint().width(),
                std::min(wanted + 2 * frameWidth(), parentWidget()->height() * 2 / 5)};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }
};

} // namespace

ClassicOrderPanel::ClassicOrderPanel(SaleModel& sale, QWidget* parent) : QFrame(parent), m_sale(sale) {
    setObjectName(QStringLiteral("classic-order-panel"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 10);
    m_column->setSpacing(8);
}

void ClassicOrderPanel::run(QCoro::Task<void> task) {
    startMainFlow(std::move(task), m_sale.context().store().databasePath());
}

void ClassicOrderPanel::redraw() {
    MainContext& context = m_sale.context();
    SaleHost& host = m_sale.host();
    const std::optional<TabOrder> account = host.current();
    if (!account)
        return;
    ClassicPanelInputs inputs;
    inputs.busy = context.busy();
    inputs.signedIn = context.signedIn();
    inputs.sendsFromTerminal = TpvOperations(context.store()).tpvBool(option::comandasOrdenador);
    inputs.quantity = m_sale.quantity();
    inputs.pendingGuests = m_sale.pendingGuests();
    inputs.tariffName = m_sale.tariffName(account->effectiveTariff());
    const ClassicOrderModel model(*account, inputs);
    const bool same = m_shownAccount && *m_shownAccount == *account && m_shownInputs.busy == inputs.busy &&
                      m_shownInputs.signedIn == inputs.signedIn &&
                      m_shownInputs.sendsFromTerminal == inputs.sendsFromTerminal &&
                      m_shownInputs.quantity == inputs.quantity &&
                      m_shownInputs.pendingGuests == inputs.pendingGuests &&
                      m_shownInputs.tariffName == inputs.tariffName;
    if (!same) {
        // The same account keeps its place in the list through the rebuild.
        const bool sameAccount = m_shownAccount && m_shownAccount->id == account->id;
        const int scrolled = m_lines && sameAccount ? m_lines->verticalScrollBar()->value() : 0;
        m_shownAccount = account;
        m_shownInputs = inputs;
        rebuild(model);
        if (m_lines && scrolled > 0) {
            const QPointer<QScrollArea> lines(m_lines);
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
}

void ClassicOrderPanel::rebuild(const ClassicOrderModel& model) {
    // A button of the old card may be the sender of the tap that led here.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_lines = nullptr;
    m_column->addWidget(header(model));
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
        m_column->addWidget(empty, 1);
    } else {
        m_lines = new QScrollArea(this);
        m_lines->setObjectName(QStringLiteral("classic-order-lines"));
        m_lines->setFrameShape(QFrame::NoFrame);
        m_lines->setWidgetResizable(true);
        m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QScroller::grabGesture(m_lines->viewport(), QScroller::LeftMouseButtonGesture);
        auto* list = new QWidget(m_lines);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 4, 0);
        column->setSpacing(10);
        for (const ClassicLineEntry& entry : entries)
            column->addWidget(lineEntry(model, entry));
        column->addStretch();
        m_lines->setWidget(list);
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

    auto* titleRow = new QHBoxLayout;
    auto* title = new ElidedLabel(block);
    title->setObjectName(QStringLiteral("classic-order-title"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setFullText(account.label);
    titleRow->addWidget(title, 1);
    const QList<AccountMenuEntry> entries = model.menu();
    if (model.stored()) {
        auto* menuButton = iconButton(QStringLiteral("classic-order-options"),
                                      symbolIcon(Symbol::more, palette().color(QPalette::ButtonText)),
                                      QStringLiteral("Opciones de cuenta"), block);
        menuButton->setMinimumSize(44, 44);
        menuButton->setMaximumSize(48, 48);
        menuButton->setEnabled(!model.busy());
        connect(menuButton, &QToolButton::clicked, this,
                [this, account, entries] { run(m_sale.accounts().chooseOption(account, entries)); });
        titleRow->addWidget(menuButton);
    }
    column->addLayout(titleRow);
    column->addWidget(label(QStringLiteral("classic-order-tariff"), model.tariffLine(), block, 0.85));

    auto* pills = new QWidget(block);
    // Tighter than the theme's buttons, so that they take two rows rather than four in 310 px.
    pills->setStyleSheet(QStringLiteral("QPushButton { min-height: 40px; padding: 2px 10px; }"));
    auto* flow = new FlowLayout(pills, 4);
    QPushButton* guests = outlined(QStringLiteral("classic-order-guests"), model.guestsText(), pills);
    guests->setEnabled(!model.busy());
    connect(guests, &QPushButton::clicked, this,
            [this, account] { run(m_sale.accounts().orderAction(account, QStringLiteral("guests"))); });
    flow->addWidget(guests);
    if (model.allergyShown()) {
        QPushButton* allergy =
            outlined(QStringLiteral("classic-order-allergy"), QStringLiteral("Cliente con alergia"), pills);
        allergy->setEnabled(!model.busy());
        connect(allergy, &QPushButton::clicked, this,
                [this, account] { run(m_sale.accounts().orderAction(account, QStringLiteral("allergy"))); });
        flow->addWidget(allergy);
    }
    QPushButton* multiplier =
        outlined(QStringLiteral("classic-order-multiplier"), model.multiplierText(), pills);
    connect(multiplier, &QPushButton::clicked, this, [this] { m_sale.toggleQuantity(); });
    flow->addWidget(multiplier);
    if (model.newRoundShown()) {
        QPushButton* round =
            outlined(QStringLiteral("classic-order-new-round"), QStringLiteral("Nueva ronda"), pills);
        round->setIcon(symbolIcon(Symbol::reload, palette().color(QPalette::ButtonText)));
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

QWidget* ClassicOrderPanel::lineEntry(const ClassicOrderModel& model, const ClassicLineEntry& entry) {
    if (entry.caption) {
        auto* caption = label(QStringLiteral("classic-caption"), *entry.caption, this, 0.85, true);
        caption->setWordWrap(true);
        caption->setStyleSheet(QStringLiteral("color: palette(mid);"));
        return caption;
    }
    const TabOrder account = model.account();
    const OrderLine line = *model.line(entry.lineId);
    const bool busy = model.busy();
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("classic-line-") + entry.lineId);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(entry.modifier ? 16 : 0, 0, 0, 0);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* name = label(QStringLiteral("classic-line-name"), entry.name, holder, 1.0, false);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setStrikeOut(entry.voided);
    name->setFont(nameFont);
    name->setWordWrap(true);
    top->addWidget(name, 1);
    top->addWidget(label(QStringLiteral("classic-line-amount"), money(entry.amount), holder));
    column->addLayout(top);
    if (!entry.note.isEmpty()) {
        auto* note = label(QStringLiteral("classic-line-note"), entry.note, holder);
        QFont font = note->font();
        font.setPointSize(12);
        note->setFont(font);
        note->setWordWrap(true);
        column->addWidget(note);
    }
    if (!entry.options.isEmpty()) {
        auto* options = label(QStringLiteral("classic-line-options"), entry.options, holder);
        options->setWordWrap(true);
        column->addWidget(options);
    }
    if (!entry.allergens.isEmpty())
        column->addWidget(new AllergenLabel(entry.allergens, false, holder));
    if (entry.extraRound)
        column->addWidget(label(QStringLiteral("classic-line-extra"),
                                QStringLiteral("Ronda adicional · fuera del reparto"), holder, 1.0, true));
    if (entry.voided) {
        column->addWidget(label(QStringLiteral("classic-line-voided"),
                                QStringLiteral("Anulada · queda en el historial"), holder, 0.85));
        return holder;
    }
    auto* actions = new QWidget(holder);
    auto* flow = new FlowLayout(actions, 2);
    QPushButton* seat = flat(QStringLiteral("classic-line-seat"), entry.seatText, actions);
    connect(seat, &QPushButton::clicked, this,
            [this, account, line] { run(m_sale.flows().lineAction(account, line, QStringLiteral("seat"))); });
    flow->addWidget(seat);
    QPushButton* course = flat(QStringLiteral("classic-line-course"), entry.courseText, actions);
    course->setEnabled(entry.courseEnabled);
    connect(course, &QPushButton::clicked, this,
            [this, account, line] { run(m_sale.flows().chooseCourse(account, line)); });
    flow->addWidget(course);
    if (model.signedIn()) {
        const QList<QPair<QString, QString>> keys{{QStringLiteral("price"), QStringLiteral("Precio")},
                                                  {QStringLiteral("discount"), QStringLiteral("Descuento")},
                                                  {QStringLiteral("invite"), QStringLiteral("Invitar")}};
        for (const auto& [key, text] : keys) {
            QPushButton* button = flat(QStringLiteral("classic-line-") + key, text, actions);
            connect(button, &QPushButton::clicked, this,
                    [this, account, line, key = key] { run(m_sale.flows().lineAction(account, line, key)); });
            flow->addWidget(button);
        }
    }
    column->addWidget(actions);
    QPushButton* notes =
        flat(QStringLiteral("classic-line-notes"), QStringLiteral("Nota / modificar"), holder);
    notes->setIcon(symbolIcon(Symbol::pencil, palette().color(QPalette::Highlight)));
    notes->setEnabled(!busy);
    connect(notes, &QPushButton::clicked, this,
            [this, account, line] { run(m_sale.flows().lineNotes(account, line)); });
    column->addWidget(notes, 0, Qt::AlignLeft);

    auto* units = new QHBoxLayout;
    units->setSpacing(4);
    const QColor ink = palette().color(QPalette::ButtonText);
    QToolButton* minus = iconButton(QStringLiteral("classic-line-minus"), symbolIcon(Symbol::minus, ink),
                                    QStringLiteral("Restar ") + entry.name, holder);
    minus->setEnabled(!busy);
    connect(minus, &QToolButton::clicked, this,
            [this, account, line] { run(m_sale.flows().adjustQuantity(account, line, -1)); });
    units->addWidget(minus);
    auto* quantity =
        label(QStringLiteral("classic-line-quantity"), QString::number(entry.quantity), holder, 1.1, true);
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setMinimumWidth(24);
    units->addWidget(quantity);
    QToolButton* plus = iconButton(QStringLiteral("classic-line-plus"), symbolIcon(Symbol::plus, ink),
                                   QStringLiteral("Añadir ") + entry.name, holder);
    plus->setEnabled(!busy);
    connect(plus, &QToolButton::clicked, this,
            [this, account, line] { run(m_sale.flows().addUnits(account, line, 1)); });
    units->addWidget(plus);
    // The chip takes what the buttons leave, its text cut short, so the row fits a narrow panel.
    auto* chip = new ElidedLabel(holder);
    chip->setObjectName(QStringLiteral("classic-line-status"));
    QFont chipFont = chip->font();
    chipFont.setPointSize(12);
    chip->setFont(chipFont);
    chip->setFullText(entry.status);
    chip->setAlignment(Qt::AlignCenter);
    chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chip->setMinimumWidth(48);
    chip->setToolTip(entry.status);
    chip->setStyleSheet(
        themed(QStringLiteral("background: %1; color: {lightInk}; border-radius: 8px; padding: 4px 6px;"))
            .arg(QColor::fromRgba(entry.statusColor).name()));
    units->addWidget(chip, 1);
    if (model.signedIn()) {
        QToolButton* bin = iconButton(QStringLiteral("classic-line-void"), symbolIcon(Symbol::remove, ink),
                                      QStringLiteral("Anular con motivo"), holder);
        bin->setMinimumSize(44, 44);
        bin->setEnabled(!busy);
        connect(bin, &QToolButton::clicked, this,
                [this, account, line] { run(m_sale.flows().voidFlow(account, line, true)); });
        units->addWidget(bin);
    }
    column->addLayout(units);
    return holder;
}

QWidget* ClassicOrderPanel::footer(const ClassicOrderModel& model) {
    const TabOrder account = model.account();
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* totals = new QHBoxLayout;
    totals->addWidget(label(QStringLiteral("classic-order-count"), model.itemCountText(), holder, 1.0, true));
    totals->addStretch();
    totals->addWidget(
        label(QStringLiteral("classic-order-pending-label"), QStringLiteral("Pendiente"), holder));
    totals->addWidget(label(QStringLiteral("classic-order-pending"), model.pendingText(), holder, 1.5, true));
    column->addLayout(totals);

    // Three buttons side by side cut «Pre-cuenta» (and «Cuenta pedida») in the 370 px panel: with
    // «Enviar» the two smaller ones share a row above a whole-width «Cobrar».
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    QHBoxLayout* upper = buttons;
    if (const std::optional<QString> send = model.sendText()) {
        upper = new QHBoxLayout;
        upper->setSpacing(4);
        column->addLayout(upper);
        auto* button = outlined(QStringLiteral("classic-order-send"), *send, holder);
        button->setMinimumHeight(52);
        button->setEnabled(model.sendEnabled());
        connect(button, &QPushButton::clicked, this,
                [this, id = account.id] { run(m_sale.flows().send(id)); });
        upper->addWidget(button);
    }
    auto* charge = outlined(QStringLiteral("classic-order-charge"), QStringLiteral("Cobrar"), holder);
    charge->setProperty("filled", true);
    charge->setMinimumHeight(52);
    charge->setEnabled(model.chargeEnabled());
    connect(charge, &QPushButton::clicked, this, [this, account] { run(m_sale.flows().checkout(account)); });
    buttons->addWidget(charge, 1);
    auto* preBill = outlined(QStringLiteral("classic-order-prebill"), model.preBillText(), holder);
    preBill->setMinimumHeight(52);
    preBill->setEnabled(model.preBillEnabled());
    connect(preBill, &QPushButton::clicked, this,
            [this, id = account.id] { run(m_sale.flows().preBill(id, true)); });
    upper->addWidget(preBill);
    column->addLayout(buttons);
    return holder;
}

} // namespace norvan
