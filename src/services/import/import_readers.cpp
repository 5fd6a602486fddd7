/*
 * Turns the bytes of one exported catalogue into import tables. The entry point checks the size,
 * then tries the ZIP signature, the old Excel name and the dBASE signs in that order, and takes
 * whatever is left as delimited text. Text is decoded to UTF-16, its delimiter is judged from a
 * sample of lines, it is split into rows, and the header row is searched for among them. A dBASE
 * table skips that search, since its binary header names the columns, and its records are sliced
 * by offsets that are checked against the record length beforehand.
 */
#include "services/import/import_readers.h"

#include "domain/code_pages.h"
#include "domain/pos_exception.h"

#include <QHash>
#include <QLocale>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace norvan {

namespace {

// Non-blank lines that vote on the delimiter.
constexpr qsizetype kDelimiterSampleLines = 10;
// Rows tried as a header that names a known table; past them a row only has to hold two values.
constexpr qsizetype kHeaderSearchRows = 20;

QString tooManyCells(const QString& name) {
    return name + QStringLiteral(": demasiadas celdas para importar. Exporta solo la carta.");
}

// Goes through unsigned char because plain char may be signed: byte 0xFF must compare as 255, not
// as -1. The caller has checked the range.
unsigned byteAt(QByteArrayView bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes[at]);
}

quint16 u16At(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 u32At(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

// Only the right end is trimmed, since fixed-width fields are padded there; leading spaces belong
// to the value.
QString trimmedRight(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

bool hasText(const QString& cell) {
    return std::any_of(cell.begin(), cell.end(), [](QChar c) { return !c.isSpace(); });
}

bool isBlank(const QStringList& row) {
    return std::none_of(row.begin(), row.end(), hasText);
}

// The byte order comes from the caller alone; a mark at the start is only skipped, whichever order
// it shows.
QString decodeUtf16(QByteArrayView bytes, bool littleEndian) {
    if (bytes.size() >= 2 && ((byteAt(bytes, 0) == 0xFF && byteAt(bytes, 1) == 0xFE) ||
                              (byteAt(bytes, 0) == 0xFE && byteAt(bytes, 1) == 0xFF)))
        bytes = bytes.sliced(2);
    // An odd last byte is dropped by both the size and the loop: 7 bytes give 3 characters, read
    // at 0, 2 and 4.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        *out++ = littleEndian ? qFromLittleEndian<quint16>(bytes.data() + i)
                              : qFromBigEndian<quint16>(bytes.data() + i);
    return text;
}

// The Windows-1252 bytes of Spanish letters and typographic signs, and the code page 850 bytes of
// Spanish letters that are not among them.
constexpr std::array<unsigned char, 25> kCp1252Spanish = {
    0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xFC,
    0xDC, 0xE7, 0xC7, 0xAA, 0xBA, 0x80, 0x91, 0x92, 0x93, 0x94, 0x96, 0x97};
constexpr std::array<unsigned char, 13> kCp850Spanish = {0x81, 0x82, 0x87, 0x90, 0x9A, 0xA2, 0xA3,
                                                         0xA4, 0xA5, 0xA6, 0xA7, 0xB5, 0xB7};

bool isAsciiLetter(unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One pass over the decoded text; fields and rows as the file writes them.
class DelimitedParser {
public:
    DelimitedParser(const QString& name, const QString& text, QChar delimiter)
        : m_name(name), m_text(text), m_delimiter(delimiter) {}

    // Works once per parser, because the rows are moved out at the end. With ';' as delimiter,
    // a;"b;c" gives the fields a and b;c, as the second semicolon is copied while inQuotes holds.
    QList<QStringList> parse() {
        const QChar* chars = m_text.constData();
        const qsizetype size = m_text.size();
        bool inQuotes = false;
        qsizetype i = 0;
        while (i < size) {
            const QChar c = chars[i];
            if (inQuotes) {
                // Inside quotes a doubled quote stands for one quote character and a lone one
                // closes. Text after the closing quote joins the same field, so "ab"cd reads as
                // abcd.
                if (c == u'"') {
                    if (i + 1 < size && chars[i + 1] == u'"') {
                        m_field.append(u'"');
                        i += 2;
                        continue;
                    }
                    inQuotes = false;
                    ++i;
                    continue;
                }
                const qsizetype end = nextQuote(chars, i, size);
                m_field.append(QStringView(chars + i, end - i));
                i = end;
                continue;
            }
            // A quote opens a quoted field only while the field is empty; in 5" it is an ordinary
            // character and falls to the last branch.
            if (c == u'"' && m_field.isEmpty()) {
                inQuotes = true;
                ++i;
            } else if (c == m_delimiter) {
                endField();
                ++i;
            } else if (c == u'\r' || c == u'\n') {
                // CR LF counts as one break, a lone CR or LF as one too. A blank line still gives
                // a row of one empty field, so later rows keep their position for the row numbers.
                endField();
                endRow();
                i += (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n') ? 2 : 1;
            } else {
                // The search starts one past i, because the current character may itself be a
                // quote in mid-field; starting at i would return at once and the loop would never
                // advance.
                const qsizetype end = nextSpecial(chars, i + 1, size);
                const QStringView run(chars + i, end - i);
                if (m_field.isEmpty())
                    m_field = run.toString();
                else
                    m_field.append(run);
                i = end;
            }
        }
        // A quote left open has swallowed all the text after it into one field, so the rows cannot
        // be relied on.
        if (inQuotes)
            refuse(m_name + QStringLiteral(": comillas sin cerrar."));
        // Flushes a last line that has no line break; after a final break both are empty and no
        // extra row appears.
        if (!m_field.isEmpty() || !m_row.isEmpty()) {
            endField();
            endRow();
        }
        return std::move(m_rows);
    }

private:
    static qsizetype nextQuote(const QChar* chars, qsizetype from, qsizetype size) {
        while (from < size && chars[from] != u'"')
            ++from;
        return from;
    }

    qsizetype nextSpecial(const QChar* chars, qsizetype from, qsizetype size) const {
        while (from < size) {
            const QChar c = chars[from];
            if (c == m_delimiter || c == u'"' || c == u'\n' || c == u'\r')
                break;
            ++from;
        }
        return from;
    }

    // Counts before storing, so that a file of nothing but delimiters stops at the limit instead
    // of filling memory.
    void endField() {
        if (++m_cells > ImportReaders::kMaxTableCells)
            refuse(tooManyCells(m_name));
        m_row.append(std::move(m_field));
        // A moved-from string has no promised content, and the parser relies on an empty field to
        // recognise an opening quote.
        m_field = QString();
    }

    void endRow() {
        const qsizetype width = m_row.size();
        m_rows.append(std::move(m_row));
        // The rows of a file tend to have one width.
        m_row = QStringList();
        m_row.reserve(width);
    }

    // Both references belong to the caller and must outlive the parser.
    const QString& m_name;
    const QString& m_text;
    const QChar m_delimiter;
    QString m_field;
    QStringList m_row;
    QList<QStringList> m_rows;
    // Runs over the whole text, not per row.
    qsizetype m_cells = 0;
};

// One column descriptor of a dBASE header. The length is a single unsigned byte, so 0 to 255, and
// counts bytes of the record, not characters.
struct DbfField {
    QString name;
    char type = 0;
    int length = 0;
    int decimals = 0;
};

// The code page of a dBASE language driver among those the readers decode; none for a table that
// names no driver (0, as dBASE III leaves it) or one outside the dBASE table. DOS drivers of a page
// the readers do not decode (852, 857, 865, …) read as 850, the nearest; Windows ones as 1252.
std::optional<int> dbfDriverCodePage(unsigned languageDriver) {
    switch (languageDriver) {
    case 0x01: // U.S., and the OEM drivers of Dutch, Finnish, French, German, Italian, Swedish,
    case 0x09: // Spanish and English on code page 437.
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return 437;
    case 0x02: // International, and the secondary OEM drivers on code page 850.
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
    case 0x08: // DOS pages read as 850: 865, 863, 852, 860, 866, 861, 895, 620, 737, 857.
    case 0x17:
    case 0x1C:
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x26:
    case 0x40:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
    case 0x6C:
    case 0x86:
    case 0x87:
    case 0x88:
        return 850;
    case 0x03: // Windows ANSI, current ANSI, Western European and Spanish ANSI.
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x7D: // Windows pages read as 1252: 1255, 1256, 1250, 1251, 1254, 1253, 1257.
    case 0x7E:
    case 0xC8:
    case 0xC9:
    case 0xCA:
    case 0xCB:
    case 0xCC:
        return 1252;
    default:
        return std::nullopt;
    }
}

// The integer carries four implied decimals: 12345 gives 1.2345 and -5 gives -0.0005.
QString currencyText(qint64 tenThousandths) {
    // Unsigned, so that the most negative value has a magnitude too.
    const quint64 magnitude = tenThousandths < 0 ? 0 - quint64(tenThousandths) : quint64(tenThousandths);
    // Five digits at least, so that one is left before the point: 5 becomes 00005 and then 0.0005.
    QString digits = QString::number(magnitude).rightJustified(5, u'0');
    digits.insert(digits.size() - 4, u'.');
    return tenThousandths < 0 ? u'-' + digits : digits;
}

// Writes the fewest digits that read back as the same double. A whole number gets a decimal part
// (12 gives 12.0) unless it has an exponent; infinities and NaN give an empty cell.
QString doubleText(double value) {
    if (!std::isfinite(value))
        return {};
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QList<ImportTable> ImportReaders::read(const QString& name, const QByteArray& bytes) {
    if (bytes.size() > kMaxFileBytes)
        refuse(QStringLiteral("El fichero supera el límite de 30 MB."));
    // Tested before the name, so a workbook saved under another extension, .xls included, is still
    // read as XLSX.
    if (bytes.startsWith("PK\x03\x04"))
        return xlsx(name, bytes);
    const QString lower = name.toLower();
    if (lower.endsWith(u".xls"))
        refuse(QStringLiteral("Excel antiguo (.xls): ábrelo y guárdalo como .xlsx o CSV."));
    // The .dbf name is enough by itself: a damaged table then gets the dBASE messages instead of
    // being read as text. The content test catches tables with another extension.
    if (lower.endsWith(u".dbf") || looksLikeDbf(bytes))
        return {dbf(name, bytes)};
    return {csv(name, bytes)};
}

QString ImportReaders::decodeText(QByteArrayView bytes) {
    const auto at = [&](qsizetype i) { return byteAt(bytes, i); };
    const bool fourBytes = bytes.size() >= 4;
    // Without a mark, the first four bytes decide: character, zero, character, zero is how Latin
    // text looks in little-endian UTF-16. The next test is its mirror image for big-endian.
    if ((bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) ||
        (fourBytes && at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0))
        return decodeUtf16(bytes, true);
    if ((bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) ||
        (fourBytes && at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0))
        return decodeUtf16(bytes, false);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // Must come before the code pages, since any byte sequence can be read in those. Accented
    // single-byte text seldom forms valid UTF-8, and plain ASCII passes here with the same result.
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return decodeCodepage(bytes, looksLikeCp850(bytes) ? 850 : 1252);
}

// Each byte from 0x80 up may vote for one page, and the larger count wins. Text without such
// bytes, or with a tie, is taken as Windows-1252.
bool ImportReaders::looksLikeCp850(QByteArrayView bytes) {
    enum Vote : unsigned char { none, forCp1252, forCp850 };
    static const std::array<Vote, 256> votes = [] {
        std::array<Vote, 256> table{};
        for (const unsigned char c : kCp850Spanish)
            table[c] = forCp850;
        // Listed second: a byte of both lists counts for Windows-1252.
        for (const unsigned char c : kCp1252Spanish)
            table[c] = forCp1252;
        return table;
    }();
    qsizetype cp1252 = 0;
    qsizetype cp850 = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned c = byteAt(bytes, i);
        if (c < 0x80)
            continue;
        // 0xA0 and 0xA1 are in neither list because both pages use them in Spanish text: á and í
        // in 850, a no-break space and ¡ in Windows-1252. Right after an ASCII letter, as in
        // Mar\xA1a, they count for 850; elsewhere they do not vote.
        if (votes[c] == forCp1252)
            ++cp1252;
        else if (votes[c] == forCp850)
            ++cp850;
        else if ((c == 0xA0 || c == 0xA1) && i > 0 && isAsciiLetter(byteAt(bytes, i - 1)))
            ++cp850;
    }
    return cp850 > cp1252;
}

QString decodeCodepage(QByteArrayView bytes, int codePage) {
    const CodePage page = codePage == 437   ? CodePage::cp437
                          : codePage == 850 ? CodePage::cp850
                                            : CodePage::cp1252;
    const CodePageUpperHalf& upper = codePageUpperHalf(page);
    // Sized for one character per byte, the most there can be, and cut at the end by the zero
    // bytes dropped.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const start = out;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == 0)
            continue;
        if (c < 0x80) {
            *out++ = c;
            continue;
        }
        const char16_t mapped = upper[c - 0x80];
        *out++ = mapped == kNoCharacter ? char16_t(c) : mapped;
    }
    text.truncate(out - start);
    return text;
}

// Scores each candidate by the largest group of sample lines that hold it the same number of
// times. If three lines have 2, 2 and 2 semicolons but 1, 3 and 0 commas, the semicolon scores 3
// and the comma 1.
QChar ImportReaders::delimiter(const QString& text) {
    QList<QStringView> sample;
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        if (sample.size() == kDelimiterSampleLines)
            break;
        if (!line.trimmed().isEmpty())
            sample.append(line);
    }
    QChar best = u';';
    qsizetype bestScore = 0;
    for (const QChar candidate : {QChar(u';'), QChar(u'\t'), QChar(u','), QChar(u'|')}) {
        QHash<int, qsizetype> linesPerCount;
        qsizetype score = 0;
        for (const QStringView line : std::as_const(sample)) {
            // Lines without the candidate are left out; otherwise a character absent from the file
            // would agree perfectly on zero.
            if (const int count = countOutsideQuotes(line, candidate); count > 0)
                score = std::max(score, ++linesPerCount[count]);
        }
        // Strictly greater, so a tie goes to the earlier candidate, and a text with none of the
        // four keeps the semicolon and reads as one column.
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

// A doubled quote flips the state twice and so leaves it unchanged. The state starts afresh on
// each line.
int ImportReaders::countOutsideQuotes(QStringView line, QChar delimiter) {
    int count = 0;
    bool inQuotes = false;
    for (const QChar c : line) {
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (c == delimiter && !inQuotes)
            ++count;
    }
    return count;
}

ImportTable ImportReaders::csv(const QString& name, const QByteArray& bytes) {
    // Held in a local variable because the parser keeps a reference to it.
    const QString text = decodeText(bytes);
    return withHeader(name, DelimitedParser(name, text, delimiter(text)).parse());
}

qsizetype ImportReaders::filledCells(const QStringList& row) {
    return std::count_if(row.begin(), row.end(), hasText);
}

// Prefers the first row, among the leading ones, whose headers make a known kind of table; failing
// that, takes the first row with two filled cells, which passes over one-cell titles. The result
// has the chosen row's headers and the non-blank rows below it.
ImportTable ImportReaders::withHeader(const QString& name, const QList<QStringList>& rows,
                                      bool machineNumbers) {
    qsizetype header = -1;
    std::optional<ImportTable> headed;
    // The first row of two values, kept as built while the search goes on: a header row may be
    // very long, and it is the header when no row names a known table.
    qsizetype firstFilled = -1;
    std::optional<ImportTable> firstFilledTable;
    for (qsizetype i = 0; i < std::min(rows.size(), kHeaderSearchRows) && !headed; ++i) {
        // Built without rows, since the kind is judged from the headers alone.
        ImportTable candidate(name, rows.at(i), {});
        if (candidate.kind() != ImportTableKind::unknown) {
            header = i;
            headed = std::move(candidate);
        } else if (firstFilled < 0 && filledCells(rows.at(i)) > 1) {
            firstFilled = i;
            firstFilledTable = std::move(candidate);
        }
    }
    if (!headed) {
        // Runs only when no leading row held two values, so it effectively looks further down the
        // file.
        for (qsizetype i = 0; i < rows.size() && firstFilled < 0; ++i) {
            if (filledCells(rows.at(i)) > 1)
                firstFilled = i;
        }
        if (firstFilled < 0)
            refuse(name + QStringLiteral(": no tiene cabecera ni datos."));
        header = firstFilled;
        // The kept table exists only if the row was found in the first loop; one found further
        // down is built here.
        headed = firstFilledTable ? std::move(firstFilledTable) : ImportTable(name, rows.at(header), {});
    }
    QList<QStringList> data;
    QList<int> sourceRows;
    for (qsizetype i = header + 1; i < rows.size(); ++i) {
        if (isBlank(rows.at(i)))
            continue;
        data.append(rows.at(i));
        // Numbers count from 1 and include the titles and blank rows skipped: the row at index 4
        // is reported as 5.
        sourceRows.append(int(i) + 1);
    }
    return headed->withRows(std::move(data), machineNumbers, std::move(sourceRows));
}

// The version byte alone proves little, as 0x30, 0x31, 0x32 and 0x43 are also the characters 0, 1,
// 2 and C. The month and day must then be in range, which printable text cannot meet, and the two
// lengths must be plausible.
bool ImportReaders::looksLikeDbf(QByteArrayView bytes) {
    static constexpr std::array<unsigned char, 9> versions = {0x02, 0x03, 0x30, 0x31, 0x32,
                                                              0x43, 0x83, 0x8B, 0xF5};
    if (bytes.size() < 66)
        return false;
    const unsigned month = byteAt(bytes, 2);
    const unsigned day = byteAt(bytes, 3);
    const quint16 headerLength = u16At(bytes, 8);
    return std::find(versions.begin(), versions.end(), byteAt(bytes, 0)) != versions.end() && month >= 1 &&
           month <= 12 && day >= 1 && day <= 31 && headerLength > 32 && headerLength < bytes.size() &&
           u16At(bytes, 10) > 1;
}

// Reads the fixed 32-byte header, the 32-byte column descriptors up to a 0x0D byte, and then
// records of equal length, each led by a flag byte. Every length is checked before it is used to
// slice, so the order of the checks matters.
ImportTable ImportReaders::dbf(const QString& name, const QByteArray& bytes) {
    if (bytes.size() < 33)
        refuse(name + QStringLiteral(": DBF incompleto."));
    const quint32 recordCount = u32At(bytes, 4);
    const qsizetype headerLength = u16At(bytes, 8);
    const qsizetype recordLength = u16At(bytes, 10);
    // Keeps the descriptor loop and the slice of records below inside the file.
    if (headerLength < 33 || headerLength > bytes.size())
        refuse(name + QStringLiteral(": DBF dañado (cabecera incompleta)."));
    const int codePage = dbfCodePage(byteAt(bytes, 29), bytes.sliced(headerLength));

    QList<DbfField> fields;
    qsizetype at = 32;
    for (; at + 32 <= headerLength && byteAt(bytes, at) != 0x0D; at += 32) {
        const QByteArrayView descriptor(bytes.constData() + at, 32);
        // A name of the full 11 bytes has no closing zero.
        const qsizetype nameEnd = descriptor.first(11).indexOf('\0');
        fields.append({QString::fromLatin1(descriptor.first(nameEnd < 0 ? 11 : nameEnd)).trimmed(),
                       descriptor[11], int(byteAt(descriptor, 16)), int(byteAt(descriptor, 17))});
    }
    // The loop also ends when no whole descriptor fits, so the mark is checked again. Two columns
    // put it at 96 in a header of 97 bytes.
    if (at >= headerLength || byteAt(bytes, at) != 0x0D)
        refuse(name + QStringLiteral(": DBF dañado (falta el final de la cabecera). Vuelve a exportarlo."));
    // Also keeps a record length of zero from reaching the division below.
    if (fields.isEmpty() || recordLength < 2)
        refuse(name + QStringLiteral(": DBF sin columnas."));
    qsizetype fieldBytes = 0;
    for (const DbfField& field : std::as_const(fields))
        fieldBytes += field.length;
    // The extra byte is the deletion flag. Longer records are accepted; shorter ones would let a
    // field slice run past its record.
    if (recordLength < fieldBytes + 1)
        refuse(name + QStringLiteral(": DBF dañado (columnas más largas que el registro)."));
    // A partial record at the end is not counted, and records beyond the declared number are
    // ignored.
    const qsizetype present = (bytes.size() - headerLength) / recordLength;
    if (present < qsizetype(recordCount))
        refuse(name + QStringLiteral(": DBF incompleto: anuncia ") + QString::number(recordCount) +
               QStringLiteral(" registros y solo trae ") + QString::number(present) +
               QStringLiteral(". Vuelve a exportarlo."));

    // A later field of the same name replaces an earlier one, so each kept column reads the last
    // field carrying its name.
    QHash<QString, qsizetype> lastOfName;
    QList<qsizetype> offsets;
    // Offsets start after the flag byte: lengths 10 and 5 give offsets 1 and 11.
    qsizetype offset = 1;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        lastOfName[fields.at(i).name] = i;
        offsets.append(offset);
        offset += fields.at(i).length;
    }
    QStringList headers;
    QList<qsizetype> sources;
    for (const DbfField& field : std::as_const(fields)) {
        // These columns are hidden only now, after the offsets were summed, because their bytes
        // still take up room in the record.
        if (field.type == '0' || field.name.startsWith(u'_'))
            continue;
        headers.append(field.name);
        sources.append(lastOfName.value(field.name));
    }

    QList<QStringList> rows;
    int deleted = 0;
    qsizetype cells = 0;
    for (quint32 record = 0; record < recordCount; ++record) {
        const QByteArrayView bytesOfRecord(
            bytes.constData() + headerLength + qsizetype(record) * recordLength, recordLength);
        const char flag = bytesOfRecord[0];
        // 0x1A is the dBASE end-of-file mark; here it stands where a declared record should begin.
        if (flag == 0x1A)
            refuse(name +
                   QStringLiteral(": DBF incompleto (fin anterior al número de registros declarado)."));
        if (flag == '*') {
            ++deleted;
            continue;
        }
        // Any other flag means the records are out of step with the declared length, so the values
        // would be cut in the wrong places.
        if (flag != ' ')
            refuse(name + QStringLiteral(": DBF dañado en el registro ") +
                   QString::number(quint64(record) + 1) + QStringLiteral(". Vuelve a exportarlo."));
        // Counts one even when every column is hidden, so that rows without cells are limited too.
        cells += std::max<qsizetype>(1, sources.size());
        if (cells > kMaxTableCells)
            refuse(tooManyCells(name));
        QStringList row;
        row.reserve(sources.size());
        for (const qsizetype source : std::as_const(sources)) {
            const DbfField& field = fields.at(source);
            row.append(
                dbfValue(field.type, bytesOfRecord.sliced(offsets.at(source), field.length), codePage));
        }
        rows.append(std::move(row));
    }
    return ImportTable(name, headers, std::move(rows), deleted, true);
}

int ImportReaders::dbfCodePage(unsigned languageDriver, QByteArrayView records) {
    if (const std::optional<int> named = dbfDriverCodePage(languageDriver))
        return *named;
    // No driver named: the records' letters decide, as in delimited text.
    return looksLikeCp850(records) ? 850 : 1252;
}

// Gives the text of one field. A type not listed, or a binary field of the wrong width, gives an
// empty cell instead of failing the import.
QString ImportReaders::dbfValue(char type, QByteArrayView field, int codePage) {
    switch (type) {
    case 'C':
        return trimmedRight(decodeCodepage(field, codePage));
    // The last byte of such a field may hold the length of its text. In a field of 10 bytes, vino
    // followed by zeros and a final 4 gives vino; when that reading does not fit, the whole field
    // is text.
    case 'V': {
        const qsizetype size = field.size();
        if (size >= 1) {
            const qsizetype n = byteAt(field, size - 1);
            // With n = size - 1 there is no filler to confirm the length, so the byte must also be
            // a control code. In a field of 100 bytes a final c is 99, yet it is the last letter
            // of a full field.
            const bool padded =
                n < size && (n <= size - 2 || n < 32) &&
                std::all_of(field.begin() + n, field.end() - 1, [](char c) { return c == '\0' || c == ' '; });
            if (padded)
                return trimmedRight(decodeCodepage(field.first(n), codePage));
        }
        QString text = decodeCodepage(field, codePage);
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).unicode() < 0x20)
            --end;
        text.truncate(end);
        return trimmedRight(std::move(text));
    }
    case 'N':
    case 'F':
    case 'D':
        // These are stored as characters, so the digits pass through as written and a blank field
        // gives an empty cell.
        return QString::fromLatin1(field).trimmed();
    case 'L':
        // True marks become S; false and undefined ones both give an empty cell.
        return !field.isEmpty() && QByteArrayView("TtYySs").contains(field[0]) ? QStringLiteral("S")
                                                                               : QString();
    case 'I':
        return field.size() == 4 ? QString::number(qFromLittleEndian<qint32>(field.data())) : QString();
    case 'Y':
        return field.size() == 8 ? currencyText(qFromLittleEndian<qint64>(field.data())) : QString();
    case 'B': {
        if (field.size() != 8)
            return {};
        double value = 0;
        const quint64 bits = qFromLittleEndian<quint64>(field.data());
        // Copying the bits after fixing the byte order gives the double on any host, without
        // reading one type through a pointer to another.
        std::memcpy(&value, &bits, sizeof value);
        return doubleText(value);
    }
    default:
        return {};
    }
}

} // namespace norvan
