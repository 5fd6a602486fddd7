#include "presentation/shell/page_parts.h"

#include <QProgressBar>
#include <QScrollArea>
#include <QScroller>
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

} // namespace norvan
