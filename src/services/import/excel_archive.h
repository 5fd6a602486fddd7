#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace norvan {

// The XML parts of a workbook's ZIP archive. Every size and offset is checked against the file and
// the limits before anything is inflated; other parts (pictures, printer settings) are never read.
class ExcelArchive {
public:
    static constexpr qsizetype kMaxEntries = 1024;
    static constexpr qsizetype kMaxEntryBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxTotalBytes = 40 * 1024 * 1024;

    // Entry name to content, for the entries named "*.xml" or "*.rels".
    static QHash<QString, QByteArray> unzip(const QByteArray& bytes);
};

} // namespace norvan
