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

void PosAppNotifiers::setSwitchAction(Action action) {
    if (!action && !m_switchAction)
        return;
    m_switchAction = std::move(action);
    Q_EMIT switchActionChanged();
}

void PosAppNotifiers::setCurrentSection(std::optional<QString> name) {
    if (name == m_currentSection)
        return;
    m_currentSection = std::move(name);
    Q_EMIT currentSectionChanged();
}

} // namespace norvan
