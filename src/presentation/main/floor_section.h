#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace norvan {

class FloorCanvas;
class PosAppState;

// Salón: the zone's plan with a tile per table, the strip of open accounts with its search, and
// the floor actions as a rail or a panel. Follows the state at every change.
class FloorSection : public QWidget {
    Q_OBJECT

public:
    explicit FloorSection(PosAppState& state, QWidget* parent = nullptr);

    FloorCanvas* canvas() const { return m_canvas; }
    void redraw();

private:
    void redrawPlan();
    void redrawStrip();
    void redrawActions();
    QWidget* actionsRail();
    QWidget* actionsPanel();
    QWidget* quickBar(bool compact, QWidget* parent);
    void addZoomButtons(QVBoxLayout* column, QWidget* parent);
    void openSearch();

    PosAppState& m_state;
    QVBoxLayout* m_planColumn;
    QStackedLayout* m_planCard;
    FloorCanvas* m_canvas = nullptr;
    QLabel* m_emptyPlan;
    QWidget* m_strip;
    QHBoxLayout* m_stripRow;
    QHBoxLayout* m_row;
    QWidget* m_actions = nullptr;
    QTimer* m_minute;
    QString m_tariffOnTables;
};

} // namespace norvan
