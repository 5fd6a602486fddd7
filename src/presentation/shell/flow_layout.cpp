/*
 * Lays items out in wrapping rows. `arrange` serves both questions Qt asks: `heightForWidth` runs
 * it without moving anything to learn the height, and `setGeometry` runs it again to place the
 * items, so both wrap alike at the same width. The layout owns its items until `takeAt` gives them
 * up.
 */
#include "presentation/shell/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace norvan {

FlowLayout::FlowLayout(QWidget* parent, int gap) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(gap);
}

FlowLayout::~FlowLayout() {
    // QLayout leaves deleting the items to its subclass; takeAt returns null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? spacing() : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    return size;
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    int y = rect.y();
    QList<QLayoutItem*> row;
    int rowWidth = 0;
    int rowHeight = 0;
    const auto place = [&] {
        int x = rect.x();
        for (QLayoutItem* item : std::as_const(row)) {
            const QSize size = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
            x += size.width() + spacing();
        }
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint().boundedTo(QSize(std::max(rect.width(), 1), QWIDGETSIZE_MAX));
        // At width 200 and gap 10, items 80, 80 and 60 wide: the second brings the row to 170, the
        // third would make 240 and opens a new row. The first item of a row is never wrapped, so
        // no row is left empty.
        if (!row.isEmpty() && rowWidth + spacing() + size.width() > rect.width()) {
            place();
            y += rowHeight + spacing();
            row.clear();
            rowWidth = rowHeight = 0;
        }
        rowWidth += (row.isEmpty() ? 0 : spacing()) + size.width();
        rowHeight = std::max(rowHeight, size.height());
        row.append(item);
    }
    // The loop places a row only when the next one opens, so the last is still waiting.
    place();
    return y + rowHeight - rect.y();
}

} // namespace norvan
