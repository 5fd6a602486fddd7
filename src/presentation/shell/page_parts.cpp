/*
 * Small builders for widgets that pages put together, plus a frame that turns a mouse release into
 * a callback. The builders give their widgets a Qt parent, which owns them, and keep no state of
 * their own. Only the scroll restorer may leave something running, a helper object that waits for
 * the list's layout.
 */
#include "presentation/shell/page_parts.h"

#include "presentation/shell/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvan {

QScrollArea* touchList(const QString& id, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    if (!id.isEmpty())
        scroll->setObjectName(id);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    return scroll;
}

void keepScrolled(QScrollBar* bar, int value) {
    bar->setValue(value);
    // setValue clamps to the current range, so a list not yet laid out, with a maximum of 0,
    // refuses 600 and the wait below is needed.
    if (value <= 0 || bar->value() == value)
        return;
    // Laid out a turn later: follow the range until it reaches the place, or the user moves it.
    auto* pending = new QObject(bar);
    // For a value of 600, a range growing to 400 scrolls to 400 and keeps waiting; one reaching
    // 900 scrolls to 600 and ends the wait. Deleting pending drops both connections, since it is
    // their context object.
    QObject::connect(bar, &QScrollBar::rangeChanged, pending, [bar, value, pending](int, int maximum) {
        bar->setValue(std::min(value, maximum));
        if (maximum >= value)
            pending->deleteLater();
    });
    // actionTriggered comes from the user's moves on the bar, not from setValue, so the restoring
    // does not cancel itself.
    QObject::connect(bar, &QScrollBar::actionTriggered, pending, [pending] { pending->deleteLater(); });
}

QWidget* loadingPanel(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    auto* progress = new QProgressBar(holder);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(240);
    column->addWidget(progress, 0, Qt::AlignCenter);
    return holder;
}

QToolButton* decorateSearchField(QLineEdit* field, const QColor& ink, const QString& clearId) {
    // Typed text is kept clear of the overlaid widgets: 10 of margin plus the 20 wide glass make
    // the 30 on the left.
    field->setTextMargins(30, 0, 40, 0);
    auto* inside = new QHBoxLayout(field);
    inside->setContentsMargins(10, 0, 6, 0);
    auto* glass = new QLabel(field);
    glass->setPixmap(symbolIcon(Symbol::search, ink).pixmap(20, 20));
    glass->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(glass);
    inside->addStretch();
    auto* clear = new QToolButton(field);
    clear->setObjectName(clearId);
    clear->setIcon(symbolIcon(Symbol::clear, ink));
    clear->setIconSize(QSize(20, 20));
    clear->setAutoRaise(true);
    clear->setCursor(Qt::ArrowCursor);
    clear->setToolTip(QStringLiteral("Borrar búsqueda"));
    clear->setStyleSheet(QStringLiteral("QToolButton { min-height: 0px; min-width: 0px; }"));
    inside->addWidget(clear);
    return clear;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

TapFrame::TapFrame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
    // A finger that slid off the frame before lifting does not count as a tap.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()) &&
        onTap)
        onTap();
    QFrame::mouseReleaseEvent(event);
}

} // namespace norvan
