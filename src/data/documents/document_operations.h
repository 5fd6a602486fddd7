#pragma once

#include "domain/json.h"
#include "domain/real_mode_item.h"
#include "domain/receipt.h"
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

    // The owner's switch between "pruebas" and "real", with a reason; only with the drawer closed.
    void setOperatingMode(const QString& mode, const QString& reason);
    // The four points to review before real mode; only the holder's data block the switch.
    QList<RealModeItem> realModeChecklist();
    // The highest number of every series found in the documents and the restore floor, prefixes
    // in the order first met.
    QList<QPair<QString, qint64>> documentNumberMaxima();

protected:
    PosStore& m_store;
};

} // namespace norvan
