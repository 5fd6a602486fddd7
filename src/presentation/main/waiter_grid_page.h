#pragma once

#include "presentation/main/waiter_grid_model.h"

#include <QList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvan {

// The full-screen page on which the people at the terminal identify themselves: one tile per
// employee and, beside the tiles, the PIN panel of the chosen one.
class WaiterGridPage : public QWidget {
    Q_OBJECT

public:
    // `done` runs after a sign-in while the page is still shown.
    // `returning` is the person a change of employee signed out.
    WaiterGridPage(PosStore& store, QList<Employee> employees, AccessPurpose purpose, bool adminOnly,
                   std::function<void()> done, QWidget* parent = nullptr,
                   std::optional<ReturningEmployee> returning = std::nullopt);

    WaiterGridModel& model() { return *m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void redraw();
    void placeTiles();

    WaiterGridModel* m_model;
    std::function<void()> m_done;
    QLabel* m_subtitle;
    QToolButton* m_admin = nullptr;
    QPushButton* m_back = nullptr;
    QWidget* m_tilesArea;
    QGridLayout* m_tiles;
    QList<QAbstractButton*> m_tileWidgets;
    QWidget* m_panel;
    QLabel* m_panelName;
    QLabel* m_panelHint;
    QLineEdit* m_field;
    QLabel* m_error;
    QList<QPushButton*> m_keys;
    QPushButton* m_submit;
    QLabel* m_footer;
    int m_columns = 0;
};

} // namespace norvan
