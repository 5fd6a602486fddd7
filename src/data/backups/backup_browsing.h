#pragma once

#include "data/store/pos_store.h"

#include <QStringList>

namespace norvan {

// The copies of the backup folder the owner may restore, newest first; an absent folder gives none.
class BackupBrowsing {
public:
    explicit BackupBrowsing(PosStore& store) : m_store(store) {}

    QStringList automaticCopies();
    QStringList upgradeCopies();
    // The copies taken before a catalogue import (kept until the owner deletes them).
    QStringList importCopies();

private:
    PosStore& m_store;
};

} // namespace norvan
