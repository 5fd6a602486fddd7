#pragma once

#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <thread>

namespace norvan::test {

// Work held on a worker until the test lets it go. Should the test's next step wait for that work
// after all, a watchdog lets it go after half a minute and `rescued()` says so: the test fails
// instead of hanging.
class HeldWork {
public:
    HeldWork()
        : m_watchdog([this] {
              if (!m_released.tryAcquire(1, 30000))
                  m_rescued = true;
              m_held.release();
          }) {}
    ~HeldWork() {
        release();
        m_watchdog.join();
    }
    // Called by the held work.
    void hold() { m_held.acquire(); }
    void release() {
        if (!m_done.exchange(true))
            m_released.release();
    }
    bool rescued() const { return m_rescued; }

private:
    QSemaphore m_held;
    QSemaphore m_released;
    std::atomic_bool m_rescued = false;
    std::atomic_bool m_done = false;
    std::thread m_watchdog;
};

// Qt's global pool cut to one thread, as on a one-core till; as it was again at the end.
class GlobalPoolOfOne {
public:
    GlobalPoolOfOne() { pool.setMaxThreadCount(1); }
    ~GlobalPoolOfOne() {
        pool.waitForDone();
        pool.setMaxThreadCount(threads);
    }
    QThreadPool& pool = *QThreadPool::globalInstance();

private:
    const int threads = pool.maxThreadCount();
};

} // namespace norvan::test
