// The day report (X of the open day, Z frozen at the close) and the day close.
#include "data/cash/day_report.h"
#include "data/cash/drawer_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/cash/drawer_operations.h"
#include "data/documents/document_operations_internal.h"
#include "data/documents/payment_methods.h"
#include "data/store/business_date.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/cash_report_text.h"
#include "domain/date_text.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/receipt.h"

#include <QHash>

namespace norvan {

namespace {

// Amounts and counts inside snapshots; absent or not a number counts 0.
qint64 cents(const Json& object, const char* key) {
    // A fractional number loses its decimals in the conversion to qint64.
    const Json* value = jsonField(object, key);
    return value && value->is_number() ? value->get<qint64>() : 0;
}

// Keeps a running total per key. Indexing a missing key inserts a null, which counts as 0 here, so
// a key appears even when its only amount is 0. A null `object` turns into an object on the way,
// which is how a new employee gets counters in dayReport.
void addTo(Json& object, const QString& key, qint64 amount) {
    Json& slot = object[key.toStdString()];
    slot = addCents(slot.is_number() ? slot.get<qint64>() : 0, amount);
}

// The first of the keys that is present, as text.
std::optional<QString> firstText(std::initializer_list<std::pair<const Json*, const char*>> candidates) {
    // The order of the candidates is their precedence. The first field found wins even when its
    // text is empty; later ones are not consulted.
    for (const auto& [object, key] : candidates) {
        if (const Json* value = jsonField(*object, key))
            return jsonTextForm(*value);
    }
    return std::nullopt;
}

// A missing or non-text time goes on as an empty text, so the label for a time that cannot be read
// is chosen in one place, hourLabel.
QString hourOf(const Json& snapshot) {
    const Json* created = jsonField(snapshot, "createdAt");
    return hourLabel(created && created->is_string() ? jsonTextForm(*created) : QString());
}

// Minutes after midnight as a clock text with two digits on each side: 390 gives 390 / 60 = 6 and
// 390 % 60 = 30, so "06:30".
QString cutoffText(int minutes) {
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The shift ids as one JSON array text. The queries bind it as a single parameter and unfold it
// with json_each, so their SQL stays the same for any number of shifts. Without shifts the text is
// "[]", which matches no row.
QString shiftSetOf(const QList<Row>& shifts) {
    Json ids = Json::array();
    for (const Row& shift : shifts)
        ids.push_back(rowText(shift, "id"));
    return compactJson(ids);
}

// Receipts written before shifts were stored on them belong to the shift of the account's latest
// payment, else to the day's shift that was open when the receipt was made.
std::optional<QString> receiptShift(SQLite::Database& db, const Row& receipt, const QList<Row>& dayShifts) {
    if (auto recorded = recordedReceiptShift(db, receipt))
        return recorded;
    const QString createdAt = rowText(receipt, "createdAt");
    std::optional<QString> found;
    // There is no early exit: the last matching shift wins. Both bounds are inclusive, so a
    // receipt made at the very instant one shift closed and the next opened fits both, and with
    // shifts in opening order it goes to the later one. The comparison is between texts and relies
    // on instants being stored in a form that sorts by time.
    for (const Row& shift : dayShifts) {
        const bool openedBefore = rowText(shift, "openedAt") <= createdAt;
        const bool stillOpen = rowIsNull(shift, "closedAt") || rowText(shift, "closedAt") >= createdAt;
        if (openedBefore && stillOpen)
            found = rowText(shift, "id");
    }
    return found;
}

// The day's receipts, in table order. Only receipts stored on the day's shifts, or older ones made
// since the day's first shift opened or of accounts paid in the day's shifts, can belong to the
// day. A receipt's own shift decides even when its clock time lies before the day (a clock put
// back).
QList<Receipt> salesDocuments(SQLite::Database& db, const QList<Row>& dayShifts, const QString& shiftSet) {
    QList<Receipt> documents;
    if (dayShifts.isEmpty())
        return documents;
    QSet<QString> shiftIds;
    QString firstOpened = rowText(dayShifts.first(), "openedAt");
    for (const Row& shift : dayShifts) {
        shiftIds.insert(rowText(shift, "id"));
        // Taking the minimum keeps the lower time bound right even if a caller passes the shifts
        // in another order.
        firstOpened = std::min(firstOpened, rowText(shift, "openedAt"));
    }
    // The three branches only gather candidates: receipts stored on these shifts, receipts made
    // since the first opening, and receipts of accounts with a payment in these shifts. Selecting
    // by rowid lists a receipt once though several branches find it. The set may be too wide, so
    // the loop below still decides each one.
    const QList<Row> candidates =
        sql::rows(db,
                  "SELECT * FROM receipts WHERE rowid IN ("
                  "SELECT rowid FROM receipts WHERE shiftId IN (SELECT value FROM json_each(?2)) "
                  "UNION SELECT rowid FROM receipts WHERE createdAt >= ?1 "
                  "UNION SELECT r.rowid FROM receipts r JOIN payments p ON p.orderId = r.orderId "
                  "WHERE p.shiftId IN (SELECT value FROM json_each(?2))) "
                  "ORDER BY rowid",
                  firstOpened, shiftSet);
    // Drops candidates that belong elsewhere. A receipt stored on an earlier day's shift, whose
    // account also took a payment today, is found by the payments branch but keeps its own shift
    // and is left out here.
    for (const Row& receipt : candidates) {
        const auto shift = receiptShift(db, receipt, dayShifts);
        if (shift && shiftIds.contains(*shift))
            documents.append(Receipt::fromRow(receipt));
    }
    return documents;
}

} // namespace

// The shift a receipt is tied to by stored data alone: its own column first, else the shift of the
// account's latest payment. Payments with the same time are settled by the higher rowid. Without
// either the result is none, and receiptShift falls back to comparing times.
std::optional<QString> recordedReceiptShift(SQLite::Database& db, const Row& receipt) {
    if (!rowIsNull(receipt, "shiftId"))
        return rowText(receipt, "shiftId");
    return sql::text(db,
                     "SELECT shiftId FROM payments WHERE orderId = ? ORDER BY at DESC, rowid DESC LIMIT 1",
                     rowText(receipt, "orderId"));
}

// Groups times by the hour they fall in: 14:37 gives "14:00". Times that cannot be parsed share
// one label, so their amounts stay in the breakdown.
QString hourLabel(const QString& createdAt) {
    const auto moment = parseLocalDateTime(createdAt);
    if (!moment)
        return QStringLiteral("Histórico sin hora");
    return QStringLiteral("%1:00").arg(moment->time().hour(), 2, 10, QLatin1Char('0'));
}

// Splits the same money seven ways. Each line adds its whole total to exactly one key of each
// dimension, so the seven dimensions add up to the same sum. Totals keep the sign stored in the
// snapshot, which lets refund documents, passed along with the sales by dayReport, offset them.
Json closedDayDimensions(const QList<Json>& snapshots, const QString& dateKey) {
    Json dimensions = Json::object();
    // Created up front so that a day without documents still has all seven dimensions, as empty
    // objects.
    for (const char* name : {"Día", "Hora", "Familia", "Artículo", "Empleado", "Zona", "Tarifa"})
        dimensions[name] = Json::object();
    // Stands in for missing line details. It has to outlive the loop body because `details` below
    // is bound to it by reference.
    static const Json empty = Json::object();

    for (const Json& snapshot : snapshots) {
        const Json* lines = jsonField(snapshot, "lines");
        // A document without a list of lines adds nothing to any dimension; the totals in
        // dayReport still take it from its receipt.
        if (!lines || !lines->is_array())
            continue;
        const QString hour = hourOf(snapshot);
        const QString employee =
            firstText({{&snapshot, "employee"}}).value_or(QStringLiteral("Histórico sin empleado"));
        const QString zone = firstText({{&snapshot, "zone"}}).value_or(QStringLiteral("Histórico sin zona"));
        for (const Json& line : *lines) {
            const qint64 total = cents(line, "total");
            const Json* found = jsonField(line, "details");
            const Json& details = found && found->is_object() ? *found : empty;
            addTo(dimensions["Día"], dateKey, total);
            addTo(dimensions["Hora"], hour, total);
            // The family in the line's details goes before the one on the line itself; the
            // historic label is used only when both are absent.
            addTo(dimensions["Familia"],
                  firstText({{&details, "familyName"}, {&line, "family"}})
                      .value_or(QStringLiteral("Histórico sin familia")),
                  total);
            addTo(dimensions["Artículo"], firstText({{&line, "name"}}).value_or(QString()), total);
            addTo(dimensions["Empleado"], employee, total);
            addTo(dimensions["Zona"], zone, total);
            // From most to least specific: the tariff of the line, then the one of the whole
            // document, and at each level a name before an id. Lines of one document can therefore
            // fall under different tariffs.
            addTo(dimensions["Tarifa"],
                  firstText({{&details, "tariffName"},
                             {&details, "tariffId"},
                             {&snapshot, "tariffLabel"},
                             {&snapshot, "tariffId"},
                             {&snapshot, "tariff"}})
                      .value_or(QStringLiteral("Histórico sin tarifa")),
                  total);
        }
    }
    return dimensions;
}

// Builds the report by reading through the given connection, so the caller's transaction decides
// which state it sees. Everything about money is selected through the day's shifts, not by date.
// The result is always marked as an X; closeDay takes it as the base of the Z, which keeps both
// reports on the same arithmetic.
Json CashOperationsInternal::dayReport(SQLite::Database& db, const Row& day) {
    const QString dayId = rowText(day, "id");
    const QString dateKeyText = rowText(day, "dateKey");
    // The order matters: the first shift supplies the day's opening cash further down.
    const QList<Row> shifts =
        sql::rows(db, "SELECT * FROM shifts WHERE dayId = ? ORDER BY openedAt, rowid", dayId);
    const QString shiftSet = shiftSetOf(shifts);
    QStringList shiftIds;
    for (const Row& shift : shifts)
        shiftIds.append(rowText(shift, "id"));

    const QList<Row> payments = sql::rows(
        db, "SELECT * FROM payments WHERE shiftId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
        shiftSet);
    const QList<Row> adjustments = sql::rows(
        db, "SELECT * FROM moneyAdjustments WHERE shiftId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
        shiftSet);
    const QList<Row> moves = sql::rows(
        db, "SELECT amount FROM cashMoves WHERE shiftId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
        shiftSet);
    const QList<Receipt> sales = salesDocuments(db, shifts, shiftSet);
    // A refund document belongs to the day whose shift holds its money adjustment, whatever the
    // date of the refund or of the original sale. Advance refunds are not looked up here; they are
    // counted from their adjustments.
    QList<Receipt> refundDocuments;
    for (const Row& row :
         sql::rows(db,
                   "SELECT * FROM refunds WHERE id IN (SELECT sourceId FROM moneyAdjustments "
                   "WHERE kind = 'refund' AND shiftId IN (SELECT value FROM json_each(?))) "
                   "ORDER BY rowid",
                   shiftSet))
        refundDocuments.append(Receipt::fromRow(row));

    qint64 grossSales = 0, writeOffs = 0, guests = 0, invitations = 0, discounts = 0;
    for (const Receipt& receipt : sales) {
        grossSales += receipt.total;
        writeOffs += cents(receipt.snapshot, "writeOff");
        guests += cents(receipt.snapshot, "guests");
        invitations += cents(receipt.snapshot, "invitations");
        discounts += cents(receipt.snapshot, "discounts");
    }
    // The sign is turned so that the report shows refunds as a positive figure: a refund document
    // with a total of -500 adds 500. The report then subtracts it, so gross sales of 10000 leave
    // 9500 after refunds.
    qint64 refunds = 0;
    for (const Receipt& refund : refundDocuments)
        refunds -= refund.total;

    qint64 advanceRefunds = 0, writeOffRecoveries = 0;
    // The three methods start at 0 so that they are present on a day without payments; the
    // expected cash below reads "cash" without checking for it. Any other method found among the
    // payments gets a key of its own.
    Json methods = {{"cash", 0}, {"card", 0}, {"bizum", 0}};
    const Json taken = methodsAsTaken(payments, adjustments);
    for (const auto& [method, amount] : taken.items())
        addTo(methods, QString::fromStdString(method), amount.get<qint64>());
    // Two levels: employee id, then kind of event, each with the sum of its amounts. Refunds,
    // method corrections and recoveries are added from the adjustments afterwards.
    Json byEmployee = Json::object();
    for (const Row& event : sql::rows(db,
                                      "SELECT employeeId, kind, amount FROM serviceEvents "
                                      "WHERE shiftId IN (SELECT value FROM json_each(?)) ORDER BY rowid",
                                      shiftSet))
        addTo(byEmployee[rowText(event, "employeeId").toStdString()], rowText(event, "kind"),
              rowInteger(event, "amount"));
    // Money given back is stored as a negative adjustment and reported as positive: an advance
    // refund of -300 adds 300 to advanceRefunds and 300 to the employee's "refund" counter, which
    // both kinds of refund share.
    for (const Row& adjustment : adjustments) {
        const QString kind = rowText(adjustment, "kind");
        const qint64 amount = rowInteger(adjustment, "amount");
        const std::string employee = rowText(adjustment, "employeeId").toStdString();
        if (kind == QLatin1String("advanceRefund"))
            advanceRefunds -= amount;
        if (kind == QLatin1String("refund") || kind == QLatin1String("advanceRefund"))
            addTo(byEmployee[employee], QStringLiteral("refund"), -amount);
        // Only the day's total is taken here; the share of each employee waits for the next loop.
        if (kind == QLatin1String("writeOffRecovery"))
            writeOffRecoveries += amount;
        // One correction is a pair of rows; its amount is the one moved to the new method.
        if (kind == QLatin1String("methodCorrection") && amount > 0)
            addTo(byEmployee[employee], kind, amount);
    }
    // Recoveries come after every refund, whatever order they were made in, so that employees and
    // counters keep the same order in the X, the Z and the service report.
    for (const Row& adjustment : adjustments) {
        if (rowText(adjustment, "kind") == QLatin1String("writeOffRecovery"))
            addTo(byEmployee[rowText(adjustment, "employeeId").toStdString()],
                  QStringLiteral("writeOffRecovery"), rowInteger(adjustment, "amount"));
    }

    Json taxGroups = Json::object();
    QList<Json> snapshots;
    // Sales and refunds go through the same steps, so the tax groups and the dimensions cover
    // both. The cast gives both pointers the same const type, which the braced list needs to
    // compile.
    for (const QList<Receipt>* documents : {&sales, static_cast<const QList<Receipt>*>(&refundDocuments)}) {
        for (const Receipt& document : *documents) {
            // Added before the tax groups are looked at, so that a document without them still
            // counts in the dimensions.
            snapshots.append(document.snapshot);
            const Json* groups = jsonField(document.snapshot, "taxGroups");
            if (!groups || !groups->is_object())
                continue;
            for (const auto& [rate, group] : groups->items()) {
                // One entry per tax rate, started at zero the first time a document brings that
                // rate. The parts are added with their stored sign.
                Json& entry = taxGroups[rate];
                if (entry.is_null())
                    entry = {{"gross", 0}, {"net", 0}, {"vat", 0}};
                for (const char* part : {"gross", "net", "vat"})
                    entry[part] = entry[part].get<qint64>() + cents(group, part);
            }
        }
    }
    // The net over all rates, refund documents included: documents with a net of 1000 and -200
    // leave a base of 800.
    qint64 netBase = 0;
    for (const auto& entry : taxGroups)
        netBase += entry["net"].get<qint64>();

    // Takes all employees, not only those with counters. Since the report is stored whole at the
    // close, a Z keeps the names as they were then.
    Json employeeNames = Json::object();
    for (const Row& employee : sql::rows(db, "SELECT id, name FROM employees ORDER BY rowid"))
        employeeNames[rowText(employee, "id").toStdString()] = rowText(employee, "name");

    // Withdrawals are stored as negative moves and reported as a positive figure, while movesTotal
    // keeps the sign. Moves of 5000 and -2000 give entries of 5000, withdrawals of 2000 and a
    // total of 3000.
    qint64 cashEntries = 0, cashWithdrawals = 0, movesTotal = 0;
    for (const Row& move : moves) {
        const qint64 amount = rowInteger(move, "amount");
        movesTotal = addCents(movesTotal, amount);
        if (amount > 0)
            cashEntries = addCents(cashEntries, amount);
        else
            cashWithdrawals = subtractCents(cashWithdrawals, amount);
    }
    // Counted less expected, summed over the shifts already closed; short is negative. A handover
    // that counted 9800 against 10000 adds -200. An open shift has no count yet and is skipped.
    qint64 previousShiftDifferences = 0;
    for (const Row& shift : shifts) {
        if (!rowIsNull(shift, "closedAt"))
            previousShiftDifferences =
                addCents(previousShiftDifferences, subtractCents(rowIntegerOr(shift, "counted", 0),
                                                                 rowIntegerOr(shift, "expected", 0)));
    }
    // Only the first shift's opening counts. Later shifts start with cash that is already in the
    // drawer, so adding their openings would count the same money again.
    const qint64 opening = shifts.isEmpty() ? 0 : rowInteger(shifts.first(), "opening");
    const qint64 documents = sales.size();

    const DocumentOperationsInternal documentOperations(m_store);
    // For a Z, the kind and the creation time set here are provisional: closeDay replaces both.
    Json report = {
        {"training", true},
        {"kind", "X"},
        {"legend", DocumentOperations::documentLegendFor(documentOperations.documentMode(db))},
        {"dayId", dayId},
        {"date", dateKeyText},
        {"cutoff", cutoffText(businessCutoffMinutes(m_store))},
        {"createdAt", m_store.now()},
        {"grossSales", grossSales},
        {"refunds", refunds},
        {"advanceRefunds", advanceRefunds},
        {"salesAfterRefunds", grossSales - refunds},
        {"netBase", netBase},
        {"writeOffs", writeOffs},
        {"writeOffRecoveries", writeOffRecoveries},
        {"methods", methods},
        {"documents", documents},
        {"refundDocuments", refundDocuments.size()},
        {"averageTicket", averageCents(grossSales, documents)},
        {"guests", guests},
        {"averagePerGuest", averageCents(grossSales, guests)},
        {"taxGroups", taxGroups},
        {"dimensions", closedDayDimensions(snapshots, dateKeyText)},
        {"byEmployee", byEmployee},
        {"employeeNames", employeeNames},
        {"invitations", invitations},
        {"discounts", discounts},
        {"invitationsImplemented", true},
        {"discountsImplemented", true},
    };
    // Who authorised an operation another employee asked for: named beside it, never counted again.
    // Each amount as the counts above take it; voids from before the events kept their authoriser
    // name it on the voided line.
    Json authorisations = Json::array();
    // Three sources under one shape: service events, money adjustments and cash moves, listed in
    // that order and by rowid within each. Both refund kinds become "refund" with the sign turned,
    // and only the positive row of a method correction is taken, as in byEmployee. The filter on
    // the supervisor sits outside because for events it may come from the voided line.
    for (const Row& authorised :
         sql::rows(db,
                   "SELECT employeeId, kind, amount, supervisor FROM ("
                   "SELECT e.employeeId, e.kind, e.amount, COALESCE(e.authorisedBy, (SELECT "
                   "json_extract(l.details, '$.authorisedBy') FROM lines l WHERE l.orderId = e.orderId "
                   "AND l.voided = 1 AND e.kind = 'void' AND json_extract(l.details, '$.voidEvent') = e.id)) "
                   "AS supervisor, 0 AS source, e.rowid AS position "
                   "FROM serviceEvents e WHERE e.shiftId IN (SELECT value FROM json_each(?1)) "
                   "UNION ALL SELECT employeeId, CASE kind WHEN 'advanceRefund' THEN 'refund' ELSE kind END, "
                   "CASE WHEN kind IN ('refund', 'advanceRefund') THEN -amount ELSE amount END, "
                   "authorisedBy, 1, rowid "
                   "FROM moneyAdjustments WHERE shiftId IN (SELECT value FROM json_each(?1)) "
                   "AND authorisedBy IS NOT NULL AND (kind != 'methodCorrection' OR amount > 0) "
                   "UNION ALL SELECT employeeId, 'cashMove', amount, authorisedBy, 2, rowid FROM cashMoves "
                   "WHERE shiftId IN (SELECT value FROM json_each(?1)) AND authorisedBy IS NOT NULL) "
                   "WHERE supervisor IS NOT NULL ORDER BY source, position",
                   shiftSet))
        authorisations.push_back({{"employee", rowText(authorised, "employeeId")},
                                  {"kind", rowText(authorised, "kind")},
                                  {"amount", rowInteger(authorised, "amount")},
                                  {"authorisedBy", rowText(authorised, "supervisor")}});
    // The key exists only when something was authorised, so readers must accept its absence.
    if (!authorisations.empty())
        report["authorisations"] = authorisations;
    // update() overwrites keys of the same name. The day's own figures are assigned after it so
    // that they stand whatever the summary contains.
    report.update(drawerSummary(db, shiftIds));
    report["opening"] = opening;
    if (!shifts.isEmpty()) {
        // Only the day's first opening is described. Without a stored result both keys are left
        // out; with a result that lacks a member, that member is null.
        if (const auto opened = shiftOpeningResult(db, shifts.first())) {
            report["openingDeclared"] = opened->value("declaredOpening", Json(nullptr));
            report["openingAdjustment"] = opened->value("adjustment", Json(nullptr));
        }
    }
    report["cashEntries"] = cashEntries;
    report["cashWithdrawals"] = cashWithdrawals;
    // The day's: what a handover counted short or over is part of the day's difference, which the
    // online service reads against this figure.
    report["expected"] = addCents(addCents(opening, methods["cash"].get<qint64>()), movesTotal);
    // Kept apart from the expected cash, which ignores differences found at handovers. With an
    // opening of 10000, cash payments of 5000 and moves of -2000 the day expects 13000; if a
    // handover was 200 short, the drawer itself should hold 12800.
    report["previousShiftDifferences"] = previousShiftDifferences;
    report["shifts"] = shifts.size();
    // Counts the open accounts of the whole store, with no filter on the day, so accounts carried
    // over from earlier days are included.
    report["openAccounts"] =
        sql::integer(db, "SELECT COUNT(*) FROM orders WHERE status = 'open'").value_or(0);
    return report;
}

Json CashOperations::xReport(const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            auto& db = internal(m_store).database();
            // The report is made of many queries. One read transaction gives them all the same
            // state, so a payment written meanwhile cannot show up in one total and be absent from
            // another. Being deferred, it does not ask for the write lock.
            sql::Transaction transaction(db, sql::Transaction::Kind::Deferred);
            const auto day = sql::row(db, "SELECT * FROM businessDays WHERE closedAt IS NULL LIMIT 1");
            if (!day)
                throw PosException(QStringLiteral("No hay jornada abierta."));
            Json report = CashOperationsInternal(m_store).dayReport(db, *day);
            transaction.commit();
            return report;
        },
        permission::cashReports, authorization);
}

// Closes the day as one write: answer a repeated request from the stored Z, refuse what cannot be
// closed, compute the report, close the shift with the count, number and store the Z, close the
// day, and open the next one if accounts are carried over. The order of these steps matters,
// because the report must see the shift still open.
Json CashOperations::closeDay(const DenominationCount& count, const QString& operationId,
                              const CloseDayOptions& options, const OneOffAuthorization* authorization) {
    // Trimmed once, before it is checked, stored and compared, so a repeat that differs only in
    // outer spaces still counts as the same request.
    const QString reason = options.reason.trimmed();
    qint64 counted = 0;
    QString denominations;
    WriteRules rules;
    rules.permission = permission::cashClose;
    // The result is the full report, so closing asks for the permission to see reports as well.
    rules.morePermissions = {permission::cashReports};
    rules.authorization = authorization;
    rules.sessionChanged = QStringLiteral("La sesión cambió. No se ha cerrado la jornada.");
    // Besides refusing bad input, this fills `counted` and `denominations`, which the write below
    // reads. It has to run before the write's body.
    rules.validate = [&] {
        counted = cashCount(count, options.countedTotal);
        if (operationId.trimmed().isEmpty())
            throw PosException(QStringLiteral("Falta identificador de operación."));
        // The reason was trimmed above, so one made only of spaces is refused too.
        if (options.carryOpen && reason.isEmpty())
            throw PosException(QStringLiteral("El traspaso exige un motivo."));
        denominations = cashCountSnapshot(count, options.countedTotal);
    };

    // Its journal is the Z itself (dayClosures by operation id), not the service journal.
    return m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const Employee& actor = scope.actor();
        // Looked up before the open day. After a successful close there may be no open day, and a
        // repeat would fail; or accounts were carried over and a new day is open, and a repeat
        // would close that one.
        if (const auto stored =
                sql::text(db, "SELECT snapshot FROM dayClosures WHERE operationId = ?", operationId)) {
            const Json z = parseJson(*stored);
            const Json* storedCount = jsonField(z, "denominations");
            const Json* storedCarry = jsonField(z, "carryOpen");
            const Json* storedReason = jsonField(z, "carryReason");
            // A repeat must agree in count, carry choice, reason and deferred opening. The last is
            // stored only when true, so a missing field has to compare as false. The same
            // operation id with other data is refused, not answered with a Z that does not match
            // it.
            const bool same =
                storedCount && storedCount->is_string() && jsonTextForm(*storedCount) == denominations &&
                storedCarry && storedCarry->is_boolean() && storedCarry->get<bool>() == options.carryOpen &&
                storedReason && storedReason->is_string() && jsonTextForm(*storedReason) == reason &&
                isExactlyTrue(z, "deferNextOpening") == options.deferNextOpening;
            if (!same)
                throw PosException(QStringLiteral("El cierre ya tiene otros datos."));
            return z;
        }

        const auto day = sql::row(db, "SELECT * FROM businessDays WHERE closedAt IS NULL LIMIT 1");
        if (!day)
            throw PosException(QStringLiteral("No hay jornada abierta."));
        const QString dayId = rowText(*day, "id");
        const auto open = CashOperationsInternal(m_store).shift(db);
        // A close that carries accounts over and defers the opening leaves an open day with no
        // shift. This recognises that state and refuses a second Z until a shift has been opened.
        // A day that has had a shift, even a closed one, goes on.
        if (!open && !sql::integer(db, "SELECT 1 FROM shifts WHERE dayId = ? LIMIT 1", dayId)) {
            const auto latest = sql::text(db, "SELECT snapshot FROM dayClosures ORDER BY rowid DESC LIMIT 1");
            if (latest && isExactlyTrue(parseJson(*latest), "deferNextOpening"))
                throw PosException(QStringLiteral(
                    "La caja ya está cerrada. Abre caja y declara el fondo inicial antes de otro cierre Z."));
        }
        QStringList carried;
        // By +rowid: ordering by the row id itself walks every account ever opened.
        for (const Row& order : sql::rows(db, "SELECT id FROM orders WHERE status = 'open' ORDER BY +rowid"))
            carried.append(rowText(order, "id"));
        // Open accounts stop the close unless the caller has explicitly chosen to carry them over.
        if (!carried.isEmpty() && !options.carryOpen)
            throw PosException(
                QStringLiteral("Resuelve las cuentas o confirma su traspaso al día siguiente."));

        // One reading of the clock dates the report, numbers the Z and closes the day: two could
        // straddle a new year.
        const QDateTime instant = m_store.timeSource()();
        const QString at = instantText(instant);
        // Must run before the open shift is closed below. That shift's own difference is then
        // absent from previousShiftDifferences, which covers the earlier counts only.
        Json report = CashOperationsInternal(m_store).dayReport(db, *day);
        // dayReport reads the clock by itself; this puts the close's single instant in its place.
        report["createdAt"] = at;
        const qint64 expected = report["expected"].get<qint64>();
        const qint64 previousShiftDifferences = report["previousShiftDifferences"].get<qint64>();
        // The drawer the closing count found: its shift's expected cash, which the count sheet shows.
        // Without an open shift the drawer still holds what the day's last count left.
        const qint64 closingExpected = open ? CashOperationsInternal(m_store).closeShiftWithCount(
                                                  db, *open, operationId, denominations, counted, actor.id)
                                            : addCents(expected, previousShiftDifferences);

        // The number is taken after the refusals above, so a close they turn down uses none.
        DocumentOperationsInternal documents(m_store);
        const QString number = documents.nextNumber(
            db, QStringLiteral("z"),
            DocumentOperations::documentSeries(QStringLiteral("z"), documents.documentMode(db), instant));
        // The Z is the X just computed with its kind changed and the facts of the close added.
        Json z = report;
        z["kind"] = "Z";
        z["number"] = number;
        z["counted"] = counted;
        // `difference` covers the whole day, `closingDifference` only the last count. If the day
        // expects 13000, a handover was 200 short and the last shift expects 12800, a count of
        // 12750 gives -250 for the day and -50 for the close; the other -200 is the handover's.
        z["difference"] = subtractCents(counted, expected);
        z["closingExpected"] = closingExpected;
        z["closingDifference"] = subtractCents(counted, closingExpected);
        // Stored in the snapshot form, which is what a repeated request is compared with.
        z["denominations"] = denominations;
        z["carryOpen"] = options.carryOpen;
        z["carryReason"] = reason;
        // Written only when true; the check for repeats and the guard on a day without shifts both
        // read a missing field as false.
        if (options.deferNextOpening)
            z["deferNextOpening"] = true;
        z["carriedAccounts"] = carried;
        // Named as the staff know them, with what is still to be collected: ids alone tell nobody
        // which tables went on to the next day.
        Json named = Json::array();
        // An account that cannot be loaded is left out of the details, but its id stays in
        // carriedAccounts.
        for (const QString& id : carried) {
            const std::optional<TabOrder> account = internal(m_store).order(db, id);
            if (account)
                named.push_back(Json{{"id", id}, {"label", account->label}, {"amount", account->pending()}});
        }
        z["carriedDetails"] = named;

        // Freezes the whole report as text. Later reads return this snapshot and do not recompute
        // it, and the operation id stored beside it is what a repeat is found by.
        sql::exec(db,
                  "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?)",
                  newId(), operationId, dayId, number, compactJson(z), actor.id, at);
        // Closed before the next day is opened below: the lookups of the open day take a single
        // row and count on there being just one.
        sql::exec(db, "UPDATE businessDays SET closedAt = ? WHERE id = ?", at, dayId);
        scope.audit(QStringLiteral("dayClosed"), dayId,
                    number + QStringLiteral(" · esperado ") + money(expected) +
                        QStringLiteral(" · contado ") + money(counted) + QStringLiteral(" · traspaso ") +
                        carried.join(QLatin1Char(',')) + QStringLiteral(" · ") + reason);

        // The next day is opened here only when accounts go on to it. Its date is the one after
        // the closed day's, not the clock's, so closing 31 December leads to 1 January even when
        // done after midnight. If the stored date cannot be parsed, none is passed and
        // ensureBusinessDay settles the date.
        if (!carried.isEmpty()) {
            const QDate closedDate =
                QDate::fromString(rowText(*day, "dateKey"), QStringLiteral("yyyy-MM-dd"));
            const QString nextDay = CashOperationsInternal(m_store).ensureBusinessDay(
                db,
                closedDate.isValid() ? std::optional<QString>(dateKey(closedDate.addDays(1))) : std::nullopt);
            // The new shift starts with the cash just counted and belongs to whoever closed. When
            // the opening is deferred the day stays without a shift until one is opened.
            if (!options.deferNextOpening)
                CashOperationsInternal(m_store).insertShift(db, counted, actor.id, nextDay);
        }
        return z;
    });
}

// Reads and parses each stored snapshot in full, so the cost grows with the number of closures;
// zReportSummaries serves lists page by page.
QList<Json> CashOperations::zReports(const OneOffAuthorization* authorization) {
    return m_store.sessionRead(
        [&] {
            QList<Json> reports;
            for (const Row& row : sql::rows(internal(m_store).database(),
                                            "SELECT snapshot FROM dayClosures ORDER BY rowid DESC"))
                reports.append(rowJsonObject(row, "snapshot"));
            return reports;
        },
        permission::cashReports, authorization);
}

QList<ZReportSummary> CashOperations::zReportSummaries(const std::optional<QString>& after, int limit,
                                                       const OneOffAuthorization* authorization) {
    // SQLite takes a negative LIMIT as no limit at all, so it would return the whole history as
    // one page. The check comes before the session is consulted.
    if (limit <= 0)
        throw std::invalid_argument("Z page limit must be positive");
    return m_store.sessionRead(
        [&] {
            // Pages continue from the rowid of the closure `after`, so a new Z does not shift
            // later pages. Without `after` the first page is read; an unknown id yields no rows,
            // because comparing with a null rowid matches nothing. The `cash` object copies the
            // member names and nesting of a Z so that dayCashFigures can read it; the listed
            // difference is the one it works out, or 0 when it gives none.
            QList<ZReportSummary> reports;
            // SQLite reads the members in place, of one page: parsing every whole snapshot would
            // cost a year's worth of reports on each visit to the cash section.
            for (const Row& row : sql::rows(
                     internal(m_store).database(),
                     "SELECT id, json_extract(snapshot, '$.number') AS number, "
                     "json_extract(snapshot, '$.date') AS date, "
                     "json_extract(snapshot, '$.grossSales') AS grossSales, "
                     "json_object('expected', json_extract(snapshot, '$.expected'), "
                     "'previousShiftDifferences', json_extract(snapshot, '$.previousShiftDifferences'), "
                     "'opening', json_extract(snapshot, '$.opening'), "
                     "'methods', json_object('cash', json_extract(snapshot, '$.methods.cash')), "
                     "'cashEntries', json_extract(snapshot, '$.cashEntries'), "
                     "'cashWithdrawals', json_extract(snapshot, '$.cashWithdrawals'), "
                     "'counted', json_extract(snapshot, '$.counted'), "
                     "'difference', json_extract(snapshot, '$.difference'), "
                     "'closingDifference', json_extract(snapshot, '$.closingDifference')) AS cash "
                     "FROM dayClosures WHERE ?1 IS NULL OR rowid < "
                     "(SELECT rowid FROM dayClosures WHERE id = ?1) "
                     "ORDER BY rowid DESC LIMIT ?2",
                     after, qint64(limit)))
                reports.append({rowText(row, "id"), rowTextOr(row, "number"), rowTextOr(row, "date"),
                                rowIntegerOr(row, "grossSales", 0),
                                dayCashFigures(rowJsonObject(row, "cash")).difference.value_or(0)});
            return reports;
        },
        permission::cashReports, authorization);
}

std::optional<Json> CashOperations::zReport(const QString& id, const OneOffAuthorization* authorization) {
    // The return type is spelled out because the two returns, no value and a Json, would not
    // deduce to one type.
    return m_store.sessionRead(
        [&]() -> std::optional<Json> {
            const auto row =
                sql::row(internal(m_store).database(), "SELECT snapshot FROM dayClosures WHERE id = ?", id);
            if (!row)
                return std::nullopt;
            return rowJsonObject(*row, "snapshot");
        },
        permission::cashReports, authorization);
}

} // namespace norvan
