#pragma once

#include <QList>

namespace norvan {

// What the signed-in frame shows at a screen width: the pure part of its layout.
struct FrameLayout {
    bool rail = false;               // section rail beside the body
    bool bottomBar = false;          // section buttons under the body
    bool employeeButton = false;     // the active employee in the app bar
    bool administrationText = false; // "Administración" as text, else an icon button
    bool menuLabel = false;          // "Menú" beside the logo

    // `areaWidth` is the section area's own width.
    static FrameLayout at(int screenWidth, int areaWidth);
};

// What the active employee's button shows beside the business name, which share `room`: the
// first of the employee's names (`names`, their widths, the longest first and the shortest last)
// that fits beside the whole business name; else the shortest, the business name yielding down to
// `businessLeast` and then the short name down to `chipLeast`, cut.
struct ChipText {
    int name = 0;  // index in `names`
    int width = 0; // the room the name is cut to, its own width when whole
};
ChipText employeeChipText(int room, int businessWidth, const QList<int>& names);
constexpr int businessLeast = 120;
constexpr int chipLeast = 48;

} // namespace norvan
