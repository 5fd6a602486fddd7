#include "services/import/import_readers.h"

#include "domain/pos_exception.h"
#include "services/import/excel_archive.h"
#include "services/import/excel_elements.h"
#include "services/import/excel_xml.h"

#include <QHash>
#include <algorithm>

namespace norvan {

namespace {

constexpr qsizetype kMaxSheetRows = 20000;
// Cells of a whole workbook, padding included, each row at least one: a sheet of one-cell rows
// at its last column would otherwise pad to hundreds of millions of cells.
constexpr qsizetype kMaxWorkbookCells = 4'000'000;
// Characters of all cells of a workbook. Without shared strings the cell texts fit in the inflated
// XML; this bounds what reuse of one long shared string can multiply, since every later step
// (header search, trimming) walks the cell texts.
constexpr qsizetype kMaxWorkbookCharacters = 40 * 1024 * 1024;

[[noreturn]] void sheetTooLarge() {
    throw PosException(QStringLiteral("Hoja de Excel demasiado grande. Exporta solo la carta."));
}

// The texts of every "t" element inside a stretch of the tagged part, decoded and joined.
QString joinedTexts(const ExcelTags& tags, QByteArrayView xml) {
    QString text;
    ExcelElements elements(tags, xml, "t");
    while (const auto element = elements.next()) {
        if (text.isEmpty())
            text = ExcelXml::xmlText(element->content);
        else
            text += ExcelXml::xmlText(element->content);
    }
    return text;
}

QHash<QString, QString> relationships(const QByteArray& rels) {
    QHash<QString, QString> targets;
    ExcelElements elements(rels, "Relationship");
    while (const auto element = elements.next())
        targets.insert(QString::fromUtf8(ExcelXml::attr(element->attributes, "Id")),
                       QString::fromUtf8(ExcelXml::attr(element->attributes, "Target")));
    return targets;
}

QStringList sharedStrings(const QByteArray& xml) {
    QStringList strings;
    const ExcelTags tags(xml, {"si", "t"});
    ExcelElements elements(tags, xml, "si");
    while (const auto element = elements.next())
        strings.append(joinedTexts(tags, element->content));
    return strings;
}

QString sheetPath(QString target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    if (target.startsWith(u"./"))
        target.remove(0, 2);
    return QStringLiteral("xl/") + target;
}

class SheetReader {
public:
    // What the workbook's sheets have used so far of the cell and character budgets.
    struct Budget {
        qsizetype cells = 0;
        qsizetype characters = 0;
    };

    SheetReader(const QStringList& shared, Budget& budget) : m_shared(shared), m_budget(budget) {}

    QList<QStringList> rows(QByteArrayView xml) {
        QList<QStringList> rows;
        const ExcelTags tags(xml, {"row", "c", "v", "t"});
        m_tags = &tags;
        ExcelElements rowElements(tags, xml, "row");
        while (const auto rowElement = rowElements.next()) {
            charge(1);
            qsizetype charged = 1;
            QStringList row;
            // The rows of a sheet tend to have one width.
            row.reserve(rows.isEmpty() ? 0 : rows.constLast().size());
            ExcelElements cells(tags, rowElement->content, "c");
            while (const auto cell = cells.next()) {
                const QByteArrayView reference = ExcelXml::attr(cell->attributes, "r");
                const qsizetype column = reference.isEmpty() ? row.size() : ExcelXml::columnIndex(reference);
                if (column > ExcelXml::kMaxColumn || rows.size() >= kMaxSheetRows)
                    sheetTooLarge();
                if (column >= row.size()) {
                    if (column + 1 > charged) {
                        charge(column + 1 - charged);
                        charged = column + 1;
                    }
                    row.resize(column + 1);
                }
                QString text = value(cell->attributes, cell->content);
                m_budget.characters += text.size();
                if (m_budget.characters > kMaxWorkbookCharacters)
                    sheetTooLarge();
                row[column] = std::move(text);
            }
            rows.append(std::move(row));
        }
        return rows;
    }

private:
    void charge(qsizetype cells) {
        m_budget.cells += cells;
        if (m_budget.cells > kMaxWorkbookCells)
            sheetTooLarge();
    }

    QString value(QByteArrayView attributes, QByteArrayView content) const {
        const QByteArrayView type = ExcelXml::attr(attributes, "t");
        if (type == "inlineStr")
            return joinedTexts(*m_tags, content);
        const auto v = ExcelElements(*m_tags, content, "v").next();
        if (type == "s") {
            bool ok = false;
            const qlonglong index = v ? v->content.trimmed().toLongLong(&ok) : -1;
            return ok && index >= 0 && index < m_shared.size() ? m_shared.at(index) : QString();
        }
        if (type == "b")
            return v && v->content == "1" ? QStringLiteral("S") : QString();
        return v ? ExcelXml::xmlText(v->content) : QString();
    }

    const QStringList& m_shared;
    Budget& m_budget;
    // The tags of the sheet being read.
    const ExcelTags* m_tags = nullptr;
};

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
    const QStringList shared = sharedStrings(entries.value(QStringLiteral("xl/sharedStrings.xml")));

    QList<ImportTable> tables;
    SheetReader::Budget budget;
    ExcelElements sheets(*workbook, "sheet");
    while (const auto sheet = sheets.next()) {
        const auto target = targets.constFind(QString::fromUtf8(ExcelXml::attr(sheet->attributes, "r:id")));
        if (target == targets.constEnd())
            continue;
        const auto part = entries.constFind(sheetPath(*target));
        if (part == entries.constEnd())
            continue;
        const QList<QStringList> rows = SheetReader(shared, budget).rows(*part);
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
