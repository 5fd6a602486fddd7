// Print queues through the CUPS client library: no shell, no lp.
#ifndef _WIN32

#include "os/raw_print_queue.h"

#include <cups/cups.h>

#include <memory>

namespace norvan {

namespace {

// unique_ptr calls this only for a connection that was made, so a failed connect closes nothing.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

// Blocking mode, with 15000 ms to connect; the result is null when the scheduler cannot be
// reached.
Connection connectToScheduler() {
    return Connection(
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 15000, nullptr));
}

// Creating the job is where CUPS refuses an unknown queue: nothing has been handed over then.
int writeJob(const QString& queueName, const QByteArray& bytes, const char* format, int options,
             cups_option_t* values) {
    const QByteArray queue = queueName.toUtf8();
    Connection http = connectToScheduler();
    if (!http)
        return RawPrintQueue::notSent;
    const int job =
        cupsCreateJob(http.get(), queue.constData(), RawPrintQueue::documentName, options, values);
    if (job <= 0)
        return RawPrintQueue::notSent;
    // The job already exists in the queue by now, so a failure from here on is incomplete and no
    // longer notSent.
    if (cupsStartDocument(http.get(), queue.constData(), job, RawPrintQueue::documentName, format, 1) !=
        HTTP_STATUS_CONTINUE)
        return RawPrintQueue::incomplete;
    // An empty document skips the write and counts as written.
    const bool written =
        bytes.isEmpty() || cupsWriteRequestData(http.get(), bytes.constData(),
                                                static_cast<size_t>(bytes.size())) == HTTP_STATUS_CONTINUE;
    // Runs even after a failed write, so the started document is always closed; that is why it is
    // not folded into the condition below. The successful IPP statuses are the lowest values, up
    // to this one.
    const bool finished = cupsFinishDocument(http.get(), queue.constData()) <= IPP_STATUS_OK_CONFLICTING;
    return written && finished ? RawPrintQueue::accepted : RawPrintQueue::incomplete;
}

class CupsQueue final : public RawPrintQueue {
public:
    int writeRaw(const QString& queueName, const QByteArray& bytes) const override {
        return writeJob(queueName, bytes, CUPS_FORMAT_RAW, 0, nullptr);
    }

    // The roll's width is the PDF page's own; the queue is only told not to scale it.
    bool printPdf(const QString& printerName, const QByteArray& pdf, double /*widthPoints*/,
                  double marginPoints) const override {
        cups_option_t* options = nullptr;
        int count = 0;
        // CUPS options are text, here in whole points: a margin of 8.5 is sent as "9".
        const QByteArray margin = QByteArray::number(qRound(marginPoints));
        // Each call may move the array and returns its new length, so both count and options have
        // to be carried from one call to the next.
        count = cupsAddOption("fit-to-page", "false", count, &options);
        count = cupsAddOption("page-left", margin.constData(), count, &options);
        count = cupsAddOption("page-right", margin.constData(), count, &options);
        count = cupsAddOption("page-top", margin.constData(), count, &options);
        count = cupsAddOption("page-bottom", margin.constData(), count, &options);
        const int result = writeJob(printerName, pdf, CUPS_FORMAT_PDF, count, options);
        // Only after writeJob has returned, since it reads the options while creating the job.
        cupsFreeOptions(count, options);
        return result == RawPrintQueue::accepted;
    }

    // A queue's name is both its identifier and its display name; a stopped queue or one that
    // refuses jobs is not available.
    QList<SystemPrinter> printers() const override {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        QList<SystemPrinter> found;
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& dest = dests[i];
            // An instance is a saved set of options for a queue that is listed under the same
            // name, so keeping it would show that printer twice.
            if (dest.instance)
                continue;
            const QString name = QString::fromUtf8(dest.name);
            const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
            const char* accepting =
                cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
            // An option the destination does not report comes back null; the queue then counts as
            // neither stopped nor refusing.
            const bool stopped = state && QByteArray(state) == "5";
            const bool refuses = accepting && QByteArray(accepting) == "false";
            found.append(SystemPrinter{name, name, !stopped && !refuses});
        }
        cupsFreeDests(count, dests);
        return found;
    }
};

} // namespace

std::shared_ptr<const RawPrintQueue> cupsPrintQueue() {
    return std::make_shared<CupsQueue>();
}

} // namespace norvan

#endif
