#include "data/store/worker_read.h"

namespace norvan {

QThreadPool& databaseWorkers() {
    static QThreadPool pool;
    static const bool ready = [] {
        pool.setObjectName(QStringLiteral("databaseWorkers"));
        // Two: the report and Tickets' totals may each be reading, and a read its screen abandoned
        // runs on until its next progress check.
        pool.setMaxThreadCount(2);
        return true;
    }();
    Q_UNUSED(ready);
    return pool;
}

} // namespace norvan
