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
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QByteArrayView>
#include <QCoro/QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <array>
#include <exception>
#include <sqlite3.h>
#include <string>
#include <string_view>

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

// A member of a snapshot as SQLite hands it back (its JSON text, none when absent), read as the
// parsed snapshot would be: a JSON null counts as absent. Plain texts and whole numbers, nearly all
// of them, are read without a parser.
class SnapshotValue {
public:
    explicit SnapshotValue(const SQLite::Column& column) {
        if (!column.isNull()) {
            m_text = static_cast<const char*>(column.getBlob());
            m_size = column.getBytes();
        }
    }

    bool absent() const { return !m_text || m_size == 0 || std::string_view(m_text, m_size) == "null"; }

    // The member as text (the `jsonTextForm` of its value).
    std::optional<QString> text() const {
        if (absent())
            return std::nullopt;
        const std::string_view view(m_text, m_size);
        if (view.size() >= 2 && view.front() == '"' && view.back() == '"' &&
            view.find('\\') == std::string_view::npos)
            return QString::fromUtf8(view.data() + 1, qsizetype(view.size()) - 2);
        return jsonTextForm(Json::parse(view));
    }

    // The member as cents: 0 when absent or not a number.
    qint64 cents() const {
        if (absent())
            return 0;
        const std::string_view view(m_text, m_size);
        const std::string_view digits = view.front() == '-' ? view.substr(1) : view;
        if (!digits.empty() && digits.size() <= 18 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return QByteArrayView(view).toLongLong();
        const Json value = Json::parse(view);
        return value.is_number() ? value.get<qint64>() : 0;
    }

private:
    const char* m_text = nullptr;
    int m_size = 0;
};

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

// The seven dimensions of the sales of the selected days, line by line. SQLite reads the members a
// line needs straight from the stored snapshots, so no snapshot is parsed whole.
class RangeDimensions {
public:
    RangeDimensions(SQLite::Database& db, const QHash<QString, QString>& dayOfShift)
        : m_db(db), m_dayOfShift(dayOfShift) {}

    // The rows of a statement of `documentLinesSql`: one per document line (one with no line for a
    // document without lines), a document's rows together. A receipt without a shift finds it.
    void addDocuments(SQLite::Statement& statement, bool receipts) {
        std::optional<qint64> current;
        std::optional<QString> day;
        while (statement.executeStep()) {
            const qint64 key = statement.getColumn(0).getInt64();
            if (key != current) {
                current = key;
                day = documentDay(statement, receipts);
                if (day && !statement.getColumn(4).isNull())
                    rowJsonObjectOr(Row{{QStringLiteral("snapshot"), textOf(statement.getColumn(4))}},
                                    "snapshot");
            }
            if (!day || statement.getColumn(5).isNull())
                continue;
            if (statement.getColumn(5).getInt64() == 0)
                startDocument(statement);
            addLine(statement, *day);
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
        if (!statement.getColumn(1).isNull())
            shift = textOf(statement.getColumn(1));
        else if (receipts)
            shift = receiptShift(m_db, Row{{QStringLiteral("shiftId"), QVariant()},
                                           {QStringLiteral("orderId"), textOf(statement.getColumn(2))},
                                           {QStringLiteral("createdAt"), textOf(statement.getColumn(3))}});
        if (!shift)
            return std::nullopt;
        const auto found = m_dayOfShift.constFind(*shift);
        return found == m_dayOfShift.cend() ? std::nullopt : std::optional<QString>(*found);
    }

    // The document's own members come with its first line.
    void startDocument(SQLite::Statement& statement) {
        m_hour = hourOf(textOf(statement.getColumn(3)));
        m_employee =
            SnapshotValue(statement.getColumn(6)).text().value_or(QStringLiteral("Histórico sin empleado"));
        m_zone = SnapshotValue(statement.getColumn(7)).text().value_or(QStringLiteral("Histórico sin zona"));
        m_tariff = std::nullopt;
        for (int column : {8, 9, 10}) {
            if ((m_tariff = SnapshotValue(statement.getColumn(column)).text()))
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

    void addLine(SQLite::Statement& statement, const QString& day) {
        const qint64 total = SnapshotValue(statement.getColumn(11)).cents();
        const auto first = [&](std::initializer_list<int> columns) -> std::optional<QString> {
            for (int column : columns) {
                if (auto text = SnapshotValue(statement.getColumn(column)).text())
                    return text;
            }
            return std::nullopt;
        };
        const QString tariff =
            first({15, 16}).value_or(m_tariff.value_or(QStringLiteral("Histórico sin tarifa")));
        m_sums[0].add(day, total);
        m_sums[1].add(m_hour, total);
        m_sums[2].add(first({14, 13}).value_or(QStringLiteral("Histórico sin familia")), total);
        m_sums[3].add(first({12}).value_or(QString()), total);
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

// The statement that reads documents line by line for `RangeDimensions::addDocuments`: `head`
// selects the document's key, shift, account and clock time from `from`, where the document's
// alias is `d`. A document's own members come with its first line; a snapshot that does not parse
// as an object comes whole, for the report to refuse as it always did.
std::string documentLinesSql(const char* head, const char* from, const char* rest) {
    return std::string("SELECT ") + head +
           ", CASE WHEN l.key IS NULL THEN (CASE WHEN NOT json_valid(d.snapshot) THEN d.snapshot "
           "WHEN json_type(d.snapshot) != 'object' THEN d.snapshot END) END, l.key, "
           "CASE l.key WHEN 0 THEN d.snapshot -> '$.employee' END, "
           "CASE l.key WHEN 0 THEN d.snapshot -> '$.zone' END, "
           "CASE l.key WHEN 0 THEN d.snapshot -> '$.tariffLabel' END, "
           "CASE l.key WHEN 0 THEN d.snapshot -> '$.tariffId' END, "
           "CASE l.key WHEN 0 THEN d.snapshot -> '$.tariff' END, "
           "l.value -> '$.total', l.value -> '$.name', l.value -> '$.family', "
           "l.value -> '$.details.familyName', l.value -> '$.details.tariffName', "
           "l.value -> '$.details.tariffId' " +
           from +
           " LEFT JOIN json_each(CASE WHEN NOT json_valid(d.snapshot) THEN NULL "
           "WHEN json_type(d.snapshot, '$.lines') = 'array' THEN d.snapshot END, '$.lines') l " +
           rest;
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
    // Ordered by the receipt alone, no sort is needed: its lines follow in their order.
    static const std::string receiptsSql =
        documentLinesSql("d.rowid, d.shiftId, d.orderId, d.createdAt", "FROM receipts d",
                         "WHERE d.rowid IN (SELECT rowid FROM receipts WHERE createdAt BETWEEN ?2 AND ?3 "
                         "UNION SELECT r.rowid FROM receipts r JOIN payments p ON p.orderId = r.orderId "
                         "WHERE p.shiftId IN (SELECT value FROM json_each(?1))) ORDER BY d.rowid");
    {
        sql::CachedStatement receipts(db, receiptsSql.c_str());
        sql::bindAll(*receipts, shiftSet, firstOpened, open ? QStringLiteral("9999") : lastClosed);
        dimensions.addDocuments(*receipts, true);
    }
    // A refund counts once for each of its refund adjustments in the shifts.
    static const std::string refundsSql =
        documentLinesSql("a.rowid, a.shiftId, d.orderId, d.createdAt",
                         "FROM refunds d JOIN moneyAdjustments a ON a.sourceId = d.id",
                         "WHERE a.kind = 'refund' AND a.shiftId IN (SELECT value FROM json_each(?)) "
                         "ORDER BY d.rowid, a.rowid, l.key");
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
        {"averageTicket", documents == 0 ? Json(nullptr) : Json(grossSales / documents)},
        {"averagePerGuest", guests == 0 ? Json(nullptr) : Json(grossSales / guests)},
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

struct WorkerReading {
    std::optional<ServiceReportReading> reading;
    std::exception_ptr failure;
};

WorkerReading readOnWorker(const QString& path, const QDate& from, const QDate& through,
                           const std::shared_ptr<std::atomic_bool>& stop) {
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(5000);
        sqlite3_progress_handler(
            db.getHandle(), 1000,
            [](void* flag) { return static_cast<std::atomic_bool*>(flag)->load() ? 1 : 0; }, stop.get());
        sql::StatementCache statements(db);
        sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
        WorkerReading result{readServiceReport(db, from, through), nullptr};
        transaction.commit();
        return result;
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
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
        WorkerReading read = co_await QtConcurrent::run(readOnWorker, path, from, through, stop);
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
                Json report = completeServiceReport(store, db, std::move(*read.reading));
                transaction.commit();
                return report;
            },
            right);
    }
    co_return Reporting(store).serviceReport(from, through);
}

} // namespace norvan
