#pragma once

#include "presentation/cash/cash_amount_model.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;

namespace norvan {

// A cash amount on a touch keypad: the opening float or the counted drawer. Answers a
// CashCountInput; the count by denominations, when offered, answers for it.
class CashAmountEntry : public Sheet {
    Q_OBJECT

public:
    using Breakdown = std::function<QCoro::Task<std::optional<DenominationCount>>()>;

    CashAmountEntry(CashAmountRequest request, Breakdown breakdown, QWidget* parent = nullptr);

    const CashAmountModel& model() const { return m_model; }
    void press(const QString& key);
    void submit();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<void> countByDenomination();
    void render();

    CashAmountModel m_model;
    Breakdown m_breakdown;
    QLabel* m_display = nullptr;
    QLabel* m_reference = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_lastOpening = nullptr;
};

QCoro::Task<std::optional<CashCountInput>> showCashAmountEntry(QPointer<Navigator> navigator,
                                                               CashAmountRequest request);

} // namespace norvan
