#include "presentation/main/frame_layout.h"

#include <algorithm>

namespace norvan {

FrameLayout FrameLayout::at(int screenWidth, int areaWidth) {
    FrameLayout layout;
    layout.rail = areaWidth >= 850;
    layout.bottomBar = screenWidth < 850;
    layout.employeeButton = screenWidth >= 1000;
    layout.employeeNameWidth = screenWidth >= 1600 ? 210 : screenWidth >= 1100 ? 112 : 80;
    if (!layout.employeeButton)
        layout.employeeNameWidth = 0;
    layout.administrationText = screenWidth >= 1100;
    layout.menuLabel = screenWidth >= 1000;
    return layout;
}

int employeeNameRoom(int room, int businessWidth, int least) {
    return std::max(least, room - std::min(businessWidth, 120));
}

} // namespace norvan
