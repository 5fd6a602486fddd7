#pragma once

#include "presentation/prompts/ask_price_model.h"
#include "presentation/prompts/sale_dialog_inputs.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QLabel;
class QPushButton;

namespace norvan {

// The unit price of an article sold without one, on a money keypad. Answers the cents (as a
// QVariant) or nothing; a tap outside leaves it open.
class AskPriceDialog : public Sheet {
    Q_OBJECT

public:
    AskPriceDialog(QString name, qint64 units, QWidget* parent = nullptr);

    const AskPriceModel& model() const { return m_model; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildKeypad(QWidget* parent);
    void press(const QString& key);
    void accept();
    void render();

    AskPriceModel m_model;
    QLabel* m_display = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_accept = nullptr;
};

QCoro::Task<std::optional<qint64>> showAskPrice(QPointer<Navigator> navigator, AskPriceRequest request);

} // namespace norvan
