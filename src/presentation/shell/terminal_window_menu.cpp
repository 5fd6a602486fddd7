/*
 * Draws the program's mark and the button that carries it, and builds the sheet of window actions.
 * The button finds its window's TerminalWindowMenu when it is shown, and that object hands each
 * request on to the WindowGuard. The sheet carries out nothing itself: it only finishes with the
 * number of the chosen WindowAction.
 */
#include "presentation/shell/terminal_window_menu.h"

#include "presentation/shell/terminal_window.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace norvan {
namespace {

// Builds one row of the sheet. The hint is a child label pushed to the right edge by the stretch;
// a plain label lets mouse presses through to its parent, so a tap on it still presses the row.
QPushButton* entry(const QString& id, const QString& text, const QIcon& icon, const QString& hint, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(id);
    button->setFixedHeight(64);
    button->setFlat(true);
    button->setIconSize(QSize(24, 24));
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 16px; border: none; background: transparent;"));
    if (!hint.isEmpty()) {
        auto* small = new QLabel(hint, button);
        QFont font = small->font();
        font.setPointSize(12);
        small->setFont(font);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(0, 0, 16, 0);
        layout->addStretch();
        layout->addWidget(small);
    }
    return button;
}

} // namespace

// Corner and letter are shares of the width, so the mark keeps its proportions: at 40 the radius
// is 8.8 and the letter 24 pixels (24.8 cut to an int).
QPixmap applicationIcon(int width) {
    QPixmap pixmap(width, width);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x24, 0x57, 0xC5));
    p.drawRoundedRect(QRectF(0, 0, width, width), width * 0.22, width * 0.22);
    QFont font;
    font.setBold(true);
    font.setPixelSize(int(width * 0.62));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, width, width), Qt::AlignCenter, QStringLiteral("N"));
    return pixmap;
}

TerminalWindowMenu::TerminalWindowMenu(TerminalWindow& window, WindowGuard& guard)
    : QObject(&window), m_window(window), m_guard(guard) {
    connect(&guard, &WindowGuard::changed, this, &TerminalWindowMenu::changed);
}

TerminalWindowMenu* TerminalWindowMenu::maybeOf(const QWidget* widget) {
    TerminalWindow* window = TerminalWindow::of(widget);
    return window ? &window->menu() : nullptr;
}

QCoro::Task<void> TerminalWindowMenu::openMenu(QWidget* anchor) {
    std::optional<QRect> under;
    // The rectangle is in the window's own coordinates, and mapTo needs the anchor to lie inside
    // that window. An anchor that is null, hidden or taller than 80 leaves it empty, and the guard
    // gets no position.
    if (anchor && anchor->isVisible() && anchor->height() <= 80)
        under = QRect(anchor->mapTo(&m_window, QPoint(0, 0)), anchor->size());
    co_await m_guard.openMenu(under);
}

QCoro::Task<void> TerminalWindowMenu::closeForUpdate(std::function<QCoro::Task<void>()> installer) {
    co_await m_guard.closeForUpdate(std::move(installer));
}

WindowMenuSheet::WindowMenuSheet(bool fullscreen, QWidget* parent) : Sheet(parent) {
    setObjectName(QStringLiteral("windowMenu"));
    setAccessibleName(QStringLiteral("Opciones de ventana"));
    setMinimumWidth(280);
    setMaximumWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto* toggle = entry(QStringLiteral("windowMenuToggle"),
                         fullscreen ? QStringLiteral("Modo ventana") : QStringLiteral("Pantalla completa"),
                         style()->standardIcon(fullscreen ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton),
                         QStringLiteral("F11"), this);
    auto* minimize = entry(QStringLiteral("windowMenuMinimize"), QStringLiteral("Minimizar"),
                           style()->standardIcon(QStyle::SP_TitleBarMinButton), {}, this);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    auto* exit = entry(QStringLiteral("windowMenuExit"), QStringLiteral("Salir de Norvan"),
                       style()->standardIcon(QStyle::SP_DialogCloseButton), {}, this);
    layout->addWidget(toggle);
    layout->addWidget(minimize);
    layout->addWidget(divider);
    layout->addWidget(exit);
    // The choice leaves the sheet as the int of a WindowAction, so rows can be reordered in the
    // layout without changing what they mean.
    connect(toggle, &QPushButton::clicked, this, [this] { finish(int(WindowAction::toggle)); });
    connect(minimize, &QPushButton::clicked, this, [this] { finish(int(WindowAction::minimize)); });
    connect(exit, &QPushButton::clicked, this, [this] { finish(int(WindowAction::exit)); });
}

TerminalWindowMenuAnchor::TerminalWindowMenuAnchor(int iconWidth, bool showLabel, QWidget* parent)
    : QAbstractButton(parent), m_iconWidth(std::clamp(iconWidth, 30, 48)), m_showLabel(showLabel) {
    setObjectName(QStringLiteral("windowMenuAnchor"));
    setToolTip(QStringLiteral("Menú · minimizar, pantalla y salir"));
    setAccessibleName(QStringLiteral("Norvan · Opciones de ventana"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Before the button has been shown inside a terminal window there is no menu and a click
        // does nothing. A click handler cannot await, so the task runs on its own and an exception
        // from it ends in the second callback.
        if (m_menu && m_menu->canOpenMenu())
            m_menu->openMenu(this).then([] {}, [](const std::exception&) {});
    });
}

// Adds up the margins, icon, gap and 10-wide arrow that paintEvent draws, so change both together.
// With an icon of 40 and no label that is 8 + 40 + 4 + 10 + 8 = 70 wide and 56 high.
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

// Looked up on showing, since at construction the button may not yet sit in a window. Once found
// it is kept, otherwise each showing would add another connection; if the menu is destroyed the
// QPointer empties and the next showing looks again.
void TerminalWindowMenuAnchor::follow() {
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
    // x moves right past each part drawn. With an icon of 40 and no label the arrow runs from 52
    // to 62, which leaves the right margin of 8.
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
    p.drawPolygon(QPolygonF({QPointF(x, cy - 2), QPointF(x + 10, cy - 2), QPointF(x + 5, cy + 4)}));
}

} // namespace norvan
