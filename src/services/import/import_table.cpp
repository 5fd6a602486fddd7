#include "services/import/import_table.h"

#include "services/import/import_fields.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>

namespace norvan {

ImportTable::ImportTable(QString name, const QStringList& headers, QList<QStringList> rows, int deleted,
                         bool machineNumbers, std::optional<QList<int>> sourceRows)
    : m_name(std::move(name)), m_headers(uniqueHeaders(headers)), m_rows(std::move(rows)), m_deleted(deleted),
      m_machineNumbers(machineNumbers), m_sourceRows(std::move(sourceRows)) {
    m_keys.reserve(m_headers.size());
    for (const QString& header : std::as_const(m_headers))
        m_keys.append(normalizeHeader(header));
    // The first column of each alias key, found in one pass: a header row may be very long.
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (ImportFields::isAlias(m_keys.at(i)) && !m_aliasColumns.contains(m_keys.at(i)))
            m_aliasColumns.insert(m_keys.at(i), int(i));
    }
    m_kind = judgeKind();
}

namespace {

// The upper case of a header; a plain ASCII header needs no case tables.
QString upperCase(const QString& text) {
    const bool plain = std::all_of(text.begin(), text.end(),
                                   [](QChar c) { return c.unicode() < 0x80 && !(c >= u'a' && c <= u'z'); });
    return plain ? text : text.toUpper();
}

} // namespace

QStringList ImportTable::uniqueHeaders(const QStringList& headers) {
    QStringList unique;
    unique.reserve(headers.size());
    // Every upper-case header taken so far, with the next number to try after it: the numbers below
    // are known to be taken, so a run of equal headers costs linear time.
    std::unordered_map<QString, int> taken;
    taken.reserve(size_t(headers.size()));
    for (qsizetype i = 0; i < headers.size(); ++i) {
        QString header = headers.at(i).trimmed();
        if (header.isEmpty())
            header = QStringLiteral("Columna ") + QString::number(i + 1);
        const QString upper = upperCase(header);
        const auto [found, inserted] = taken.try_emplace(upper, 2);
        if (inserted) {
            unique.append(header);
            continue;
        }
        // Elements stay in place when the table grows, so the counter can be held across inserts.
        int& next = found->second;
        QString suffix;
        do {
            suffix = QStringLiteral(" (") + QString::number(next++) + u')';
        } while (!taken.try_emplace(upper + suffix, 2).second);
        unique.append(header + suffix);
    }
    return unique;
}

ImportTable ImportTable::withRows(QList<QStringList> rows, bool machineNumbers,
                                  std::optional<QList<int>> sourceRows) const {
    ImportTable table = *this;
    table.m_rows = std::move(rows);
    table.m_machineNumbers = machineNumbers;
    table.m_sourceRows = std::move(sourceRows);
    return table;
}

QString ImportTable::cell(const QStringList& row, qsizetype index) {
    if (index < 0 || index >= row.size())
        return {};
    return row.at(index).trimmed();
}

int ImportTable::column(const QStringList& aliases) const {
    for (const QString& alias : aliases) {
        if (!ImportFields::isAlias(alias)) {
            if (const qsizetype at = m_keys.indexOf(alias); at >= 0)
                return int(at);
        } else if (const auto found = m_aliasColumns.constFind(alias); found != m_aliasColumns.cend()) {
            return *found;
        }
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
