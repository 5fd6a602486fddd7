#include "presentation/shell/navigator.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace norvan {
namespace {

// Covers the pages under a sheet: dims them and takes their input.
class Backdrop : public QWidget {
public:
    Backdrop(Sheet* sheet, bool dim, QWidget* parent, std::function<void(QWidget*)> replace)
        : QWidget(parent), m_sheet(sheet), m_dim(dim), m_replace(std::move(replace)) {
        setObjectName(QStringLiteral("sheetBackdrop"));
    }

protected:
    // The sheet's content grew or shrank (an error line, a keyboard shown or hidden): nothing
    // above it lays it out, so it is sized and centred again here.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && m_replace)
            m_replace(this);
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        if (m_dim)
            QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_sheet && m_sheet->dismissible() && !m_sheet->geometry().contains(event->position().toPoint()))
            m_sheet->dismiss();
    }

private:
    QPointer<Sheet> m_sheet;
    bool m_dim;
    std::function<void(QWidget*)> m_replace;
};

} // namespace

// The sheets die with the widget after this list is gone: they must not report back to it.
Navigator::~Navigator() {
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.sheet)
            disconnect(shown.sheet, nullptr, this, nullptr);
    }
}

Navigator::Navigator(QWidget* parent) : QWidget(parent), m_pages(new QStackedWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
}

void Navigator::setHome(QWidget* page) {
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

void Navigator::push(QWidget* page) {
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    Q_EMIT stackChanged();
}

bool Navigator::popPage() {
    if (m_pages->count() <= 1)
        return false;
    QWidget* top = m_pages->widget(m_pages->count() - 1);
    m_pages->removeWidget(top);
    m_pages->setCurrentIndex(m_pages->count() - 1);
    top->deleteLater();
    Q_EMIT stackChanged();
    return true;
}

int Navigator::pageCount() const {
    return m_pages->count();
}

QFuture<QVariant> Navigator::showSheet(Sheet* sheet, std::optional<QPoint> at, bool dim) {
    auto* backdrop = new Backdrop(sheet, dim, this, [this](QWidget* self) { place(self); });
    sheet->setParent(backdrop);
    m_shown.append({sheet, sheet, backdrop, at});
    connect(sheet, &Sheet::finished, this, [this, sheet] { removeSheet(sheet); });
    connect(sheet, &QObject::destroyed, this, [this, sheet] { removeSheet(sheet); });
    place(backdrop);
    backdrop->show();
    backdrop->raise();
    sheet->show();
    sheet->setFocus();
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
        Q_EMIT stackChanged();
        return;
    }
}

bool Navigator::closeTop() {
    if (Sheet* sheet = topSheet()) {
        sheet->dismiss();
        return true;
    }
    // A page that must end by itself (a sign-in grid) takes the key and stays.
    if (pageCount() > 1 && m_pages->widget(m_pages->count() - 1)->property("refusesClose").toBool())
        return true;
    return popPage();
}

void Navigator::place(QWidget* backdropWidget) {
    backdropWidget->setGeometry(rect());
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.backdrop != backdropWidget || !shown.sheet)
            continue;
        Sheet* sheet = shown.sheet;
        const QSize size =
            sheet->sizeHint().boundedTo(rect().size() - QSize(32, 32)).expandedTo(sheet->minimumSizeHint());
        QPoint topLeft =
            shown.at.value_or(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2));
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, width() - size.width())));
        topLeft.setY(std::clamp(topLeft.y(), 0, std::max(0, height() - size.height())));
        sheet->setGeometry(QRect(topLeft, size));
    }
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const Shown& shown : std::as_const(m_shown)) {
        if (shown.backdrop)
            place(shown.backdrop);
    }
}

} // namespace norvan
