/*
 * Holds one shared set of values and callbacks and announces changes by signal, so that widgets
 * can follow a screen without a pointer to it. Most setters return early on an unchanged value,
 * which spares redraws and stops a listener that writes the same value back from looping. A screen
 * publishes its callbacks with itself as owner and withdraws them through releaseActions.
 */
#include "presentation/shell/pos_app_notifiers.h"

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
    // Functions cannot be compared, so a non-empty action is announced even if it does the same as
    // the held one; only clearing an empty slot is silent.
    if (!action && !held.action)
        return;
    held.owner = action ? owner : nullptr;
    held.action = std::move(action);
    Q_EMIT actionChanged(which);
}

void PosAppNotifiers::releaseActions(const QObject* owner) {
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        // If screen B publishes its action before screen A is released, the slot's owner is B and
        // A's release leaves it alone. Comparing addresses is enough; the owner is never
        // dereferenced.
        if (m_actions.at(i).action && m_actions.at(i).owner == owner) {
            setAction(ScreenAction(i), {});
            // The running mark and the unread count describe the screen being withdrawn, so they
            // fall back with its action.
            if (ScreenAction(i) == ScreenAction::server)
                setServerRunning(false);
            if (ScreenAction(i) == ScreenAction::messages)
                setMessagesUnread(0);
        }
    }
    if (m_section.action && m_section.owner == owner) {
        setSectionAction({});
        setCurrentSection(std::nullopt);
        setFixedNotice(std::nullopt);
    }
}

void PosAppNotifiers::setSectionAction(SectionAction action, const QObject* owner) {
    if (!action && !m_section.action)
        return;
    m_section.owner = action ? owner : nullptr;
    m_section.action = std::move(action);
    Q_EMIT fixedChanged();
}

void PosAppNotifiers::setServerRunning(bool on) {
    if (on == m_serverRunning)
        return;
    m_serverRunning = on;
    Q_EMIT fixedChanged();
}

void PosAppNotifiers::setNoteAlert(std::optional<IncomingNoteAlert> alert) {
    if (!alert && !m_noteAlert)
        return;
    m_noteAlert = std::move(alert);
    Q_EMIT noteAlertChanged();
}

void PosAppNotifiers::setMessagesUnread(int count) {
    if (count == m_messagesUnread)
        return;
    m_messagesUnread = count;
    Q_EMIT fixedChanged();
}

void PosAppNotifiers::setReplenishmentPending(int count) {
    if (count == m_replenishmentPending)
        return;
    m_replenishmentPending = count;
    Q_EMIT fixedChanged();
}

void PosAppNotifiers::setFixedHidden(QSet<QString> names) {
    if (names == m_fixedHidden)
        return;
    m_fixedHidden = std::move(names);
    Q_EMIT fixedChanged();
}

void PosAppNotifiers::setFixedNotice(std::optional<QString> text) {
    // The same sentence again still restarts its time.
    m_fixedNotice = std::move(text);
    Q_EMIT fixedNoticeChanged();
    Q_EMIT fixedChanged();
}

void PosAppNotifiers::setFixedShown(int count) {
    // The count starts at 5, so a first report of 5 emits nothing.
    if (count == m_fixedShown)
        return;
    m_fixedShown = count;
    Q_EMIT fixedShownChanged(count);
}

void PosAppNotifiers::setCurrentSection(std::optional<QString> name) {
    if (name == m_currentSection)
        return;
    m_currentSection = std::move(name);
    Q_EMIT currentSectionChanged();
}

} // namespace norvan
