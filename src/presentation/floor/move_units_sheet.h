#pragma once

#include "presentation/prompts/move_units_model.h"
#include "presentation/shell/sheet.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace norvan {

// "¿Qué se pasa?": a full page of the source account's lines with a minus, a plus and "Todo" each.
// Answers the units per line id (as a QVariant) or nothing.
class MoveUnitsSheet : public Sheet {
    Q_OBJECT

public:
    explicit MoveUnitsSheet(MoveUnitsRequest request, QWidget* parent = nullptr);
    const MoveUnitsModel& model() const { return m_model; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A dish or a line of its own has a card; an extra sits in its dish's card and has steppers
    // only when its units are chosen apart.
    struct Row {
        OrderLine line;
        QFrame* card;
        QPushButton* less;
        QLabel* count;
        QPushButton* more;
    };
    void addRow(const OrderLine& line, bool extra, QFrame* card, QVBoxLayout* stack);
    void render();

    MoveUnitsModel m_model;
    QList<Row> m_rows;
    QPushButton* m_confirm = nullptr;
};

} // namespace norvan
