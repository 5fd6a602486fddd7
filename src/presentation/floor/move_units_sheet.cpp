#include "presentation/floor/move_units_sheet.h"

#include "presentation/floor/table_move_model.h"
#include "presentation/floor/table_pictogram.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {

// The request is moved into the model, so the body reads names and lines through m_model; the
// parameter is spent by then.
MoveUnitsSheet::MoveUnitsSheet(MoveUnitsRequest request, QWidget* parent)
    : Sheet(parent), m_model(std::move(request)) {
    setObjectName(QStringLiteral("moveUnitsSheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 8, 0, 8);
    barRow->addWidget(sheetTitle(QStringLiteral("¿Qué se pasa?"), bar), 1);
    barRow->addWidget(new FixedButtonsGap(bar));
    layout->addWidget(bar);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    header->setSpacing(12);
    header->addWidget(
        new TablePictogram(m_model.request().sourceName, moveStateColor(MoveTileState::home), {}, 76, this));
    auto* arrow = new QLabel(QStringLiteral("→"), this);
    QFont big = arrow->font();
    big.setPointSize(24);
    arrow->setFont(big);
    header->addWidget(arrow);
    // A free target is drawn in the free colour and gets an extra sentence below, because passing
    // units there opens an account.
    const bool free = m_model.request().targetFree;
    header->addWidget(new TablePictogram(m_model.request().targetName,
                                         moveStateColor(free ? MoveTileState::free : MoveTileState::occupied),
                                         {}, 76, this));
    QString explanation = QStringLiteral("Toca + en lo que se pasa: los extras de un plato van con él. Lo "
                                         "cobrado se queda en la cuenta original y cocina no recibe nada "
                                         "repetido.");
    if (free)
        explanation += QStringLiteral(" ") + m_model.request().targetName +
                       QStringLiteral(" está libre: abre su cuenta con lo que pases.");
    header->addWidget(sheetText(explanation, QStringLiteral("move-units-explanation"), this), 1);
    layout->addLayout(header);

    // Has no parent here because setWidget() below makes the scroll area its owner.
    auto* content = new QWidget;
    QVBoxLayout* column = contentColumn(content, 8);
    for (const OrderLine& line : m_model.lines()) {
        auto* card = new QFrame(content);
        // render() selects the card by this name in its style sheet, so each card needs its own.
        card->setObjectName(QStringLiteral("move-units-card-") + line.id);
        auto* stack = new QVBoxLayout(card);
        stack->setContentsMargins(14, 8, 14, 8);
        stack->setSpacing(4);
        addRow(line, false, card, stack);
        // Extras sit under their dish: most simply follow it, so they show what goes along.
        for (const OrderLine& extra : m_model.extrasOf(line))
            addRow(extra, true, card, stack);
        column->addWidget(card);
    }
    column->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(20, 0, 20, 0);
    middle->addWidget(scroll);
    layout->addLayout(middle, 1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(20, 0, 20, 0);
    QPushButton* everything =
        sheetButton(QStringLiteral("Pasar todo"), QStringLiteral("move-units-everything"), this);
    everything->setFocusPolicy(Qt::NoFocus);
    connect(everything, &QPushButton::clicked, this, [this] {
        m_model.everything();
        render();
    });
    actions->addWidget(everything);
    // sheetActions() writes the confirm button into m_confirm, which the icon and render() below
    // use without a null check, so this call must precede both.
    actions->addLayout(sheetActions(
                           this, QStringLiteral("move-units"), QString(),
                           [this] {
                               // Asked again when the callback runs, so finish() gets a result
                               // only if the model allows one.
                               if (m_model.confirmEnabled())
                                   finish(QVariant::fromValue(m_model.result()));
                           },
                           &m_confirm),
                       1);
    m_confirm->setIcon(symbolIcon(Symbol::forward, themeColor(Role::onFilled)));
    layout->addLayout(actions);
    render();
}

void MoveUnitsSheet::addRow(const OrderLine& line, bool extra, QFrame* card, QVBoxLayout* stack) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(extra ? 24 : 0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    // A quick extra is stored named "+ Queso · Tortilla"; another extra gets the mark here.
    const bool marked = !extra || line.name.startsWith(QLatin1Char('+'));
    // An extra stored as "+ Queso" stays as it is, while one named "Queso" is shown as "+ Queso";
    // a dish keeps its name.
    auto* name = new QLabel(marked ? line.name : QStringLiteral("+ ") + line.name, card);
    QFont bold = name->font();
    bold.setBold(!extra);
    name->setFont(bold);
    texts->addWidget(name);
    texts->addWidget(sheetText(extra ? m_model.extraDetail(line) : m_model.lineDetail(line),
                               QStringLiteral("move-units-detail-") + line.id, card));
    row->addLayout(texts, 1);
    auto* count = new QLabel(card);
    count->setObjectName(QStringLiteral("move-units-count-") + line.id);
    count->setAlignment(Qt::AlignCenter);
    count->setMinimumWidth(56);
    QFont heavy = count->font();
    heavy.setPointSize(extra ? 16 : 22);
    heavy.setWeight(extra ? QFont::Bold : QFont::Black);
    count->setFont(heavy);
    QPushButton* less =
        stepperKey(false, QStringLiteral("move-units-less-") + line.id, QStringLiteral("Una menos"), card);
    QPushButton* more =
        stepperKey(true, QStringLiteral("move-units-more-") + line.id, QStringLiteral("Una más"), card);
    QPushButton* all = sheetButton(QStringLiteral("Todo"), QStringLiteral("move-units-all-") + line.id, card);
    all->setFocusPolicy(Qt::NoFocus);
    // The line is captured by value: the parameter is a reference that may end with the caller's
    // loop, while the keys live on with the card.
    connect(less, &QPushButton::clicked, this, [this, line] {
        m_model.less(line);
        render();
    });
    connect(more, &QPushButton::clicked, this, [this, line] {
        m_model.more(line);
        render();
    });
    connect(all, &QPushButton::clicked, this, [this, line] {
        m_model.all(line);
        render();
    });
    // Hidden keys keep their room, so every count stands in one column. An extra that follows
    // its dish has nothing to tap; none has "Todo" (its dish's "Todo" takes it whole).
    const bool steppers = !extra || m_model.extraAsked(line);
    for (QPushButton* key : {less, more, all}) {
        QSizePolicy policy = key->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        key->setSizePolicy(policy);
        key->setVisible(key == all ? !extra : steppers);
    }
    row->addWidget(less);
    row->addWidget(count);
    row->addWidget(more);
    row->addWidget(all);
    // Null less and more tell render() to leave the keys alone; a null card keeps an extra from
    // styling the card, which its dish's row already does.
    Row entry{line, extra ? nullptr : card, steppers ? less : nullptr, count, steppers ? more : nullptr};
    stack->addLayout(row);
    m_rows.append(entry);
}

// Refreshes all rows and not just the tapped one, since a change to a dish can also change the
// extras that follow it.
void MoveUnitsSheet::render() {
    QColor tint = moveStateColor(MoveTileState::occupied);
    tint.setAlphaF(0.14);
    for (const Row& row : std::as_const(m_rows)) {
        const qint64 chosen = m_model.chosen(row.line.id);
        if (row.less)
            row.less->setEnabled(m_model.canLess(row.line));
        if (row.more)
            row.more->setEnabled(m_model.canMore(row.line));
        row.count->setText(QString::number(chosen));
        if (!row.card)
            continue;
        // The name in the selector keeps the border off the labels inside, as QLabel is a QFrame
        // too. Both values go into one arg() call, so a % in the name is not taken for a
        // placeholder. HexArgb keeps the tint's alpha, which the plain name() would drop.
        row.card->setStyleSheet(
            themed(QStringLiteral(
                       "QFrame#%1 { border-radius: 12px; background: %2; border: 1px solid {divider}; }"))
                .arg(row.card->objectName(),
                     chosen > 0 ? tint.name(QColor::HexArgb) : QStringLiteral("transparent")));
    }
    m_confirm->setText(m_model.confirmLabel());
    m_confirm->setEnabled(m_model.confirmEnabled());
}

// Fills the whole page with the window colour instead of calling the base class's painting.
void MoveUnitsSheet::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

void MoveUnitsSheet::closeEvent(QCloseEvent* event) {
    // Navigation closing the page is its "Cancelar".
    dismiss();
    event->accept();
}

} // namespace norvan
