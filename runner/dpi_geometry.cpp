#include "runner/dpi_geometry.h"

#include <cmath>

namespace norvan {

QSize minimumLogicalSize(qreal devicePixelRatio) {
    if (!(devicePixelRatio > 0))
        return minimumDeviceSize;
    // Rounded up: the window would otherwise stop a pixel short of the device minimum.
    return {int(std::ceil(minimumDeviceSize.width() / devicePixelRatio - 1e-9)),
            int(std::ceil(minimumDeviceSize.height() / devicePixelRatio - 1e-9))};
}

} // namespace norvan
