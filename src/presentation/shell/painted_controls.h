#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

namespace norvan {

// A sentence the user must read where it stands (a page's state in bold): the snack bar keeps off it
// as off a control.
inline void keepNoticesOff(QWidget* sentence) {
    sentence->setProperty("keepsNoticesOff", true);
}
inline bool keepsNoticesOff(const QWidget* widget) {
    return widget->property("keepsNoticesOff").toBool();
}

// A widget that paints what a finger taps (a plan's table tiles) rather than holding child
// controls: where those lie, in its own coordinates, so that the snack bar covers none of them.
class PaintedControls {
public:
    virtual ~PaintedControls() = default;
    virtual QList<QRect> paintedControls() const = 0;
};

} // namespace norvan
