#pragma once

#include "presentation/main/pos_app_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <optional>

namespace norvan {

// The main screen's sections and the ways into them: the section shown, the way home and to the
// quick bar, and what the fixed buttons and "Más" open once what lies over the screen is closed.
class SectionNavigation : public QObject {
    Q_OBJECT

public:
    static const QString busySentence;
    // The route name of the "Más" menu's sheet.
    static const QString moreRoute;

    // `over` and `chooser` are the state's hooks, read at each use.
    SectionNavigation(PosAppState& state, const PosAppState::OverScreen& over,
                      const PosAppState::DestinationChooser& chooser);

    int sectionIndex() const { return m_sectionIndex; }
    const std::optional<QString>& sectionName() const { return m_sectionName; }
    // Sections open to the signed-in employee, in the order of the frame.
    QStringList sectionNames() const;
    // The name at the section index after a rebuild for the current employee.
    QString settleSection(const QStringList& names);
    // Shows the section at this index of `sectionNames`.
    void select(int index) { m_sectionIndex = index; }
    // After a change of session the rebuild keeps the section shown, if the new employee has it.
    void keepSection() { m_pendingSection = m_sectionName; }
    // The home screen is the quick bar sale, not the floor.
    bool homeIsBar() const;
    void goHome();
    void goTo(const QString& destination);
    void goQuickBar();
    // The fixed buttons' entry: closes what lies over the main screen, then opens the destination.
    QCoro::Task<void> openFixedSection(QString name);
    QCoro::Task<void> openTerminalSection(QString name);
    // The "Más" menu's destinations for the signed-in employee.
    QStringList moreDestinations();
    bool fixedOpening() const { return m_fixedOpening; }
    // A page or a sheet lies over the main screen.
    bool overScreen() const;

private:
    QCoro::Task<void> openMoreMenu();

    PosAppState& m_state;
    const PosAppState::OverScreen& m_over;
    const PosAppState::DestinationChooser& m_chooser;
    int m_sectionIndex = 0;
    std::optional<QString> m_sectionName;
    std::optional<QString> m_pendingSection;
    bool m_fixedOpening = false;
};

// The floor and the sale tell that no shift is open.
bool closedCashShown(const MainScreenData& data, const QString& section);

} // namespace norvan
