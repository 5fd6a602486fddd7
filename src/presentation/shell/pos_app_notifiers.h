#pragma once

#include "presentation/shell/theme.h"
#include "shared/service_ui/incoming_note_alert.h"

#include <QObject>
#include <QSet>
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
    // Opens a section or a terminal destination by name.
    using SectionAction = std::function<void(const QString& name)>;

    static PosAppNotifiers& instance();

    ThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(ThemeMode mode);
    bool training() const { return m_training; }
    void setTraining(bool on);
    // Empty while nobody may start it (nobody signed in, the terminal locked, no main screen).
    // A copy: running an action may publish its replacement, which would free a borrowed one mid-call.
    Action action(ScreenAction which) const { return m_actions.at(index(which)).action; }
    // `owner` is the main screen the action belongs to.
    void setAction(ScreenAction which, Action action, const QObject* owner = nullptr);
    // A main screen going away takes its actions with it; a newer one keeps its own.
    void releaseActions(const QObject* owner);
    const std::optional<QString>& currentSection() const { return m_currentSection; }
    void setCurrentSection(std::optional<QString> name);

    // What the fixed buttons bar follows besides the actions.
    const SectionAction& sectionAction() const { return m_section.action; }
    void setSectionAction(SectionAction action, const QObject* owner = nullptr);
    bool serverRunning() const { return m_serverRunning; }
    void setServerRunning(bool on);
    int messagesUnread() const { return m_messagesUnread; }
    void setMessagesUnread(int count);
    // The incoming-note banner drawn over every screen, none while no note waits.
    const std::optional<IncomingNoteAlert>& noteAlert() const { return m_noteAlert; }
    void setNoteAlert(std::optional<IncomingNoteAlert> alert);
    int replenishmentPending() const { return m_replenishmentPending; }
    void setReplenishmentPending(int count);
    // Buttons the terminal options hide, by name.
    const QSet<QString>& fixedHidden() const { return m_fixedHidden; }
    void setFixedHidden(QSet<QString> names);
    // A short notice under the bar; the bar takes it away after its time.
    const std::optional<QString>& fixedNotice() const { return m_fixedNotice; }
    void setFixedNotice(std::optional<QString> text);
    // How many fixed buttons stand now; pages keep their top bars' right end free for them.
    int fixedShown() const { return m_fixedShown; }
    void setFixedShown(int count);

Q_SIGNALS:
    void themeModeChanged(norvan::ThemeMode mode);
    void trainingChanged(bool on);
    void actionChanged(norvan::ScreenAction which);
    void currentSectionChanged();
    // Any value the fixed buttons bar draws from changed.
    void fixedChanged();
    void fixedNoticeChanged();
    void fixedShownChanged(int count);
    void noteAlertChanged();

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
    struct HeldSection {
        SectionAction action;
        const QObject* owner = nullptr;
    } m_section;
    bool m_serverRunning = false;
    int m_messagesUnread = 0;
    int m_replenishmentPending = 0;
    std::optional<IncomingNoteAlert> m_noteAlert;
    QSet<QString> m_fixedHidden;
    std::optional<QString> m_fixedNotice;
    int m_fixedShown = 5;
};

} // namespace norvan
