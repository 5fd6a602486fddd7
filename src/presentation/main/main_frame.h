/*
 * Declares the widget that turns the shared terminal state into an app bar, notice strips and a
 * section area. State changes come in through redraw(), and the private helpers split that work by
 * part of the screen. The m_built fields remember what the section area was last built for, so a
 * redraw with the same section and layout can keep its widgets.
 */
#pragma once

#include "presentation/main/frame_layout.h"

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace norvan {

class ElidedLabel;
class PosAppState;
class PrintWarningStrip;
class TerminalFeedback;
class TerminalWindowMenuAnchor;

// The signed-in terminal: app bar, status and notice strips, and the section with its rail or
// bottom buttons.
class MainFrame : public QWidget {
    Q_OBJECT

public:
    MainFrame(PosAppState& state, QWidget* parent = nullptr);

    // Follows the state; the section area is built again only when the section or the layout changed.
    void redraw();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redrawAppBar(const FrameLayout& layout);
    int appBarTextRoom() const;
    int employeeOverhead() const;
    void redrawStrips(const QString& section);
    void placePrintWarnings();
    void buildSectionArea(const FrameLayout& layout, const QStringList& names, const QString& section);
    QWidget* sectionButtons(const QStringList& names, const QString& section, bool vertical);
    QWidget* sectionBody(const QString& section);
    void goSection(const QString& name);

    // Held by reference, so the state must outlive the frame.
    PosAppState& m_state;
    QHBoxLayout* m_appBar;
    TerminalWindowMenuAnchor* m_anchor = nullptr;
    bool m_anchorLabel = false;
    QWidget* m_title;
    ElidedLabel* m_business;
    TerminalFeedback* m_feedback;
    QToolButton* m_update;
    QToolButton* m_administration;
    QToolButton* m_employee;
    QWidget* m_gap;
    QVBoxLayout* m_column;
    PrintWarningStrip* m_printWarnings;
    QWidget* m_closedCash;
    QPushButton* m_openCash;
    QLabel* m_closedCashIcon;
    bool m_stripsDark = false;
    QLabel* m_handheldNotice;
    QLabel* m_backupNotice;
    QWidget* m_area = nullptr;
    QList<QWidget*> m_sectionButtons;
    // Together these describe the section area now on screen. Anything new that changes how the
    // area is built needs a field here too, or a redraw would keep the old widgets.
    QStringList m_builtNames;
    QString m_builtSection;
    bool m_builtRail = false;
    bool m_builtBottom = false;
    bool m_builtTouchSale = false;
};

} // namespace norvan
