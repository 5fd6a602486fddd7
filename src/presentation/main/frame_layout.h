#pragma once

namespace norvan {

// What the signed-in frame shows at a screen width: the pure part of its layout.
struct FrameLayout {
    bool rail = false;               // section rail beside the body
    bool bottomBar = false;          // section buttons under the body
    bool employeeButton = false;     // the active employee in the app bar
    int employeeNameWidth = 0;       // width of the employee's name beside the avatar
    bool administrationText = false; // "Administración" as text, else an icon button
    bool menuLabel = false;          // "Menú" beside the logo

    // `areaWidth` is the section area's own width.
    static FrameLayout at(int screenWidth, int areaWidth);
};

// The width the active employee's name takes in the app bar, where it shares `room` with the
// business name: all of it while both fit, else what the business name leaves, never less than
// `least` (the layout's `employeeNameWidth`) unless the name is shorter.
int employeeNameRoom(int room, int businessWidth, int nameWidth, int least);

} // namespace norvan
