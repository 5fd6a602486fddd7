/*
 * Draws a button with the program icon, an optional label and a down arrow, and opens the window
 * menu when clicked. The button looks for its menu when it is shown and keeps it in a guarded
 * pointer. Until one is found, it is painted as usual but clicks do nothing.
 */
#include "presentation/window/terminal_window_menu_anchor.h"

#include "presentation/shell/drawn_icons.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"

#include <QPainter>

namespace norvan {

QPixmap applicationIcon(int width) {
    return paintedPixmap(QSize(width, width), 1, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(themeColor(Role::brand));
        p.drawRoundedRect(QRectF(0, 0, width, width), width * 0.22, width * 0.22);
        QFont font;
        font.setBold(true);
        font.setPixelSize(int(width * 0.62));
        p.setFont(font);
        p.setPen(themeColor(Role::onFilled));
        p.drawText(QRectF(0, 0, width, width), Qt::AlignCenter, QStringLiteral("N"));
    });
}

// The icon width is held between 30 and 48, so a request for 64 gives 48.
TerminalWindowMenuAnchor::TerminalWindowMenuAnchor(int iconWidth, bool showLabel, QWidget* parent)
    : QAbstractButton(parent), m_iconWidth(std::clamp(iconWidth, 30, 48)), m_showLabel(showLabel) {
    setObjectName(QStringLiteral("windowMenuAnchor"));
    setToolTip(QStringLiteral("Menú · minimizar, pantalla y salir"));
    setAccessibleName(QStringLiteral("Norvan · Opciones de ventana"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The empty handlers let the click return at once and drop a failure of the menu, which
        // has no caller here to receive it.
        if (m_menu && m_menu->canOpenMenu())
            m_menu->openMenu(this).then([] {}, [](const std::exception&) {});
    });
}

// An icon of 40 without a label gives 8 + 40 + 4 + 10 + 8 = 70 by 56. The largest icon, 48, gives
// a height of 64, which stays within the 80 that openMenu accepts for an anchor.
QSize TerminalWindowMenuAnchor::sizeHint() const {
    int width = 8 + m_iconWidth + 4 + 10 + 8;
    if (m_showLabel)
        width += 6 + fontMetrics().horizontalAdvance(QStringLiteral("Menú"));
    return {std::max(56, width), std::max(56, m_iconWidth + 16)};
}

void TerminalWindowMenuAnchor::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    follow();
}

void TerminalWindowMenuAnchor::follow() {
    // A menu already found is kept, so repeated shows do not connect its signal twice. If the menu
    // is destroyed the pointer turns null and the next show searches again.
    if (m_menu)
        return;
    m_menu = TerminalWindowMenu::maybeOf(this);
    if (m_menu)
        connect(m_menu, &TerminalWindowMenu::changed, this, [this] { update(); });
}

void TerminalWindowMenuAnchor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Mid));
        p.drawRoundedRect(rect(), 12, 12);
    }
    int x = 8;
    p.drawPixmap(x, (height() - m_iconWidth) / 2, applicationIcon(m_iconWidth));
    x += m_iconWidth;
    p.setPen(palette().color(QPalette::WindowText));
    if (m_showLabel) {
        QFont font = p.font();
        font.setPointSize(13);
        p.setFont(font);
        x += 6;
        const int w = p.fontMetrics().horizontalAdvance(QStringLiteral("Menú"));
        p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter, QStringLiteral("Menú"));
        x += w;
    }
    x += 4;
    const qreal cy = height() / 2.0;
    p.setBrush(palette().color(QPalette::WindowText));
    p.setPen(Qt::NoPen);
    // The arrow points down and is 10 wide, the width sizeHint reserves for it. At a height of 56
    // it runs from y 26 to y 32.
    p.drawPolygon(QPolygonF({QPointF(x, cy - 2), QPointF(x + 10, cy - 2), QPointF(x + 5, cy + 4)}));
}

} // namespace norvan
