#pragma once

#include <QList>
#include <QRect>

namespace norvan {

// A widget that paints what a finger taps (a plan's table tiles) rather than holding child
// controls: where those lie, in its own coordinates, so that the snack bar covers none of them.
class PaintedControls {
public:
    virtual ~PaintedControls() = default;
    virtual QList<QRect> paintedControls() const = 0;
};

} // namespace norvan
