#pragma once

#include "data/store/pos_store.h"

#include <QString>
#include <optional>

namespace norvan {

// The verified copy taken the first time a new program version opens the database. Gives the
// copy's path, or none when no copy was needed (same version, in memory, demo or training, no
// staff yet). A failure leaves the stored version unchanged, so the next start tries again.
std::optional<QString> upgradeBackup(PosStore& store, const QString& version);

// Where automatic and pre-update copies go: the setting backupFolder, else "copias" beside the
// database.
QString backupFolder(PosStore& store);

} // namespace norvan
