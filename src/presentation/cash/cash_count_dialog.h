#pragma once

#include "presentation/cash/cash_denominations_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>

class QGridLayout;
class QLabel;
class QPushButton;

namespace norvan {

// The drawer counted note by note and coin by coin: a grid of the fifteen denominations beside a
// keypad that writes the units of the selected one. Answers the units of all fifteen.
class CashCountDialog : public Sheet {
    Q_OBJECT

public:
    explicit CashCountDialog(CashCountRequest request, QWidget* parent = nullptr);

    const CashDenominationsModel& model() const { return m_model; }
    void press(const QString& key);
    void submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildKeypad(QWidget* parent);
    void layoutGrid();
    void render();

    CashDenominationsModel m_model;
    QLabel* m_summary = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_gridArea = nullptr;
    QGridLayout* m_grid = nullptr;
    QPushButton* m_coins = nullptr;
    QPushButton* m_notes = nullptr;
    QMap<qint64, QPushButton*> m_tiles;
    bool m_allShown = true;
};

QCoro::Task<std::optional<DenominationCount>> showCashCountDialog(QPointer<Navigator> navigator,
                                                                  CashCountRequest request);

} // namespace norvan
