#pragma once

#include "data/backups/copy_description.h"
#include "data/store/pos_store.h"

#include <QList>
#include <QMap>

namespace norvan {

// Which documents issued on this terminal a copy lacks, so a restore keeps numbering after them.
class RestoreNumbering {
public:
    explicit RestoreNumbering(PosStore& store) : m_store(store) {}

    // The highest number per series prefix in the copy, raised to its own restore floor.
    static QMap<QString, qint64> copyNumberMaxima(const QString& path);
    // The live terminal's highest number per prefix.
    QMap<QString, qint64> liveMaxima();
    // One gap per series whose live maximum is above the copy's, by prefix.
    QList<RestoreGap> restoreGaps(const QString& path);
    static QList<RestoreGap> gapsBetween(const QMap<QString, qint64>& live,
                                         const QMap<QString, qint64>& copy);

private:
    PosStore& m_store;
};

} // namespace norvan
