#pragma once

#include "domain/print_job.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace norvan {

class MainContext;

// The printers page (the owner's) with the screen's print service; the data is read again after.
QCoro::Task<void> printerSettings(MainContext& context);
// Sends a job again, to its configured printer or to one chosen in the print dialog; a job whose
// paper may have come out asks "Posible duplicado" first.
QCoro::Task<void> printJob(MainContext& context, PrintJob job, bool choosePrinter);
// "Ya está impresa": a person saw the paper.
QCoro::Task<void> confirmPrinted(MainContext& context, QString jobId);

} // namespace norvan
