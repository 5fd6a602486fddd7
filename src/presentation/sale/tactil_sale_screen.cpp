#include "presentation/sale/tactil_sale_screen.h"

#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "presentation/cash/cash_entries.h"
#include "presentation/printing/print_warning_strip.h"
#include "presentation/printing/printing_entries.h"
#include "presentation/sale/actions_panel.h"
#include "presentation/sale/catalogue_panel.h"
#include "presentation/sale/keypad_panel.h"
#include "presentation/sale/sale_host.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/sale/ticket_panel.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/live_clock.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_feedback.h"
#include "presentation/window/terminal_window_menu_anchor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace norvan {
namespace {

QString optionText(MainContext& context, const char* key) {
    return TpvOperations(context.store()).tpvText(QString::fromLatin1(key));
}

constexpr int kBarSpacing = 10;

QLabel* yellowPill(QWidget* parent) {
    auto* pill = new QLabel(QStringLiteral("Fiscal no conectado"), parent);
    pill->setStyleSheet(themed(
        QStringLiteral("background: {notice}; color: {onNotice}; border-radius: 10px; padding: 2px 10px;")));
    return pill;
}

} // namespace

bool touchSaleLayout(MainContext& context) {
    return optionText(context, option::disposicionVenta) != QStringLiteral("clasica");
}

TactilSaleScreen::TactilSaleScreen(SaleHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_context(host.context()), m_sale(host.sale()) {
    setObjectName(QStringLiteral("tactil-sale"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("sale-top-bar"));
    m_topBar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(kBarSpacing);
    // As on the main screen's bar, the notice's check sits right after the business name, its
    // button's own margin being the gap.
    m_title = new QWidget(m_topBar);
    auto* title = new QHBoxLayout(m_title);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    m_business = new ElidedLabel(m_title);
    m_business->setObjectName(QStringLiteral("sale-business-name"));
    QFont bold = m_business->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    m_business->setFont(bold);
    title->addWidget(m_business, 1);
    m_feedback = new TerminalFeedback(&m_context.prompts(), m_title);
    title->addWidget(m_feedback);
    bar->addWidget(m_title, 1);
    m_fiscal = yellowPill(m_topBar);
    m_fiscal->setObjectName(QStringLiteral("sale-fiscal-top"));
    bar->addWidget(m_fiscal);
    m_serviceChip = new QLabel(QStringLiteral("Modo servicio"), m_topBar);
    m_serviceChip->setObjectName(QStringLiteral("sale-service-chip"));
    m_serviceChip->setStyleSheet(
        themed(QStringLiteral("border: 1px solid {mutedInk}; border-radius: 10px; padding: 2px 10px;")));
    bar->addWidget(m_serviceChip);
    m_administration = new QToolButton(m_topBar);
    m_administration->setObjectName(QStringLiteral("sale-administration"));
    m_administration->setIcon(symbolIcon(Symbol::administration, palette().color(QPalette::ButtonText)));
    m_administration->setToolTip(QStringLiteral("Administración"));
    m_administration->setMinimumHeight(44);
    connect(m_administration, &QToolButton::clicked, this,
            [this] { startMainFlow(m_context.adminLogin(), m_context.store().databasePath()); });
    bar->addWidget(m_administration);
    m_clock = new LiveClock([] { return QDateTime::currentDateTime(); }, m_topBar);
    m_clock->setObjectName(QStringLiteral("sale-clock"));
    bar->addWidget(m_clock);
    m_gap = new FixedButtonsGap(m_topBar);
    bar->addWidget(m_gap);
    column->addWidget(m_topBar);
    // The print strip lies over the bar's name and clock, which take no tap: in the column it
    // pushed the panels down and the keypad's keys from under the waiter's fingers.
    m_printWarnings = new PrintWarningStrip(m_context, m_topBar);
    m_printWarnings->hide();
    m_title->installEventFilter(this);
    m_gap->installEventFilter(this);

    m_closedCash = new QWidget(this);
    m_closedCash->setObjectName(QStringLiteral("sale-closed-cash"));
    m_closedCash->setAttribute(Qt::WA_StyledBackground);
    m_closedCash->setStyleSheet(themed(
        QStringLiteral("#sale-closed-cash { background: {chosenContainer}; color: {onChosenContainer}; }")));
    auto* cash = new QHBoxLayout(m_closedCash);
    cash->setContentsMargins(12, 4, 12, 4);
    cash->addWidget(
        new QLabel(QStringLiteral("Caja cerrada · indica el fondo inicial para empezar"), m_closedCash), 1);
    m_openCash = new QPushButton(QStringLiteral("Abrir caja"), m_closedCash);
    m_openCash->setObjectName(QStringLiteral("sale-open-cash"));
    connect(m_openCash, &QPushButton::clicked, this,
            [this] { startMainFlow(openCashDialog(m_context), m_context.store().databasePath()); });
    cash->addWidget(m_openCash);
    column->addWidget(m_closedCash);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("sale-body"));
    m_ticket = new TicketPanel(m_sale, m_body);
    m_keypad = new KeypadPanel(m_sale, m_body);
    m_catalogue = new CataloguePanel(m_sale, m_body);
    m_actions = new ActionsPanel(m_sale, m_body);
    // The strips above come and go (the closed cash opens): the body's panels follow its own size,
    // which the column sets a turn after the redraw that hid a strip.
    m_body->installEventFilter(this);
    column->addWidget(m_body, 1);

    auto* statusBar = new QWidget(this);
    statusBar->setFixedHeight(28);
    auto* status = new QHBoxLayout(statusBar);
    status->setContentsMargins(10, 0, 10, 0);
    m_status = new ElidedLabel(statusBar);
    m_status->setObjectName(QStringLiteral("sale-status"));
    status->setSpacing(16);
    status->addWidget(m_status, 1);
    // Whole at the right while the start is cut: the change is what the waiter reads with the
    // drawer open.
    m_lastSale = new QLabel(statusBar);
    m_lastSale->setObjectName(QStringLiteral("sale-last-sale"));
    m_lastSale->setTextFormat(Qt::PlainText);
    status->addWidget(m_lastSale);
    QLabel* fiscal = yellowPill(statusBar);
    fiscal->setObjectName(QStringLiteral("sale-fiscal-status"));
    status->addWidget(fiscal);
    column->addWidget(statusBar);

    m_sale.drawOn(
        this, [this] { redraw(); }, [this] { m_ticket->redraw(); });
    redraw();
}

void TactilSaleScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw();
}

bool TactilSaleScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::Resize)
        layoutBody();
    if ((watched == m_title || watched == m_gap) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placePrintWarnings();
    return QWidget::eventFilter(watched, event);
}

void TactilSaleScreen::redrawTopBar() {
    MainContext& context = m_context;
    const SaleTopBar layout = saleTopBar(window()->width());
    if (!m_anchor) {
        m_anchor = new TerminalWindowMenuAnchor(30, layout.menuLabel, m_topBar);
        m_anchorLabel = layout.menuLabel;
        static_cast<QHBoxLayout*>(m_topBar->layout())->insertWidget(0, m_anchor);
    }
    m_feedback->state().setBusy(context.busy());
    const SaleHost::Notices notices = m_host.notices();
    m_feedback->state().setNotice(notices.feedback);
    const QString business = context.data().businessName;
    m_business->setFullText(business);
    m_fiscal->setVisible(layout.fiscalPill);
    const bool service = context.store().session().service;
    m_serviceChip->setVisible(service && layout.serviceChip);
    m_administration->setVisible(service);
    m_administration->setEnabled(!context.busy());
    m_administration->setText(layout.administrationText ? QStringLiteral("Administración") : QString());
    m_administration->setToolButtonStyle(layout.administrationText ? Qt::ToolButtonTextBesideIcon
                                                                   : Qt::ToolButtonIconOnly);
    fitBusinessName(layout);
}

// The business name matters more to the staff than the menu's word beside its icon and the
// clock's full size: they give way first, as the employee's button does on the main screen's bar.
void TactilSaleScreen::fitBusinessName(const SaleTopBar& layout) {
    QFont clock = m_clock->font();
    clock.setBold(true);
    clock.setPointSize(layout.clockPoints);
    const auto clockWidth = [](const QFont& font) {
        return QFontMetricsF(font).horizontalAdvance(QStringLiteral("00:00:00"));
    };
    if (layout.clockFitted && clockWidth(clock) > 80)
        clock.setPointSizeF(layout.clockPoints * 80 / clockWidth(clock));
    auto* bar = static_cast<QHBoxLayout*>(m_topBar->layout());
    bar->setSpacing(kBarSpacing);
    m_business->ensurePolished();
    const int wanted = m_business->fontMetrics().horizontalAdvance(m_business->fullText()) + 1;
    const int menuWord = 6 + m_anchor->fontMetrics().horizontalAdvance(QStringLiteral("Menú"));
    // The room with the menu's icon alone and the clock at its size.
    int room =
        appBarRoom(*bar, width(), [this, menuWord, &clock, &clockWidth](QWidget* part) -> std::optional<int> {
            if (part == m_anchor)
                return m_anchor->sizeHint().width() - (m_anchorLabel ? menuWord : 0);
            if (part == m_title)
                return m_feedback->isHidden() ? 0 : m_feedback->sizeHint().width();
            if (part == m_clock)
                return int(std::ceil(clockWidth(clock)));
            return std::nullopt;
        });
    if (m_clock->isHidden()) // as though shown: hidden, it is counted by no one
        room -= int(std::ceil(clockWidth(clock))) + m_topBar->layout()->spacing();
    const bool label = layout.menuLabel && room - menuWord >= wanted;
    if (label != m_anchorLabel) {
        delete m_anchor;
        m_anchor = new TerminalWindowMenuAnchor(30, label, m_topBar);
        m_anchorLabel = label;
        static_cast<QHBoxLayout*>(m_topBar->layout())->insertWidget(0, m_anchor);
    }
    // Then the clock: smaller down to 70 %, and gone when even that leaves the name cut (the main
    // screen's bar has none).
    const double missing = wanted - room;
    const double natural = clockWidth(clock);
    if (missing > 0)
        clock.setPointSizeF(clock.pointSizeF() * std::max(natural * 0.7, natural - missing) / natural);
    m_clock->setFont(clock);
    m_clock->setVisible(missing <= natural * 0.3);
    // Last, the blank between the bar's parts: the check keeps its own margin and the fixed
    // buttons' gap its breathing room, so a name a few pixels short takes them rather than lose
    // its end beside a bar with room to spare.
    const int still = int(std::ceil(missing - natural)) - bar->spacing();
    if (m_clock->isVisible() || still <= 0)
        return;
    int shown = 0;
    for (int i = 0; i < bar->count(); ++i)
        shown += bar->itemAt(i)->widget() && !bar->itemAt(i)->widget()->isHidden() ? 1 : 0;
    if (shown > 1)
        bar->setSpacing(std::max(2, kBarSpacing - (still + shown - 2) / (shown - 1)));
}

// From the business name to the first control on the right (the administration's key in a
// service session, else the fixed buttons), the notice's check and the clock covered meanwhile.
void TactilSaleScreen::placePrintWarnings() {
    const int spacing = m_topBar->layout()->spacing();
    const int right = (!m_administration->isHidden() ? m_administration->x() : m_gap->x()) - spacing;
    // Beside ten fixed buttons at 1024 px two lines hold only the sentence's start. Its key is a
    // little taller than the bar: it reaches into the body's margin, above the panels.
    m_printWarnings->overlay(m_title->x(), right, m_topBar->height());
}

void TactilSaleScreen::layoutBody() {
    const bool compact = optionText(m_context, option::densidad) == QStringLiteral("compacta");
    const bool left = optionText(m_context, option::posicionBotones) == QStringLiteral("izquierda");
    const double width = m_body->width() - 12, height = m_body->height() - 12;
    const SaleColumns columns = saleColumns(width, height, compact);
    const int mainLeft = int(left ? 6 + columns.actions + 6 : 6);
    const int actionsLeft = int(left ? 6 : 6 + columns.main + 6);
    m_actions->setGeometry(actionsLeft, 6, int(columns.actions), int(height));
    m_ticket->setGeometry(mainLeft, 6, int(columns.ticket), int(columns.upper));
    m_keypad->setGeometry(mainLeft + int(columns.ticket) + 6, 6, int(columns.main - columns.ticket - 6),
                          int(columns.upper));
    const int lowerTop = 6 + int(columns.upper) + 6;
    m_catalogue->setFamiliesWidth(int(columns.families));
    m_catalogue->setGeometry(mainLeft, lowerTop, int(columns.main), int(height - columns.upper - 6));
}

void TactilSaleScreen::redraw() {
    MainContext& context = m_context;
    if (!context.signedIn())
        return;
    redrawTopBar();
    m_closedCash->setVisible(!context.data().shift);
    m_printWarnings->setVisible(PrintWarningStrip::wanted(context));
    placePrintWarnings();
    m_openCash->setEnabled(!context.busy());
    layoutBody();
    m_ticket->redraw();
    m_keypad->redraw();
    m_catalogue->redraw();
    m_actions->redraw();
    SaleStatusInputs inputs;
    const Employee& actor = *context.store().session().actor;
    inputs.employee = actor.alias.isEmpty() ? actor.name : actor.alias;
    inputs.service = context.store().session().service;
    if (context.data().shift)
        inputs.shiftOpenedAt = context.data().shift->openedAt;
    inputs.printJobs = context.data().printJobs;
    inputs.unprinted = unprintedPrints(context);
    inputs.backupUnchecked = m_host.notices().copiesUnchecked;
    inputs.showLastSale =
        TpvOperations(context.store()).tpvBool(QString::fromLatin1(option::mostrarUltimaVenta));
    inputs.lastSaleTotal = m_sale.tactil().lastSaleTotal;
    inputs.lastSaleChange = m_sale.tactil().lastSaleChange;
    inputs.lastSalePartial = m_sale.tactil().lastSalePartial;
    m_status->setFullText(saleStatusHead(inputs), saleStatusShorterHeads(inputs));
    const QString lastSale = saleStatusLastSale(inputs);
    m_lastSale->setText(lastSale);
    m_lastSale->setVisible(!lastSale.isEmpty());
}

} // namespace norvan
