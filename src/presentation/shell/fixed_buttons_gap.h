#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace norvan {

// The width a page keeps free at the right end of its top bar for the fixed buttons.
double fixedButtonsGap();

// What a top bar `width` wide leaves its names: the width less the fixed buttons' gap, the bar's
// margins and spacing and every other shown part, each its size hint unless `taken` gives its width.
int appBarRoom(const QHBoxLayout& bar, int width, const std::function<std::optional<int>(QWidget*)>& taken);

// A blank as wide as the fixed buttons take; a page's top bar ends in it.
class FixedButtonsGap : public QWidget {
    Q_OBJECT

public:
    explicit FixedButtonsGap(QWidget* parent = nullptr);
};

} // namespace norvan
