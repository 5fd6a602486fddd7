#pragma once

#include "services/import/import_table_kind.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

// One table read from an imported file: a header row and rows of cell texts as the file had them.
// Immutable once built, so that a table read on a worker can be used on the screen's thread.
class ImportTable {
public:
    ImportTable(QString name, const QStringList& headers, QList<QStringList> rows, int deleted = 0,
                bool machineNumbers = false, std::optional<QList<int>> sourceRows = std::nullopt);

    // Trimmed, empty ones named "Columna n", repeats numbered " (2)", " (3)"… case-insensitively.
    static QStringList uniqueHeaders(const QStringList& headers);

    // The same name and headers with other rows, without judging the headers again.
    ImportTable withRows(QList<QStringList> rows, bool machineNumbers,
                         std::optional<QList<int>> sourceRows) const;

    const QString& name() const { return m_name; }
    const QStringList& headers() const { return m_headers; }
    const QList<QStringList>& rows() const { return m_rows; }
    // Records the source marked deleted and left out.
    int deleted() const { return m_deleted; }
    // Numbers use "." as decimal point and no thousands separators.
    bool machineNumbers() const { return m_machineNumbers; }
    const std::optional<QList<int>>& sourceRows() const { return m_sourceRows; }
    // normalizeHeader of each header.
    const QStringList& keys() const { return m_keys; }

    // The trimmed cell, or empty text outside the row.
    static QString cell(const QStringList& row, qsizetype index);
    // The column of the first alias some key equals (the leftmost such column), or -1.
    int column(const QStringList& aliases) const;
    // The number of the row's line in the source; the header is line 1 when the source has none.
    int rowNumber(qsizetype index) const;
    // The headers of the price columns, in column order.
    QStringList priceColumns() const;
    ImportTableKind kind() const { return m_kind; }
    QString kindLabel() const;

private:
    ImportTableKind judgeKind() const;

    QString m_name;
    QStringList m_headers;
    QList<QStringList> m_rows;
    int m_deleted = 0;
    bool m_machineNumbers = false;
    std::optional<QList<int>> m_sourceRows;
    QStringList m_keys;
    // Alias key to its leftmost column.
    QHash<QString, int> m_aliasColumns;
    ImportTableKind m_kind = ImportTableKind::unknown;
};

} // namespace norvan
