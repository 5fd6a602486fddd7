/*
 * Shows the floor screen: the plan of the chosen zone, a strip of open accounts and a column of
 * actions, all read from PosAppState. The state's changed signal runs redraw, which updates the
 * plan in place but makes the strip's buttons and the whole actions column anew. A click either
 * changes the state's floor model directly or hands a coroutine to startMainFlow; the section
 * keeps no orders or rooms of its own, so it shows the result at the next redraw. The constructor
 * must have made the canvas, the strip and both rows before its closing redraw, which uses them
 * without a check.
 */
#include "presentation/main/floor_section.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "domain/labels.h"
#include "domain/money.h"
#include "domain/plural.h"
#include "domain/search_key.h"
#include "presentation/floor/floor_canvas.h"
#include "presentation/floor/floor_editor_entries.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/input/touch_text_entry.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/printing/print_jobs_model.h"
#include "presentation/prompts.h"
#include "presentation/prompts/text_sheet.h"
#include "presentation/sale/account_options.h"
#include "presentation/sale/sale_model.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/sheet_parts.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <tuple>

namespace norvan {
namespace {

// In pixels. The limit for the zone button's text is worked out from it too, so a change here
// moves both.
constexpr int kRailWidth = 84;

// The tip is also the accessible name, because the button has no text. It expands sideways to fill
// the rail or share a row; a caller that wants a square sets its own size policy afterwards.
QToolButton* iconButton(const QString& id, const QString& tip, const QIcon& icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(icon);
    button->setIconSize(QSize(26, 26));
    button->setMinimumSize(56, 56);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// "Cambiar de mesa" and "Unir mesas": the account is picked on the floor first.
void addTableMoves(PosAppState& state, QBoxLayout* column, QWidget* parent, bool compact) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // Both moves begin by picking an open account, so without orders the buttons stay in place but
    // cannot be pressed.
    const bool enabled = !state.busy() && !state.data().orders.isEmpty();
    const QList<std::pair<QString, QString>> moves{
        {QStringLiteral("move"), QStringLiteral("Cambiar de mesa")},
        {QStringLiteral("join"), QStringLiteral("Unir mesas")}};
    for (const auto& [key, tip] : moves) {
        auto* button = new QToolButton(parent);
        button->setObjectName(QStringLiteral("floor-") + key);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        // The compact form has room for one sign only; the tip and the accessible name keep the
        // words.
        button->setText(compact ? (key == QStringLiteral("move") ? QStringLiteral("⇄") : QStringLiteral("⧉"))
                                : tip);
        button->setMinimumSize(56, 56);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setEnabled(enabled);
        // The key is captured by value because the list of moves is gone by the time of a click.
        // The state is captured by reference and has to outlive `parent`, whose end also ends the
        // connection.
        QObject::connect(button, &QToolButton::clicked, parent, [&state, key] {
            startMainFlow(state.sale().accounts().moveFromFloor(key), state.store().databasePath());
        });
        if (compact)
            column->addWidget(button);
        else
            row->addWidget(button);
    }
    // In the compact form the buttons went straight into the column, so no layout ever took the
    // row over and it has to be deleted here. Otherwise addLayout passes it to the column.
    if (compact)
        delete row;
    else
        column->addLayout(row);
}

// The zones as a list of touch-size rows, like every other choice on the terminal.
QCoro::Task<void> chooseZone(PosAppState* state) {
    // The state can go away while the list is open, so it is reached through this pointer after
    // the wait.
    QPointer<PosAppState> self(state);
    // A copy on purpose: a reload during the wait may replace the state's rooms, and the chosen
    // index counts in the list as it was shown.
    const QList<Room> rooms = state->data().rooms;
    ChooseRequest choice;
    choice.title = QStringLiteral("Cambiar de zona");
    const std::optional<QString>& shown = state->floor().roomId();
    for (const Room& room : rooms) {
        // The size before the append is this room's own index: for the third room two options are
        // already in, so `current` becomes 2. When no zone is shown, `current` is left as it was.
        if (shown && room.id == *shown)
            choice.current = int(choice.options.size());
        choice.options.append(room.name);
    }
    const std::optional<int> chosen = co_await state->prompts().choose(std::move(choice));
    // No answer, or an index outside the copied list, leaves the zone as it is.
    if (self && chosen && *chosen >= 0 && *chosen < rooms.size())
        state->floor().selectRoom(rooms.at(*chosen).id);
}

// The circle fills all 14 px and has no outline, so the dot shows nothing but the given colour.
QIcon dotIcon(const QColor& color) {
    return paintedIcon(QSize(14, 14), 1, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(0, 0, 14, 14);
    });
}

// Returns a pointer into the caller's list, good only while that list lives unchanged, or null
// when no tariff has the id. Entries without a text "id" are passed over, so reading the string
// cannot throw for a wrong type.
const Json* tariffEntry(const QString& id, const QList<Json>& tariffs) {
    for (const Json& entry : tariffs) {
        const auto field = entry.find("id");
        if (field != entry.end() && field->is_string() &&
            QString::fromStdString(field->get<std::string>()) == id)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Makes what stays for the section's whole life. The account buttons and the actions column are
// left to redraw, which replaces them each time.
FloorSection::FloorSection(PosAppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("floor-section"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 8, 8, 8);
    m_row->setSpacing(6);
    m_planColumn = new QVBoxLayout;
    m_planColumn->setSpacing(8);
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("floor-plan-card"));
    // Holds the hint and the canvas one behind the other; redrawPlan chooses which of the two is
    // in front.
    m_planCard = new QStackedLayout(card);
    m_emptyPlan = new QLabel(QStringLiteral("Las cuentas de barra se aparcan aquí abajo."), card);
    m_emptyPlan->setObjectName(QStringLiteral("floor-empty-plan"));
    m_emptyPlan->setAlignment(Qt::AlignCenter);
    m_emptyPlan->setWordWrap(true);
    m_planCard->addWidget(m_emptyPlan);
    FloorViewOptions options;
    options.fitToView = true;
    options.leftAligned = true;
    m_canvas = new FloorCanvas(options, card);
    m_canvas->setObjectName(QStringLiteral("floor-canvas"));
    // The zoom buttons send their requests to this same view, so canvas and buttons meet in the
    // state's floor model and need not know each other.
    m_canvas->setController(&m_state.floor().view());
    // The context is filled at each call, so a tile gets the orders and the time of that moment.
    // Its pointers lead into the state's own data and are meant for this one call. The tariff
    // setting is the exception: it is the value redrawPlan last read.
    m_canvas->setTableBuilder([this](const DiningTable& table) {
        const MainScreenData& data = m_state.data();
        TileContext context;
        context.orders = &data.orders;
        context.rooms = &data.rooms;
        context.tariffs = &data.tariffs;
        context.tariffOnTables = m_tariffOnTables;
        context.neglectedMinutes = data.neglectedMinutes;
        context.now = m_state.store().timeSource()();
        context.primaryContainer = primaryContainer(palette());
        return tableTile(table, context);
    });
    connect(m_canvas, &FloorCanvas::tableTapped, this, [this](const QString& tableId) {
        startMainFlow(m_state.floor().tapTable(tableId), m_state.store().databasePath());
    });
    m_planCard->addWidget(m_canvas);
    m_planColumn->addWidget(card, 1);

    m_strip = new QScrollArea(this);
    // The cast holds because the object was created as a QScrollArea on the line above; the member
    // only has the base type.
    auto* stripScroll = static_cast<QScrollArea*>(m_strip);
    stripScroll->setObjectName(QStringLiteral("floor-accounts-strip"));
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setFixedHeight(72);
    // Lets the content grow to the width of the strip, so that the stretch after the last account
    // has room to take up and the buttons stay on the left.
    stripScroll->setWidgetResizable(true);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip is moved by dragging; the left button gesture makes that work with a mouse as well
    // as with touch that arrives as mouse events.
    QScroller::grabGesture(stripScroll->viewport(), QScroller::LeftMouseButtonGesture);
    auto* stripContent = new QWidget;
    m_stripRow = new QHBoxLayout(stripContent);
    m_stripRow->setContentsMargins(0, 0, 0, 0);
    m_stripRow->setSpacing(6);
    stripScroll->setWidget(stripContent);
    m_planColumn->addWidget(m_strip);
    m_row->addLayout(m_planColumn, 1);

    // Without a reload nothing else would turn a table red or move its minutes.
    m_minute = new QTimer(this);
    m_minute->setInterval(60000);
    // Only the tiles are made again each minute; the strip and the actions stay untouched, and
    // with them their scroll positions.
    connect(m_minute, &QTimer::timeout, m_canvas, &FloorCanvas::rebuildTiles);
    m_minute->start();
    connect(&m_state, &PosAppState::changed, this, &FloorSection::redraw);
    redraw();
}

// Each part reads the state for itself and uses nothing the others worked out, so any of them can
// be changed without regard to the order here.
void FloorSection::redraw() {
    redrawPlan();
    redrawStrip();
    redrawActions();
}

void FloorSection::redrawPlan() {
    const MainScreenData& data = m_state.data();
    // Without a chosen zone the id is empty. The loops below test for that first, so a table or
    // item whose own room id is empty does not match by accident.
    const QString roomId = m_state.floor().roomId().value_or(QString());
    QList<DiningTable> tables;
    for (const DiningTable& table : data.tables) {
        if (!roomId.isEmpty() && table.roomId == roomId)
            tables.append(table);
    }
    QList<FloorItem> items;
    for (const FloorItem& item : data.floorItems) {
        if (!roomId.isEmpty() && item.roomId == roomId)
            items.append(item);
    }
    // Items count as well as tables: a zone that has items but no tables yet shows its plan and
    // not the hint.
    const bool plan = !tables.isEmpty() || !items.isEmpty();
    // Read before the tiles are rebuilt, because the tile builder takes the value from the member.
    // Reading the store may throw, and this runs in a slot, which no exception may leave.
    try {
        m_tariffOnTables = TpvOperations(m_state.store()).tpvText(option::tarifaEnMesas);
    } catch (...) {
        m_tariffOnTables.clear(); // the badges follow the default until the next redraw
    }
    m_canvas->setFloor(roomId, tables, items);
    // Orders, minutes and the tariff setting are not among setFloor's arguments, so the tiles are
    // rebuilt explicitly to take them in.
    m_canvas->rebuildTiles();
    m_canvas->setTapsEnabled(!m_state.busy());
    // The cast gives both branches one type: FloorCanvas and QLabel pointers have no common type
    // the conditional could find alone.
    m_planCard->setCurrentWidget(plan ? static_cast<QWidget*>(m_canvas) : m_emptyPlan);
}

void FloorSection::redrawStrip() {
    const MainScreenData& data = m_state.data();
    // Depends on all open orders, not on the search result: a search without hits keeps the strip,
    // and with it the button that changes the search.
    m_strip->setVisible(!data.orders.isEmpty());
    // takeAt hands over the layout item but not its widget, so both are disposed of. The widget
    // goes later, since this redraw may have been set off by a click on that very button. The
    // closing stretch is an item without a widget.
    while (QLayoutItem* item = m_stripRow->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (data.orders.isEmpty())
        return;
    QWidget* content = m_stripRow->parentWidget();
    // An active search leaves accounts out of the strip, so the button tells it by its colour and
    // its tip.
    const bool filtered = !m_state.floor().search().isEmpty();
    auto* search = iconButton(QStringLiteral("floor-search"),
                              filtered ? QStringLiteral("Buscar cuenta · filtro activo")
                                       : QStringLiteral("Buscar cuenta"),
                              symbolIcon(Symbol::search, filtered ? palette().color(QPalette::Highlight)
                                                                  : palette().color(QPalette::ButtonText)),
                              content);
    // Undoes the sideways expansion iconButton sets, which would let this button take the room of
    // the accounts.
    search->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    search->setFixedSize(64, 64);
    connect(search, &QToolButton::clicked, this, &FloorSection::openSearch);
    m_stripRow->addWidget(search);
    // Only these buttons follow the search; the count and the pending sum in the actions panel
    // cover all orders.
    for (const TabOrder& order : m_state.floor().searchedAccounts()) {
        auto* button = new QToolButton(content);
        button->setObjectName(QStringLiteral("floor-account-") + order.id);
        button->setText(order.label + QLatin1Char('\n') + money(order.pending()) + QStringLiteral(" · ") +
                        accountChipState(order));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Its own style sheet: the window's would set the minimum size again when it polishes.
        const int width =
            std::max(140, button->fontMetrics().boundingRect(QRect(), 0, button->text()).width() + 32);
        button->setStyleSheet(
            QStringLiteral("QToolButton { min-width: %1px; min-height: 56px; }").arg(width));
        button->setEnabled(!m_state.busy());
        // The click comes after the loop has ended, so the handler keeps the id and no reference
        // to the order.
        const QString id = order.id;
        connect(button, &QToolButton::clicked, this, [this, id] { m_state.openSale(id); });
        m_stripRow->addWidget(button);
    }
    m_stripRow->addStretch();
}

void FloorSection::openSearch() {
    TerminalWindow* window = TerminalWindow::of(this);
    if (!window)
        return;
    TextDialogOptions options;
    options.title = QStringLiteral("Buscar cuenta");
    options.label = QStringLiteral("Cuenta o ubicación");
    options.initial = m_state.floor().search();
    // An empty text is a valid answer here: accepting it removes the filter.
    options.required = false;
    auto* sheet = new TextSheet(std::move(options));
    QPointer<FloorSection> self(this);
    // The filter follows each change of the text, so the strip can narrow while the sheet is still
    // open and nothing is left to apply on acceptance.
    connect(sheet->entry()->field(), &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.floor().setSearch(text); });
    // An invalid answer means the sheet closed without one, and the filter typed so far is
    // dropped. A valid answer needs no work, as the text changes have set it already. The section
    // may have been replaced meanwhile, hence the guarded pointer.
    window->navigator()->showSheet(sheet).then([self](const QVariant& answer) {
        if (self && !answer.isValid())
            self->m_state.floor().setSearch(QString());
    });
}

void FloorSection::redrawActions() {
    // Empty at the first redraw only. The old column leaves the layout at once, so the two never
    // share the row, but is deleted later because the click that led here may come from one of its
    // buttons.
    if (m_actions) {
        m_row->removeWidget(m_actions);
        m_actions->deleteLater();
    }
    m_actions = m_state.floor().compactActions() ? actionsRail() : actionsPanel();
    m_row->addWidget(m_actions);
}

// Rail and panel share this button under one object name; `compact` changes the text, its place by
// the icon and the least size, 56 by 72 against 170 by 64.
QWidget* FloorSection::quickBar(bool compact, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("floor-quick-bar"));
    button->setToolTip(QStringLiteral("Barra rápida"));
    button->setProperty("filled", true);
    button->setIcon(symbolIcon(Symbol::sale, themeColor(Role::onFilled)));
    button->setIconSize(QSize(24, 24));
    button->setText(compact ? QStringLiteral("Barra") : QStringLiteral("Barra rápida"));
    button->setToolButtonStyle(compact ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    button->setMinimumSize(compact ? QSize(56, 72) : QSize(170, 64));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // {onFilled} is filled in by themed before Qt sees the sheet, while palette(highlight) is
    // resolved by Qt from the widget's palette.
    button->setStyleSheet(
        themed(QStringLiteral("QToolButton { background: palette(highlight); color: {onFilled}; "
                              "border-radius: 12px; font-weight: bold; }")));
    button->setEnabled(!m_state.busy());
    connect(button, &QToolButton::clicked, this, [this] { m_state.navigation().goQuickBar(); });
    return button;
}

void FloorSection::addZoomButtons(QVBoxLayout* column, QWidget* parent) {
    const QColor ink = palette().color(QPalette::ButtonText);
    const QList<std::tuple<QString, QString, QIcon, FloorViewAction>> zooms{
        {QStringLiteral("floor-zoom-in"), QStringLiteral("Acercar plano"), symbolIcon(Symbol::plus, ink),
         FloorViewAction::zoomIn},
        {QStringLiteral("floor-zoom-out"), QStringLiteral("Alejar plano"), symbolIcon(Symbol::minus, ink),
         FloorViewAction::zoomOut},
        {QStringLiteral("floor-fit"), QStringLiteral("Ver todo el plano"), symbolIcon(Symbol::fitScreen, ink),
         FloorViewAction::fit}};
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (const auto& [id, tip, icon, action] : zooms) {
        auto* button = iconButton(id, tip, icon, parent);
        const FloorViewAction requested = action;
        // These buttons have no busy check, as they only change how the plan is viewed.
        connect(button, &QToolButton::clicked, this,
                [this, requested] { m_state.floor().view().request(requested); });
        if (m_state.floor().compactActions())
            column->addWidget(button);
        else
            row->addWidget(button);
    }
    if (!m_state.floor().compactActions())
        column->addLayout(row);
}

// The narrow form of the actions. The zones shrink to one button that opens a list, and the
// account count, the pending sum and the print notice are left to the panel.
QWidget* FloorSection::actionsRail() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("floor-actions-rail"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(kRailWidth);
    auto* rail = new QWidget;
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(6);
    auto* names =
        iconButton(QStringLiteral("floor-show-names"), QStringLiteral("Mostrar nombres de las acciones"),
                   symbolIcon(Symbol::expand, palette().color(QPalette::ButtonText)), rail);
    // Only the mode is stored; redrawActions reads it and builds the panel in place of this rail.
    connect(names, &QToolButton::clicked, this, [this] { m_state.floor().setCompactActions(false); });
    column->addWidget(names);
    column->addWidget(quickBar(true, rail));
    auto* bar = iconButton(QStringLiteral("floor-new-bar"), QStringLiteral("Cuenta de barra"),
                           symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)), rail);
    bar->setEnabled(!m_state.busy());
    connect(bar, &QToolButton::clicked, this,
            [this] { startMainFlow(m_state.newBar(), m_state.store().databasePath()); });
    column->addWidget(bar);

    const MainScreenData& data = m_state.data();
    // The floor's room id is optional, and an empty one equals no room's id, so the search then
    // ends at end() and the button says "Zona".
    const auto selected = std::find_if(data.rooms.begin(), data.rooms.end(), [this](const Room& room) {
        return room.id == m_state.floor().roomId();
    });
    auto* zone = new QToolButton(rail);
    zone->setObjectName(QStringLiteral("floor-zone-menu"));
    zone->setToolTip(QStringLiteral("Cambiar de zona"));
    const QString zoneName = selected == data.rooms.end() ? QStringLiteral("Zona") : selected->name;
    zone->setText(zone->fontMetrics().elidedText(zoneName, Qt::ElideRight, 2 * (kRailWidth - 12)));
    zone->setMinimumSize(56, 56);
    zone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    zone->setEnabled(!m_state.busy());
    connect(zone, &QToolButton::clicked, this,
            [this] { startMainFlow(chooseZone(&m_state), m_state.store().databasePath()); });
    column->addWidget(zone);
    addTableMoves(m_state, column, rail, true);
    // Someone who may not edit the floor does not get the button at all; being busy only disables
    // it.
    if (mayEditFloor(m_state)) {
        auto* edit = iconButton(QStringLiteral("floor-edit"), QStringLiteral("Editar salón"),
                                symbolIcon(Symbol::floor, palette().color(QPalette::ButtonText)), rail);
        edit->setEnabled(!m_state.busy());
        connect(edit, &QToolButton::clicked, this, [this] {
            startMainFlow(openFloorEditor(m_state, m_state.floor().roomId()), m_state.store().databasePath());
        });
        column->addWidget(edit);
    }
    column->addStretch();
    addZoomButtons(column, rail);
    // Set last, as QScrollArea wants the widget's layout in place before it takes the widget over.
    scroll->setWidget(rail);
    return scroll;
}

QWidget* FloorSection::actionsPanel() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("floor-actions-panel"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Takes 22 percent of the section within limits: 1024 px gives 225, 800 px gives 176 raised to
    // 196, and 1400 px gives 308 lowered to 260. The width is read when the panel is built, so a
    // resize shows at the next redraw.
    scroll->setFixedWidth(std::clamp(int(width() * 0.22), 196, 260));
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(8);
    auto* more = iconButton(QStringLiteral("floor-more-room"), QStringLiteral("Dar más espacio al plano"),
                            symbolIcon(Symbol::collapse, palette().color(QPalette::ButtonText)), panel);
    more->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(more, &QToolButton::clicked, this, [this] { m_state.floor().setCompactActions(true); });
    column->addWidget(more, 0, Qt::AlignRight);
    auto* title = new QLabel(QStringLiteral("Salón"), panel);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    column->addWidget(title);
    const MainScreenData& data = m_state.data();
    // Summed over every open order, whatever the strip's search leaves out.
    qint64 pending = 0;
    for (const TabOrder& order : data.orders)
        pending += order.pending();
    auto* count = new QLabel(countLabel(data.orders.size(), u"cuenta abierta", u"cuentas abiertas") +
                                 QStringLiteral(" · ") + money(pending) + QStringLiteral(" pendiente"),
                             panel);
    count->setObjectName(QStringLiteral("floor-open-count"));
    count->setWordWrap(true);
    column->addWidget(count);
    column->addWidget(quickBar(false, panel));
    auto* bar = sheetButton(QStringLiteral("Cuenta de barra"), QStringLiteral("floor-new-bar"), panel);
    bar->setEnabled(!m_state.busy());
    connect(bar, &QPushButton::clicked, this,
            [this] { startMainFlow(m_state.newBar(), m_state.store().databasePath()); });
    column->addWidget(bar);
    addTableMoves(m_state, column, panel, false);
    if (mayEditFloor(m_state)) {
        auto* edit = sheetButton(QStringLiteral("Editar salón"), QStringLiteral("floor-edit"), panel);
        edit->setEnabled(!m_state.busy());
        connect(edit, &QPushButton::clicked, this, [this] {
            startMainFlow(openFloorEditor(m_state, m_state.floor().roomId()), m_state.store().databasePath());
        });
        column->addWidget(edit);
    }
    auto* zones = new QLabel(QStringLiteral("Zonas"), panel);
    zones->setFont(bold);
    column->addWidget(zones);
    for (const Room& room : data.rooms) {
        // The tariff follows the zone's name only when it adds something. A zone "Terraza" with a
        // tariff "Terraza" shows the name once; with a tariff "Barra" it reads "Terraza · Barra".
        // Comparing search keys does this instead of a plain text comparison.
        const QString tariffId = room.effectiveTariff();
        const Json* entry = tariffEntry(tariffId, data.tariffs);
        const QString tariff = tariffDisplayName(tariffId, data.tariffs);
        const QString label = searchKey(room.name) == searchKey(tariff)
                                  ? room.name
                                  : room.name + QStringLiteral(" · ") + tariff;
        auto* button = sheetButton(label, QStringLiteral("floor-zone-") + room.id, panel);
        // fromRgba takes an unsigned value and keeps its alpha, so the colour must carry one or
        // the dot would be transparent. A tariff that is not in the list passes an empty Json, and
        // tariffColor settles the colour.
        button->setIcon(dotIcon(QColor::fromRgba(quint32(tariffColor(entry ? *entry : Json())))));
        // With no zone chosen the optional id equals none of them, and no button is marked.
        if (room.id == m_state.floor().roomId())
            button->setStyleSheet(
                themed(QStringLiteral("QPushButton { background: {chosenContainer}; border: 2px solid "
                                      "palette(highlight); border-radius: 12px; }")));
        const QString id = room.id;
        connect(button, &QPushButton::clicked, this, [this, id] { m_state.floor().selectRoom(id); });
        column->addWidget(button);
    }
    // Uncertain jobs and those sent to the backup are never sent again by themselves; failed ones
    // wait for the account's next send. Both are to be looked at.
    const bool uncertain = std::any_of(data.printJobs.begin(), data.printJobs.end(), [](const PrintJob& job) {
        return job.status == QStringLiteral("uncertain") || job.error.startsWith(QStringLiteral("RESPALDO:"));
    });
    const bool failed = PrintJobsModel::hasPrintWarnings(data.printJobs);
    // One notice serves both cases. When both hold, the uncertain wording wins, since it says that
    // nothing will be sent again without someone acting.
    if (uncertain || failed) {
        auto* notice =
            sheetButton(uncertain ? QStringLiteral("Impresión por revisar · no se reenvía sola")
                                  : QStringLiteral("Impresión por revisar · comandas sin imprimir"),
                        QStringLiteral("floor-print-review"), panel);
        notice->setFlat(true);
        connect(notice, &QPushButton::clicked, this, [this] {
            startMainFlow(m_state.goSection(QStringLiteral("Impresión")), m_state.store().databasePath());
        });
        column->addWidget(notice);
    }
    column->addStretch();
    addZoomButtons(column, panel);
    scroll->setWidget(panel);
    return scroll;
}

} // namespace norvan
