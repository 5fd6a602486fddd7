#pragma once

#include "domain/cash_ledger_entry.h"
#include "domain/json.h"

#include <QString>

namespace norvan {

// What goes on paper for a cash report or a ledger row's voucher.
struct CashPrint {
    QString title;
    QString text;
};

// "X" for the X report, which has no number; else the Z's number.
QString cashReportTitle(const Json& report);
CashPrint cashReportPrint(const Json& report);
CashPrint cashVoucherPrint(const CashLedgerEntry& entry);

} // namespace norvan
