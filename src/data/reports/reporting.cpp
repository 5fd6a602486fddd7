#include "data/reports/reporting.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/cash/day_report.h"
#include "data/store/business_date.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QHash>
#include <array>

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

struct Document {
    Json snapshot;
    QString dateKey;
};

// The sale receipts and refunds of the selected shifts, receipts first, each in table order, with
// the date key of its day. Candidates are read within the shifts' time or through their payments
// and refund adjustments, so the work follows the range and not the whole history.
QList<Document> rangeDocuments(SQLite::Database& db, const QList<Row>& shifts,
                               const QHash<QString, QString>& dayOfShift) {
    QList<Document> documents;
    if (shifts.isEmpty())
        return documents;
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
    const auto add = [&](const Row& row, const std::optional<QString>& shift) {
        if (!shift || !dayOfShift.contains(*shift))
            return;
        Json snapshot = rowJsonObjectOr(row, "snapshot");
        snapshot["createdAt"] = rowText(row, "createdAt");
        documents.append({std::move(snapshot), dayOfShift.value(*shift)});
    };
    for (const Row& receipt :
         sql::rows(db,
                   "SELECT * FROM receipts WHERE rowid IN ("
                   "SELECT rowid FROM receipts WHERE createdAt BETWEEN ?2 AND ?3 "
                   "UNION SELECT r.rowid FROM receipts r JOIN payments p ON p.orderId = r.orderId "
                   "WHERE p.shiftId IN (SELECT value FROM json_each(?1))) ORDER BY rowid",
                   shiftSet, firstOpened, open ? QStringLiteral("9999") : lastClosed))
        add(receipt, receiptShift(db, receipt));
    for (const Row& refund : sql::rows(db,
                                       "SELECT f.*, a.shiftId AS adjustmentShift FROM refunds f "
                                       "JOIN moneyAdjustments a ON a.sourceId = f.id WHERE a.kind = 'refund' "
                                       "AND a.shiftId IN (SELECT value FROM json_each(?)) ORDER BY f.rowid",
                                       shiftSet))
        add(refund, rowText(refund, "adjustmentShift"));
    return documents;
}

} // namespace

Json Reporting::serviceReport(const QDate& from, const QDate& through) {
    return m_store.sessionRead(
        [&] {
            const QString fromKey = dateKey(from);
            const QString throughKey = dateKey(through);
            if (fromKey > throughKey)
                throw PosException(QStringLiteral("La fecha final debe ser posterior a la inicial."));
            auto& db = internal(m_store).database();
            sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);

            const QList<Row> days = sql::rows(
                db, "SELECT * FROM businessDays WHERE dateKey BETWEEN ? AND ? ORDER BY dateKey, rowid",
                fromKey, throughKey);
            CashOperationsInternal cash(m_store);
            Json summaries = Json::array();
            qint64 openDays = 0;
            for (const Row& day : days) {
                if (rowIsNull(day, "closedAt"))
                    ++openDays;
                const auto stored =
                    sql::text(db, "SELECT snapshot FROM dayClosures WHERE dayId = ?", rowText(day, "id"));
                summaries.push_back(stored ? parseJson(*stored) : cash.dayReport(db, day));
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
                if (const Json* employees = jsonField(summary, "byEmployee");
                    employees && employees->is_object()) {
                    for (const auto& counters : *employees) {
                        if (!counters.is_object())
                            continue;
                        for (const auto& [kind, amount] : counters.items())
                            addTo(incidents, kind, amount.is_number_integer() ? amount.get<qint64>() : 0);
                    }
                }
            }

            QHash<QString, QString> dayOfShift;
            QList<Row> shifts;
            if (!days.isEmpty()) {
                QHash<QString, QString> keyOfDay;
                for (const Row& day : days)
                    keyOfDay.insert(rowText(day, "id"), rowText(day, "dateKey"));
                shifts = sql::rows(db,
                                   "SELECT id, dayId, openedAt, closedAt FROM shifts "
                                   "WHERE dayId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
                                   idSet(days));
                for (const Row& shift : shifts)
                    dayOfShift.insert(rowText(shift, "id"), keyOfDay.value(rowText(shift, "dayId")));
            }
            Json dimensions = Json::object();
            for (const char* name : dimensionNames)
                dimensions[name] = Json::object();
            qint64 attributed = 0;
            for (const Document& document : rangeDocuments(db, shifts, dayOfShift)) {
                const Json lines = closedDayDimensions({document.snapshot}, document.dateKey);
                for (const char* name : dimensionNames) {
                    for (const auto& [value, amount] : lines[name].items())
                        addTo(dimensions[name], value, amount.get<qint64>());
                }
                for (const auto& amount : lines["Día"])
                    attributed = addCents(attributed, amount.get<qint64>());
            }
            const qint64 unattributed = subtractCents(totals["salesAfterRefunds"].get<qint64>(), attributed);
            if (unattributed != 0) {
                for (const char* name : dimensionNames)
                    dimensions[name]["Histórico sin atribución (Z)"] = unattributed;
            }

            // Calendar days, so that a daylight-saving change inside the range moves nothing.
            const qint64 span = from.daysTo(through);
            qint64 previousTotal = 0, previousClosedDays = 0;
            for (const Row& closure :
                 sql::rows(db,
                           "SELECT c.snapshot FROM dayClosures c JOIN businessDays b ON b.id = c.dayId "
                           "WHERE b.dateKey BETWEEN ? AND ? ORDER BY b.dateKey, c.rowid",
                           dateKey(from.addDays(-(span + 1))), dateKey(from.addDays(-1)))) {
                previousTotal = addCents(previousTotal,
                                         figure(rowJsonObjectOr(closure, "snapshot"), "salesAfterRefunds"));
                ++previousClosedDays;
            }
            transaction.commit();

            const qint64 grossSales = totals["grossSales"].get<qint64>();
            const qint64 documents = totals["documents"].get<qint64>();
            const qint64 guests = totals["guests"].get<qint64>();
            const qint64 salesAfterRefunds = totals["salesAfterRefunds"].get<qint64>();
            return Json{
                {"training", true},
                {"from", fromKey},
                {"through", throughKey},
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
                {"previousTotal", previousTotal},
                {"previousClosedDays", previousClosedDays},
                {"change", subtractCents(salesAfterRefunds, previousTotal)},
            };
        },
        permission::reports);
}

} // namespace norvan
