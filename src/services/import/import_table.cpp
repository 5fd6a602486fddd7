#include "services/import/import_table.h"

#include "services/import/import_fields.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace norvan {

ImportTable::ImportTable(QString name, const QStringList& headers, QList<QStringList> rows, int deleted,
                         bool machineNumbers, std::optional<QList<int>> sourceRows)
    : m_name(std::move(name)), m_headers(uniqueHeaders(headers)), m_rows(std::move(rows)), m_deleted(deleted),
      m_machineNumbers(machineNumbers), m_sourceRows(std::move(sourceRows)) {
    m_keys.reserve(m_headers.size());
    for (const QString& header : std::as_const(m_headers))
        m_keys.append(normalizeHeader(header));
    m_kind = judgeKind();
}

QStringList ImportTable::uniqueHeaders(const QStringList& headers) {
    QStringList unique;
    unique.reserve(headers.size());
    QSet<QString> taken;
    // The next number to try per upper-case header: numbers below it are known to be taken, so a
    // run of equal headers costs linear time.
    QHash<QString, int> nextNumber;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        QString header = headers.at(i).trimmed();
        if (header.isEmpty())
            header = QStringLiteral("Columna ") + QString::number(i + 1);
        QString upper = header.toUpper();
        if (taken.contains(upper)) {
            int& number = nextNumber[upper];
            number = std::max(number, 2);
            QString candidate;
            do {
                candidate = header + QStringLiteral(" (") + QString::number(number++) + u')';
            } while (taken.contains(candidate.toUpper()));
            header = candidate;
            upper = header.toUpper();
        }
        taken.insert(upper);
        unique.append(header);
    }
    return unique;
}

QString ImportTable::cell(const QStringList& row, qsizetype index) {
    if (index < 0 || index >= row.size())
        return {};
    return row.at(index).trimmed();
}

int ImportTable::column(const QStringList& aliases) const {
    for (const QString& alias : aliases) {
        if (const qsizetype at = m_keys.indexOf(alias); at >= 0)
            return int(at);
    }
    return -1;
}

int ImportTable::rowNumber(qsizetype index) const {
    if (m_sourceRows)
        return m_sourceRows->at(index);
    return int(index) + 2;
}

QStringList ImportTable::priceColumns() const {
    QStringList columns;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (ImportFields::isPrice(m_keys.at(i)))
            columns.append(m_headers.at(i));
    }
    return columns;
}

QString ImportTable::kindLabel() const {
    switch (m_kind) {
    case ImportTableKind::products:
        return QStringLiteral("artículos");
    case ImportTableKind::families:
        return QStringLiteral("familias");
    case ImportTableKind::unknown:
        break;
    }
    return QStringLiteral("no reconocida (se ignora)");
}

ImportTableKind ImportTable::judgeKind() const {
    const bool named = column(ImportFields::productName) >= 0 || column(ImportFields::shortName) >= 0;
    const bool priced = std::any_of(m_keys.begin(), m_keys.end(), &ImportFields::isPrice);
    const bool grouped = column(ImportFields::family) >= 0;
    if (named && (priced || grouped))
        return ImportTableKind::products;
    if (column(ImportFields::familyCode) >= 0 && column(ImportFields::familyName) >= 0 && !priced &&
        !grouped && column(ImportFields::partyMarks) < 0)
        return ImportTableKind::families;
    return ImportTableKind::unknown;
}

} // namespace norvan
