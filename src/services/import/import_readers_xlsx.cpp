/*
 * Reads an XLSX workbook as one table per usable sheet. The archive is unpacked in memory, and
 * each sheet listed in the workbook is traced through its relationship id to the part holding its
 * cells. The shared strings are loaded before any sheet, because the cell reader takes them as
 * input. The rows then go through the same header search as delimited text.
 */
#include "services/import/import_readers.h"

#include "domain/pos_exception.h"
#include "services/import/excel_archive.h"
#include "services/import/excel_elements.h"
#include "services/import/excel_sheet.h"
#include "services/import/excel_xml.h"

#include <QHash>
#include <algorithm>

namespace norvan {

namespace {

// Maps relationship ids to targets; a repeated id keeps its last target.
QHash<QString, QString> relationships(const QByteArray& rels) {
    QHash<QString, QString> targets;
    ExcelElements elements(rels, "Relationship");
    while (const auto element = elements.next())
        targets.insert(QString::fromUtf8(ExcelXml::attr(element->attributes, "Id")),
                       QString::fromUtf8(ExcelXml::attr(element->attributes, "Target")));
    return targets;
}

// A leading slash means the archive root; other targets are relative to xl/, so
// worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml.
QString sheetPath(QString target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    if (target.startsWith(u"./"))
        target.remove(0, 2);
    return QStringLiteral("xl/") + target;
}

// The header search refuses rows without such a row, which would fail the whole workbook over one
// empty sheet.
bool hasRowOfTwoValues(const QList<QStringList>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const QStringList& row) { return ImportReaders::filledCells(row) > 1; });
}

} // namespace

QList<ImportTable> ImportReaders::xlsx(const QString& name, const QByteArray& bytes) {
    const QHash<QString, QByteArray> entries = ExcelArchive::unzip(bytes);
    const auto workbook = entries.constFind(QStringLiteral("xl/workbook.xml"));
    if (workbook == entries.constEnd())
        throw PosException(name + QStringLiteral(": no es un Excel válido."));
    const QHash<QString, QString> targets =
        relationships(entries.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    const QStringList shared =
        ExcelSheet::sharedStrings(entries.value(QStringLiteral("xl/sharedStrings.xml")));

    QList<ImportTable> tables;
    // Declared outside the loop so that the same object goes to each sheet.
    ExcelSheet::Budget budget;
    ExcelElements sheets(*workbook, "sheet");
    while (const auto sheet = sheets.next()) {
        const auto target = targets.constFind(QString::fromUtf8(ExcelXml::attr(sheet->attributes, "r:id")));
        // A sheet whose relationship or part is absent is passed over, and the others still load.
        if (target == targets.constEnd())
            continue;
        const auto part = entries.constFind(sheetPath(*target));
        if (part == entries.constEnd())
            continue;
        const QList<QStringList> rows = ExcelSheet::rows(*part, shared, budget);
        if (!hasRowOfTwoValues(rows))
            continue;
        const QString sheetName = ExcelXml::xmlText(ExcelXml::attr(sheet->attributes, "name"));
        tables.append(withHeader(name + QStringLiteral(" · ") + sheetName, rows, true));
    }
    if (tables.isEmpty())
        throw PosException(name + QStringLiteral(": el Excel está vacío."));
    return tables;
}

} // namespace norvan
