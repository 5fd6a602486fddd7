#pragma once

#include "domain/cash_ledger_entry.h"
#include "domain/json.h"
#include "domain/z_report_summary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace norvan {

class MainContext;

// The cash: opening with a counted float, moves, the handover and the Z count, the X report. One
// cash flow runs at a time.
QCoro::Task<void> openCashDialog(MainContext& context);
QCoro::Task<void> cashMovement(MainContext& context, bool withdrawal);
QCoro::Task<void> cashCount(MainContext& context, bool close);
QCoro::Task<void> xReport(MainContext& context);
QCoro::Task<void> cashReportDialog(MainContext& context, Json report);
// A stored Z of the list, read whole and shown.
QCoro::Task<void> openZReport(MainContext& context, QString id);
// Rows of the ledger after `last`; empty at its end or when the read is refused (told).
QList<CashLedgerEntry> moreCashLedger(MainContext& context, const CashLedgerEntry& last);
constexpr int cashLedgerPage = 200;
// The Z closures after the one shown last, a page at a time.
QList<ZReportSummary> moreZReports(MainContext& context, const QString& lastId);
constexpr int zReportPage = 30;
// The report dialog's "Imprimir" and a ledger row's voucher, on the ticket printer.
QCoro::Task<void> printCashReport(MainContext& context, Json report);
QCoro::Task<void> printCashVoucher(MainContext& context, CashLedgerEntry entry);

} // namespace norvan
