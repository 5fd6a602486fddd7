#include "presentation/shell/navigator.h"
#include "presentation/shell/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScroller>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleHints>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace norvan {
namespace {

// Covers the pages under a sheet: dims them and takes their input. A sheet taller than the room
// below the fixed buttons' band scrolls here, by wheel, drag or its bar.
class Backdrop : public QWidget {
public:
    Backdrop(Sheet* sheet, bool dim, QWidget* parent, std::function<void(QWidget*)> replace)
        : QWidget(parent), m_sheet(sheet), m_dim(dim), m_replace(std::move(replace)),
          m_bar(new QScrollBar(Qt::Vertical, this)) {
        setObjectName(QStringLiteral("sheetBackdrop"));
        m_bar->setObjectName(QStringLiteral("sheetScrollBar"));
        m_bar->hide();
        connect(m_bar, &QScrollBar::valueChanged, this, [this] {
            if (m_replace)
                m_replace(this);
        });
        QScroller::grabGesture(this, QScroller::TouchGesture);
    }

    int offset() const { return m_bar->isVisible() ? m_bar->value() : 0; }
    // How much of the sheet lies below the room it has, from `top` down.
    void setOverflow(int overflow, int top) {
        const QSignalBlocker quiet(m_bar);
        m_bar->setRange(0, std::max(0, overflow));
        m_bar->setPageStep(std::max(1, height() - top));
        m_bar->setSingleStep(48);
        m_bar->setGeometry(width() - 14, top, 14, std::max(0, height() - top));
        m_bar->setVisible(overflow > 0);
        m_bar->raise();
    }

protected:
    // The sheet's content grew or shrank (an error line, a keyboard shown or hidden): nothing
    // above it lays it out, so it is sized and centred again here.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && m_replace)
            m_replace(this);
        if (event->type() == QEvent::ScrollPrepare && m_bar->isVisible()) {
            auto* prepare = static_cast<QScrollPrepareEvent*>(event);
            prepare->setViewportSize(size());
            prepare->setContentPosRange(QRectF(0, 0, 0, m_bar->maximum()));
            prepare->setContentPos(QPointF(0, m_bar->value()));
            prepare->accept();
            return true;
        }
        if (event->type() == QEvent::Scroll) {
            m_bar->setValue(int(static_cast<QScrollEvent*>(event)->contentPos().y()));
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (m_dim)
            QPainter(this).fillRect(rect(), shade(110));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_sheet && m_sheet->dismissible() && !m_sheet->geometry().contains(event->position().toPoint()))
            m_sheet->dismiss();
    }
    // Also what the sheet's own widgets leave unused.
    void wheelEvent(QWheelEvent* event) override {
        if (!m_bar->isVisible()) {
            event->ignore();
            return;
        }
        m_bar->setValue(m_bar->value() - event->angleDelta().y() / 2);
        event->accept();
    }

private:
    QPointer<Sheet> m_sheet;
    bool m_dim;
    std::function<void(QWidget*)> m_replace;
    QScrollBar* m_bar;
};

// Marks the sheet as holding work at the first edit in it: a field's text, a spin box's value,
// a tap on any of its buttons (keys, steppers, chips, check boxes) or rows. From then on a tap
// beside it no longer closes it; «Cancelar», Escape and the fixed back still do. Parts added later
// (a list drawn again) are watched as they are polished.
class SheetEditWatch : public QObject {
public:
    SheetEditWatch(Sheet* sheet, QObject* parent) : QObject(parent), m_sheet(sheet) { watchTree(sheet); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                watchTree(static_cast<QWidget*>(child));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchTree(QWidget* root) {
        watch(root);
        for (QWidget* child : root->findChildren<QWidget*>())
            watch(child);
    }
    void watch(QWidget* widget) {
        static const char* const kWatched = "norvanSheetEditWatched";
        if (widget->property(kWatched).toBool())
            return;
        widget->setProperty(kWatched, true);
        widget->installEventFilter(this);
        const auto touched = [sheet = m_sheet] {
            if (sheet)
                sheet->setDismissible(false);
        };
        // A spin box writes its own line edit with the signals held back.
        if (auto* spin = qobject_cast<QSpinBox*>(widget))
            connect(spin, &QSpinBox::valueChanged, this, touched);
        else if (auto* decimal = qobject_cast<QDoubleSpinBox*>(widget))
            connect(decimal, &QDoubleSpinBox::valueChanged, this, touched);
        else if (auto* date = qobject_cast<QDateTimeEdit*>(widget))
            connect(date, &QDateTimeEdit::dateTimeChanged, this, touched);
        else if (auto* line = qobject_cast<QLineEdit*>(widget))
            connect(line, &QLineEdit::textChanged, this, touched);
        else if (auto* text = qobject_cast<QTextEdit*>(widget))
            connect(text, &QTextEdit::textChanged, this, touched);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            connect(plain, &QPlainTextEdit::textChanged, this, touched);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            connect(button, &QAbstractButton::clicked, this, touched);
        else if (auto* rows = qobject_cast<QAbstractItemView*>(widget))
            connect(rows, &QAbstractItemView::clicked, this, touched);
    }

    QPointer<Sheet> m_sheet;
};

// The platform's own reach of a double tap, for a finger or a mouse.
qreal doubleTapDistance(const QPointerEvent& input) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return input.pointingDevice() && input.pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen
               ? hints->touchDoubleTapDistance()
               : hints->mouseDoubleClickDistance();
}

} // namespace

// The sheets die with the widget after this list is gone: they must not report back to it.
Navigator::~Navigator() = default;

Navigator::Navigator(QWidget* parent) : QWidget(parent), m_pages(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_clock.start();
}

void Navigator::uncovered() {
    if (m_tapGuardMs <= 0)
        return;
    m_uncoveredAt = m_clock.elapsed();
    watchInput();
    QTimer::singleShot(m_tapGuardMs + 1, this, [this] { watchInput(); });
}

void Navigator::setTapGuard(int ms) {
    m_tapGuardMs = ms;
    watchWindow();
}

void Navigator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
}

void Navigator::watchWindow() {
    QWindow* shown = m_tapGuardMs > 0 ? window()->windowHandle() : nullptr;
    if (shown == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = shown;
    if (m_window)
        m_window->installEventFilter(this);
}

bool Navigator::guardRuns() const {
    return m_tapGuardMs > 0 && m_uncoveredAt >= 0 && m_clock.elapsed() - m_uncoveredAt <= m_tapGuardMs;
}

void Navigator::watchInput() {
    // Watched only while needed: an application-wide filter sees every event.
    const bool wanted = guardRuns() || m_flowGoesOn;
    if (wanted == m_filtering)
        return;
    if (wanted)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
    m_filtering = wanted;
}

bool Navigator::droppedTap(QObject* watched) const {
    if (m_uncoveredAt < 0 || m_clock.elapsed() - m_uncoveredAt > m_tapGuardMs || !watched->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget))
        return false;
    for (const Shown& shown : m_shown) {
        if (shown.openedAt >= m_uncoveredAt && shown.backdrop &&
            (shown.backdrop == widget || shown.backdrop->isAncestorOf(widget)))
            return false;
    }
    return true;
}

bool Navigator::secondTapOnOpened(QEvent* event) {
    const QEvent::Type type = event->type();
    const bool release = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd;
    if (!release && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::TouchBegin && type != QEvent::TouchUpdate)
        return false;
    auto* input = static_cast<QPointerEvent*>(event);
    if (input->pointCount() == 0)
        return false;
    const QPointF where = input->point(0).globalPosition();
    const Shown* top = m_shown.isEmpty() ? nullptr : &m_shown.last();
    // Measured on the input's own clock: a busy program reads the second tap late. Only where a
    // second tap can land: a tap farther off is a new one, meant for what it lands on.
    const bool opened = top && top->openingRelease && top->backdrop &&
                        input->timestamp() - top->openingRelease->stamp <= quint64(m_tapGuardMs) &&
                        QLineF(where, top->openingRelease->at).length() <= doubleTapDistance(*input);
    if (opened) {
        QWidget* at = window()->childAt(window()->mapFromGlobal(where.toPoint()));
        if (at && (at == top->backdrop || top->backdrop->isAncestorOf(at))) {
            event->accept();
            return true;
        }
    }
    if (release)
        m_lastRelease = Release{input->timestamp(), m_clock.elapsed(), where};
    return false;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && m_tapGuardMs > 0 && secondTapOnOpened(event))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        if (droppedTap(watched)) {
            event->accept();
            return true;
        }
        // The user touched the screen again: what opens next is not the last flow going on.
        if (m_flowGoesOn &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)) {
            m_flowGoesOn = false;
            watchInput();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Navigator::setHome(QWidget* page) {
    if (m_pages->count() > 0)
        uncovered();
    while (m_pages->count() > 0) {
        QWidget* old = m_pages->widget(0);
        m_pages->removeWidget(old);
        old->deleteLater();
    }
    m_pages->addWidget(page);
    Q_EMIT stackChanged();
}

QWidget* Navigator::home() const {
    return m_pages->count() > 0 ? m_pages->widget(0) : nullptr;
}

void Navigator::push(QWidget* page, const QString& route) {
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    addRoute(page, route, RouteKind::page, false, false);
    uncovered();
    Q_EMIT stackChanged();
}

bool Navigator::popPage() {
    if (m_pages->count() <= 1)
        return false;
    QWidget* top = m_pages->widget(m_pages->count() - 1);
    m_pages->removeWidget(top);
    m_pages->setCurrentIndex(m_pages->count() - 1);
    forget(top);
    top->deleteLater();
    Q_EMIT stackChanged();
    return true;
}

void Navigator::showCover(QWidget* page, const QString& route) {
    page->setParent(this);
    page->setGeometry(rect());
    page->setAutoFillBackground(true);
    page->show();
    page->raise();
    page->setFocus();
    addRoute(page, route, RouteKind::page, true, true);
    uncovered();
    Q_EMIT stackChanged();
}

void Navigator::addRoute(QWidget* widget, const QString& name, RouteKind kind, bool overlay, bool cover) {
    m_routes.append({{name, kind, widget}, widget, overlay, cover});
    connect(widget, &QObject::destroyed, &m_children, [this, widget] {
        forget(widget);
        Q_EMIT stackChanged();
    });
}

void Navigator::forget(const QObject* widget) {
    if (m_routes.removeIf([widget](const Entry& entry) { return entry.identity == widget; }) > 0)
        uncovered();
}

std::optional<Route> Navigator::top() const {
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (m_routes[i].overlay)
            return m_routes[i].route;
    }
    if (m_routes.isEmpty())
        return std::nullopt;
    return m_routes.last().route;
}

QWidget* Navigator::routeUnder(const QWidget* widget) const {
    for (qsizetype i = m_routes.size() - 1; i > 0; --i) {
        const QWidget* route = m_routes[i].route.widget;
        if (route && (route == widget || route->isAncestorOf(widget)))
            return m_routes[i - 1].route.widget;
    }
    return nullptr;
}

int Navigator::pageCount() const {
    return m_pages->count();
}

QFuture<QVariant> Navigator::showSheet(Sheet* sheet, std::optional<QPoint> at, bool dim) {
    // A flow's next question keeps the answers before it: a stray tap beside it must not end it.
    if (m_flowGoesOn && sheet->question())
        sheet->setDismissible(false);
    auto* backdrop = new Backdrop(sheet, dim, this, [this](QWidget* self) { place(self); });
    sheet->setParent(backdrop);
    // Opened by a tap (not as the next step after one that uncovered): the second tap of a double
    // tap would close it on its backdrop, or pick what lies under the finger.
    std::optional<Release> openingRelease;
    if (m_tapGuardMs > 0 && !guardRuns() && m_lastRelease &&
        m_clock.elapsed() - m_lastRelease->readAt <= m_tapGuardMs)
        openingRelease = m_lastRelease;
    m_shown.append({sheet, sheet, backdrop, at, QSize(), false, m_clock.elapsed(), openingRelease});
    new SheetEditWatch(sheet, backdrop);
    addRoute(sheet, sheet->routeName(), RouteKind::dialog, true, false);
    connect(sheet, &Sheet::finished, &m_children, [this, sheet] {
        if (sheet->answer().isValid()) {
            m_flowGoesOn = true;
            watchInput();
        }
        removeSheet(sheet);
    });
    connect(sheet, &QObject::destroyed, &m_children, [this, sheet] { removeSheet(sheet); });
    place(backdrop);
    backdrop->show();
    backdrop->raise();
    sheet->show();
    sheet->setFocus();
    // The style sheets apply as it shows and the sheet is sized again on the next turn (its
    // content scroll asks): only the size after that is the one it keeps.
    QTimer::singleShot(0, this, [this, sheet] {
        for (Shown& shown : m_shown)
            if (shown.identity == sheet)
                shown.settled = true;
    });
    Q_EMIT stackChanged();
    return sheet->result();
}

void Navigator::removeSheet(Sheet* sheet) {
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_shown[i].identity != sheet)
            continue;
        if (QWidget* backdrop = m_shown[i].backdrop) {
            backdrop->hide();
            backdrop->deleteLater();
        }
        m_shown.removeAt(i);
        forget(sheet);
        Q_EMIT stackChanged();
        return;
    }
}

bool Navigator::requestClose() {
    const std::optional<Route> route = top();
    if (!route || !route->widget)
        return false;
    QWidget* widget = route->widget;
    if (route->kind == RouteKind::dialog) {
        static_cast<Sheet*>(widget)->dismiss();
        const std::optional<Route> after = top();
        return !after || after->widget != widget;
    }
    // A page that must end by itself (a sign-in grid) stays.
    if (widget->property("refusesClose").toBool())
        return false;
    QCloseEvent close;
    QCoreApplication::sendEvent(widget, &close);
    if (!close.isAccepted())
        return false;
    if (m_pages->indexOf(widget) == m_pages->count() - 1)
        return popPage();
    forget(widget);
    widget->deleteLater();
    Q_EMIT stackChanged();
    return true;
}

void Navigator::place(QWidget* backdropWidget) {
    backdropWidget->setGeometry(rect());
    for (Shown& shown : m_shown) {
        if (shown.backdrop != backdropWidget || !shown.sheet)
            continue;
        Sheet* sheet = shown.sheet;
        auto* backdrop = static_cast<Backdrop*>(backdropWidget);
        const QSize room = rect().size() - QSize(32, sheetTop + 16);
        // It grows with its content but never shrinks while open: what lay under the finger stays
        // there, and a tap meant for it never lands on the backdrop. The window still bounds it.
        shown.kept = shown.settled ? sheet->sizeHint().expandedTo(shown.kept) : sheet->sizeHint();
        const QSize size = shown.kept.boundedTo(room).expandedTo(sheet->minimumSizeHint());
        QPoint topLeft =
            shown.at.value_or(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2));
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, width() - size.width())));
        // Below the fixed buttons' band; a sheet taller than the room left there scrolls.
        const int overflow = size.height() - room.height();
        backdrop->setOverflow(overflow, sheetTop);
        if (overflow > 0)
            topLeft.setY(sheetTop - backdrop->offset());
        else
            topLeft.setY(std::clamp(topLeft.y(), std::min(sheetTop, std::max(0, height() - size.height())),
                                    std::max(0, height() - size.height())));
        sheet->setGeometry(QRect(topLeft, size));
    }
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.backdrop)
            place(shown.backdrop);
    }
    for (const Entry& entry : std::as_const(m_routes)) {
        if (entry.cover && entry.route.widget)
            entry.route.widget->setGeometry(rect());
    }
}

} // namespace norvan
