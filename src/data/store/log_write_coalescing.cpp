#include "data/store/log_write_coalescing.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

namespace norvan {

// A named namespace inside: unity builds put other files' helpers beside these.
namespace {
namespace log_coalescing {

// Past this the frames go out at once: a schema step may write a gigabyte in one transaction.
constexpr std::size_t kMostHeld = std::size_t(1) << 20;
// The platform layer writes at most 128 KiB less a byte in one call and reports the rest as a full
// disk; whole pages under that.
constexpr std::size_t kMostPerWrite = 0x1ffff & ~0xfff;
constexpr std::size_t kKeptRoom = std::size_t(256) << 10;

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs{};

struct CoalescingFile;

// Logs holding frames, with the thread that wrote them last. A connection makes its commit
// visible to others through the shared-memory barrier, which SQLite calls on the writing thread:
// that is the last moment its frames must be in the file. A connection is never used by two
// threads at once (a worker opens its own, or is handed one that nothing else touches meanwhile),
// so a log listed under this thread is touched by no other while the barrier writes it.
std::mutex g_heldMutex;
std::vector<CoalescingFile*> g_held;
std::atomic<int> g_heldCount{0};

struct CoalescingFile {
    sqlite3_file base; // first: SQLite sees this struct as its file
    sqlite3_file* real = nullptr;
    bool log = false;
    bool listed = false;
    std::thread::id writer;
    sqlite3_int64 heldOffset = 0;
    std::string held;

    void list() {
        const std::thread::id self = std::this_thread::get_id();
        if (listed && writer == self)
            return;
        std::lock_guard<std::mutex> lock(g_heldMutex);
        writer = self;
        if (!listed) {
            g_held.push_back(this);
            listed = true;
            g_heldCount.fetch_add(1, std::memory_order_release);
        }
    }

    void unlist() {
        if (!listed)
            return;
        std::lock_guard<std::mutex> lock(g_heldMutex);
        g_held.erase(std::remove(g_held.begin(), g_held.end(), this), g_held.end());
        listed = false;
        g_heldCount.fetch_sub(1, std::memory_order_release);
    }

    // Writes what is held; what failed is dropped with its error, as a failed write would be.
    int flush() {
        if (held.empty())
            return SQLITE_OK;
        int rc = SQLITE_OK;
        for (std::size_t at = 0; at < held.size() && rc == SQLITE_OK; at += kMostPerWrite) {
            const std::size_t amount = std::min(kMostPerWrite, held.size() - at);
            rc = real->pMethods->xWrite(real, held.data() + at, static_cast<int>(amount),
                                        heldOffset + sqlite3_int64(at));
        }
        // A charge holds about 220 KiB; room for more is not kept past the transaction that
        // needed it, since each handheld session has a connection of its own.
        if (held.capacity() > kKeptRoom)
            std::string().swap(held);
        else
            held.clear();
        unlist();
        return rc;
    }
};

CoalescingFile* self(sqlite3_file* file) {
    return reinterpret_cast<CoalescingFile*>(file);
}

sqlite3_file* real(sqlite3_file* file) {
    return self(file)->real;
}

const sqlite3_io_methods* realMethods(sqlite3_file* file) {
    return real(file)->pMethods;
}

void flushThisThreadsLogs() {
    if (g_heldCount.load(std::memory_order_acquire) == 0)
        return;
    std::vector<CoalescingFile*> mine;
    {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        const std::thread::id thread = std::this_thread::get_id();
        for (CoalescingFile* file : g_held) {
            if (file->writer == thread)
                mine.push_back(file);
        }
    }
    for (CoalescingFile* file : mine) {
        // Only a commit without a sync reaches here with frames held, and the store syncs every
        // commit; should one fail here, no one may see the commit, and a restart recovers the log
        // without it.
        if (file->flush() != SQLITE_OK) {
            std::fputs("The database log could not be written; stopping before anyone reads it.\n", stderr);
            std::abort();
        }
    }
}

int fileClose(sqlite3_file* file) {
    CoalescingFile* f = self(file);
    const int flushed = f->flush();
    const int closed = realMethods(file)->xClose(f->real);
    f->~CoalescingFile();
    return flushed != SQLITE_OK ? flushed : closed;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    if (const int rc = self(file)->flush(); rc != SQLITE_OK)
        return rc;
    return realMethods(file)->xRead(real(file), buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    CoalescingFile* f = self(file);
    if (!f->log)
        return realMethods(file)->xWrite(f->real, data, amount, offset);
    const bool follows = !f->held.empty() && offset == f->heldOffset + sqlite3_int64(f->held.size());
    if (!follows || f->held.size() + std::size_t(amount) > kMostHeld) {
        if (const int rc = f->flush(); rc != SQLITE_OK)
            return rc;
        if (std::size_t(amount) > kMostHeld)
            return realMethods(file)->xWrite(f->real, data, amount, offset);
        f->heldOffset = offset;
    }
    f->held.append(static_cast<const char*>(data), std::size_t(amount));
    f->list();
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = self(file)->flush(); rc != SQLITE_OK)
        return rc;
    return realMethods(file)->xTruncate(real(file), size);
}

int fileSync(sqlite3_file* file, int flags) {
    if (const int rc = self(file)->flush(); rc != SQLITE_OK)
        return rc;
    return realMethods(file)->xSync(real(file), flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (const int rc = self(file)->flush(); rc != SQLITE_OK)
        return rc;
    return realMethods(file)->xFileSize(real(file), size);
}

int fileLock(sqlite3_file* file, int level) {
    return realMethods(file)->xLock(real(file), level);
}

int fileUnlock(sqlite3_file* file, int level) {
    return realMethods(file)->xUnlock(real(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* out) {
    return realMethods(file)->xCheckReservedLock(real(file), out);
}

int fileControl(sqlite3_file* file, int op, void* arg) {
    if (const int rc = self(file)->flush(); rc != SQLITE_OK)
        return rc;
    return realMethods(file)->xFileControl(real(file), op, arg);
}

int fileSectorSize(sqlite3_file* file) {
    return realMethods(file)->xSectorSize(real(file));
}

int fileDeviceCharacteristics(sqlite3_file* file) {
    return realMethods(file)->xDeviceCharacteristics(real(file));
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return realMethods(file)->xShmMap(real(file), region, size, extend, out);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return realMethods(file)->xShmLock(real(file), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file) {
    flushThisThreadsLogs();
    realMethods(file)->xShmBarrier(real(file));
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return realMethods(file)->xShmUnmap(real(file), deleteFlag);
}

int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    if (realMethods(file)->iVersion < 3) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return realMethods(file)->xFetch(real(file), offset, amount, out);
}

int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    if (realMethods(file)->iVersion < 3)
        return SQLITE_OK;
    return realMethods(file)->xUnfetch(real(file), offset, page);
}

const sqlite3_io_methods g_methods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

constexpr int realOffset() {
    return int((sizeof(CoalescingFile) + 15) / 16 * 16);
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = new (file) CoalescingFile();
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realOffset());
    f->real->pMethods = nullptr;
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK || !f->real->pMethods) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->~CoalescingFile();
        file->pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    f->base.pMethods = &g_methods;
    return SQLITE_OK;
}

// The rest is the platform's own, called with its own structure: it keeps its settings there.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_real->xDelete(g_real, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return g_real->xDlOpen(g_real, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* out) {
    g_real->xDlError(g_real, size, out);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_real->xDlSym(g_real, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) {
    g_real->xDlClose(g_real, handle);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return g_real->xRandomness(g_real, size, out);
}
int vfsSleep(sqlite3_vfs*, int micros) {
    return g_real->xSleep(g_real, micros);
}
int vfsCurrentTime(sqlite3_vfs*, double* out) {
    return g_real->xCurrentTime(g_real, out);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out) {
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_real->xCurrentTimeInt64(g_real, out);
}
int vfsSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
    return g_real->xSetSystemCall(g_real, name, call);
}
sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs*, const char* name) {
    return g_real->xGetSystemCall(g_real, name);
}
const char* vfsNextSystemCall(sqlite3_vfs*, const char* name) {
    return g_real->xNextSystemCall(g_real, name);
}

bool install() {
    g_real = sqlite3_vfs_find(nullptr);
    // Calls a version-2 or -3 platform layer has: without them the frames go out as they come.
    if (!g_real || g_real->iVersion < 3 || !g_real->xCurrentTimeInt64 || !g_real->xNextSystemCall)
        return false;
    g_vfs.iVersion = 3;
    g_vfs.szOsFile = realOffset() + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "norvan-coalescing";
    g_vfs.pAppData = nullptr;
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
    g_vfs.xDlOpen = vfsDlOpen;
    g_vfs.xDlError = vfsDlError;
    g_vfs.xDlSym = vfsDlSym;
    g_vfs.xDlClose = vfsDlClose;
    g_vfs.xRandomness = vfsRandomness;
    g_vfs.xSleep = vfsSleep;
    g_vfs.xCurrentTime = vfsCurrentTime;
    g_vfs.xGetLastError = vfsGetLastError;
    g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    g_vfs.xSetSystemCall = vfsSetSystemCall;
    g_vfs.xGetSystemCall = vfsGetSystemCall;
    g_vfs.xNextSystemCall = vfsNextSystemCall;
    return sqlite3_vfs_register(&g_vfs, /*makeDflt=*/1) == SQLITE_OK;
}

} // namespace log_coalescing
} // namespace

bool installLogWriteCoalescing() {
    static const bool installed = log_coalescing::install();
    return installed;
}

} // namespace norvan
