#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <memory>
#include <utility>

namespace norvan {

// Runs the PIN checks of one database file one after another, whichever store object (the
// terminal's or a handheld session's) asks, so that failure counts never interleave. A failed
// check never blocks the ones behind it.
class PinQueue {
public:
    PinQueue() : m_tail(QtFuture::makeReadyFuture()) {}
    PinQueue(const PinQueue&) = delete;
    PinQueue& operator=(const PinQueue&) = delete;

    // Queues the task; the queue is held by the shared pointer for as long as the step waits.
    template <typename T, typename MakeTask>
    static QCoro::Task<T> serialize(std::shared_ptr<PinQueue> queue, MakeTask makeTask) {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        QFuture<void> predecessor = std::exchange(queue->m_tail, done->future());
        co_await predecessor;
        struct Finish {
            std::shared_ptr<QPromise<void>> promise;
            ~Finish() { promise->finish(); }
        } finish{done};
        T result = co_await makeTask();
        co_return result;
    }

private:
    QFuture<void> m_tail;
};

} // namespace norvan
