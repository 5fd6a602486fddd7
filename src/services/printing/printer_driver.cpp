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

namespace {

// The spooler calls block: they run on a worker that gets only values, and the flow waits for them
// within the limit.
template <typename T> QCoro::Task<T> finishWithin(QFuture<T> job, std::chrono::milliseconds limit) {
    QFutureWatcher<T> watcher;
    watcher.setFuture(job);
    if (!job.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<T>::finished, limit);
    if (!job.isFinished())
        throw SystemPrintTimeout();
    co_return job.result();
}

} // namespace

QCoro::Task<bool> PrinterDriver::send(QString printerName, QByteArray pdf, PrintPageFormat format) const {
    QFuture<bool> job = QtConcurrent::run([queue = m_queue, printerName, pdf, format] {
        return queue->printPdf(printerName, pdf, format.widthPoints, format.marginPoints);
    });
    const bool accepted = co_await finishWithin(std::move(job), m_limit);
    co_return accepted;
}

QCoro::Task<QList<SystemPrinter>> PrinterDriver::printers() const {
    QFuture<QList<SystemPrinter>> listing =
        QtConcurrent::run([queue = m_queue] { return queue->printers(); });
    const QList<SystemPrinter> found = co_await finishWithin(std::move(listing), m_limit);
    co_return found;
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
    // Not deleted on close: the awaited signal is delivered through the dialog, and a dialog
    // already deleted would drop it and leave this flow waiting for good.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, parent);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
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
