#include "services/import/import_table.h"

#include "services/import/import_fields.h"

#include <QHash>
#include <algorithm>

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

namespace {

// The name and number of a numbered header "NAME (n)" as numbering writes it (no leading zero).
std::optional<std::pair<QStringView, int>> numberedName(QStringView upper) {
    if (!upper.endsWith(u')'))
        return std::nullopt;
    const qsizetype open = upper.lastIndexOf(u" (");
    const QStringView digits = open < 0 ? QStringView() : upper.sliced(open + 2, upper.size() - open - 3);
    if (digits.isEmpty() || digits.size() > 9 || digits.front() == u'0' ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return std::pair{upper.first(open), digits.toInt()};
}

void appendNumber(QString& text, int number) {
    char16_t digits[12];
    char16_t* const end = std::end(digits);
    char16_t* at = end;
    do {
        *--at = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    text.append(QStringView(at, end));
}

} // namespace

QStringList ImportTable::uniqueHeaders(const QStringList& headers) {
    QStringList unique;
    unique.reserve(headers.size());
    // The upper case of every header kept as written, with the next number to try after it. The
    // numbers below it are all taken, by numbering or by a header written so, so a numbered name
    // never enters the table: a run of equal headers costs linear time and no memory per header.
    QHash<QString, int> taken;
    // Whether a header kept as written reads as a numbered name: only then can a number tried
    // already be taken.
    bool numberedWritten = false;
    const auto takenByNumber = [&](const QString& upper) {
        const auto numbered = numberedName(upper);
        if (!numbered)
            return false;
        const auto base = taken.constFind(numbered->first.toString());
        return base != taken.cend() && numbered->second >= 2 && numbered->second < *base;
    };
    QString lastUpper;
    auto lastBase = taken.end();
    bool lastKept = false;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        QString header = headers.at(i).trimmed();
        if (header.isEmpty())
            header = QStringLiteral("Columna ") + QString::number(i + 1);
        const QString upper = upperCase(header);
        // A header repeated in a run is looked up once: nothing is inserted while it repeats.
        auto base = lastKept && upper == lastUpper ? lastBase : taken.find(upper);
        lastKept = false;
        if (base == taken.end()) {
            const bool numberedTaken = takenByNumber(upper);
            base = taken.insert(upper, 2);
            numberedWritten = numberedWritten || numberedName(upper);
            if (!numberedTaken) {
                unique.append(header);
                continue;
            }
        }
        QString numbered;
        do {
            numbered.reserve(upper.size() + 14);
            numbered.append(upper).append(u" (");
            appendNumber(numbered, (*base)++);
            numbered.append(u')');
        } while (numberedWritten && taken.contains(numbered) && (numbered.clear(), true));
        lastUpper = upper;
        lastBase = base;
        lastKept = true;
        // A plain upper-case header is its own upper case, and so is its numbered name.
        unique.append(upper.constData() == header.constData()
                          ? numbered
                          : QString(header + QStringView(numbered).sliced(upper.size())));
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
