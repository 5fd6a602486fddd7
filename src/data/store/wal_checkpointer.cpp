#include "data/store/wal_checkpointer.h"

#include <sqlite3.h>
#include <system_error>

namespace norvan {

namespace {

void checkpointThrough(sqlite3* connection, const char* name) {
    sqlite3_wal_checkpoint_v2(connection, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// A connection of the checkpoint's own, closed with it: an open one would keep the log behind
// after the store closes and make a truncating checkpoint answer busy.
void checkpointFile(const std::string& path) {
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // The file is synced after the copy, as the store's own connection would.
        sqlite3_exec(connection, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        checkpointThrough(connection, "main");
    }
    sqlite3_close_v2(connection);
}

} // namespace

WalCheckpointer::WalCheckpointer(sqlite3* connection) : m_connection(connection) {
    const char* file = sqlite3_db_filename(connection, "main");
    if (!file || !*file)
        return;
    m_path = file;
    sqlite3_wal_hook(connection, &WalCheckpointer::onCommit, this);
    m_installed = true;
}

WalCheckpointer::~WalCheckpointer() {
    stop();
}

void WalCheckpointer::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_installed)
            return;
        m_installed = false;
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_wal_autocheckpoint(m_connection, requestFrames);
}

int WalCheckpointer::checkpoints() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_checkpoints;
}

int WalCheckpointer::onCommit(void* self, sqlite3* connection, const char* name, int frames) {
    auto& checkpointer = *static_cast<WalCheckpointer*>(self);
    if (frames >= inlineFrames) {
        checkpointThrough(connection, name);
        return SQLITE_OK;
    }
    if (frames < requestFrames)
        return SQLITE_OK;
    std::unique_lock<std::mutex> lock(checkpointer.m_mutex);
    checkpointer.m_lastCommit = std::chrono::steady_clock::now();
    if (checkpointer.m_requested)
        return SQLITE_OK;
    if (!checkpointer.m_thread.joinable()) {
        try {
            checkpointer.m_thread = std::thread(&WalCheckpointer::run, &checkpointer);
        } catch (const std::system_error&) {
            lock.unlock();
            checkpointThrough(connection, name);
            return SQLITE_OK;
        }
    }
    checkpointer.m_requested = true;
    lock.unlock();
    checkpointer.m_wake.notify_one();
    return SQLITE_OK;
}

void WalCheckpointer::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stopping; });
        // A checkpoint between two writes lets the next one start the log over; one during a run of
        // writes would race them and leave the log growing.
        for (auto quiet = m_lastCommit + quietSpell; !m_stopping && std::chrono::steady_clock::now() < quiet;
             quiet = m_lastCommit + quietSpell)
            m_wake.wait_until(lock, quiet);
        if (m_stopping)
            return;
        m_requested = false;
        lock.unlock();
        checkpointFile(m_path);
        lock.lock();
        ++m_checkpoints;
    }
}

} // namespace norvan
