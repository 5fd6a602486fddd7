/*
 * Shows the floor plan on which an account is moved, joined to tables or chosen, with the
 * decisions left to TableMoveModel. Room chips, bar account chips and table taps change the model;
 * render() then writes its state into the pictograms, texts, bar chips, confirm button and tiles.
 * A change of room also needs showRoom(), which hands the canvas the tables of that room.
 * tapTable() is a coroutine, because a table with several accounts needs a question to the user
 * before one is picked. The page ends with finish() and the model's result, or with dismiss().
 */
#include "presentation/floor/table_move_page.h"

#include "domain/money.h"
#include "presentation/floor/floor_canvas.h"
#include "presentation/floor/table_pictogram.h"
#include "presentation/prompts.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {
namespace {

QString stateIcon(MoveTileState state) {
    switch (state) {
    case MoveTileState::home:
        return QStringLiteral("◎");
    case MoveTileState::free:
        return QStringLiteral("○");
    case MoveTileState::occupied:
        return QStringLiteral("●");
    case MoveTileState::joined:
        return QStringLiteral("∞");
    }
    return {};
}

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

const QColor kGrey = themeColor(Role::unknownTable);

// takeAt() hands over the item but leaves the widget to its parent, so both are removed here. The
// widget goes by deleteLater(), which means it lives on until control returns to the event loop
// and can still be found by name until then.
void clearRow(QHBoxLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

QLabel* glyph(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont big = label->font();
    big.setPointSize(24);
    label->setFont(big);
    return label;
}

// A chip grows to show its whole name and no further: the row's end stays free.
void capChipAtItsName(QPushButton* chip) {
    // Measures the accessible name and not the shown text, so that name must be set before this
    // call. A name 100 wide gives a limit of 148.
    chip->setMaximumWidth(chip->fontMetrics().horizontalAdvance(chip->accessibleName()) + 48);
}

} // namespace

TableMovePage::TableMovePage(TableMoveRequest request, Prompts& prompts, QWidget* parent)
    : Sheet(parent), m_model(std::move(request)), m_prompts(prompts) {
    setObjectName(QStringLiteral("tableMovePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(8);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 8, 0, 8);
    barRow->addWidget(sheetTitle(m_model.title(), bar), 1);
    barRow->addWidget(new FixedButtonsGap(bar));
    layout->addWidget(bar);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    header->setSpacing(10);
    m_from = new TablePictogram(QString(), kGrey, {}, 76, this);
    m_from->setObjectName(QStringLiteral("table-move-from"));
    header->addWidget(m_from);
    // A row of its own, so that render() can empty and refill it while the source pictogram stays.
    m_toRow = new QHBoxLayout;
    m_toRow->setSpacing(10);
    header->addLayout(m_toRow);
    auto* texts = new QVBoxLayout;
    m_explanation = new QLabel(this);
    m_explanation->setObjectName(QStringLiteral("table-move-explanation"));
    m_explanation->setWordWrap(true);
    QFont larger = m_explanation->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.2);
    larger.setWeight(QFont::DemiBold);
    m_explanation->setFont(larger);
    texts->addWidget(m_explanation);
    m_hint = sheetError(QStringLiteral("table-move-hint"), this);
    texts->addWidget(m_hint);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    auto* rooms = new QHBoxLayout;
    rooms->setContentsMargins(20, 0, 20, 0);
    for (const Room& room : m_model.request().rooms) {
        QPushButton* chip = sheetChip(room.name, QStringLiteral("table-move-room-") + room.id, this, 44);
        chip->setProperty("roomId", room.id);
        capChipAtItsName(chip);
        // The id is copied into the lambda, as room ends with the loop. A new room leaves the
        // chosen table and account as they are, so the choice survives a look at another room.
        connect(chip, &QPushButton::clicked, this, [this, id = room.id] {
            m_model.showRoom(id);
            showRoom();
            render();
        });
        rooms->addWidget(chip);
        m_roomChips.append(chip);
    }
    rooms->addSpacing(24);
    QList<MoveTileState> legend{MoveTileState::home, MoveTileState::free, MoveTileState::occupied};
    if (m_model.mode() == TableMoveMode::join)
        legend.append(MoveTileState::joined);
    const QStringList legendTexts{QStringLiteral("Esta mesa"), QStringLiteral("Libre"),
                                  QStringLiteral("Con cuenta"), QStringLiteral("Unida")};
    for (const MoveTileState state : legend) {
        // legendTexts must follow the order of MoveTileState, as the state's number is the index:
        // occupied is 2 and gives "Con cuenta".
        auto* entry = new QLabel(stateIcon(state) + QStringLiteral(" ") + legendTexts.at(int(state)), this);
        entry->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold;").arg(moveStateColor(state).name()));
        rooms->addWidget(entry);
    }
    rooms->addStretch();
    layout->addLayout(rooms);

    // Fitted, with its own zoom buttons: a table out of sight cannot be picked.
    FloorViewOptions options;
    options.fitToView = true;
    options.zoomButtons = true;
    m_canvas = new FloorCanvas(options, this);
    m_canvas->setObjectName(QStringLiteral("table-move-canvas"));
    // moveTile() describes a tile from the model's present state, so a change there needs
    // rebuildTiles() to be seen.
    m_canvas->setTableBuilder([this](const DiningTable& table) { return moveTile(table); });
    connect(m_canvas, &FloorCanvas::tableTapped, this,
            [this](const QString& id) { startMainFlow(tapTable(id), QString()); });
    auto* plan = new QHBoxLayout;
    plan->setContentsMargins(20, 0, 20, 0);
    plan->addWidget(m_canvas);
    layout->addLayout(plan, 1);

    const QList<TabOrder> barAccounts = m_model.barAccounts();
    // Only tables can be joined, so join mode offers no bar accounts.
    if (m_model.mode() != TableMoveMode::join && !barAccounts.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(20, 0, 20, 0);
        row->addWidget(new QLabel(QStringLiteral("Cuentas de barra:  "), this));
        for (const TabOrder& order : barAccounts) {
            QPushButton* chip =
                sheetChip(QStringLiteral("🍸 ") + order.label + QStringLiteral(" · ") + money(order.pending()),
                          QStringLiteral("table-move-bar-") + order.id, this, 44);
            chip->setProperty("orderId", order.id);
            capChipAtItsName(chip);
            connect(chip, &QPushButton::clicked, this, [this, id = order.id] {
                m_model.chooseBar(id);
                render();
            });
            row->addWidget(chip);
            m_barChips.append(chip);
        }
        row->addStretch();
        layout->addLayout(row);
    }

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(20, 0, 20, 0);
    // Fills m_confirm, which the icon below and render() use without a null check.
    actions->addLayout(sheetActions(
                           this, QStringLiteral("table-move"), QString(),
                           [this] {
                               if (m_model.ready())
                                   finish(QVariant::fromValue(m_model.result()));
                           },
                           &m_confirm),
                       1);
    // The arrow stands for a further step after this page; moving and joining are settled by the
    // confirm itself.
    const bool arrow = m_model.mode() == TableMoveMode::units || m_model.mode() == TableMoveMode::source;
    m_confirm->setIcon(symbolIcon(arrow ? Symbol::forward : Symbol::confirm, themeColor(Role::onFilled)));
    layout->addLayout(actions);
    showRoom();
    render();
}

// A selected table keeps its state's colour and is told apart by a tick and a border of 6. A free
// table not chosen gets a fill at 0.18, a border of 3 at 0.6 and the lines "○", its name and
// "Libre".
TableTile TableMovePage::moveTile(const DiningTable& table) const {
    const MoveTile move = m_model.tile(table);
    const QColor color = moveStateColor(move.state);
    TableTile tile;
    tile.fill = withAlpha(color, 0.18);
    const bool strong =
        move.selected || move.state == MoveTileState::joined || move.state == MoveTileState::home;
    tile.borderColor = strong ? color : withAlpha(color, 0.6);
    tile.borderWidth = move.selected ? 6 : 3;
    tile.lines.append(
        TableTileLine{move.selected ? QStringLiteral("✔") : stateIcon(move.state), QFont::Bold, 16, color});
    tile.lines.append(TableTileLine{table.name, QFont::Black, 14});
    tile.lines.append(TableTileLine{move.caption, QFont::Bold, 12, color});
    return tile;
}

// Hands the canvas the tables and items of the model's room and marks its chip. It does not
// refresh texts or choices, so callers follow it with render().
void TableMovePage::showRoom() {
    const QString roomId = m_model.roomId().value_or(QString());
    m_canvas->setFloor(roomId, m_model.tablesShown(), m_model.floorItemsShown());
    for (QPushButton* chip : std::as_const(m_roomChips))
        setChipChosen(chip, chip->property("roomId").toString() == roomId);
}

// tableId is taken by value because the coroutine may resume after the signal's argument is gone.
QCoro::Task<void> TableMovePage::tapTable(QString tableId) {
    // While a question is open another tap is ignored, so two questions cannot overlap; once the
    // page has answered, taps do nothing.
    if (m_choosing || answered())
        co_return;
    const QList<TabOrder> several = m_model.tap(tableId);
    // Drawn before the question, so a cleared hint or a pick made by tap() shows at once.
    render();
    if (several.isEmpty())
        co_return;
    ChooseRequest choice;
    choice.title = QStringLiteral("Cuentas de ") + m_model.tableName(tableId);
    for (const TabOrder& order : several)
        choice.options.append(order.label + QStringLiteral(" · ") + money(order.pending()));
    // The page can be destroyed while the question waits. Resuming then must not touch any member,
    // not even m_choosing, before this pointer is checked.
    const QPointer<TableMovePage> self(this);
    m_choosing = true;
    const std::optional<int> chosen = co_await m_prompts.choose(std::move(choice));
    if (!self)
        co_return;
    m_choosing = false;
    // The options were added in the order of several, so the answer is an index into it: 1 picks
    // the second account. A dismissed question keeps the earlier choice.
    if (chosen && *chosen >= 0 && *chosen < several.size())
        m_model.pick(tableId, several.at(*chosen).id);
    render();
}

void TableMovePage::render() {
    const TableMoveMode mode = m_model.mode();
    const TabOrder* target = m_model.target();
    // In source mode the left pictogram stands for the account to be found, grey until one is
    // chosen, and the row to its right stays empty.
    if (mode == TableMoveMode::source)
        m_from->set(target ? target->label : QString(), target ? moveStateColor(MoveTileState::home) : kGrey);
    else
        m_from->set(m_model.tableName(m_model.homeTableId().value_or(QString())),
                    moveStateColor(MoveTileState::home));
    clearRow(m_toRow);
    if (mode == TableMoveMode::join) {
        for (const QString& id : m_model.joined()) {
            m_toRow->addWidget(glyph(QStringLiteral("+"), this));
            m_toRow->addWidget(new TablePictogram(m_model.tableName(id),
                                                  moveStateColor(MoveTileState::joined), {}, 76, this));
        }
        // With nothing joined a grey "?" holds the place where a table would go.
        if (m_model.joined().isEmpty()) {
            m_toRow->addWidget(glyph(QStringLiteral("+"), this));
            m_toRow->addWidget(new TablePictogram(QString(), kGrey, QStringLiteral("?"), 76, this));
        }
    } else if (mode != TableMoveMode::source) {
        m_toRow->addWidget(glyph(QStringLiteral("→"), this));
        QString label;
        QColor color = kGrey;
        // An account wins over the table it sits at, so a table in use shows the account's label;
        // a chosen table without a target is a free one.
        if (target) {
            label = target->label;
            color = moveStateColor(MoveTileState::occupied);
        } else if (m_model.chosenTableId()) {
            label = m_model.tableName(*m_model.chosenTableId());
            color = moveStateColor(MoveTileState::free);
        }
        auto* to = new TablePictogram(label, color, QStringLiteral("?"), 76, this);
        to->setObjectName(QStringLiteral("table-move-to"));
        m_toRow->addWidget(to);
    }
    m_explanation->setText(m_model.explanation());
    m_hint->setText(m_model.hint());
    m_hint->setVisible(!m_model.hint().isEmpty());
    // With no account chosen the optional equals no id, so no chip is marked, as after a tap on a
    // free table.
    for (QPushButton* chip : std::as_const(m_barChips))
        setChipChosen(chip, m_model.chosenOrderId() == chip->property("orderId").toString());
    m_confirm->setText(m_model.confirmLabel());
    m_confirm->setEnabled(m_model.ready());
    m_canvas->rebuildTiles();
}

void TableMovePage::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Window));
}

void TableMovePage::closeEvent(QCloseEvent* event) {
    // Navigation closing the page is its "Cancelar".
    dismiss();
    event->accept();
}

} // namespace norvan
