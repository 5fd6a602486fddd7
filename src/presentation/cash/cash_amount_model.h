#pragma once

#include "presentation/prompts/cash_dialog_inputs.h"

#include <QString>
#include <optional>

namespace norvan {

// A count against the cash the drawer should hold now: what the handovers counted is its start, so a
// shortfall found at one is not looked for again.
QString countAgainstDrawer(qint64 reference, qint64 counted, QStringView separator = u" · ");

// The keypad of a declared or counted cash amount, without widgets. Keys and accept act only under
// the session it was opened with.
class CashAmountModel {
public:
    explicit CashAmountModel(CashAmountRequest request, QString accessKey);

    const CashAmountRequest& request() const { return m_request; }
    // Digits, "," , "C" and "←".
    void key(const QString& key);
    void useLastOpening();
    // A count by denominations: its total becomes the amount and the units go with the accept,
    // until a key changes the amount.
    void useCount(const DenominationCount& units);
    // The count when the amount is acceptable; else none and the error says why.
    std::optional<CashCountInput> submit();
    bool sessionValid() const;

    const QString& buffer() const { return m_buffer; }
    QString display() const;
    // The display holds the opening's hint rather than an amount.
    bool placeholderShown() const { return m_request.openingFund && m_buffer.isEmpty(); }
    std::optional<qint64> amount() const;
    // The count against the drawer's expected cash, empty when there is nothing to compare.
    QString referenceLine() const;
    // The one-tap button of the last float, empty when not offered.
    QString lastOpeningLabel() const;
    const QString& error() const { return m_error; }

private:
    CashAmountRequest m_request;
    QString m_accessKey;
    QString m_buffer;
    bool m_entered;
    bool m_replaceNext = true;
    DenominationCount m_units;
    QString m_error;
};

} // namespace norvan
