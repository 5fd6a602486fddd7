/*
 * Sends and records cash drawer openings. An opening without a sale runs in three steps: one
 * transaction checks the right and stores a reservation in the serviceOperations journal, the
 * pulse is awaited outside it, and a second transaction writes the outcome to drawerEvents and
 * audit. Openings tied to a sale, refund or ticket skip the reservation and record a pulse whose
 * result is already known. The summary per shift joins both tables, so a reservation left without
 * its event still counts as an uncertain opening. The operation id links the two: the journal id
 * is "drawer:" followed by it.
 */
#include "data/cash/drawer_operations.h"
#include "data/cash/drawer_operations_internal.h"
#include "data/printing/printer_operations.h"
#include "data/store/pos_store_internal.h"

#include "data/cash/cash_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/json_fields.h"

namespace norvan {

namespace {

// Stands in for an empty reason in the journal request, the event and the audit. openDrawer lets
// it through only when the setting is "sinMotivo".
const QString noReason = QStringLiteral("Apertura directa sin motivo (configuración del local)");

// An unknown kind comes back unchanged; recordDrawer rejects it afterwards, so it never reaches
// the table.
QString kindReason(const QString& kind) {
    if (kind == QLatin1String("noSale"))
        return QStringLiteral("Sin venta");
    if (kind == QLatin1String("cashSale"))
        return QStringLiteral("Cobro en efectivo");
    if (kind == QLatin1String("ticketPrint"))
        return QStringLiteral("Al imprimir el ticket");
    if (kind == QLatin1String("cashRefund"))
        return QStringLiteral("Devolución en efectivo");
    return kind;
}

// Both conditions are needed: a device marked as having a drawer but working in another mode is
// passed over.
bool drawerCandidate(const PrinterDevice& device) {
    return device.drawer() && device.mode() == QLatin1String("escpos");
}

} // namespace

// Takes several shifts so that one summary can cover them together. An opening made with no shift
// open has a null shift and matches none of the lists given here.
Json drawerSummary(SQLite::Database& transaction, const QStringList& shiftIds) {
    // Starts as an explicit array so that an empty list of shifts is still an array for json_each,
    // matching no rows and giving zero counts.
    Json shifts = Json::array();
    for (const QString& id : shiftIds)
        shifts.push_back(id);
    const QString shiftSet = compactJson(shifts);

    // An aggregate without GROUP BY yields one row even when nothing matches, which is why the
    // result is dereferenced below; SUM is then NULL and COALESCE turns it into 0. Results are
    // matched by their first letters because details may follow the word, as in "failed: ...". A
    // "noDrawer" result adds to none of the three outcome counts.
    const auto counts = sql::row(transaction,
                                 "SELECT COALESCE(SUM(kind = 'noSale'), 0) AS noSale, "
                                 "COALESCE(SUM(substr(result, 1, 4) = 'sent'), 0) AS pulses, "
                                 "COALESCE(SUM(substr(result, 1, 6) = 'failed'), 0) AS failed, "
                                 "COALESCE(SUM(substr(result, 1, 9) = 'uncertain'), 0) AS uncertain "
                                 "FROM drawerEvents WHERE shiftId IN (SELECT value FROM json_each(?))",
                                 shiftSet);
    // The journal ids of reservations sort together, so the range stays on the primary key. The
    // shift is in the stored reservation; rows written before it was kept there carry it in the
    // request.
    const qint64 unrecorded =
        sql::integer(
            transaction,
            "SELECT COUNT(*) FROM serviceOperations s "
            "WHERE s.id >= 'drawer:' AND s.id < 'drawer;' "
            "AND COALESCE(CASE WHEN json_valid(s.result) THEN json_extract(s.result, '$.shiftId') END, "
            "CASE WHEN json_valid(s.payload) THEN json_extract(s.payload, '$.shiftId') END) "
            "IN (SELECT value FROM json_each(?)) "
            "AND NOT EXISTS (SELECT 1 FROM drawerEvents e WHERE e.operationId = substr(s.id, 8))",
            shiftSet)
            .value_or(0);

    // An unrecorded reservation counts twice on purpose, as an opening without sale and as an
    // uncertain pulse. With 3 noSale events, 1 of them uncertain, and 1 reservation without event,
    // drawerNoSale is 4 and drawerUncertain is 2.
    Json summary = {{"drawerNoSale", rowInteger(*counts, "noSale") + unrecorded},
                    {"drawerPulses", rowInteger(*counts, "pulses")},
                    {"drawerFailed", rowInteger(*counts, "failed")},
                    {"drawerUncertain", rowInteger(*counts, "uncertain") + unrecorded}};
    // Each opening without a sale with who asked and who authorised it, a reservation whose pulse was
    // never recorded among them, as the count above has it.
    Json openings = Json::array();
    // The NOT EXISTS keeps the two halves apart, so an opening is listed from its event or from
    // its reservation, not from both. The JSON paths read here are the keys openDrawer writes:
    // "employee" in the request, "at", "shiftId" and "authorisedBy" in the stored reservation.
    // Renaming one there breaks this query. Reservations get position 0, so at equal times they
    // come before events, which sort by rowid.
    for (const Row& opening : sql::rows(
             transaction,
             "SELECT at, employeeId, authorisedBy FROM ("
             "SELECT at, employeeId, authorisedBy, rowid AS position FROM drawerEvents "
             "WHERE kind = 'noSale' AND shiftId IN (SELECT value FROM json_each(?1)) "
             "UNION ALL SELECT COALESCE(CASE WHEN json_valid(s.result) THEN "
             "json_extract(s.result, '$.at') END, s.at), CASE WHEN json_valid(s.payload) THEN "
             "json_extract(s.payload, '$.employee') END, CASE WHEN json_valid(s.result) THEN "
             "json_extract(s.result, '$.authorisedBy') END, 0 "
             "FROM serviceOperations s WHERE s.id >= 'drawer:' AND s.id < 'drawer;' "
             "AND COALESCE(CASE WHEN json_valid(s.result) THEN json_extract(s.result, '$.shiftId') END, "
             "CASE WHEN json_valid(s.payload) THEN json_extract(s.payload, '$.shiftId') END) "
             "IN (SELECT value FROM json_each(?1)) "
             "AND NOT EXISTS (SELECT 1 FROM drawerEvents e WHERE e.operationId = substr(s.id, 8))) "
             "ORDER BY at, position",
             shiftSet)) {
        Json entry = {{"at", rowTextOr(opening, "at")}, {"employee", rowTextOr(opening, "employeeId")}};
        // The key is left out when nobody else authorised the opening.
        if (!rowIsNull(opening, "authorisedBy"))
            entry["authorisedBy"] = rowText(opening, "authorisedBy");
        openings.push_back(std::move(entry));
    }
    // Likewise absent, rather than an empty array, when there were no such openings.
    if (!openings.empty())
        summary["drawerOpenings"] = std::move(openings);
    return summary;
}

// Only the word before the first colon decides: "uncertain: No se pudo..." is read as "uncertain".
// An empty label means the word is unknown, and recordDrawer relies on that to refuse the result.
QString DrawerOperations::resultLabel(const QString& result) {
    const QString word = result.section(QLatin1Char(':'), 0, 0);
    if (word == QLatin1String("sent"))
        return QStringLiteral("Pulso enviado (no confirma que se abriera)");
    if (word == QLatin1String("noDrawer"))
        return QStringLiteral("Sin cajón configurado");
    if (word == QLatin1String("failed"))
        return QStringLiteral("No se pudo enviar el pulso");
    if (word == QLatin1String("uncertain"))
        return QStringLiteral("Pulso sin confirmar: comprueba el cajón antes de repetir");
    return {};
}

// The printer that gets the pulse: the ticket printer first, then its backup, then the first
// suitable device of the whole list. None when no device qualifies.
std::optional<PrinterDevice> DrawerOperations::drawerPrinter() {
    PrinterOperations printers(m_store);
    if (const auto ticket = printers.printerFor(QStringLiteral("ticket"))) {
        for (const auto& candidate : {ticket->primary, ticket->backup})
            if (candidate && drawerCandidate(*candidate))
                return candidate;
    }
    for (const PrinterDevice& device : printers.printerDevices())
        if (drawerCandidate(device))
            return device;
    return std::nullopt;
}

// The texts are taken by value because the coroutine uses them after its wait. The authorization
// is a bare pointer and is read only before the pulse is awaited; what is needed later is kept in
// the reservation.
QCoro::Task<QString> DrawerOperations::openDrawer(QString reason, DrawerPulse pulse,
                                                  std::optional<QString> operationId, QString printerId,
                                                  const OneOffAuthorization* authorization) {
    // The object may be gone after the pulse's wait; the store outlives the flow.
    PosStore& store = m_store;
    store.requireExternalEffects();
    if (TpvOperations(store).tpvText(option::cajonSinVenta) == QLatin1String("nunca"))
        throw PosException(QStringLiteral("Configuración: abrir el cajón sin venta está bloqueado."));
    const Employee employee = store.requirePermission(permission::drawer, authorization);
    // Captured together with the employee, so the transaction below can tell whether the session
    // changed since the right was checked.
    const QString accessKey = store.accessKey();

    const QString trimmed = reason.trimmed();
    const QString effectiveReason = trimmed.isEmpty() ? noReason : trimmed;
    // A caller that may retry must pass the same operation id: that is what makes the repeat find
    // its reservation. Without one, each call is a new opening with its own pulse.
    const QString operation = operationId.value_or(newId());
    const QString journalId = QStringLiteral("drawer:") + operation;
    const QString request = compactJson(Json{{"kind", "drawerRequest"},
                                             {"reason", effectiveReason},
                                             {"employee", employee.id},
                                             {"printer", printerId}});

    // Either the answer to a repeated request, in which case no pulse is sent, or the reservation
    // just stored, which recordDrawer needs afterwards.
    struct Reservation {
        std::optional<QString> earlier;
        Json stored;
    };
    // Not on the write path: inside, the right is asked before the session, and a repeat answers
    // the recorded pulse rather than the journal's stored reservation.
    const Reservation reservation = internal(store).transaction([&](SQLite::Database& db) {
        store.requirePermission(permission::drawer, authorization);
        store.requireSameSession(employee.id, accessKey,
                                 QStringLiteral("El empleado cambió. Vuelve a autorizar."));
        // Read again inside the transaction, since the setting may have changed after the check
        // above. With no row it counts as "permiso", which requires a reason.
        const QString option = sql::text(db, "SELECT value FROM settings WHERE key = 'tpv.cajonSinVenta'")
                                   .value_or(QStringLiteral("permiso"));
        if (option == QLatin1String("nunca"))
            throw PosException(QStringLiteral("Abrir el cajón sin venta está bloqueado."));
        if (trimmed.isEmpty() && option != QLatin1String("sinMotivo"))
            throw PosException(QStringLiteral("Indica el motivo."));

        // The journal already holds this operation. If its event exists, its result is returned;
        // if not, the first request may still be waiting or may have been cut short, so the drawer
        // could have opened and the answer is "uncertain" instead of a second pulse.
        if (internal(store).replayService(db, journalId, request)) {
            const auto recorded =
                sql::text(db, "SELECT result FROM drawerEvents WHERE operationId = ?", operation);
            return Reservation{
                recorded.value_or(QStringLiteral("uncertain: Apertura ya solicitada. Comprueba el "
                                                 "cajón; no se repite automáticamente.")),
                Json()};
        }
        // The shift and the time are fixed here, before the pulse, so the opening stays with this
        // shift even if it closes while the printer is answering.
        const auto shift = CashOperationsInternal(store).shift(db);
        Json stored =
            Json{{"shiftId", shift ? Json(rowText(*shift, "id")) : Json(nullptr)}, {"at", store.now()}};
        if (authorization)
            stored["authorisedBy"] = authorization->supervisor;
        internal(store).saveService(db, journalId, request, compactJson(stored));
        internal(store).audit(db, QStringLiteral("drawerReserved"), operation, effectiveReason,
                              authorization);
        // Checked once more after the writes; throwing here leaves before any pulse is sent.
        if (store.accessKey() != accessKey)
            throw PosException(QStringLiteral("La sesión cambió."));
        return Reservation{std::nullopt, std::move(stored)};
    });
    if (reservation.earlier)
        co_return *reservation.earlier;

    QString result;
    try {
        // Awaited after the transaction has finished, so the database is not held while the
        // printer answers. The reservation already exists by now, and an interruption from here on
        // leaves it as the trace of the opening.
        result = co_await pulse();
    } catch (...) {
        // An exception does not prove that the pulse stayed unsent, so it is recorded as uncertain
        // rather than failed.
        result = QStringLiteral("uncertain: No se pudo confirmar el pulso. Comprueba el cajón.");
    }
    // If the pulse returns a word that resultLabel does not know, this throws and the reservation
    // stays without an event, which drawerSummary counts as uncertain.
    DrawerOperations(store).recordDrawer(QStringLiteral("noSale"), result, QStringLiteral("drawerRequested"),
                                         printerId, effectiveReason, employee, operation, std::nullopt,
                                         reservation.stored);
    co_return result;
}

// Records a pulse that accompanied a sale, refund or ticket. It passes no operation id, so each
// call adds a new event, and no reservation, so the shift and time are those of the moment of
// recording.
void DrawerOperations::recordSaleDrawer(const QString& kind, const QString& result, const QString& printerId,
                                        const Employee& employee, const std::optional<QString>& orderId,
                                        const std::optional<QString>& receiptId) {
    std::optional<QString> account = orderId;
    // A caller that knows only the receipt still gets the event tied to its account. With neither,
    // the event has no order and the audit entry goes under "cash".
    if (!account && receiptId)
        account =
            sql::text(internal(m_store).database(), "SELECT orderId FROM receipts WHERE id = ?", *receiptId);
    recordDrawer(kind, result, QStringLiteral("drawerPulse"), printerId, kindReason(kind), employee,
                 std::nullopt, account, std::nullopt);
}

// The common end of both paths: validates, then writes the event and its audit entry in one
// transaction.
void DrawerOperations::recordDrawer(const QString& kind, const QString& result, const QString& auditAction,
                                    const QString& printerId, const QString& reason, const Employee& employee,
                                    const std::optional<QString>& operationId,
                                    const std::optional<QString>& orderId,
                                    const std::optional<Json>& reserved) {
    // Checked before anything is written, as drawerSummary counts openings by the exact kind text.
    if (kind != QLatin1String("noSale") && kind != QLatin1String("cashSale") &&
        kind != QLatin1String("cashRefund") && kind != QLatin1String("ticketPrint"))
        throw PosException(QStringLiteral("Tipo de apertura no válido."));
    const QString label = resultLabel(result);
    if (label.isEmpty())
        throw PosException(QStringLiteral("Resultado de cajón no válido."));
    const QString operation = operationId.value_or(newId());

    PosStore& store = m_store;
    // Not on the write path: the pulse is recorded for the employee captured before it, whoever is
    // signed in by the time the printer answers.
    internal(store).transaction([&](SQLite::Database& db) {
        // A repeated operation is ignored without error, so neither the event nor the audit entry
        // is written twice.
        if (sql::integer(db, "SELECT 1 FROM drawerEvents WHERE operationId = ?", operation))
            return;
        std::optional<QString> shiftId;
        std::optional<QString> supervisor;
        QString at;
        if (reserved) {
            // Reading a const object this way requires the key to exist; openDrawer stores both
            // "shiftId" and "at", with null for the shift when none was open. A null leaves
            // shiftId empty.
            const Json& shift = (*reserved)["shiftId"];
            if (shift.is_string())
                shiftId = QString::fromStdString(shift.get<std::string>());
            if (const Json* by = jsonField(*reserved, "authorisedBy"); by && by->is_string())
                supervisor = QString::fromStdString(by->get<std::string>());
            at = QString::fromStdString((*reserved)["at"].get<std::string>());
        } else {
            if (const auto shift = CashOperationsInternal(store).shift(db))
                shiftId = rowText(*shift, "id");
            at = store.now();
        }
        sql::exec(
            db,
            "INSERT INTO drawerEvents(id, operationId, kind, orderId, shiftId, printerId, result, reason, "
            "employeeId, at, authorisedBy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            newId(), operation, kind, orderId, shiftId, printerId, result, reason, employee.id, at,
            supervisor);
        // The audit carries the time of recording, while the event of a reserved opening keeps the
        // time of its reservation. Reserved at 23:59 and answered at 00:01, the two differ by two
        // minutes.
        sql::exec(db, "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, ?, ?, ?, ?, ?)",
                  newId(), employee.id, auditAction, orderId.value_or(QStringLiteral("cash")),
                  reason + QStringLiteral(" · ") + label, store.now());
    });
}

// The latest 200 openings, newest first, for a session with the reports right. Events recorded at
// the same time are ordered by rowid, the later insert first. Reservations without an event do not
// appear here, only in drawerSummary.
QList<DrawerEvent> DrawerOperations::drawerEvents() {
    PosStore& store = m_store;
    return store.sessionRead(
        [&store] {
            // Keeps a NULL order or shift distinct from an empty text.
            const auto optionalText = [](const Row& row, const char* column) {
                return rowIsNull(row, column) ? std::nullopt : std::optional<QString>(rowText(row, column));
            };
            QList<DrawerEvent> events;
            for (const Row& row : sql::rows(
                     internal(store).database(),
                     "SELECT id, operationId, kind, orderId, shiftId, printerId, result, reason, employeeId, "
                     "at FROM drawerEvents ORDER BY at DESC, rowid DESC LIMIT 200"))
                events.append({rowText(row, "id"), rowText(row, "operationId"), rowText(row, "kind"),
                               optionalText(row, "orderId"), optionalText(row, "shiftId"),
                               rowText(row, "printerId"), rowText(row, "result"), rowText(row, "reason"),
                               rowText(row, "employeeId"), rowText(row, "at")});
            return events;
        },
        permission::reports);
}

} // namespace norvan
