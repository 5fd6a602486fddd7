/*
 * Works out from widths alone which parts the frame shows and which employee name fits.
 */
#include "presentation/main/frame_layout.h"

#include <algorithm>

namespace norvan {

FrameLayout FrameLayout::at(int screenWidth, int areaWidth) {
    FrameLayout layout;
    layout.rail = areaWidth >= 850;
    layout.bottomBar = screenWidth < 850;
    layout.employeeButton = screenWidth >= 1000;
    layout.administrationText = screenWidth >= 1100;
    layout.menuLabel = screenWidth >= 1000;
    return layout;
}

ChipText employeeChipText(int room, int businessWidth, const QList<int>& names) {
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i) + businessWidth <= room)
            return {i, names.at(i)};
    // With room 200, business 150 and a shortest name of 90, max(48, 200 - 120) cuts the name to
    // 80.
    const int shortest = int(names.size()) - 1;
    return {shortest, std::min(names.value(shortest), std::max(chipLeast, room - businessLeast))};
}

} // namespace norvan
