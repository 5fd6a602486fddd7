/*
 * Draws the shortcut buttons in a row at the top right of a layer, with a notice bubble below
 * them. Signals from PosAppNotifiers and the navigator pass through scheduleRedraw, which gathers
 * them into one redraw, while a resize of the layer redraws at once. redraw asks FixedButtons
 * which names to show, rebuilds the buttons only when that list changes, then refreshes and places
 * them and masks the layer to what is visible. The name string is the key throughout: it selects
 * the label, the icon, the badge and, in tapped, the action.
 */
#include "presentation/main/fixed_buttons_bar.h"

#include "presentation/calculator/calculator_layer.h"
#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/fixed_buttons.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "presentation/shell/symbol_icons.h"
#include "presentation/shell/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace norvan {
namespace {

// Sizes in pixels. A row of n buttons takes 56n + 4(n - 1), so five take 296, with 8 left free at
// the right edge.
constexpr int buttonSize = 56;
constexpr int buttonGap = 4;
constexpr int edge = 8;
constexpr int trainingBand = 32;

// The short word under the icon; names without a case here are shown unchanged. The server's
// button tells its state by its word, so it must be asked again whenever the server starts or
// stops.
QString label(const QString& name, bool serverOn) {
    if (name == QStringLiteral("Reposición"))
        return QStringLiteral("Reponer");
    if (name == QStringLiteral("Configuración"))
        return QStringLiteral("Config.");
    if (name == QStringLiteral("Servidor"))
        return serverOn ? QStringLiteral("Activo") : QStringLiteral("Servidor");
    if (name == QStringLiteral("Calculadora"))
        return QStringLiteral("Calcular");
    return name;
}

// The long form, used for both the tooltip and the accessible name, so the meaning survives when
// the visible word is shortened or cut.
QString accessibleLabel(const QString& name, bool serverOn) {
    if (name == QStringLiteral("Reposición"))
        return QStringLiteral("Reposición · agotados y lista de compra");
    if (name == QStringLiteral("Configuración"))
        return QStringLiteral("Configuración · todos los ajustes en un solo lugar");
    if (name == QStringLiteral("Notas"))
        return QStringLiteral("Notas de servicio");
    if (name == QStringLiteral("Servidor"))
        return QStringLiteral("Servidor de comanderos · ") +
               (serverOn ? QStringLiteral("encendido") : QStringLiteral("apagado"));
    if (name == QStringLiteral("PIN"))
        return QStringLiteral("PIN · Cambiar empleado");
    if (name == QStringLiteral("Más"))
        return QStringLiteral("Más · informes, artículos y navegación");
    return name;
}

// The buttons' icons, drawn in code on a 20-unit square.
QIcon barIcon(const QString& name, const QColor& color, bool filled) {
    // These two come from the shared symbols; the remaining names are painted below.
    if (name == QStringLiteral("Caja"))
        return symbolIcon(Symbol::wallet, color);
    if (name == QStringLiteral("Reposición"))
        return symbolIcon(Symbol::stockBasket, color);
    return paintedIcon(QSize(40, 40), 1, [&](QPainter& p) {
        // Scaling by 2 lets the shapes use coordinates from 0 to 20 on the 40 by 40 surface; the
        // pen of 1.6 comes out 3.2 wide.
        p.scale(2, 2);
        QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (name == QStringLiteral("Salón")) {
            p.drawLine(QPointF(3, 8), QPointF(17, 8));
            p.drawLine(QPointF(6, 8), QPointF(5, 17));
            p.drawLine(QPointF(14, 8), QPointF(15, 17));
            p.drawLine(QPointF(10, 3), QPointF(10, 8));
        } else if (name == QStringLiteral("Venta")) {
            p.drawRoundedRect(QRectF(3, 9, 14, 8), 1.5, 1.5);
            p.drawRect(QRectF(6, 3, 8, 4));
            p.drawLine(QPointF(10, 7), QPointF(10, 9));
            p.drawLine(QPointF(6, 13), QPointF(14, 13));
        } else if (name == QStringLiteral("Acciones")) {
            for (const QPointF at : {QPointF(3, 3), QPointF(11, 3), QPointF(3, 11), QPointF(11, 11)})
                p.drawRoundedRect(QRectF(at, QSizeF(6, 6)), 1, 1);
        } else if (name == QStringLiteral("Configuración")) {
            p.drawEllipse(QPointF(10, 10), 3, 3);
            // Eight teeth, 45 degrees apart, each drawn upwards from the centre between radius 5.5
            // and 8, so they start on the outer circle drawn after them. Save and restore keep
            // each turn from adding to the one before.
            for (int i = 0; i < 8; ++i) {
                p.save();
                p.translate(10, 10);
                p.rotate(45.0 * i);
                p.drawLine(QPointF(0, -5.5), QPointF(0, -8));
                p.restore();
            }
            p.drawEllipse(QPointF(10, 10), 5.5, 5.5);
        } else if (name == QStringLiteral("Notas")) {
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 3, 14, 10), 3, 3);
            p.drawPath(bubble);
            p.drawLine(QPointF(6, 13), QPointF(5, 17));
            p.drawLine(QPointF(5, 17), QPointF(10, 13));
        } else if (name == QStringLiteral("Servidor")) {
            // Only this icon looks at filled; the caller passes the server's state for the other
            // buttons too.
            if (filled)
                p.setBrush(color);
            p.drawRoundedRect(QRectF(3, 3, 14, 6), 1.5, 1.5);
            p.drawRoundedRect(QRectF(3, 11, 14, 6), 1.5, 1.5);
        } else if (name == QStringLiteral("Calculadora")) {
            p.drawRoundedRect(QRectF(4, 2, 12, 16), 2, 2);
            p.drawRect(QRectF(6.5, 4.5, 7, 3));
            p.setBrush(color);
            // Six keys under the display: columns at x 7, 10 and 13, rows at y 11 and 14.5.
            for (int row = 0; row < 2; ++row) {
                for (int column = 0; column < 3; ++column)
                    p.drawEllipse(QPointF(7 + column * 3, 11 + row * 3.5), 0.6, 0.6);
            }
        } else if (name == QStringLiteral("Fichar")) {
            p.drawEllipse(QPointF(10, 10), 7.5, 7.5);
            p.drawLine(QPointF(10, 10), QPointF(10, 5));
            p.drawLine(QPointF(10, 10), QPointF(13.5, 12));
        } else if (name == QStringLiteral("PIN")) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            // Nine dots at x 4, 10 and 16 and y 3, 8.5 and 14, with a tenth below the middle
            // column, as on a keypad.
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column)
                    p.drawEllipse(QPointF(4 + column * 6, 3 + row * 5.5), 1.6, 1.6);
            }
            p.drawEllipse(QPointF(10, 19), 1.4, 1.4);
        } else {
            // Names without a drawing of their own, "Más" among them, get three dots in a line.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(4 + i * 6, 10), 1.8, 1.8);
        }
    });
}

// Tells the names that go to the one section action, with the name as its argument, from those
// that have an action of their own. A new section must be added here, or tapped would treat it as
// a switch of employee.
bool isSection(const QString& name) {
    static const QStringList sections{QStringLiteral("Salón"),    QStringLiteral("Venta"),
                                      QStringLiteral("Caja"),     QStringLiteral("Reposición"),
                                      QStringLiteral("Acciones"), QStringLiteral("Configuración"),
                                      QStringLiteral("Más")};
    return sections.contains(name);
}

} // namespace

FixedButtonsBar::FixedButtonsBar(QWidget* layer, Navigator& routes, TimerSource& timers)
    : QWidget(layer), m_routes(&routes), m_timers(timers), m_bubble(new QLabel(this)) {
    setObjectName(QStringLiteral("fixed-buttons-bar"));
    m_bubble->setObjectName(QStringLiteral("fixed-notice"));
    // Plain text, so a notice containing angle brackets is shown as written and not read as
    // markup.
    m_bubble->setTextFormat(Qt::PlainText);
    m_bubble->setWordWrap(true);
    m_bubble->setMaximumWidth(420);
    m_bubble->setStyleSheet(themed(QStringLiteral(
        "background: {inverseSurface}; color: {inverseInk}; border-radius: 12px; padding: 10px 14px;")));
    m_bubble->hide();
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    connect(&notifiers, &PosAppNotifiers::actionChanged, this, &FixedButtonsBar::scheduleRedraw);
    connect(&notifiers, &PosAppNotifiers::currentSectionChanged, this, &FixedButtonsBar::scheduleRedraw);
    connect(&notifiers, &PosAppNotifiers::trainingChanged, this, &FixedButtonsBar::scheduleRedraw);
    connect(&notifiers, &PosAppNotifiers::fixedChanged, this, &FixedButtonsBar::scheduleRedraw);
    connect(&notifiers, &PosAppNotifiers::fixedNoticeChanged, this, &FixedButtonsBar::noticeChanged);
    connect(&routes, &Navigator::stackChanged, this, &FixedButtonsBar::scheduleRedraw);
    // The bar is in no layout, so it watches its layer to learn of size changes.
    layer->installEventFilter(this);
    redraw();
}

bool FixedButtonsBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        redraw();
    // The event is passed on, so the layer still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Several signals in one turn of the event loop, say a new section and a new action, end in a
// single redraw. The delay also matters for taps: an action may change the list of names, and
// redraw then deletes the buttons, which must not happen inside the click of one of them.
void FixedButtonsBar::scheduleRedraw() {
    if (m_redrawScheduled)
        return;
    m_redrawScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so a change raised during redraw can schedule another one.
        m_redrawScheduled = false;
        redraw();
    });
}

void FixedButtonsBar::noticeChanged() {
    // Each notice stays its own full time.
    m_noticeTimer.reset();
    // A notice set at second 0 and replaced at second 3 leaves the new one up until second 7. When
    // the notice has been cleared there is no timer to start.
    if (PosAppNotifiers::instance().fixedNotice())
        m_noticeTimer = m_timers.start(std::chrono::seconds(4),
                                       [] { PosAppNotifiers::instance().setFixedNotice(std::nullopt); });
    // Later: a main screen going away clears the notice while the pages are being destroyed.
    scheduleRedraw();
}

void FixedButtonsBar::tapped(const QString& name) {
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    // The current section counts as selected only while fewer than two routes are open. With a
    // page over it, a tap on the same button still runs the section action.
    const bool selected = name == notifiers.currentSection() && m_routes && m_routes->routeCount() < 2;
    if (selected) {
        // The button is checkable, so Qt has already unchecked it by the time of this call, and no
        // redraw follows to put it right.
        m_buttons.value(name)->setChecked(true); // inert: the tap changes nothing
        return;
    }
    // The calculator needs no registered action: it opens through its own shared flag.
    if (name == QStringLiteral("Calculadora")) {
        calculatorOpen().set(true);
        return;
    }
    if (isSection(name)) {
        // With no section action registered, the tap does nothing.
        if (const auto& action = notifiers.sectionAction())
            action(name);
        return;
    }
    // The last case takes whatever name is left, which is how "PIN" reaches switchEmployee.
    const ScreenAction which = name == QStringLiteral("Notas")      ? ScreenAction::messages
                               : name == QStringLiteral("Servidor") ? ScreenAction::server
                               : name == QStringLiteral("Fichar")   ? ScreenAction::clock
                                                                    : ScreenAction::switchEmployee;
    // A copy is taken, so the callable stays alive while it runs, even if it changes the
    // registered action.
    if (const PosAppNotifiers::Action action = notifiers.action(which))
        action();
}

void FixedButtonsBar::redraw() {
    QWidget* layer = parentWidget();
    // The bar takes the layer's size first, because width() below helps choose the names and sets
    // where the row starts.
    setGeometry(layer->rect());
    PosAppNotifiers& notifiers = PosAppNotifiers::instance();
    FixedButtonActions actions;
    // Each flag says whether an action is registered at this moment; together with the hidden
    // names and the width they decide which buttons appear.
    actions.section = bool(notifiers.sectionAction());
    actions.switchEmployee = bool(notifiers.action(ScreenAction::switchEmployee));
    actions.clock = bool(notifiers.action(ScreenAction::clock));
    actions.messages = bool(notifiers.action(ScreenAction::messages));
    actions.server = bool(notifiers.action(ScreenAction::server));
    const QStringList names = FixedButtons::shown(actions, notifiers.fixedHidden(), width());
    if (names != m_names) {
        // The badges are children of their buttons and go with them, so their map is only emptied;
        // deleting them too would free them twice.
        qDeleteAll(m_buttons);
        m_buttons.clear();
        m_badges.clear();
        for (const QString& name : names) {
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("fixed-button-") + name);
            button->setFixedSize(buttonSize, buttonSize);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIconSize(QSize(20, 20));
            // Without focus of its own, a tapped button leaves the keyboard focus in the field
            // being edited.
            button->setFocusPolicy(Qt::NoFocus);
            QFont font = button->font();
            font.setPointSize(10);
            button->setFont(font);
            connect(button, &QToolButton::clicked, this, [this, name] { tapped(name); });
            m_buttons.insert(name, button);
            if (name == QStringLiteral("Notas") || name == QStringLiteral("Reposición")) {
                auto* badge = new QLabel(button);
                badge->setObjectName(QStringLiteral("fixed-badge-") + name);
                badge->setAlignment(Qt::AlignCenter);
                badge->setStyleSheet(
                    themed(QStringLiteral("background: {danger}; color: {onFilled}; border-radius: 8px; "
                                          "font-size: 9pt; padding: 0 4px;")));
                m_badges.insert(name, badge);
            }
            // A child added to a parent that is already visible stays hidden until it is shown.
            button->show();
        }
        // The delayed call below reads the size when it fires, so it reports the latest row even
        // if another rebuild came in between.
        m_names = names;
        // The pages' gaps follow once this frame is drawn.
        QTimer::singleShot(0, this,
                           [this] { PosAppNotifiers::instance().setFixedShown(int(m_names.size())); });
    }
    const bool serverOn = notifiers.serverRunning();
    // A navigator that no longer exists counts as nothing lying over the main screen.
    const bool alone = !m_routes || m_routes->routeCount() < 2;
    // In training the row starts 32 pixels lower, and the bubble moves down with it.
    const int top = notifiers.training() ? trainingBand : 0;
    const QColor ink = palette().color(QPalette::WindowText);
    QRegion area;
    // The left edge is counted back from the right: at a width of 1000 with five names, 1000 - 8 -
    // 280 - 16 gives 696, and the last button ends at 992.
    int x = width() - edge - int(names.size()) * buttonSize - (int(names.size()) - 1) * buttonGap;
    for (const QString& name : names) {
        QToolButton* button = m_buttons.value(name);
        const bool selected = alone && notifiers.currentSection() == name;
        const QString text = label(name, serverOn);
        // A word a little too long for the key ("Acciones") takes a smaller font before it is cut.
        QFont font = button->font();
        // Starts from 10 again at each redraw, so a button whose word gets shorter regains its
        // full size. The loop goes down by half points to 8 at the least, aiming at 52 pixels; a
        // word still too wide is cut with an ellipsis.
        font.setPointSizeF(10);
        while (QFontMetrics(font).horizontalAdvance(text) > buttonSize - 4 && font.pointSizeF() > 8)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        button->setFont(font);
        button->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, buttonSize - 4));
        button->setAccessibleName(accessibleLabel(name, serverOn));
        button->setToolTip(accessibleLabel(name, serverOn));
        button->setIcon(barIcon(name, ink, serverOn));
        button->setCheckable(true);
        button->setChecked(selected);
        button->setStyleSheet(
            selected ? themed(QStringLiteral(
                           "QToolButton { background: {chosenContainer}; color: {onChosenContainer}; "
                           "border-radius: 12px; border: none; }"))
                     : QStringLiteral("QToolButton { background: palette(window); "
                                      "border-radius: 12px; border: 1px solid palette(mid); }"));
        button->setGeometry(x, top, buttonSize, buttonSize);
        // The button's geometry can serve as part of the layer's mask because the bar covers the
        // layer from its top left corner.
        area += button->geometry();
        if (QLabel* badge = m_badges.value(name)) {
            const int count = name == QStringLiteral("Notas") ? notifiers.messagesUnread()
                                                              : notifiers.replenishmentPending();
            badge->setText(QString::number(count));
            badge->adjustSize();
            // At least 16 wide and always 16 high, so one digit sits in a circle with the radius
            // of 8, and longer counts widen it. At 16 wide it is placed at x 38, 2 pixels from the
            // button's right edge.
            badge->resize(std::max(16, badge->width()), 16);
            badge->move(buttonSize - badge->width() - 2, 2);
            badge->setVisible(count > 0);
        }
        x += buttonSize + buttonGap;
    }
    const std::optional<QString>& notice = notifiers.fixedNotice();
    m_bubble->setVisible(notice.has_value());
    if (notice) {
        m_bubble->setText(*notice);
        // Leaves 8 pixels on both sides: a width of 400 gives 384, and from 436 on it stays at
        // 420. The lower bound keeps a very narrow window from giving a negative width.
        m_bubble->setFixedWidth(std::min(420, std::max(0, width() - 2 * edge)));
        // Comes after the width is fixed, so the height follows the wrapped text.
        m_bubble->adjustSize();
        // Lines up with the right end of the row, 6 pixels under it: y is 62, or 94 in training.
        m_bubble->move(width() - edge - m_bubble->width(), top + buttonSize + 6);
        m_bubble->raise();
        area += m_bubble->geometry();
    }
    // Only the buttons and the bubble take touches; nothing to show, nothing in the way.
    layer->setVisible(!area.isEmpty());
    // The mask clips drawing as well as touches, so whatever is to be seen must be added to the
    // area. While the area is empty the layer is hidden and the old mask stays until the next one
    // replaces it.
    if (!area.isEmpty())
        layer->setMask(area);
}

} // namespace norvan
