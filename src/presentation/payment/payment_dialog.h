#pragma once

#include "presentation/payment/payment_entry.h"
#include "presentation/shell/navigator.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace norvan {

// Charging an account or a part of it: cash, card, Bizum or mixed on an on-screen keypad. Records
// nothing: it answers a PaymentInput (as a QVariant) that the caller hands to the store, or nothing.
class PaymentDialog : public Sheet {
    Q_OBJECT

public:
    explicit PaymentDialog(PaymentDialogInputs inputs, QWidget* parent = nullptr);

    const PaymentEntry& entry() const { return m_entry; }
    void dismiss() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildTitle();
    QWidget* buildContent();
    QWidget* buildFields();
    QWidget* buildKeypad();
    QWidget* buildActions();
    QPushButton* addButton(const QString& text, const QString& id, QWidget* parent,
                           std::function<void()> action);
    // Physical keys: digits, "," and ".", Backspace, Enter and Escape.
    bool handleKey(QKeyEvent* event);
    void render();

    PaymentEntry m_entry;
    QLabel* m_change = nullptr;
    QLabel* m_activeField = nullptr;
    QWidget* m_entryArea = nullptr;
    // Indexed by PaymentField.
    std::array<QLineEdit*, 4> m_fields{};
    std::array<QWidget*, 4> m_fieldBoxes{}; // label and field
    QLabel* m_summary = nullptr;
    QWidget* m_quickTender = nullptr;
    QLabel* m_help = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cashExact = nullptr;
    QList<std::pair<PaymentMode, QPushButton*>> m_modeButtons; // marked while their mode is chosen
    QPushButton* m_acceptPrint = nullptr;
    QScrollArea* m_scroll = nullptr;
};

QCoro::Task<std::optional<PaymentInput>> showPaymentDialog(QPointer<Navigator> navigator,
                                                           PaymentDialogInputs inputs);

} // namespace norvan
