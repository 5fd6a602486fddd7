#pragma once

#include "presentation/shell/theme.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace norvan {

// What the elements drawn over every screen (training band, fixed buttons bar, calculator) follow
// of the main screen without holding it. They live for the whole run; the access key is
// TerminalAccess.
class PosAppNotifiers : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    static PosAppNotifiers& instance();

    ThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(ThemeMode mode);
    bool training() const { return m_training; }
    void setTraining(bool on);
    // The change of employee, while somebody is signed in and the terminal is not locked.
    const Action& switchAction() const { return m_switchAction; }
    void setSwitchAction(Action action);
    const std::optional<QString>& currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<QString> name);

Q_SIGNALS:
    void themeModeChanged(norvan::ThemeMode mode);
    void trainingChanged(bool on);
    void switchActionChanged();
    void currentSectionChanged();

private:
    PosAppNotifiers() = default;

    ThemeMode m_themeMode = ThemeMode::light;
    bool m_training = false;
    Action m_switchAction;
    std::optional<QString> m_currentSection;
};

} // namespace norvan
