/*
 * Builds a button with a floor on its size and restores that floor after restyling.
 */
#include "presentation/shell/touch_key.h"

#include <QEvent>
#include <algorithm>

namespace norvan {

TouchKey::TouchKey(QWidget* parent, int height)
    : QPushButton(parent), m_height(std::max(height, kMinimumSize)) {
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(kMinimumSize, m_height);
}

bool TouchKey::event(QEvent* event) {
    // The base goes first: its handling may apply the style sheet's minimum, which the lines below
    // then raise.
    const bool handled = QPushButton::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setMinimumSize(std::max(minimumWidth(), kMinimumSize), std::max(minimumHeight(), m_height));
    return handled;
}

} // namespace norvan
