/*
 * Builds the widget tree that floats the calculator over the window: a scroll area fills the
 * layer, the barrier is its content and the panel sits centred on the barrier. One close callback
 * serves the barrier and the panel, which only call it and leave the hiding and deleting to
 * whoever supplied it. The open flag is a single object, so a change made by one caller is seen by
 * the others.
 */
#include "presentation/calculator/calculator_layer.h"

#include "presentation/calculator/calculator_panel.h"
#include "presentation/shell/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

namespace norvan {
namespace {

// Dims everything beneath and closes the calculator on a tap outside the panel.
class Barrier : public QWidget {
public:
    Barrier(std::function<void()> close, QWidget* parent) : QWidget(parent), m_close(std::move(close)) {
        setObjectName(QStringLiteral("calculator-barrier"));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), shade(102)); }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (m_close)
            m_close();
    }

private:
    std::function<void()> m_close;
};

} // namespace

TerminalFlag& calculatorOpen() {
    static TerminalFlag flag;
    return flag;
}

CalculatorLayer::CalculatorLayer(std::function<void()> close, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calculator-layer"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Stretches the barrier over the whole viewport on a tall window, so the dimming and the tap
    // area leave no gap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);

    // Takes a copy of the callback, because the panel below moves the original away; swapping the
    // two would leave the barrier with an empty one.
    auto* barrier = new Barrier(close, scroll);
    auto* column = new QVBoxLayout(barrier);
    column->setContentsMargins(16, 16, 16, 16);
    column->addStretch();
    m_panel = new CalculatorPanel(std::move(close), barrier);
    column->addWidget(m_panel, 0, Qt::AlignHCenter);
    column->addStretch();
    scroll->setWidget(barrier);

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
}

} // namespace norvan
