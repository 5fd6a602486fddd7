/*
 * Builds the window of a signed-in employee: the app bar, the status and notice strips, and an
 * area with the current section and its rail or bottom bar. redraw settles the section, derives
 * the layout from the width, refreshes the bar, rebuilds the area only if one of the remembered
 * m_built values differs, and then sets the strips. A resize runs all of it, while the platform
 * and fixed-button signals refresh the bar alone. Nothing is drawn without a session actor, which
 * the bar reads unchecked. The closed-cash strip is carried over from one area to the next.
 */
#include "presentation/main/main_frame.h"

#include "presentation/cash/cash_entries.h"
#include "presentation/catalogue/catalogue_section.h"
#include "presentation/documents/documents_entries.h"
#include "presentation/shell/pos_app_notifiers.h"

#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "presentation/configuration/configuration_section.h"
#include "presentation/main/cash_section.h"
#include "presentation/main/floor_section.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/platform_service.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/main/section_navigation.h"
#include "presentation/main/session_watch.h"
#include "presentation/main/terminal_services.h"
#include "presentation/platform/platform_entries.h"
#include "presentation/printing/print_section.h"
#include "presentation/printing/print_warning_strip.h"
#include "presentation/reports/report_panel.h"
#include "presentation/sale/classic_sale_screen.h"
#include "presentation/sale/tactil_sale_screen.h"
#include "presentation/shell/access_scope.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/fixed_buttons_gap.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_feedback.h"
#include "presentation/window/terminal_window.h"
#include "presentation/window/terminal_window_menu_anchor.h"
#include "services/platform/platform_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace norvan {
namespace {

// The round initial of the signed-in employee in the employee's colour.
QIcon avatar(const Employee& employee) {
    return paintedIcon(QSize(28, 28), 1, [&](QPainter& painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(quint32(employee.color)));
        painter.drawEllipse(0, 0, 28, 28);
        // The alias comes before the name, and the first character of whichever is used becomes
        // the initial; with both empty the circle shows "?".
        const QString source = employee.alias.isEmpty() ? employee.name : employee.alias;
        QFont font = painter.font();
        font.setPointSize(13);
        painter.setFont(font);
        painter.setPen(themeColor(Role::onFilled));
        painter.drawText(QRect(0, 0, 28, 28), Qt::AlignCenter,
                         source.isEmpty() ? QStringLiteral("?") : source.left(1).toUpper());
    });
}

// A sentence over the full width, hidden until there is one.
QLabel* noticeStrip(const QString& id, QWidget* parent) {
    auto* strip = new QLabel(parent);
    strip->setObjectName(id);
    // Plain text keeps a message with angle brackets from being read as markup.
    strip->setTextFormat(Qt::PlainText);
    strip->setWordWrap(true);
    strip->setContentsMargins(12, 4, 12, 4);
    strip->hide();
    return strip;
}

} // namespace

// Creates the widgets that last as long as the frame. Their texts, states and visibility mostly
// come from redraw, and the section area does not exist until the first redraw with an employee
// signed in.
MainFrame::MainFrame(PosAppState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("main-frame"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("main-app-bar"));
    bar->setMinimumHeight(64);
    m_appBar = new QHBoxLayout(bar);
    m_appBar->setContentsMargins(12, 4, 8, 4);
    m_appBar->setSpacing(10);
    // The notice's check sits right after the business name: its button's own margin around the
    // icon is the gap, and the name keeps the room a second one would take.
    m_title = new QWidget(bar);
    m_title->setObjectName(QStringLiteral("main-title"));
    auto* title = new QHBoxLayout(m_title);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    m_business = new ElidedLabel(m_title);
    m_business->setObjectName(QStringLiteral("main-business-name"));
    QFont businessFont = m_business->font();
    businessFont.setBold(true);
    businessFont.setPointSizeF(businessFont.pointSizeF() * 1.2);
    m_business->setFont(businessFont);
    // The stretch lets the name take what the check leaves; an elided label can shrink where a
    // plain one would push the bar wider.
    title->addWidget(m_business, 1);
    m_feedback = new TerminalFeedback(&state.prompts(), m_title);
    title->addWidget(m_feedback);
    m_appBar->addWidget(m_title, 1);
    // Only where an installer can be started: elsewhere nothing could be done with the offer.
    m_update = new QToolButton(bar);
    m_update->setObjectName(QStringLiteral("startup-update-available"));
    m_update->setMinimumSize(56, 56);
    m_update->setIconSize(QSize(28, 28));
    // Hidden until redrawAppBar finds an update on offer.
    m_update->hide();
    PlatformService& platform = m_state.services().platform();
    // The login is handed over as a callable, so it is asked for only if openOfferedUpdate calls
    // it. The platform service is held by reference and must outlive this frame.
    connect(m_update, &QToolButton::clicked, this, [this, &platform] {
        PosAppState* state = &m_state;
        startMainFlow(openOfferedUpdate(*state, platform, [state] { return state->adminLogin(); }),
                      state->store().databasePath());
    });
    m_appBar->addWidget(m_update);
    connect(&platform, &PlatformService::changed, m_update, [this] {
        // redrawAppBar dereferences the actor, and this signal can arrive while nobody is signed
        // in. The bar uses only the flags that depend on the screen width, so the same width
        // serves for both arguments.
        if (m_state.store().session().actor)
            redrawAppBar(FrameLayout::at(width(), width()));
    });
    // The fixed buttons take their room after the first layout: the names share what is left.
    connect(&PosAppNotifiers::instance(), &PosAppNotifiers::fixedShownChanged, this, [this] {
        if (m_state.store().session().actor)
            redrawAppBar(FrameLayout::at(width(), width()));
    });
    m_administration = new QToolButton(bar);
    m_administration->setObjectName(QStringLiteral("open-administration"));
    m_administration->setIcon(symbolIcon(Symbol::administration, palette().color(QPalette::ButtonText)));
    m_administration->setMinimumSize(56, 56);
    connect(m_administration, &QToolButton::clicked, this,
            [this] { startMainFlow(m_state.adminLogin(), m_state.store().databasePath()); });
    m_appBar->addWidget(m_administration);
    m_employee = new QToolButton(bar);
    m_employee->setObjectName(QStringLiteral("active-waiter"));
    m_employee->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_employee->setIconSize(QSize(28, 28));
    m_employee->setMinimumHeight(56);
    connect(m_employee, &QToolButton::clicked, this, [this] {
        startMainFlow(m_state.sessionWatch().switchEmployee(), m_state.store().databasePath());
    });
    m_appBar->addWidget(m_employee);
    // Last in the bar, so it keeps the right end free for the window's fixed buttons.
    m_gap = new FixedButtonsGap(bar);
    m_appBar->addWidget(m_gap);
    m_column->addWidget(bar);

    auto* status = new QLabel(this);
    // Captures the label itself and not the frame's member, as there is none. The label is also
    // the connection's context, so the updates end with it.
    const auto followPlatform = [status, &platform] {
        status->setText(QStringLiteral("Fiscal no conectado · Datos guardados en este ordenador · ") +
                        platform.status());
    };
    // The signal tells of later changes only, so the first text has to be set by hand.
    followPlatform();
    connect(&platform, &PlatformService::changed, status, followPlatform);
    status->setObjectName(QStringLiteral("main-status-strip"));
    status->setTextFormat(Qt::PlainText);
    status->setContentsMargins(12, 4, 12, 4);
    status->setStyleSheet(themed(QStringLiteral("background: {status}; color: {onStatus};")));
    QFont statusFont = status->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 0.85);
    status->setFont(statusFont);
    m_column->addWidget(status);

    // The print strip lies over the bar's name, as the sale's does: in the column it pushed the
    // rail and the tables down under the waiter's finger while it showed.
    m_printWarnings = new PrintWarningStrip(state, bar);
    m_printWarnings->hide();
    // The layout can move or resize the title and the gap without a redraw, and the strip's edges
    // are taken from them.
    m_title->installEventFilter(this);
    m_gap->installEventFilter(this);

    // The strips above the section, in this order; each shows only while it has something to say.

    m_closedCash = new QWidget(this);
    m_closedCash->setObjectName(QStringLiteral("main-closed-cash"));
    m_closedCash->setAttribute(Qt::WA_StyledBackground);
    auto* cashRow = new QHBoxLayout(m_closedCash);
    cashRow->setContentsMargins(12, 4, 12, 4);
    cashRow->setSpacing(10);
    m_closedCashIcon = new QLabel(m_closedCash);
    cashRow->addWidget(m_closedCashIcon);
    auto* cashText =
        new QLabel(QStringLiteral("Caja cerrada · indica el fondo inicial para empezar"), m_closedCash);
    cashText->setObjectName(QStringLiteral("main-closed-cash-text"));
    cashText->setWordWrap(true);
    cashRow->addWidget(cashText, 1);
    m_openCash = new QPushButton(QStringLiteral("Abrir caja"), m_closedCash);
    m_openCash->setObjectName(QStringLiteral("main-open-cash"));
    connect(m_openCash, &QPushButton::clicked, this,
            [this] { startMainFlow(openCashDialog(m_state), m_state.store().databasePath()); });
    cashRow->addWidget(m_openCash);
    m_closedCash->hide(); // placed beside the rail by buildSectionArea

    m_handheldNotice = noticeStrip(QStringLiteral("main-handheld-notice"), this);
    m_handheldNotice->setFont(statusFont);
    m_column->addWidget(m_handheldNotice);
    m_backupNotice = noticeStrip(QStringLiteral("main-backup-notice"), this);
    m_backupNotice->setContentsMargins(12, 6, 12, 6);
    m_column->addWidget(m_backupNotice);
}

// Only watches. The event goes on to the base class, so the title and the gap still handle their
// own moves and resizes.
bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_title || watched == m_gap) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placePrintWarnings();
    return QWidget::eventFilter(watched, event);
}

// From the business name to the first control on its right but the employee's button, which the
// fixed «PIN» repeats: the notice's check and that button are covered meanwhile. Beside ten fixed
// buttons at 1024 px the name alone leaves too little for the strip's words and its key.
void MainFrame::placePrintWarnings() {
    // isHidden asks whether the strip itself was hidden, not whether it is on screen, so it can be
    // placed before the window is first shown.
    if (m_printWarnings->isHidden())
        return;
    // Starts at the gap and moves left to the nearest control that is shown. With the title at
    // 100, the gap at 900, administration at 760 and no update button, a spacing of 10 gives a
    // strip from 100 to 750. All of these positions count from the bar's left edge.
    int right = m_gap->x();
    for (QWidget* control : {static_cast<QWidget*>(m_update), static_cast<QWidget*>(m_administration)})
        if (!control->isHidden())
            right = std::min(right, control->x());
    m_printWarnings->overlay(m_title->x(), right - m_appBar->spacing(), m_title->parentWidget()->height());
}

// The layout flags depend on the width, so a resize goes through the whole redraw; the area is
// rebuilt only when a flag it uses changes.
void MainFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    redraw();
}

void MainFrame::redraw() {
    if (!m_state.store().session().actor)
        return;
    const QStringList names = m_state.navigation().sectionNames();
    // Settled against the sections on offer now, before anything is compared or built, since the
    // layout and the body below both depend on the result.
    const QString section = m_state.navigation().settleSection(names);
    // With one width for both arguments exactly one of rail and bottom bar is set: 1024 px gives
    // the rail, 800 px the bottom bar.
    FrameLayout layout = FrameLayout::at(width(), width());
    // The touch sale covers the whole window with bars of its own.
    const bool touchSale = section == PosAppState::venta && touchSaleLayout(m_state);
    // Salón has actions of its own instead; the fixed buttons reach the sections from it.
    if (touchSale || section == PosAppState::salon)
        layout.rail = layout.bottomBar = false;
    // The bar and the status strip have no members and are found by the names the constructor gave
    // them; renaming either there without changing it here would leave a null pointer to call on.
    for (const QString& id : {QStringLiteral("main-app-bar"), QStringLiteral("main-status-strip")})
        findChild<QWidget*>(id)->setVisible(!touchSale);
    redrawAppBar(layout);
    // An unchanged area is kept, and with it whatever the section's widgets hold, such as scroll
    // positions. Going from 1024 to 900 px keeps the rail and so the body; going on to 840 px
    // swaps the rail for the bottom bar and builds a new one.
    if (!m_area || names != m_builtNames || section != m_builtSection || layout.rail != m_builtRail ||
        layout.bottomBar != m_builtBottom || touchSale != m_builtTouchSale) {
        // Has to be set before the build, because sectionBody reads it to choose the sale screen.
        // buildSectionArea stores the other remembered values itself.
        m_builtTouchSale = touchSale;
        buildSectionArea(layout, names, section);
    }
    redrawStrips(section);
    // Comes after redrawStrips, which may just have shown both; the touch sale leaves no place for
    // them.
    if (touchSale) {
        m_closedCash->hide();
        m_printWarnings->hide();
    }
    for (QWidget* button : std::as_const(m_sectionButtons))
        button->setEnabled(!m_state.busy());
}

void MainFrame::redrawAppBar(const FrameLayout& layout) {
    // The label is fixed when the anchor is made, so crossing the width where it appears needs a
    // new anchor. It goes in at index 0, left of the business name.
    if (!m_anchor || m_anchorLabel != layout.menuLabel) {
        delete m_anchor;
        m_anchor = new TerminalWindowMenuAnchor(30, layout.menuLabel, m_title->parentWidget());
        m_anchorLabel = layout.menuLabel;
        m_appBar->insertWidget(0, m_anchor);
    }
    m_business->setFullText(m_state.data().businessName);
    m_feedback->state().setBusy(m_state.busy());
    m_feedback->state().setNotice(m_state.feedback());

    // There may be no controller, or a stopped one; the order of the tests keeps it from being
    // asked for an update in either case.
    const PlatformController* platform = m_state.services().platform().controller();
    const bool offered =
        runningPackageKind() && platform && !platform->stopped() && platform->availableUpdate();
    m_update->setVisible(offered);
    m_update->setEnabled(!m_state.busy());
    if (offered) {
        m_update->setIcon(symbolIcon(Symbol::updateBadge, palette().color(QPalette::ButtonText)));
        m_update->setToolTip(QStringLiteral("Actualización ") + platform->availableUpdate()->version() +
                             QStringLiteral(" disponible"));
    }

    PosStore& store = m_state.store();
    // Shown for a service session or an owner working as manager; for others the button is absent,
    // not just disabled.
    const bool administration = store.session().service || store.session().ownerWorkingAsManager();
    m_administration->setVisible(administration);
    m_administration->setEnabled(!m_state.busy());
    m_administration->setText(layout.administrationText ? QStringLiteral("Administración") : QString());
    m_administration->setToolTip(QStringLiteral("Administración"));
    m_administration->setToolButtonStyle(layout.administrationText ? Qt::ToolButtonTextBesideIcon
                                                                   : Qt::ToolButtonIconOnly);

    m_employee->setVisible(layout.employeeButton);
    m_employee->setEnabled(!m_state.busy());
    // The names are measured only while the button is shown. A narrow window skips all of this and
    // leaves the text from before.
    if (layout.employeeButton) {
        const Employee& actor = *store.session().actor;
        const QString display = TpvOperations(store).employeeDisplayName(actor, true);
        m_employee->setIcon(avatar(actor));
        // A style sheet's font reaches them only once polished.
        m_employee->ensurePolished();
        m_business->ensurePolished();
        // The bar's name matters more to the staff than the employee's full name, which the
        // avatar's initial and a short name still tell: the button gives way first.
        const QString first = actor.name.section(u' ', 0, 0, QString::SectionSkipEmpty);
        // The order is one of preference: employeeChipText takes the first that fits and cuts the
        // last when none does. So the last is the alias, or the first name when there is no alias.
        const QStringList names{display, actor.name, actor.alias.isEmpty() ? first : actor.alias};
        const QFontMetrics metrics = m_employee->fontMetrics();
        QList<int> widths;
        for (const QString& name : names)
            widths.append(metrics.horizontalAdvance(name) + 1);
        // The label shows its text whole in the text's own width.
        const ChipText chip = employeeChipText(
            appBarTextRoom(), m_business->fontMetrics().horizontalAdvance(m_state.data().businessName),
            widths);
        // The returned index counts in `names`, which has to keep the same order as `widths`.
        const QString& name = names.at(chip.name);
        // With a width of 90 and a chip of 80 the name is cut with an ellipsis; at 90 or more it
        // is shown whole.
        const QString shown =
            chip.width >= widths.at(chip.name) ? name : metrics.elidedText(name, Qt::ElideRight, chip.width);
        m_employee->setText(shown);
        // Measured again from the text really shown, as a cut name may end up narrower than the
        // chip allowed; the business name gets the difference.
        m_employee->setFixedWidth(employeeOverhead() + metrics.horizontalAdvance(shown) + 1);
        // The tip keeps the display name in reach when the button shows a shorter or cut one.
        m_employee->setToolTip(display);
    }
}

// The employee's button less its text, as drawn: the frame and 2 px on each side, the avatar and
// the 2 px between it and the text. Qt's own size adds two spaces and the style's margins after
// the text, a blank the business name can use.
int MainFrame::employeeOverhead() const {
    QStyleOptionToolButton option;
    option.initFrom(m_employee);
    const int frame = m_employee->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_employee);
    // With a frame of 2 px and the 28 px avatar this is 2 * (2 + 2) + 28 + 2 = 38 px.
    return 2 * (frame + 2) + m_employee->iconSize().width() + 2;
}

// What the business name and the employee's name share of the app bar: the window's width less
// the fixed buttons' gap, the margins, the spacing and every other element of the bar.
int MainFrame::appBarTextRoom() const {
    // The callback replaces what two widgets would count for: the employee's button counts without
    // its text, the title only with its check. nullopt leaves a widget to appBarRoom's own
    // measure. redrawAppBar updates the check and the update and administration buttons first, as
    // the sum depends on them.
    return appBarRoom(*m_appBar, width(), [this](QWidget* widget) -> std::optional<int> {
        if (widget == m_employee)
            return employeeOverhead();
        if (widget == m_title)
            return m_feedback->isHidden() ? 0 : m_feedback->sizeHint().width();
        return std::nullopt;
    });
}

void MainFrame::redrawStrips(const QString& section) {
    // The theme is judged by the window colour itself: a lightness under 128 of 255 counts as
    // dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // Setting a style sheet makes Qt polish the widget again, so it is done only when the theme
    // turns. The empty pixmap marks the first run, when the remembered value says nothing yet.
    if (m_stripsDark != dark || m_closedCashIcon->pixmap().isNull()) {
        m_stripsDark = dark;
        // The theme's secondary container for the cash, a warm band for the copies.
        m_closedCash->setStyleSheet(themed(
            QStringLiteral(
                "#main-closed-cash { background: {secondaryContainer}; color: {onSecondaryContainer}; }"),
            dark));
        m_closedCashIcon->setPixmap(
            symbolIcon(Symbol::wallet, themeColor(Role::onSecondaryContainer, dark)).pixmap(QSize(24, 24)));
        m_backupNotice->setStyleSheet(
            themed(QStringLiteral("background: {cautionContainer}; color: {onCautionContainer};"), dark));
    }
    // Shown first and placed after, because placePrintWarnings returns at once while the strip is
    // hidden.
    m_printWarnings->setVisible(PrintWarningStrip::wanted(m_state));
    placePrintWarnings();
    m_closedCash->setVisible(closedCashShown(m_state.data(), section));
    m_openCash->setEnabled(!m_state.busy());
    // A missing notice hides its strip and also empties the text, so no old sentence stays behind
    // in it.
    const std::optional<QString>& handheld = m_state.services().handheld().notice();
    m_handheldNotice->setVisible(handheld.has_value());
    m_handheldNotice->setText(handheld.value_or(QString()));
    const std::optional<QString> backup = m_state.features().copies.notice();
    m_backupNotice->setVisible(backup.has_value());
    m_backupNotice->setText(backup.value_or(QString()));
}

QWidget* MainFrame::sectionButtons(const QStringList& names, const QString& section, bool vertical) {
    // Has no parent yet. The caller gives it one, either the area itself or the scroll area that
    // takes it over.
    auto* holder = new QWidget;
    holder->setObjectName(vertical ? QStringLiteral("main-rail") : QStringLiteral("main-bottom-bar"));
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(holder))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(holder));
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    for (const QString& name : names) {
        auto* button = new QToolButton(holder);
        button->setObjectName(QStringLiteral("main-section-") + name);
        button->setText(name);
        // Two colours are passed because the checked button stands on the highlight, where the
        // normal text colour would read badly.
        button->setIcon(symbolIcon(sectionSymbol(name), palette().color(QPalette::ButtonText),
                                   themeColor(Role::onFilled)));
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(vertical ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setChecked(name == section);
        if (vertical)
            button->setFixedSize(104, 64);
        else
            button->setMinimumSize(64, 52);
        button->setAutoRaise(true);
        // One rule for both states: a rule for the checked state alone gave it another size hint,
        // and the rail's buttons moved by four pixels with every change of section.
        button->setStyleSheet(themed(
            QStringLiteral("QToolButton { border: none; border-radius: 10px; }"
                           "QToolButton:checked { background: palette(highlight); color: {onFilled}; }")));
        // Qt has already flipped the check by the time of this signal. It is set back to the
        // section really shown, so a move that is refused or given up leaves the mark where it
        // was; one that succeeds builds new buttons.
        connect(button, &QToolButton::clicked, this, [this, name, button] {
            button->setChecked(name == m_builtSection);
            goSection(name);
        });
        layout->addWidget(button);
        // Kept so that redraw can disable them all while the state is busy.
        m_sectionButtons.append(button);
    }
    layout->addStretch();
    return holder;
}

void MainFrame::buildSectionArea(const FrameLayout& layout, const QStringList& names,
                                 const QString& section) {
    m_builtNames = names;
    m_builtSection = section;
    m_builtRail = layout.rail;
    m_builtBottom = layout.bottomBar;
    // The old buttons are about to be deleted with their area. Emptied here, the list never holds
    // a pointer redraw could follow after that.
    m_sectionButtons.clear();
    if (m_area) {
        m_closedCash->setParent(this); // outlives the area it sits in
        m_column->removeWidget(m_area);
        // Deleted later and not at once, since the rebuild may have been started by a click on a
        // button inside the old area.
        m_area->deleteLater();
    }
    // The member must point to the new area before sectionBody runs, which makes the body its
    // child.
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("main-section-area"));
    auto* column = new QVBoxLayout(m_area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    if (layout.rail) {
        QWidget* rail = sectionButtons(names, section, true);
        rail->setParent(m_area);
        row->addWidget(rail);
        auto* divider = new QWidget(m_area);
        divider->setFixedWidth(1);
        divider->setAutoFillBackground(true);
        divider->setBackgroundRole(QPalette::Mid);
        row->addWidget(divider);
    }
    // The closed-cash strip sits over the body only, so the rail keeps its place in every section.
    auto* body = new QVBoxLayout;
    body->setSpacing(0);
    // The layout makes the strip a child of the new area. Changing parents also hides a widget, so
    // redrawStrips, which runs after each build, decides again whether it shows.
    body->addWidget(m_closedCash);
    body->addWidget(sectionBody(section), 1);
    row->addLayout(body, 1);
    column->addLayout(row, 1);
    if (layout.bottomBar) {
        // The buttons keep a least width of 64 px, so many sections can be wider than a narrow
        // window; the bar then scrolls by dragging. Its 72 px hold the 52 px buttons and the
        // holder's two margins of 6.
        auto* scroll = new QScrollArea(m_area);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(72);
        QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
        scroll->setWidget(sectionButtons(names, section, false));
        column->addWidget(scroll);
    }
    // Appended at the end each time, which keeps the area below the notice strips; the stretch
    // gives it all the height they leave.
    m_column->addWidget(m_area, 1);
}

// Makes the widget for one section as a child of the current area. A name without a screen of its
// own falls through to the plain body at the end, which holds the reports button or a sentence
// that the section is unavailable.
QWidget* MainFrame::sectionBody(const QString& section) {
    if (section == PosAppState::salon)
        return new FloorSection(m_state, m_area);
    // Tested before the classic screen, whose condition would hold for the touch sale as well.
    if (section == PosAppState::venta && m_builtTouchSale)
        return new TactilSaleScreen(m_state, m_area);
    if (section == PosAppState::venta)
        return new ClassicSaleScreen(m_state.sale(), m_area);
    if (section == QStringLiteral("Caja"))
        return new CashSection(m_state, m_area);
    if (section == QStringLiteral("Impresión"))
        return new PrintSection(m_state, m_area);
    if (section == QStringLiteral("Artículos"))
        return new CatalogueSection(m_state, m_area);
    if (section == QStringLiteral("Configuración"))
        return new ConfigurationSection(m_state, m_area);
    if (section == QStringLiteral("Tickets"))
        return receiptList(m_state, m_area);
    auto* body = new QWidget(m_area);
    body->setObjectName(QStringLiteral("main-section-body"));
    auto* layout = new QVBoxLayout(body);
    // This stretch and the one at the end keep the button or the sentence in the middle of the
    // height.
    layout->addStretch();
    if (section == QStringLiteral("Informes")) {
        auto* open = new QPushButton(symbolIcon(Symbol::reports, themeColor(Role::onFilled)),
                                     QStringLiteral("Consultar informes por fechas"), body);
        open->setObjectName(QStringLiteral("main-open-reports"));
        open->setProperty("filled", true);
        open->setMinimumHeight(56);
        connect(open, &QPushButton::clicked, this, [this] {
            TerminalWindow* window = TerminalWindow::of(this);
            if (!window)
                return;
            Navigator* navigator = window->navigator();
            PosStore& store = m_state.store();
            Prompts& prompts = m_state.prompts();
            // The page can stay open while this body is rebuilt, so its callbacks hold the
            // navigator, the store and the prompts, and not the frame. AccessScope receives a
            // function that makes the panel and not the panel itself, so it can settle access
            // first.
            auto* page = new AccessScope(
                store, QStringLiteral("reports"), false, false,
                [navigator, &store, &prompts](QWidget* parent) {
                    return new ReportPanel(
                        store, prompts, [navigator] { navigator->popPage(); }, parent);
                },
                [navigator] { navigator->popPage(); });
            navigator->push(page);
        });
        layout->addWidget(open, 0, Qt::AlignHCenter);
    } else {
        auto* text = new QLabel(PosAppState::unavailableSection, body);
        text->setObjectName(QStringLiteral("main-section-unavailable"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    layout->addStretch();
    return body;
}

// The section buttons are disabled only at a redraw, so a tap that comes in between is stopped
// here. The new section shows once the state has changed and the frame is redrawn.
void MainFrame::goSection(const QString& name) {
    if (m_state.busy())
        return;
    startMainFlow(m_state.goSection(name), m_state.store().databasePath());
}

} // namespace norvan
