#pragma once

#include "services/import/import_table.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace norvan {

// Turns a catalogue file exported by another system (delimited text, dBASE, XLSX) into tables.
// The file comes from elsewhere: a damaged or hostile one is refused with one Spanish sentence
// (PosException) or an ImportReadError, within bounded time and memory. Stateless and synchronous.
class ImportReaders {
public:
    static constexpr qsizetype kMaxFileBytes = 30 * 1024 * 1024;
    // Cells of one text or dBASE table, each row counting at least one.
    static constexpr qsizetype kMaxTableCells = 4'000'000;

    // Recognises the format by content first, then by the name's extension.
    static QList<ImportTable> read(const QString& name, const QByteArray& bytes);
    static ImportTable csv(const QString& name, const QByteArray& bytes);
    static ImportTable dbf(const QString& name, const QByteArray& bytes);
    // One table per sheet that holds a row of two values.
    static QList<ImportTable> xlsx(const QString& name, const QByteArray& bytes);

    // UTF-16 by mark or zero pattern, else UTF-8, else code page 850 or Windows-1252.
    static QString decodeText(QByteArrayView bytes);

    static QChar delimiter(const QString& text);
    static int countOutsideQuotes(QStringView line, QChar delimiter);
    // Finds the header row among titles and blank lines and keeps the non-blank rows after it.
    static ImportTable withHeader(const QString& name, const QList<QStringList>& rows,
                                  bool machineNumbers = false);
    // The cells that hold more than whitespace.
    static qsizetype filledCells(const QStringList& row);
    static bool looksLikeCp850(QByteArrayView bytes);
    static bool looksLikeDbf(QByteArrayView bytes);
    // 437, 850 or 1252 by the table's language driver; by the records' letters when it names none.
    static int dbfCodePage(unsigned languageDriver, QByteArrayView records);
    static QString dbfValue(char type, QByteArrayView field, int codePage);
};

// Single-byte text of code page 437, 850 or, for any other number, Windows-1252. Byte 0 is dropped;
// the five bytes Windows-1252 leaves undefined read as the control character of their number.
QString decodeCodepage(QByteArrayView bytes, int codePage);

} // namespace norvan
