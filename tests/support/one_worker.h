#pragma once

#include "data/store/worker_read.h"

#include <QSemaphore>
#include <QThreadPool>

namespace norvan::test {

// The database workers' only thread, held on demand, so that no load can finish before the next
// step: a worker done before the load awaits it would go on without ever pausing.
class OneWorker {
public:
    OneWorker() { pool.setMaxThreadCount(1); }
    ~OneWorker() { pool.setMaxThreadCount(threads); }
    void hold() {
        pool.start([this] { held.acquire(); });
    }
    void release() { held.release(); }

private:
    QThreadPool& pool = databaseWorkers();
    const int threads = pool.maxThreadCount();
    QSemaphore held;
};

} // namespace norvan::test
