#pragma once

#include "domain/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// The plain text of a day report map (an X of the open day or a stored Z), one line per "\n" and
// ending with one, for a receipt printer or a text view. Throws std::invalid_argument when a key
// every report carries is missing or not an amount.
QString cashReportText(const Json& report);

// The day's cash figures with one meaning whichever version stored the report: `expected` is the
// day's opening plus its cash and moves, `difference` the closing count against it. A Z stored
// with the closing count's own keys (`closingExpected`, `closingDifference`) reads them; one
// stored before them may hold the closing count's figures in `expected` and `difference` (a day
// with a handover difference whose `expected` is its own opening, cash and moves plus that
// difference): those are read back.
struct DayCashFigures {
    qint64 expected = 0;                     // the day's opening + cash + moves
    qint64 handovers = 0;                    // counted - expected at the day's handovers
    std::optional<qint64> counted;           // a Z's closing count
    std::optional<qint64> difference;        // a Z's day difference: counted - expected
    std::optional<qint64> closingDifference; // what the closing count found in the drawer it counted
    bool operator==(const DayCashFigures&) const = default;
};
DayCashFigures dayCashFigures(const Json& report);

// One amount of the report as the paper and the screen both show it, top to bottom.
struct CashReportAmount {
    QString label;
    std::optional<qint64> cents; // none when the report lacks it
    QString detail{};            // what it is made of, said beside it
    bool operator==(const CashReportAmount&) const = default;
};
// The drawer's figures: the opening (and its adjustment), the cash taken, the entries and
// withdrawals, the day's expected cash; then the handovers' difference on an X, or the count and
// the day's difference with its parts on a Z.
QList<CashReportAmount> cashDrawerAmounts(const Json& report);

// "22,65 € · 2 comensales": the per-guest average and the guests it rests on; none without one.
std::optional<QString> perGuestAverage(const Json& report);

// What one employee did that the report counts, and what of it another authorised.
struct EmployeeOperations {
    QString name;
    QList<CashReportAmount> counts;
    QStringList authorised; // "Anulación de unidades 19,45 € · autorizado por Ana"
};
// In the report's order; whoever only acted under another's authorisation comes last. Throws
// std::invalid_argument when `byEmployee` is not a map of amounts.
QList<EmployeeOperations> employeeOperations(const Json& report);

// One account a Z carried to the next day: its table or name, and what was still to be collected.
struct CarriedAccount {
    QString label;
    qint64 amount = 0;
    bool operator==(const CarriedAccount&) const = default;
};
// The accounts a Z names as carried; none for a Z that kept only their ids.
QList<CarriedAccount> carriedAccounts(const Json& report);

} // namespace norvan
