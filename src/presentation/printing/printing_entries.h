#pragma once

#include "domain/document_print.h"
#include "domain/print_job.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace norvan {

class MainContext;

// The printers page (the owner's) with the screen's print service; the data is read again after.
QCoro::Task<void> printerSettings(MainContext& context);
// Sends a job again, to its configured printer or to one chosen in the print dialog; a job whose
// paper may have come out asks "Posible duplicado" first.
QCoro::Task<void> printJob(MainContext& context, PrintJob job, bool choosePrinter);
// «Reimprimir pendientes»: every pending ticket that has a printer, in the order it was sent, so a
// course never reaches the kitchen before the round it follows; the first that fails stops the rest.
QCoro::Task<void> printPending(MainContext& context);
// "Ya está impresa": a person saw the paper.
QCoro::Task<void> confirmPrinted(MainContext& context, QString jobId);
// A pre-bill's print ended: printed (none), failed or uncertain.
void notePreBillPrint(MainContext& context, const QString& orderId, std::optional<bool> uncertain);
// The issued documents of the last reload and the pre-bills whose last print did not come out.
UnprintedDocuments unprintedPrints(MainContext& context);
// After a reload: a charged or emptied account needs no pre-bill any more.
void keepOpenPreBills(MainContext& context);

} // namespace norvan
