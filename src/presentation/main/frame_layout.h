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

// The width the active employee's name may take in the app bar, where it shares `room` with the
// business name: the business name yields down to its first 120 px, and the name never gets
// less than `least` (the layout's `employeeNameWidth`, or the bare name's own width up to 180).
int employeeNameRoom(int room, int businessWidth, int least);

} // namespace norvan
