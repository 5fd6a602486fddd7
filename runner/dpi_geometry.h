#pragma once

#include <QSize>

namespace norvan {

// The window may not shrink below this many device pixels, whatever the monitor's scaling.
inline constexpr QSize minimumDeviceSize{800, 600};

// The smallest logical size whose device size still reaches minimumDeviceSize.
QSize minimumLogicalSize(qreal devicePixelRatio);

} // namespace norvan
