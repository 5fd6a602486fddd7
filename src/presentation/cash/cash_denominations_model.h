#pragma once

#include "data/cash/cash_operations.h"
#include "presentation/prompts/cash_dialog_inputs.h"

#include <QString>
#include <optional>

namespace norvan {

// Counting the drawer note by note and coin by coin, without widgets: a selected denomination that
// the keypad writes to. Keys and confirm act only under the session it was opened with.
class CashDenominationsModel {
public:
    static constexpr qint64 maxUnits = 100000;

    CashDenominationsModel(CashCountRequest request, QString accessKey);

    const CashCountRequest& request() const { return m_request; }
    // Digits, "C" and "←".
    void key(const QString& key);
    void select(qint64 denomination);
    void setShowCoins(bool coins) { m_showCoins = coins; }
    // All fifteen denominations, zeros included; none after a change of session.
    std::optional<DenominationCount> submit() const;
    bool sessionValid() const;

    qint64 units(qint64 denomination) const { return m_units.value(denomination); }
    qint64 selected() const { return m_selected; }
    bool showCoins() const { return m_showCoins; }
    qint64 total() const { return CashOperations::countedCash(m_units); }
    QString summary() const;
    QString totalLine() const;
    QString hint() const;

private:
    CashCountRequest m_request;
    QString m_accessKey;
    DenominationCount m_units;
    qint64 m_selected = 5000;
    bool m_replaceNext = true;
    bool m_showCoins = false; // the half that holds the selected denomination, which the hint names
};

} // namespace norvan
