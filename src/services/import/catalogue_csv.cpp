#include "services/import/catalogue_csv.h"

namespace norvan {

QString CatalogueCsv::encode(const QList<QStringList>& rows) {
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (QString field : row)
            fields.append(QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"'));
        lines.append(fields.join(QLatin1Char(';')));
    }
    return QChar(0xFEFF) + lines.join(QStringLiteral("\r\n"));
}

} // namespace norvan
