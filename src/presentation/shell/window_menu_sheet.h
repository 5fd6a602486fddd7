#pragma once

#include "presentation/shell/sheet.h"

namespace norvan {

// Full screen or window, minimise, exit: entries "windowMenuToggle", "windowMenuMinimize", "windowMenuExit".
class WindowMenuSheet : public Sheet {
    Q_OBJECT

public:
    explicit WindowMenuSheet(bool fullscreen, QWidget* parent = nullptr);
};

} // namespace norvan
