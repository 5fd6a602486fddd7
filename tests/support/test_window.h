#pragma once

#include "support/window_probe.h"

#include <QWidget>

namespace norvan::test {

// The top-level window of a widget test, reached through `ui`; the widget under test is made
// with `&window` as its parent.
struct TestWindow {
    // On screen at this size and active, as the terminal's own window is.
    void show(int width, int height) {
        window.resize(width, height);
        window.show();
        window.activateWindow();
    }

    QWidget window;
    WindowProbe ui{window};
};

} // namespace norvan::test
