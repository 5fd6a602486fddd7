#pragma once

#include "presentation/prompts/payment_dialog_inputs.h"
#include "presentation/prompts/payment_input.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

// Method ids as the setting `paymentMethods` writes them.
inline const QString kPayCash = QStringLiteral("cash");
inline const QString kPayCard = QStringLiteral("card");
inline const QString kPayBizum = QStringLiteral("bizum");

// The setting `paymentMethods`: ids split at commas and trimmed; an empty setting enables all three.
QStringList paymentMethodsFrom(const QString& setting);
// The inputs of one payment from what its opener knows; the terminal options are read by the caller.
PaymentDialogInputs paymentDialogInputs(qint64 remaining, std::optional<qint64> suggestedAmount,
                                        QString label, bool allowSplit, const QString& paymentMethodsSetting,
                                        QString defaultMethod, bool askTendered, bool tenderedStartsAtTotal);

enum class PaymentMode { cash, card, bizum, mixed };
enum class PaymentField { cash, card, bizum, tendered };

// The payment dialog without widgets: its state, what every button and key does, and what is shown.
class PaymentEntry {
public:
    // Called once, with the answer or nothing (cancelled).
    using Resolved = std::function<void(const std::optional<PaymentInput>&)>;

    explicit PaymentEntry(PaymentDialogInputs inputs, Resolved resolved = {});

    const PaymentDialogInputs& inputs() const { return m_in; }
    bool hasMethod(const QString& id) const { return m_in.methods.contains(id); }

    // State.
    PaymentMode mode() const { return m_mode; }
    const QString& text(PaymentField field) const;
    PaymentField target() const { return m_target; }
    bool replaceNextKey() const { return m_replaceNextKey; }
    bool tenderedEdited() const { return m_tenderedEdited; }
    bool closed() const { return m_closed; }
    const QString& error() const { return m_error; }

    // Derived values; an amount that cannot be read (and what is figured from it) is none.
    qint64 suggested() const;
    std::optional<qint64> cashValue() const;
    std::optional<qint64> tenderedValue() const;
    std::optional<qint64> collected() const;
    std::optional<qint64> change() const;
    PaymentField cashTarget() const { return m_in.askTendered ? PaymentField::tendered : PaymentField::cash; }
    QString targetLabel() const;

    // What is shown.
    QString labelLine() const; // empty: no line
    // One part of an account (an equal part): its amount is the large figure and the account's
    // pending amount a small line beneath; otherwise the pending amount alone.
    bool chargesPart() const { return !m_in.label.isEmpty() && m_in.suggestedAmount.value_or(0) > 0; }
    QString largeFigure() const;
    QString accountPendingLine() const; // empty: no line
    QString changeLine() const;         // "Cambio: …" or "Faltan …"; empty while an amount cannot be read
    QString activeFieldLine() const;    // "Escribiendo en: …"
    // What "Aceptar" does with the amounts; empty while one cannot be read.
    QString helpLine() const;
    // The change and what stays pending, each left out while an amount it needs cannot be read.
    QString summaryLine() const;
    QString fieldLabel(PaymentField field) const;
    QList<PaymentMode> methodButtons() const; // cash, card, bizum among the enabled ones, in that order
    bool showsCashExact() const { return hasMethod(kPayCash); }
    bool cashExactEnabled() const;
    // Change is a matter of cash: card and Bizum say nothing about it.
    bool showsChange() const {
        return m_in.askTendered && (m_mode == PaymentMode::cash || m_mode == PaymentMode::mixed);
    }
    bool showsEntry() const; // the fields and the keypad
    QList<PaymentField> fields() const;
    bool showsQuickTender() const {
        return hasMethod(kPayCash) && m_in.askTendered &&
               (m_mode == PaymentMode::cash || m_mode == PaymentMode::mixed);
    }
    bool acceptPrintEnabled() const;

    // Input.
    void chooseMethod(PaymentMode method); // cash, card or bizum
    void chooseMixed();
    void quickTender(int euros);
    // "0".."9", "C", "," and "⌫".
    void key(const QString& key);
    // A field tapped (or focused): it becomes the target and the next key replaces it.
    void tapField(PaymentField field);
    // Text typed straight into a field.
    void typed(PaymentField field, const QString& text);
    void changedField(PaymentField field);
    void cashExact();
    void split();
    void cancel() { complete(std::nullopt); }
    void confirmPayment(bool printReceipt);
    // The first resolution closes the dialog; later ones are ignored, so a double tap gives one answer.
    void complete(const std::optional<PaymentInput>& result);

private:
    void presetAmounts(PaymentMode method);
    QString& textRef(PaymentField field);

    PaymentDialogInputs m_in;
    Resolved m_resolved;
    PaymentMode m_mode = PaymentMode::cash;
    QString m_cash;
    QString m_card;
    QString m_bizum;
    QString m_tendered;
    PaymentField m_target = PaymentField::cash;
    bool m_replaceNextKey = true;
    bool m_tenderedEdited = false;
    bool m_closed = false;
    QString m_error;
};

} // namespace norvan
