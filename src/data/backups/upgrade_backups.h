#pragma once

#include "data/store/copy_progress.h"
#include "data/store/pos_store.h"

#include <QString>
#include <optional>

namespace norvan {

// The verified copy taken the first time a new program version opens the database; a plain call
// for the boot worker, before the main screen exists.
class UpgradeBackups {
public:
    explicit UpgradeBackups(PosStore& store) : m_store(store) {}

    // The copy's path, or none when no copy was needed (same version, in memory, demo or training,
    // no staff yet). A failure leaves the stored version unchanged, so the next start tries again.
    // `progress` hears how far the copy has got, only when one is taken.
    std::optional<QString> upgradeBackup(const QString& version, const CopyProgress& progress = {});

private:
    PosStore& m_store;
};

} // namespace norvan
