#include "services/import/catalogue_csv.h"

#include "domain/pos_exception.h"

#include <QRegularExpression>

namespace norvan {

namespace {

// What a spreadsheet may take for a formula: a start of "=", "+", "@", a tab or a carriage return,
// or of "-" unless the whole field is a number or an amount as the terminal writes them
// ("-12", "-0,5", "-1.234,56 €"); a lone "-" is no formula either.
bool formulaLike(QStringView field) {
    if (field.isEmpty())
        return false;
    const QChar first = field.front();
    if (first == u'=' || first == u'+' || first == u'@' || first == u'\t' || first == u'\r')
        return true;
    if (first != u'-' || field.size() == 1)
        return false;
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("-[0-9]+(?:[.,][0-9]+)*(?: €)?")));
    return !number.match(field).hasMatch();
}

// Such a field is written behind an apostrophe, and so is one whose apostrophes already stand
// before such a start: reading takes exactly one off, so every field comes back as it was.
bool marked(QStringView field) {
    qsizetype start = 0;
    while (start < field.size() && field.at(start) == u'\'')
        ++start;
    return formulaLike(field.sliced(start));
}

} // namespace

const QStringList CatalogueCsv::header{QStringLiteral("id"),       QStringLiteral("nombre"),
                                       QStringLiteral("familia"),  QStringLiteral("iva"),
                                       QStringLiteral("codigo"),   QStringLiteral("precios_centimos"),
                                       QStringLiteral("opciones"), QStringLiteral("orden")};

QString CatalogueCsv::encode(const QList<QStringList>& rows) {
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        for (QString field : row) {
            if (marked(field))
                field.prepend(u'\'');
            fields.append(QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"'));
        }
        lines.append(fields.join(QLatin1Char(';')));
    }
    return QChar(0xFEFF) + lines.join(QStringLiteral("\r\n"));
}

QList<QStringList> CatalogueCsv::decode(const QString& text) {
    const QStringView body = text.startsWith(QChar(0xFEFF)) ? QStringView(text).sliced(1) : QStringView(text);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    const auto endField = [&] {
        if (field.startsWith(u'\'') && marked(QStringView(field).sliced(1)))
            field.remove(0, 1);
        record.append(field);
        field.clear();
    };
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'"') {
            if (quoted && i + 1 < body.size() && body.at(i + 1) == u'"') {
                field.append(u'"');
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && c == u';') {
            endField();
        } else if (!quoted && c == u'\n') {
            endField();
            records.append(record);
            record.clear();
        } else if (quoted || c != u'\r') {
            // A carriage return outside quotes belongs to a line end; inside, to the field.
            field.append(c);
        }
    }
    if (quoted)
        throw PosException(QStringLiteral("CSV con comillas sin cerrar."));
    if (!field.isEmpty() || !record.isEmpty()) {
        endField();
        records.append(record);
    }
    return records;
}

} // namespace norvan
