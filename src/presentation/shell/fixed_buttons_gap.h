#pragma once

#include <QWidget>

namespace norvan {

// The width a page keeps free at the right end of its top bar for the fixed buttons.
double fixedButtonsGap();

// A blank as wide as the fixed buttons take; a page's top bar ends in it.
class FixedButtonsGap : public QWidget {
    Q_OBJECT

public:
    explicit FixedButtonsGap(QWidget* parent = nullptr);
};

} // namespace norvan
