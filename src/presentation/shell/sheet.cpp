#include "presentation/shell/sheet.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace norvan {

Sheet::Sheet(QWidget* parent) : QWidget(parent) {
    m_promise.start();
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

Sheet::~Sheet() {
    if (!m_answered) {
        m_answered = true;
        m_promise.addResult(QVariant());
        m_promise.finish();
    }
}

namespace {

bool inLayout(const QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (const QLayout* inner = item->layout(); inner && inLayout(inner, widget))
            return true;
    }
    return false;
}

// A widget added to the layout of a shown widget shows only at the next turn of the event loop
// (QLayout queues it): measured before, the sheet would leave it out and shrink by its height.
bool awaitsItsShow(const QWidget* widget) {
    const QWidget* parent = widget->parentWidget();
    return widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && parent &&
           parent->isVisible() && parent->layout() && inLayout(parent->layout(), widget);
}

void tellLayouts(QWidget* changed, const QWidget* sheet) {
    for (QWidget* w = changed; w && w != sheet; w = w->parentWidget())
        w->updateGeometry();
}

} // namespace

void Sheet::fitContent(QWidget* changed) {
    // Parents come before their children in the list, so a part's own parts follow it.
    for (QWidget* child : findChildren<QWidget*>()) {
        if (awaitsItsShow(child)) {
            child->show();
            tellLayouts(child, this);
        }
    }
    // Each layout between the widget and the sheet is told first, so the size asked for is the new one.
    tellLayouts(changed, this);
    if (QWidget* backdrop = parentWidget(); backdrop && isVisible()) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(backdrop, &request);
    }
}

void Sheet::revealRefusal(QWidget* error, QWidget* field) {
    fitContent(error);
    if (field && field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
    // Once the layouts have placed it: first within the sheet's own scroll, then the sheet
    // within the backdrop's when it is taller than the window.
    const QPointer<QWidget> shown(error);
    QTimer::singleShot(0, this, [this, shown] {
        if (!shown || !shown->isVisible())
            return;
        for (QWidget* w = shown->parentWidget(); w && w != this; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w);
                scroll && scroll->widget() && scroll->widget()->isAncestorOf(shown))
                scroll->ensureWidgetVisible(shown, 0, 24);
        QWidget* backdrop = parentWidget();
        auto* bar = backdrop ? backdrop->findChild<QScrollBar*>(QStringLiteral("sheetScrollBar"),
                                                                Qt::FindDirectChildrenOnly)
                             : nullptr;
        if (!bar || !bar->isVisible())
            return;
        const int bottom = shown->mapTo(backdrop, QPoint(0, shown->height())).y();
        if (bottom > backdrop->height())
            bar->setValue(bar->value() + bottom - backdrop->height() + 24);
    });
}

void Sheet::finish(const QVariant& answer) {
    if (m_answered)
        return;
    m_answered = true;
    m_answer = answer;
    m_promise.addResult(answer);
    m_promise.finish();
    Q_EMIT finished();
}

} // namespace norvan
