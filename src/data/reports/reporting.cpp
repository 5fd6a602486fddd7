#include "data/reports/reporting.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/cash/day_report.h"
#include "data/store/business_date.h"
#include "data/store/cached_statement.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/statement_cache.h"
#include "data/store/transaction.h"
#include "data/store/worker_read.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QByteArrayView>
#include <QCoro/QCoroFuture>
#include <QHash>
#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <exception>
#include <initializer_list>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvan {

namespace {

constexpr std::array<const char*, 12> totalKeys = {
    "grossSales",      "refunds", "advanceRefunds", "salesAfterRefunds",  "netBase",   "documents",
    "refundDocuments", "guests",  "writeOffs",      "writeOffRecoveries", "discounts", "invitations"};

constexpr std::array<const char*, 7> dimensionNames = {"Día",      "Hora", "Familia", "Artículo",
                                                       "Empleado", "Zona", "Tarifa"};

// A figure of a stored or computed report; absent or not a whole number counts 0.
qint64 figure(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

void addTo(Json& object, const std::string& key, qint64 amount) {
    Json& slot = object[key];
    slot = addCents(slot.is_number_integer() ? slot.get<qint64>() : 0, amount);
}

QString idSet(const QList<Row>& rows) {
    Json ids = Json::array();
    for (const Row& row : rows)
        ids.push_back(rowText(row, "id"));
    return compactJson(ids);
}

// Without a recorded shift a receipt belongs to the last shift, of any day, that was open when it
// was made.
std::optional<QString> receiptShift(SQLite::Database& db, const Row& receipt) {
    if (auto recorded = recordedReceiptShift(db, receipt))
        return recorded;
    return sql::text(db,
                     "SELECT id FROM shifts WHERE openedAt <= ?1 AND (closedAt IS NULL OR closedAt >= ?1) "
                     "ORDER BY rowid DESC LIMIT 1",
                     rowText(receipt, "createdAt"));
}

// A member of a snapshot as its JSON text (empty when absent), read as the parsed snapshot would
// be: a JSON null counts as absent. Plain texts and whole numbers, nearly all of them, are read
// without a parser.
class SnapshotValue {
public:
    SnapshotValue() = default;
    explicit SnapshotValue(std::string_view text) : m_text(text) {}

    bool absent() const { return m_text.empty() || m_text == "null"; }

    // The member as text (the `jsonTextForm` of its value).
    std::optional<QString> text() const {
        if (absent())
            return std::nullopt;
        const std::string_view view = m_text;
        if (view.size() >= 2 && view.front() == '"' && view.back() == '"' &&
            view.find('\\') == std::string_view::npos)
            return QString::fromUtf8(view.data() + 1, qsizetype(view.size()) - 2);
        return jsonTextForm(Json::parse(view));
    }

    // The member as cents: 0 when absent or not a number.
    qint64 cents() const {
        if (absent())
            return 0;
        const std::string_view view = m_text;
        const std::string_view digits = view.front() == '-' ? view.substr(1) : view;
        if (!digits.empty() && digits.size() <= 18 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return QByteArrayView(view).toLongLong();
        const Json value = Json::parse(view);
        return value.is_number() ? value.get<qint64>() : 0;
    }

private:
    std::string_view m_text;
};

// What the breakdown needs of a document's snapshot.
struct SnapshotLine {
    SnapshotValue total, name, family, familyName, tariffName, tariffId;
};

struct SnapshotMembers {
    SnapshotValue employee, zone, tariffLabel, tariffId, tariff;
    std::vector<SnapshotLine> lines;

    void clear() {
        employee = zone = tariffLabel = tariffId = tariff = SnapshotValue();
        lines.clear();
    }
};

// Reads those members in one pass over the text, checking it is JSON as it goes but building
// nothing: a month holds thousands of snapshots, mostly line details the breakdown never looks
// at, and a parser that builds them all costs more than the rest of the report. A member repeated
// reads as its first occurrence.
class SnapshotScanner {
public:
    // False when the text is not a JSON object this reader takes; the caller parses it whole.
    static bool read(std::string_view text, SnapshotMembers& members) {
        SnapshotScanner scanner(text);
        scanner.space();
        if (!scanner.object(0, [&](std::string_view key, unsigned& seen) {
                return scanner.documentMember(key, seen, members);
            }))
            return false;
        scanner.space();
        return scanner.m_at == scanner.m_end;
    }

private:
    static constexpr int kDeepest = 64;

    explicit SnapshotScanner(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    static bool firstTime(unsigned& seen, int bit) {
        const bool first = !(seen & (1u << bit));
        seen |= 1u << bit;
        return first;
    }

    // The value of `key` goes to its slot the first time the key comes; any other is passed over.
    bool slotted(std::string_view key, unsigned& seen, int depth,
                 std::initializer_list<std::pair<std::string_view, SnapshotValue*>> slots) {
        int bit = 0;
        for (const auto& [name, slot] : slots) {
            if (key == name)
                return value(depth, firstTime(seen, bit) ? slot : nullptr);
            ++bit;
        }
        return value(depth, nullptr);
    }

    bool documentMember(std::string_view key, unsigned& seen, SnapshotMembers& members) {
        if (key == "lines" && firstTime(seen, 5) && peek() == '[')
            return lines(members);
        return slotted(key, seen, 1,
                       {{"employee", &members.employee},
                        {"zone", &members.zone},
                        {"tariffLabel", &members.tariffLabel},
                        {"tariffId", &members.tariffId},
                        {"tariff", &members.tariff}});
    }

    bool lines(SnapshotMembers& members) {
        return array(1, [&] {
            SnapshotLine& line = members.lines.emplace_back();
            if (peek() != '{')
                return value(2, nullptr);
            return object(2,
                          [&](std::string_view key, unsigned& seen) { return lineMember(key, seen, line); });
        });
    }

    bool lineMember(std::string_view key, unsigned& seen, SnapshotLine& line) {
        if (key == "details" && firstTime(seen, 3) && peek() == '{') {
            return object(3, [&](std::string_view name, unsigned& found) {
                return slotted(name, found, 4,
                               {{"familyName", &line.familyName},
                                {"tariffName", &line.tariffName},
                                {"tariffId", &line.tariffId}});
            });
        }
        return slotted(key, seen, 3,
                       {{"total", &line.total}, {"name", &line.name}, {"family", &line.family}});
    }

    char peek() {
        space();
        return m_at < m_end ? *m_at : '\0';
    }

    void space() {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool take(char c) {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // `member(key, seen)` reads the value after the colon; `seen` is the object's own.
    template <typename Member> bool object(int depth, Member&& member) {
        if (depth > kDeepest || !take('{'))
            return false;
        if (take('}'))
            return true;
        unsigned seen = 0;
        do {
            space();
            const char* start = m_at;
            if (!string())
                return false;
            // A key is compared as written: the writer never escapes a letter of one.
            const std::string_view key(start + 1, std::size_t(m_at - start - 2));
            if (!take(':') || !member(key, seen))
                return false;
        } while (take(','));
        return take('}');
    }

    template <typename Element> bool array(int depth, Element&& element) {
        if (depth > kDeepest || !take('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

    bool value(int depth, SnapshotValue* slot) {
        const char first = peek();
        const char* start = m_at;
        bool read = false;
        switch (first) {
        case '{':
            read = object(depth + 1, [&](std::string_view, unsigned&) { return value(depth + 1, nullptr); });
            break;
        case '[':
            read = array(depth + 1, [&] { return value(depth + 1, nullptr); });
            break;
        case '"':
            read = string();
            break;
        case 't':
            read = word("true");
            break;
        case 'f':
            read = word("false");
            break;
        case 'n':
            read = word("null");
            break;
        default:
            read = number();
        }
        if (read && slot)
            *slot = SnapshotValue(std::string_view(start, std::size_t(m_at - start)));
        return read;
    }

    bool word(std::string_view text) {
        if (std::size_t(m_end - m_at) < text.size() || std::string_view(m_at, text.size()) != text)
            return false;
        m_at += text.size();
        return true;
    }

    bool string() {
        if (m_at >= m_end || *m_at != '"')
            return false;
        for (++m_at; m_at < m_end; ++m_at) {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (++m_at >= m_end)
                return false;
            if (*m_at == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (++m_at >= m_end || !std::isxdigit(static_cast<unsigned char>(*m_at)))
                        return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(*m_at) == std::string_view::npos)
                return false;
        }
        return false;
    }

    bool digits() {
        const char* start = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        return m_at > start;
    }

    bool number() {
        if (m_at < m_end && *m_at == '-')
            ++m_at;
        if (m_at < m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        return true;
    }

    const char* m_at;
    const char* m_end;
};

// The same members from the parsed snapshot, for a text the scanner does not take (nested deeper
// than it goes); one that is not a JSON object is refused as before. `texts` holds what the values
// point into.
void readParsed(const QString& text, SnapshotMembers& members, std::deque<std::string>& texts) {
    const Json snapshot = rowJsonObjectOr(Row{{QStringLiteral("snapshot"), text}}, "snapshot");
    const auto member = [&](const Json& object, const char* key) {
        const auto found = object.find(key);
        return found == object.end() ? SnapshotValue() : SnapshotValue(texts.emplace_back(found->dump()));
    };
    members.employee = member(snapshot, "employee");
    members.zone = member(snapshot, "zone");
    members.tariffLabel = member(snapshot, "tariffLabel");
    members.tariffId = member(snapshot, "tariffId");
    members.tariff = member(snapshot, "tariff");
    const auto lines = snapshot.find("lines");
    if (lines == snapshot.end() || !lines->is_array())
        return;
    for (const Json& entry : *lines) {
        SnapshotLine& line = members.lines.emplace_back();
        if (!entry.is_object())
            continue;
        line.total = member(entry, "total");
        line.name = member(entry, "name");
        line.family = member(entry, "family");
        const auto details = entry.find("details");
        if (details != entry.end() && details->is_object()) {
            line.familyName = member(*details, "familyName");
            line.tariffName = member(*details, "tariffName");
            line.tariffId = member(*details, "tariffId");
        }
    }
}

// Sales by the values of one dimension, in order of first attribution.
class DimensionSums {
public:
    void add(const QString& value, qint64 cents) {
        if (const auto found = m_index.constFind(value); found != m_index.cend()) {
            m_sums[*found].second = addCents(m_sums[*found].second, cents);
            return;
        }
        m_index.insert(value, m_sums.size());
        m_sums.append({value, cents});
    }

    Json json() const {
        Json sums = Json::object();
        for (const auto& [value, cents] : m_sums)
            sums[value.toStdString()] = cents;
        return sums;
    }

private:
    QHash<QString, qsizetype> m_index;
    QList<std::pair<QString, qint64>> m_sums;
};

// The seven dimensions of the sales of the selected days, line by line.
class RangeDimensions {
public:
    RangeDimensions(SQLite::Database& db, const QHash<QString, QString>& dayOfShift)
        : m_db(db), m_dayOfShift(dayOfShift) {}

    // The rows of a statement of `documentSql`, one a document. A receipt without a shift finds it;
    // a snapshot that is not a JSON object is refused as reading it whole would.
    void addDocuments(SQLite::Statement& statement, bool receipts) {
        SnapshotMembers members;
        std::deque<std::string> texts;
        while (statement.executeStep()) {
            const auto day = documentDay(statement, receipts);
            const SQLite::Column snapshot = statement.getColumn(3);
            if (!day || snapshot.isNull())
                continue;
            members.clear();
            texts.clear();
            const std::string_view text(static_cast<const char*>(snapshot.getBlob()),
                                        std::size_t(snapshot.getBytes()));
            if (!SnapshotScanner::read(text, members)) {
                members.clear();
                readParsed(textOf(snapshot), members, texts);
            }
            if (members.lines.empty())
                continue;
            startDocument(members, textOf(statement.getColumn(2)));
            for (const SnapshotLine& line : members.lines)
                addLine(line, *day);
        }
    }

    qint64 attributed() const { return m_attributed; }

    Json json() const {
        Json dimensions = Json::object();
        for (size_t i = 0; i < m_sums.size(); ++i)
            dimensions[dimensionNames[i]] = m_sums[i].json();
        return dimensions;
    }

private:
    static QString textOf(const SQLite::Column& column) {
        return QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
    }

    std::optional<QString> documentDay(SQLite::Statement& statement, bool receipts) {
        std::optional<QString> shift;
        if (!statement.getColumn(0).isNull())
            shift = textOf(statement.getColumn(0));
        else if (receipts)
            shift = receiptShift(m_db, Row{{QStringLiteral("shiftId"), QVariant()},
                                           {QStringLiteral("orderId"), textOf(statement.getColumn(1))},
                                           {QStringLiteral("createdAt"), textOf(statement.getColumn(2))}});
        if (!shift)
            return std::nullopt;
        const auto found = m_dayOfShift.constFind(*shift);
        return found == m_dayOfShift.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    void startDocument(const SnapshotMembers& members, const QString& createdAt) {
        m_hour = hourOf(createdAt);
        m_employee = members.employee.text().value_or(QStringLiteral("Histórico sin empleado"));
        m_zone = members.zone.text().value_or(QStringLiteral("Histórico sin zona"));
        m_tariff = std::nullopt;
        for (const SnapshotValue* member : {&members.tariffLabel, &members.tariffId, &members.tariff}) {
            if ((m_tariff = member->text()))
                break;
        }
    }

    // `hourLabel`, with one conversion to local time for each hour of UTC: the offset changes only
    // at a transition, and an hour with one inside it is converted instant by instant.
    QString hourOf(const QString& createdAt) {
        constexpr qint64 hour = 3600 * 1000;
        const auto instant = parseInstant(createdAt);
        if (!instant)
            return hourLabel(createdAt);
        const qint64 at = instant->toMSecsSinceEpoch();
        const qint64 bucket = at >= 0 ? at / hour : (at - hour + 1) / hour;
        auto offset = m_offsets.constFind(bucket);
        if (offset == m_offsets.cend()) {
            const QDateTime start = QDateTime::fromMSecsSinceEpoch(bucket * hour, Qt::UTC);
            const int first = start.toLocalTime().offsetFromUtc();
            const int last = start.addMSecs(hour - 1).toLocalTime().offsetFromUtc();
            offset = m_offsets.insert(bucket, first == last ? std::optional<int>(first) : std::nullopt);
        }
        if (!*offset)
            return hourLabel(createdAt);
        const qint64 local = at + qint64(**offset) * 1000;
        const qint64 hours = local >= 0 ? local / hour : (local - hour + 1) / hour;
        return QStringLiteral("%1:00").arg(int(((hours % 24) + 24) % 24), 2, 10, QLatin1Char('0'));
    }

    void addLine(const SnapshotLine& line, const QString& day) {
        const qint64 total = line.total.cents();
        const auto first = [](std::initializer_list<const SnapshotValue*> members) -> std::optional<QString> {
            for (const SnapshotValue* member : members) {
                if (auto text = member->text())
                    return text;
            }
            return std::nullopt;
        };
        const QString tariff = first({&line.tariffName, &line.tariffId})
                                   .value_or(m_tariff.value_or(QStringLiteral("Histórico sin tarifa")));
        m_sums[0].add(day, total);
        m_sums[1].add(m_hour, total);
        m_sums[2].add(
            first({&line.familyName, &line.family}).value_or(QStringLiteral("Histórico sin familia")), total);
        m_sums[3].add(line.name.text().value_or(QString()), total);
        m_sums[4].add(m_employee, total);
        m_sums[5].add(m_zone, total);
        m_sums[6].add(tariff, total);
        m_attributed = addCents(m_attributed, total);
    }

    SQLite::Database& m_db;
    const QHash<QString, QString>& m_dayOfShift;
    std::array<DimensionSums, dimensionNames.size()> m_sums;
    qint64 m_attributed = 0;
    QHash<qint64, std::optional<int>> m_offsets;
    QString m_hour, m_employee, m_zone;
    std::optional<QString> m_tariff;
};

// The statement that reads the documents for `RangeDimensions::addDocuments`: `head` selects the
// document's shift, account and clock time from `from`, where the document's alias is `d`.
std::string documentSql(const char* head, const char* from, const char* rest) {
    return std::string("SELECT ") + head + ", d.snapshot " + from + " " + rest;
}

// The sale receipts and refunds of the selected shifts, receipts first, each in table order, with
// the date key of its day. Candidates are read within the shifts' time or through their payments
// and refund adjustments, so the work follows the range and not the whole history.
RangeDimensions rangeDimensions(SQLite::Database& db, const QList<Row>& shifts,
                                const QHash<QString, QString>& dayOfShift) {
    RangeDimensions dimensions(db, dayOfShift);
    if (shifts.isEmpty())
        return dimensions;
    const QString shiftSet = idSet(shifts);
    QString firstOpened = rowText(shifts.first(), "openedAt");
    QString lastClosed;
    bool open = false;
    for (const Row& shift : shifts) {
        firstOpened = std::min(firstOpened, rowText(shift, "openedAt"));
        if (rowIsNull(shift, "closedAt"))
            open = true;
        else
            lastClosed = std::max(lastClosed, rowText(shift, "closedAt"));
    }
    // Ordered by the receipt alone, no sort is needed. A receipt stored on its shift is found through
    // the shifts' index, next to the range's others: the read stays the same however long the
    // history. Receipts from before shifts were stored on them (none in a database begun since) are
    // also looked for by time and by their accounts' payments, which walks the accounts' index of
    // the whole history.
    static const std::string receiptsSql =
        documentSql("d.shiftId, d.orderId, d.createdAt", "FROM receipts d",
                    "WHERE d.rowid IN (SELECT rowid FROM receipts WHERE shiftId IN "
                    "(SELECT value FROM json_each(?1))) ORDER BY d.rowid");
    static const std::string withUnshiftedSql =
        documentSql("d.shiftId, d.orderId, d.createdAt", "FROM receipts d",
                    "WHERE d.rowid IN (SELECT rowid FROM receipts WHERE shiftId IN "
                    "(SELECT value FROM json_each(?1)) "
                    "UNION SELECT rowid FROM receipts WHERE createdAt BETWEEN ?2 AND ?3 "
                    "UNION SELECT r.rowid FROM receipts r JOIN payments p ON p.orderId = r.orderId "
                    "WHERE p.shiftId IN (SELECT value FROM json_each(?1))) ORDER BY d.rowid");
    const bool unshifted =
        sql::integer(db, "SELECT 1 FROM receipts WHERE shiftId IS NULL LIMIT 1").has_value();
    {
        sql::CachedStatement receipts(db, (unshifted ? withUnshiftedSql : receiptsSql).c_str());
        if (unshifted)
            sql::bindAll(*receipts, shiftSet, firstOpened, open ? QStringLiteral("9999") : lastClosed);
        else
            sql::bindAll(*receipts, shiftSet);
        dimensions.addDocuments(*receipts, true);
    }
    // A refund counts once for each of its refund adjustments in the shifts.
    static const std::string refundsSql = documentSql(
        "a.shiftId, d.orderId, d.createdAt", "FROM refunds d JOIN moneyAdjustments a ON a.sourceId = d.id",
        "WHERE a.kind = 'refund' AND a.shiftId IN (SELECT value FROM json_each(?)) "
        "ORDER BY d.rowid, a.rowid");
    sql::CachedStatement refunds(db, refundsSql.c_str());
    sql::bindAll(*refunds, shiftSet);
    dimensions.addDocuments(*refunds, false);
    return dimensions;
}

// What the service report reads from the database alone, on any connection: everything but the
// reports of the days still open (their summaries stay null), which need the store.
struct ServiceReportReading {
    QDate from;
    QDate through;
    QList<Row> days;
    Json summaries = Json::array();
    Json dimensions = Json::object();
    qint64 attributed = 0;
    qint64 previousTotal = 0;
    qint64 previousClosedDays = 0;
};

ServiceReportReading readServiceReport(SQLite::Database& db, const QDate& from, const QDate& through) {
    const QString fromKey = dateKey(from);
    const QString throughKey = dateKey(through);
    if (fromKey > throughKey)
        throw PosException(QStringLiteral("La fecha final debe ser posterior a la inicial."));
    ServiceReportReading reading;
    reading.from = from;
    reading.through = through;
    reading.days =
        sql::rows(db, "SELECT * FROM businessDays WHERE dateKey BETWEEN ? AND ? ORDER BY dateKey, rowid",
                  fromKey, throughKey);
    for (const Row& day : reading.days) {
        const auto stored =
            sql::text(db, "SELECT snapshot FROM dayClosures WHERE dayId = ?", rowText(day, "id"));
        reading.summaries.push_back(stored ? parseJson(*stored) : Json(nullptr));
    }

    QHash<QString, QString> dayOfShift;
    QList<Row> shifts;
    if (!reading.days.isEmpty()) {
        QHash<QString, QString> keyOfDay;
        for (const Row& day : reading.days)
            keyOfDay.insert(rowText(day, "id"), rowText(day, "dateKey"));
        shifts = sql::rows(db,
                           "SELECT id, dayId, openedAt, closedAt FROM shifts "
                           "WHERE dayId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
                           idSet(reading.days));
        for (const Row& shift : shifts)
            dayOfShift.insert(rowText(shift, "id"), keyOfDay.value(rowText(shift, "dayId")));
    }
    const RangeDimensions ranged = rangeDimensions(db, shifts, dayOfShift);
    reading.dimensions = ranged.json();
    reading.attributed = ranged.attributed();

    // Calendar days, so that a daylight-saving change inside the range moves nothing.
    const qint64 span = from.daysTo(through);
    for (const Row& closure :
         sql::rows(db,
                   "SELECT c.snapshot FROM dayClosures c JOIN businessDays b ON b.id = c.dayId "
                   "WHERE b.dateKey BETWEEN ? AND ? ORDER BY b.dateKey, c.rowid",
                   dateKey(from.addDays(-(span + 1))), dateKey(from.addDays(-1)))) {
        reading.previousTotal = addCents(reading.previousTotal,
                                         figure(rowJsonObjectOr(closure, "snapshot"), "salesAfterRefunds"));
        ++reading.previousClosedDays;
    }
    return reading;
}

Json completeServiceReport(PosStore& store, SQLite::Database& db, ServiceReportReading reading) {
    CashOperationsInternal cash(store);
    Json& summaries = reading.summaries;
    qint64 openDays = 0;
    for (qsizetype i = 0; i < reading.days.size(); ++i) {
        const Row& day = reading.days[i];
        if (rowIsNull(day, "closedAt"))
            ++openDays;
        if (summaries[size_t(i)].is_null())
            summaries[size_t(i)] = cash.dayReport(db, day);
    }

    Json totals = Json::object();
    for (const char* key : totalKeys) {
        qint64 sum = 0;
        for (const Json& summary : summaries)
            sum = addCents(sum, figure(summary, key));
        totals[key] = sum;
    }
    Json methods = Json::object(), taxGroups = Json::object(), incidents = Json::object();
    for (const Json& summary : summaries) {
        if (const Json* paid = jsonField(summary, "methods"); paid && paid->is_object()) {
            for (const auto& [method, amount] : paid->items())
                addTo(methods, method, amount.is_number_integer() ? amount.get<qint64>() : 0);
        }
        if (const Json* groups = jsonField(summary, "taxGroups"); groups && groups->is_object()) {
            for (const auto& [rate, group] : groups->items()) {
                Json& entry = taxGroups[rate];
                if (entry.is_null())
                    entry = {{"gross", 0}, {"net", 0}, {"vat", 0}};
                for (const char* part : {"gross", "net", "vat"})
                    addTo(entry, part, figure(group, part));
            }
        }
        if (const Json* employees = jsonField(summary, "byEmployee"); employees && employees->is_object()) {
            for (const auto& counters : *employees) {
                if (!counters.is_object())
                    continue;
                for (const auto& [kind, amount] : counters.items())
                    addTo(incidents, kind, amount.is_number_integer() ? amount.get<qint64>() : 0);
            }
        }
    }

    Json& dimensions = reading.dimensions;
    const qint64 unattributed = subtractCents(totals["salesAfterRefunds"].get<qint64>(), reading.attributed);
    if (unattributed != 0) {
        for (const char* name : dimensionNames)
            dimensions[name]["Histórico sin atribución (Z)"] = unattributed;
    }

    const qint64 grossSales = totals["grossSales"].get<qint64>();
    const qint64 documents = totals["documents"].get<qint64>();
    const qint64 guests = totals["guests"].get<qint64>();
    const qint64 salesAfterRefunds = totals["salesAfterRefunds"].get<qint64>();
    return Json{
        {"training", true},
        {"from", dateKey(reading.from)},
        {"through", dateKey(reading.through)},
        {"summaries", summaries},
        {"totals", totals},
        {"methods", methods},
        {"taxGroups", taxGroups},
        {"dimensions", dimensions},
        {"incidents", incidents},
        {"openDays", openDays},
        {"unattributed", unattributed},
        {"averageTicket", averageCents(grossSales, documents)},
        {"averagePerGuest", averageCents(grossSales, guests)},
        {"previousTotal", reading.previousTotal},
        {"previousClosedDays", reading.previousClosedDays},
        {"change", subtractCents(salesAfterRefunds, reading.previousTotal)},
    };
}

} // namespace

Json Reporting::serviceReport(const QDate& from, const QDate& through) {
    return m_store.sessionRead(
        [&] {
            auto& db = internal(m_store).database();
            sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
            Json report = completeServiceReport(m_store, db, readServiceReport(db, from, through));
            transaction.commit();
            return report;
        },
        permission::reports);
}

namespace {

// Whether anything was written since: this connection's own changes, and any other's commits.
std::pair<qint64, qint64> changeMark(SQLite::Database& db) {
    return {sqlite3_total_changes64(db.getHandle()), sql::integer(db, "PRAGMA data_version").value_or(0)};
}

QFuture<WorkerRead<ServiceReportReading>> readOnWorker(const QString& path, const QDate& from,
                                                       const QDate& through,
                                                       const std::shared_ptr<std::atomic_bool>& stop) {
    return readOnDatabaseWorker<ServiceReportReading>(
        path, stop, [from, through](SQLite::Database& db) { return readServiceReport(db, from, through); });
}

} // namespace

QCoro::Task<Json> Reporting::serviceReportOnWorker(QDate from, QDate through,
                                                   std::shared_ptr<std::atomic_bool> stop) {
    PosStore& store = m_store;
    const QString path = store.databasePath();
    auto& db = internal(store).database();
    const QString right = QString::fromLatin1(permission::reports);
    // A database only in memory has no other connection; a busy writer may keep changing it.
    constexpr int attempts = 3;
    for (int attempt = 0; !path.isEmpty() && attempt < attempts; ++attempt) {
        const QString key = store.sessionRead([&] { return store.accessKey(); }, right);
        const auto mark = changeMark(db);
        WorkerRead<ServiceReportReading> read = co_await readOnWorker(path, from, through, stop);
        if (stop->load())
            throw PosException(QStringLiteral("Consulta cancelada."));
        if (read.failure)
            std::rethrow_exception(read.failure);
        if (store.accessKey() != key)
            throw PosException(QStringLiteral("La sesión ha cambiado. Vuelve a consultar con tu PIN."));
        if (changeMark(db) != mark)
            continue;
        co_return store.sessionRead(
            [&] {
                sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
                Json report = completeServiceReport(store, db, std::move(*read.value));
                transaction.commit();
                return report;
            },
            right);
    }
    co_return Reporting(store).serviceReport(from, through);
}

} // namespace norvan
