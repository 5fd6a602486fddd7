#pragma once

#include "data/store/copy_progress.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace norvan {

// Every copy is written under its partial name (the final name + ".parcial", which no copy pattern
// matches), checked there, and only then takes its final name: a copy cut short never stands
// under a name that counts.
QString partialName(const QString& finalPath);
// A partial copy or one of its companions ("-journal", "-wal", "-shm"), by file name.
bool isPartialName(const QString& fileName);
// Removes the partial copies left in the folder's top level by a process that was stopped, and
// digests whose copy is missing (with a time, only those last changed before it: a copy may be
// under way in the folder).
void removePartialCopies(const QString& folder, const QDateTime& modifiedBefore = {});

// The SHA-256 recorded beside a verified copy (final name + ".sha256"), and the file's own
// (`progress` hears the share of the file read).
QString digestPath(const QString& copyPath);
std::optional<QByteArray> recordedDigest(const QString& copyPath);
QByteArray fileDigest(const QString& path, const StageProgress& progress = {});
// Records `digest` beside `target`, durably.
void recordDigest(const QByteArray& digest, const QString& target);

// Whether anything stands at the path, a symbolic link included: a dangling link counts as taken,
// or a copy written there would go through it.
bool pathTaken(const QString& path);

// Moves that leave one whole file under the target name at every instant, made durable with the
// folder. Each throws std::system_error.
// `from` takes the name `to` in one step, replacing the file there.
void replaceFile(const QString& from, const QString& to);
// `from` takes the name `to`, where nothing may stand.
void renameNew(const QString& from, const QString& to);
// A second name for an existing file (a hard link); `to` must not exist.
void linkFile(const QString& existing, const QString& to);
void syncFile(const QString& path);
void syncFolder(const QString& folder);

// Test seam: a process started with NORVAN_KILL_AT naming this point dies here at once, as a cut
// would stop it; otherwise nothing happens.
bool killPointArmed(const char* name);
void killPoint(const char* name);

} // namespace norvan
