#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// What the payment dialog is opened with.
struct PaymentDialogInputs {
    qint64 remaining = 0;                  // the most one confirmation may collect
    QStringList methods;                   // enabled method ids; unknown ids get no button and no field
    bool allowSplit = false;               // offer "Dividir"
    std::optional<qint64> suggestedAmount; // none: `remaining`
    QString label;                         // this payment's caption, copied into the result
    QString defaultMethod;
    // A part of the account whose amount is typed first, in any method: the field of the method
    // chosen is shown in every mode and keeps what was typed when another method is chosen.
    bool typesAmount = false;
    bool askTendered = false; // show "Entregado" and the change
    bool tenderedStartsAtTotal =
        false; // "Entregado" follows the cash amount until edited; else empty = exact
};

} // namespace norvan

Q_DECLARE_METATYPE(norvan::PaymentDialogInputs)
