#include "services/printing/printer_driver.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace norvan {

PrinterDriver::PrinterDriver(std::shared_ptr<const RawPrintQueue> queue, std::chrono::milliseconds limit)
    : m_queue(std::move(queue)), m_limit(limit) {}

QCoro::Task<bool> PrinterDriver::send(QString printerName, QByteArray pdf, PrintPageFormat format) const {
    // The spooler call blocks: it runs on a worker that gets only values.
    QFuture<bool> job = QtConcurrent::run([queue = m_queue, printerName, pdf, format] {
        return queue->printPdf(printerName, pdf, format.widthPoints, format.marginPoints);
    });
    QFutureWatcher<bool> watcher;
    watcher.setFuture(job);
    if (!job.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<bool>::finished, m_limit);
    if (!job.isFinished())
        throw SystemPrintTimeout();
    co_return job.result();
}

QCoro::Task<bool> PrinterDriver::choose(QByteArray pdf, PrintPageFormat format, QWidget* parent) const {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        co_return false;
    // Copy what the flow needs: the driver may go away while the dialog is open.
    const auto queue = m_queue;
    const auto limit = m_limit;
    QPrinter printer;
    printer.setFullPage(true);
    printer.setPageMargins(
        QMarginsF(format.marginPoints, format.marginPoints, format.marginPoints, format.marginPoints),
        QPageLayout::Point);
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (result != QDialog::Accepted)
        co_return false;

    // "Print to file" keeps the document as it is.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QSaveFile file(printer.outputFileName());
        co_return file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit();
    }
    const PrinterDriver driver(queue, limit);
    const bool printed = co_await driver.send(printer.printerName(), pdf, format);
    co_return printed;
}

} // namespace norvan
