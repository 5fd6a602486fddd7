#pragma once

#include "presentation/shell/theme.h"

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace norvan {

// The main screen's own operations that the elements drawn over every screen start.
enum class ScreenAction {
    switchEmployee, // the change of employee
    clock,          // the staff panel with the time clock
    messages,       // the service notes
    server,         // the handheld server settings
};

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
    // Empty while nobody may start it (nobody signed in, the terminal locked, no main screen).
    const Action& action(ScreenAction which) const { return m_actions.at(index(which)).action; }
    // `owner` is the main screen the action belongs to.
    void setAction(ScreenAction which, Action action, const QObject* owner = nullptr);
    // A main screen going away takes its actions with it; a newer one keeps its own.
    void releaseActions(const QObject* owner);
    const std::optional<QString>& currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<QString> name);

Q_SIGNALS:
    void themeModeChanged(norvan::ThemeMode mode);
    void trainingChanged(bool on);
    void actionChanged(norvan::ScreenAction which);
    void currentSectionChanged();

private:
    struct Held {
        Action action;
        const QObject* owner = nullptr;
    };

    PosAppNotifiers() = default;
    static std::size_t index(ScreenAction which) { return std::size_t(which); }

    ThemeMode m_themeMode = ThemeMode::light;
    bool m_training = false;
    std::array<Held, 4> m_actions;
    std::optional<QString> m_currentSection;
};

} // namespace norvan
