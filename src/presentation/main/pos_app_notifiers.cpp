/*
 * Holds run-wide screen values and operations in one object and signals their changes. Setting an
 * equal value is silent, so a slot writing it back starts no loop.
 */
#include "presentation/main/pos_app_notifiers.h"

namespace norvan {

PosAppNotifiers& PosAppNotifiers::instance() {
    static PosAppNotifiers notifiers;
    return notifiers;
}

void PosAppNotifiers::setThemeMode(ThemeMode mode) {
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    Q_EMIT themeModeChanged(mode);
}

void PosAppNotifiers::setTraining(bool on) {
    if (on == m_training)
        return;
    m_training = on;
    Q_EMIT trainingChanged(on);
}

void PosAppNotifiers::setAction(ScreenAction which, Action action, const QObject* owner) {
    Held& held = m_actions.at(index(which));
    // Two functions cannot be compared, so only clearing an empty slot is skipped; replacing one
    // action by another signals even if both do the same.
    if (!action && !held.action)
        return;
    held.owner = action ? owner : nullptr;
    held.action = std::move(action);
    Q_EMIT actionChanged(which);
}

void PosAppNotifiers::releaseActions(const QObject* owner) {
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        // An overwritten slot carries the newer owner and is passed over.
        if (m_actions.at(i).action && m_actions.at(i).owner == owner)
            setAction(ScreenAction(i), {});
    }
}

void PosAppNotifiers::setCurrentSection(std::optional<QString> name) {
    if (name == m_currentSection)
        return;
    m_currentSection = std::move(name);
    Q_EMIT currentSectionChanged();
}

} // namespace norvan
