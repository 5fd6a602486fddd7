#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <utility>

// Makers of the files the import tests read: dBASE tables written byte by byte, and workbooks
// zipped with libzip, which the tests may then patch.
namespace norvan::test {

// Texts written as UTF-8 literals.
QStringList list(std::initializer_list<const char*> texts);

struct DbfFieldSpec {
    QByteArray name;
    char type = 'C';
    int length = 10;
};

struct DbfSpec {
    QList<DbfFieldSpec> fields;
    // Each record is its flag byte followed by the field bytes (padded or cut to the field lengths).
    QList<QByteArray> records;
    unsigned char languageDriver = 0x03;
    // The declared record count; the number of records when negative.
    qint64 declaredCount = -1;
};

QByteArray dbfFile(const DbfSpec& spec);
// A live record from field values, each padded with spaces to its field's length.
QByteArray dbfRecord(const DbfSpec& spec, const QList<QByteArray>& values);

using ZipEntry = std::pair<QString, QByteArray>;

// A ZIP archive of the entries, deflated or stored.
QByteArray zipFile(const QList<ZipEntry>& entries, bool deflate = true);

// A workbook with one worksheet per (sheet name, sheet XML) and the given shared strings part.
QByteArray workbookFile(const QList<std::pair<QString, QByteArray>>& sheets,
                        const QByteArray& sharedStrings = {});
// Sheet XML from rows of inline-string cells.
QByteArray sheetXml(const QList<QStringList>& rows);
// The same as a whole workbook of one sheet named "Carta".
QByteArray simpleWorkbook(const QList<QStringList>& rows);

// The offset of the central directory entry of the named file, or -1.
qsizetype centralEntry(const QByteArray& zip, const QString& name);
qsizetype endRecord(const QByteArray& zip);
void putU16(QByteArray& bytes, qsizetype at, quint16 value);
void putU32(QByteArray& bytes, qsizetype at, quint32 value);

} // namespace norvan::test
