#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace norvan {

// Copies a connection's write-ahead log into the file on a thread of its own while the connection
// is idle, so that the write that fills the log does not wait for the copy and its sync. Installed
// on a connection, it takes the place of SQLite's automatic checkpoint: once a commit leaves
// `requestFrames` frames in the log it wakes its thread, which waits for `quietSpell` without a
// commit and then runs a passive checkpoint (the one SQLite would have run) through a connection
// it opens for that checkpoint alone, so that nothing of it stays open between two. Should the log
// reach `inlineFrames` (writes without a pause, or readers that kept the log from starting over),
// the committing connection checkpoints itself, as SQLite would: the log stays bounded either way,
// and a checkpoint is as safe against a crash on any thread.
class WalCheckpointer {
public:
    static constexpr int requestFrames = 1000; // SQLite's own automatic checkpoint
    static constexpr int inlineFrames = 4 * requestFrames;
    static constexpr std::chrono::milliseconds quietSpell{200};

    // Nothing is installed for a connection without a file (in memory).
    explicit WalCheckpointer(sqlite3* connection);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Waits for a checkpoint in progress and gives the connection SQLite's automatic checkpoint
    // back: for whoever needs the log to itself next (a truncating checkpoint, a change of journal
    // mode), which another connection's checkpoint would make answer busy.
    void stop();
    // Checkpoints the thread has run (tests).
    int checkpoints() const;

private:
    static int onCommit(void* self, sqlite3* connection, const char* name, int frames);
    void run();

    sqlite3* m_connection;
    std::string m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_installed = false;
    bool m_requested = false;
    bool m_stopping = false;
    int m_checkpoints = 0;
    std::chrono::steady_clock::time_point m_lastCommit;
    std::thread m_thread;
};

} // namespace norvan
