/*
 * Works out which document series a restore would set back. The highest numbers of the live store
 * and of a copy are both read into maps keyed by prefix, and the two maps are then compared.
 */
#include "data/backups/restore_numbering.h"

#include "data/documents/document_numbers_internal.h"
#include "data/documents/document_operations.h"

#include <SQLiteCpp/Database.h>

namespace norvan {
namespace {

QMap<QString, qint64> byPrefix(const QList<QPair<QString, qint64>>& maxima) {
    QMap<QString, qint64> map;
    // A prefix listed twice keeps its last number, since insert replaces the earlier one.
    for (const auto& [prefix, number] : maxima)
        map.insert(prefix, number);
    return map;
}

} // namespace

QMap<QString, qint64> RestoreNumbering::copyNumberMaxima(const QString& path) {
    SQLite::Database copy(path.toStdString(), SQLite::OPEN_READONLY);
    return byPrefix(readDocumentNumberMaxima(copy));
}

QList<RestoreGap> RestoreNumbering::gapsBetween(const QMap<QString, qint64>& live,
                                                const QMap<QString, qint64>& copy) {
    QList<RestoreGap> gaps;
    for (auto it = live.begin(); it != live.end(); ++it) {
        // A prefix missing from the copy counts as 0: live 7 against nothing gives a gap from 0 to
        // 7, while 7 against 7 gives none.
        const qint64 copied = copy.value(it.key(), 0);
        if (it.value() > copied)
            gaps.append(RestoreGap{it.key(), copied, it.value()});
    }
    return gaps; // the map's order is the prefixes' order
}

QMap<QString, qint64> RestoreNumbering::liveMaxima() {
    return byPrefix(DocumentOperations(m_store).documentNumberMaxima());
}

QList<RestoreGap> RestoreNumbering::restoreGaps(const QString& path) {
    return gapsBetween(liveMaxima(), copyNumberMaxima(path));
}

} // namespace norvan
