#pragma once

#include "domain/json.h"
#include "domain/real_mode_item.h"
#include "domain/receipt.h"
#include "domain/row.h"

#include "data/store/sqlite_fwd.h"
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace norvan {

class PosStore;

// Document modes ("pruebas", "formacion", "real"), their legends, the series of each document kind
// and the drawing of the next number.
class DocumentOperations {
public:
    explicit DocumentOperations(PosStore& store) : m_store(store) {}

    // Mode to the label screens show, in display order.
    static const QList<QPair<QString, QString>>& documentModeLabels();
    static QString documentLegendFor(const QString& mode);
    // The legend of a document from before modes were stored, by the store's training flag.
    static QString legacyLegendFor(bool training);
    // A snapshot's own mode when it is one of the three; else the mode of a legacy document.
    static QString documentModeOf(const Json& snapshot, bool training);
    // The prefix of a kind ("ticket", "refund", "factura", "albaran", "z"); real series carry the
    // two-digit calendar year of the document's time. Throws std::invalid_argument for another kind.
    static QString documentSeries(const QString& kind, const QString& mode, const QDateTime& time);

    // The mode documents are issued in now: training wins over the operating mode.
    QString documentMode() const;
    // The same, with the operating mode read inside the issuing transaction: another store on the
    // same file (a handheld's) may have switched it since this one was made.
    QString documentMode(SQLite::Database& transaction) const;

    // The owner's switch between "pruebas" and "real", with a reason; only with the drawer closed.
    void setOperatingMode(const QString& mode, const QString& reason);
    // The four points to review before real mode; only the holder's data block the switch.
    QList<RealModeItem> realModeChecklist();
    // The highest number of every series found in the documents and the restore floor, prefixes
    // in the order first met.
    QList<QPair<QString, qint64>> documentNumberMaxima();
    // A receipt or refund as issued; a legacy snapshot without a mode gets one on the copy read.
    Receipt documentFromRow(const Row& row) const;
    // Inside the transaction that stores the document: the prefix followed by one more than the
    // highest counter of that series (and of the restore floor), padded to six digits.
    QString nextNumber(SQLite::Database& transaction, const QString& kind, const QString& prefix);

private:
    PosStore& m_store;
};

} // namespace norvan
