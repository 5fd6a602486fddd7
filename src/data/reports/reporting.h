#pragma once

#include "domain/json.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <atomic>
#include <memory>

namespace norvan {

class PosStore;

// Reports over a range of business days.
class Reporting {
public:
    explicit Reporting(PosStore& store) : m_store(store) {}

    // The days of the range as their Z (or, still open, as a provisional day report), their sums,
    // sales by seven breakdowns and the comparison with the period of the same length before.
    Json serviceReport(const QDate& from, const QDate& through);
    // The same report, its reading on a worker with a read-only connection of its own, so the event
    // loop stays free. Setting `stop` abandons the reading (the task then throws). A write to the
    // database meanwhile makes it read again, so the report is never a mix of two moments.
    QCoro::Task<Json> serviceReportOnWorker(QDate from, QDate through,
                                            std::shared_ptr<std::atomic_bool> stop);

private:
    PosStore& m_store;
};

} // namespace norvan
