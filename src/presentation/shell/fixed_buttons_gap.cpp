#include "presentation/shell/fixed_buttons_gap.h"

#include "presentation/shell/fixed_buttons.h"
#include "presentation/shell/pos_app_notifiers.h"

namespace norvan {

double fixedButtonsGap() {
    return FixedButtons::gap(PosAppNotifiers::instance().fixedShown());
}

FixedButtonsGap::FixedButtonsGap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fixed-buttons-gap"));
    setFixedSize(int(fixedButtonsGap()), 1);
    connect(&PosAppNotifiers::instance(), &PosAppNotifiers::fixedShownChanged, this,
            [this] { setFixedWidth(int(fixedButtonsGap())); });
}

} // namespace norvan
