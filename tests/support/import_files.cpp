/*
 * Builds small dBASE and workbook files in memory and finds places in them to patch. A table grows
 * from its header to its records, whose widths come from the same field specs. A workbook goes
 * from rows to sheet XML, then to named parts, then through libzip into one byte array. The offset
 * finders and the little-endian writers work on such finished bytes, so a test can alter one
 * header field and leave the rest intact.
 */
#include "support/import_files.h"

#include <QtEndian>
#include <stdexcept>
#include <zip.h>

namespace norvan::test {

QStringList list(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

// Overwrites two bytes in place and checks no bounds: `at + 2` must lie within the array. ZIP and
// dBASE headers both store their numbers little-endian, so 0x0102 is written as 02 01.
void putU16(QByteArray& bytes, qsizetype at, quint16 value) {
    qToLittleEndian(value, bytes.data() + at);
}

void putU32(QByteArray& bytes, qsizetype at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

// The leading space is the flag byte of a live record. A missing value reads as empty and becomes
// a field of spaces, while values beyond the last field are ignored. With lengths 3 and 4, the
// values "ab" and "12345" give " ab 1234".
QByteArray dbfRecord(const DbfSpec& spec, const QList<QByteArray>& values) {
    QByteArray record(" ");
    for (qsizetype i = 0; i < spec.fields.size(); ++i) {
        const int length = spec.fields.at(i).length;
        record += values.value(i).left(length).leftJustified(length, ' ');
    }
    return record;
}

// Lays out the header, one descriptor per field, the records and the end mark. The lengths are
// summed first because the header states them: two fields of 10 bytes give records of 21 bytes,
// flag included, and a header of 32 + 64 + 1 = 97.
QByteArray dbfFile(const DbfSpec& spec) {
    int recordLength = 1;
    for (const DbfFieldSpec& field : spec.fields)
        recordLength += field.length;
    const int headerLength = 32 + 32 * int(spec.fields.size()) + 1;
    QByteArray file(32, '\0');
    file[0] = 0x03;
    file[1] = 124;
    file[2] = 10;
    file[3] = 14;
    // A declared count of zero or more is written as it stands, even if it differs from the
    // records that follow, so a test can make a header that disagrees with its data.
    putU32(file, 4, quint32(spec.declaredCount < 0 ? spec.records.size() : spec.declaredCount));
    putU16(file, 8, quint16(headerLength));
    putU16(file, 10, quint16(recordLength));
    file[29] = char(spec.languageDriver);
    for (const DbfFieldSpec& field : spec.fields) {
        QByteArray descriptor(32, '\0');
        // Replaces as many bytes as it inserts, so the descriptor stays 32 bytes long. Names are
        // cut at 11 bytes, and shorter ones keep the zeros behind them.
        descriptor.replace(0, std::min<qsizetype>(field.name.size(), 11), field.name.left(11));
        descriptor[11] = field.type;
        // The length has a single byte here, so a field can state at most 255.
        descriptor[16] = char(field.length);
        file += descriptor;
    }
    // This byte closes the descriptor list and is the extra 1 in the header length.
    file += '\x0D';
    for (const QByteArray& record : spec.records)
        file += record.left(recordLength).leftJustified(recordLength, ' ');
    file += '\x1A';
    return file;
}

// Writes the archive into a libzip buffer source and reads the bytes back out of it. The sources
// made from the entries point at the callers' bytes without copying them, so `entries` must stay
// unchanged until zip_close, which does the actual writing.
QByteArray zipFile(const QList<ZipEntry>& entries, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("libzip could not open a buffer");
    // The archive owns the source and drops its reference on closing. This second reference keeps
    // the buffer readable afterwards, and zip_source_free gives it up at the end.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("libzip could not write the archive");
    QByteArray bytes;
    zip_source_open(buffer);
    // The size is found by seeking to the end and asking for the position; the second seek goes
    // back to the start, or the read would yield nothing.
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(qsizetype(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// Sheet numbers start at 1 and tie three places together: the first sheet gets sheetId 1,
// relationship rId1 and the part xl/worksheets/sheet1.xml. Names go into the XML unescaped, so
// they must already be valid as attribute text.
QByteArray workbookFile(const QList<std::pair<QString, QByteArray>>& sheets,
                        const QByteArray& sharedStrings) {
    QByteArray workbook =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook )"
        R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    QByteArray rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships )"
                      R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    QList<ZipEntry> entries;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"" + sheets.at(i).first.toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" +
                    n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        entries.append(
            {QStringLiteral("xl/worksheets/sheet") + QString::number(i + 1) + QStringLiteral(".xml"),
             sheets.at(i).second});
    }
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    entries.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    // Prepended last, so the workbook part comes first in the archive, then its relationships,
    // then the sheets in their given order.
    entries.prepend({QStringLiteral("xl/workbook.xml"), workbook});
    if (!sharedStrings.isEmpty())
        entries.append({QStringLiteral("xl/sharedStrings.xml"), sharedStrings});
    return zipFile(entries);
}

// Cells carry no reference of their own, so their place in the row is their column. An empty text
// still writes a cell and keeps the later ones from moving left.
QByteArray sheetXml(const QList<QStringList>& rows) {
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><worksheet )"
                     R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (const QStringList& row : rows) {
        xml += "<row>";
        for (const QString& cell : row)
            xml += "<c t=\"inlineStr\"><is><t>" + cell.toHtmlEscaped().toUtf8() + "</t></is></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

QByteArray simpleWorkbook(const QList<QStringList>& rows) {
    return workbookFile({{QStringLiteral("Carta"), sheetXml(rows)}});
}

// Searches from the back, since the record stands at the end of the archive and the same four
// bytes might occur earlier. Gives -1 when there is none.
qsizetype endRecord(const QByteArray& zip) {
    return zip.lastIndexOf("PK\x05\x06");
}

// Goes from signature to signature and compares names. In a central directory entry the name's
// length is at offset 28 and the name itself at 46, after the fixed part. The first match wins.
qsizetype centralEntry(const QByteArray& zip, const QString& name) {
    const QByteArray wanted = name.toUtf8();
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const quint16 length = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, length) == wanted)
            return at;
    }
    return -1;
}

} // namespace norvan::test
