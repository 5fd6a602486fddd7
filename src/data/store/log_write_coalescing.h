#pragma once

namespace norvan {

// Makes every connection of the process write its log's frames in one call instead of two calls a
// page: SQLite writes each frame's 24-byte header and its page separately, and a charge writes
// about 55 pages, so most of its kernel time went on the calls themselves. The frames are kept in
// memory until the log is synced, read, or about to be seen by another connection, never longer;
// a crash before that loses only a transaction that had not committed. Call it before the first
// connection opens; later calls do nothing. False if SQLite refused it (then writes stay as they were).
bool installLogWriteCoalescing();

} // namespace norvan
