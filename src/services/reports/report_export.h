#pragma once

#include "domain/json.h"
#include "services/printing/pdf_renderer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// The service report as two-column export rows, written as CSV or as a bordered A4 table in PDF.
class ReportExport {
public:
    // "2024-03-05" → "05/03/2024".
    static QString date(const QString& key);
    static QList<QStringList> rows(const Json& report);
    static QString csv(const Json& report);
    static QByteArray pdf(const Json& report);
    // Any titled list of rows as a table over as many A4 pages as it needs, each page with the
    // title, the notice and "Página i / n"; a row shorter than the widest stretches its last cell
    // to the right edge. Fails with a PosException when a font is missing.
    static QByteArray tablePdf(const QString& title, const QList<QStringList>& rows);
    static PdfLayout tableLayout(const QString& title, const QList<QStringList>& rows);
};

} // namespace norvan
