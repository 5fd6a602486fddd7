#pragma once

#include "presentation/floor/table_move_model.h"
#include "presentation/floor/table_tile.h"
#include "presentation/shell/sheet.h"

#include <QCoro/QCoroTask>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace norvan {

class FloorCanvas;
class Prompts;
class TablePictogram;

// The table move page: a full page over the main screen with the floor of one room, where the user
// picks where an account goes. Answers a TableMoveResult (as a QVariant) or nothing.
class TableMovePage : public Sheet {
    Q_OBJECT

public:
    // `prompts` asks which account when a table has several.
    TableMovePage(TableMoveRequest request, Prompts& prompts, QWidget* parent = nullptr);
    const TableMoveModel& model() const { return m_model; }
    FloorCanvas* canvas() const { return m_canvas; }
    QCoro::Task<void> tapTable(QString tableId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    void showRoom();
    TableTile moveTile(const DiningTable& table) const;

    TableMoveModel m_model;
    Prompts& m_prompts;
    FloorCanvas* m_canvas = nullptr;
    TablePictogram* m_from = nullptr;
    QHBoxLayout* m_toRow = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_hint = nullptr;
    QList<QPushButton*> m_roomChips;
    QList<QPushButton*> m_barChips;
    QPushButton* m_confirm = nullptr;
    bool m_choosing = false;
};

} // namespace norvan
