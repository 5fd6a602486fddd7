#pragma once

#include "data/store/statement_cache.h"
#include "data/store/transaction.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <SQLiteCpp/Database.h>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace norvan {

// What a read on a worker gave: its value, or what it threw (rethrown once awaited).
template <typename T> struct WorkerRead {
    std::optional<T> value;
    std::exception_ptr failure;
};

// Runs `read`(connection) on the calling worker through a read-only connection of its own to the
// file at `path`, inside one transaction, so the event loop's connection is never touched. A set
// `stop` interrupts the statement under way through the connection's progress handler.
template <typename T, typename Read>
WorkerRead<T> readOnOwnConnection(const QString& path, const std::shared_ptr<std::atomic_bool>& stop,
                                  Read read) {
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(5000);
        sqlite3_progress_handler(
            db.getHandle(), 1000,
            [](void* flag) { return static_cast<std::atomic_bool*>(flag)->load() ? 1 : 0; }, stop.get());
        sql::StatementCache statements(db);
        sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
        WorkerRead<T> result{read(db), nullptr};
        transaction.commit();
        return result;
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

// The threads the reads below run on. Never Qt's global pool: Qt 6.4's raster painting splits its
// image work over that one and waits for it, and on a one-core till it has one thread, so a read
// there keeps the window from painting until it ends.
QThreadPool& databaseWorkers();

// `readOnOwnConnection` on one of the database workers. Call it from a plain function and await
// what that returns: a lambda built inside a `co_await` expression may get the wrong captures.
template <typename T, typename Read>
QFuture<WorkerRead<T>> readOnDatabaseWorker(const QString& path, std::shared_ptr<std::atomic_bool> stop,
                                            Read read) {
    return QtConcurrent::run(&databaseWorkers(), [path, stop = std::move(stop), read = std::move(read)] {
        return readOnOwnConnection<T>(path, stop, read);
    });
}

} // namespace norvan
