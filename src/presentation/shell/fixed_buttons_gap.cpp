/*
 * Turns the count of fixed buttons held by PosAppNotifiers into width, both as a blank widget that
 * follows its changes and as a sum of what a bar has left.
 */
#include "presentation/shell/fixed_buttons_gap.h"

#include "presentation/shell/fixed_buttons.h"
#include "presentation/shell/pos_app_notifiers.h"

#include <QHBoxLayout>
#include <algorithm>

namespace norvan {

double fixedButtonsGap() {
    return FixedButtons::gap(PosAppNotifiers::instance().fixedShown());
}

// `taken` must hold a callable, as it is asked about each visible widget but the blank. The result
// can be negative on a narrow bar.
int appBarRoom(const QHBoxLayout& bar, int width, const std::function<std::optional<int>(QWidget*)>& taken) {
    int room = width - int(fixedButtonsGap());
    int shown = 0;
    for (int i = 0; i < bar.count(); ++i) {
        QWidget* widget = bar.itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        ++shown;
        // The blank's width went off at the start, but it still counts for the spacing.
        if (qobject_cast<FixedButtonsGap*>(widget))
            continue;
        room -= taken(widget).value_or(widget->sizeHint().width());
    }
    const QMargins margins = bar.contentsMargins();
    return room - margins.left() - margins.right() - bar.spacing() * std::max(0, shown - 1);
}

FixedButtonsGap::FixedButtonsGap(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fixed-buttons-gap"));
    setFixedSize(int(fixedButtonsGap()), 1);
    connect(&PosAppNotifiers::instance(), &PosAppNotifiers::fixedShownChanged, this,
            [this] { setFixedWidth(int(fixedButtonsGap())); });
}

} // namespace norvan
