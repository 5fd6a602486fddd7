#pragma once

#include "data/store/copy_progress.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace norvan {

class PosStore;

// Where automatic and pre-update copies go, and how their names read.
namespace backupfiles {

// The setting backupFolder, else "copias" beside the database.
QString folder(PosStore& store);
// In memory, a public demo or training: no copy is taken nor expected.
bool copiesOff(PosStore& store);
// The database lives in memory: there is no file to copy.
bool inMemory(PosStore& store);
// The local calendar day of the store clock's now, as copy names write it.
QDate today(PosStore& store);
QString dayText(const QDate& day);
const QRegularExpression& automaticPattern();
const QRegularExpression& upgradePattern();
// The copy the catalogue import takes before it writes: listed for restore, never pruned.
const QRegularExpression& importPattern();
// The top-level files of the folder whose names match, newest first by modification time.
QStringList matching(const QString& folder, const QRegularExpression& pattern);
// A copy of the database file checked in full, on the calling thread; a copy that fails is removed.
void verifiedFileCopy(const QString& source, const QString& target, const CopyProgress& progress = {});
// Deletes a copy with its companions and its recorded digest.
void removeCopy(const QString& path);

} // namespace backupfiles
} // namespace norvan
