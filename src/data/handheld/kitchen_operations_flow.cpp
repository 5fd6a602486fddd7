// The kitchen ticket flow: open tickets for the kitchen screens, their progress and ready marks,
// and the ready notices of the waiters who sent them.
#include "data/catalogue/catalogue_operations_internal.h"
#include "data/handheld/kitchen_operations.h"
#include "data/handheld/kitchen_operations_internal.h"
#include "data/handheld/pda_operations.h"
#include "data/store/pos_store_internal.h"
#include "data/store/service_messages_internal.h"

#include "data/store/key_range.h"
#include "data/store/service_journal.h"
#include "data/store/sql.h"
#include "domain/json_fields.h"
#include "domain/platform_sentences.h"

#include <QHash>

namespace norvan {

namespace {

// Keeps the life of a kitchen ticket as rows of the service journal: the stored ticket gains a
// preparing mark, a row for each ready unit of a dish, one ready row and the waiter's
// acknowledgement. The snapshot joins those rows back into the open tickets a screen shows. Calls
// made for a device run in one transaction that starts by checking its kitchen record, and the
// marks save their operation id beside their effect so that a repeat changes nothing. The ready
// row copies what the waiter's notice needs, and the two alert methods work from that copy for the
// signed-in employee.
const QString kTicketPrefix = QStringLiteral("kitchen-ticket:");
// The query in kitchenSnapshot reads one row more, its literal LIMIT 101, only to learn whether
// further tickets wait. Change both numbers together.
constexpr int kSnapshotTickets = 100;
// Limits the sum of the serialized tickets; the separators and the outer object are not counted,
// so an answer can be slightly larger.
constexpr qint64 kSnapshotBytes = 900000;

const QString kTooLarge = platformSentence(PlatformSentence::kitchenTicketTooLarge);

PosException invalidKitchenOperation() {
    return PosException(QStringLiteral("Operación de cocina no válida."));
}

// Only the length of the ticket id is bounded here. Whether the ticket exists is left to the
// journal lookup in the caller.
bool kitchenOperationIds(const QString& operationId, const QString& ticketId) {
    return pdaIdentifier(operationId) && ticketId.size() <= 80;
}

// An absent member reads as JSON null, so comparisons such as == true or == "cancelled" are simply
// false and callers need no separate test.
Json ticketMember(const Json& ticket, const char* name) {
    const Json* found = jsonField(ticket, name);
    return found ? *found : Json();
}

// A stored ticket as an object; a payload that is not one still names its ticket.
Json decodedTicket(const QString& payload, const QString& ticketId) {
    Json ticket = parseJson(payload);
    // With only its id left, a ticket still appears on the screen and can be marked ready, but
    // none of its dishes can be counted and no push is queued, since items and employee are gone.
    return ticket.is_object() ? ticket : Json{{"id", ticketId}};
}

std::optional<Json> storedTicket(SQLite::Database& transaction, const QString& ticketId) {
    const auto stored = ServiceJournal::find(transaction, kTicketPrefix + ticketId);
    if (!stored)
        return std::nullopt;
    return decodedTicket(stored->payload, ticketId);
}

// Reads the account's present status, not one stored with the ticket. Null means no status was
// found, which the callers do not treat as cancelled.
Json accountStatus(SQLite::Database& executor, const Json& ticket) {
    const auto status =
        sql::text(executor, "SELECT status FROM orders WHERE id = ?", jsonTextOrEmpty(ticket, "order"));
    return status ? Json(*status) : Json();
}

bool isNoticeTicket(const Json& ticket) {
    return ticketMember(ticket, "notice") == true;
}

// The highest count recorded for the dish; "…:10" sorts before "…:9", so the maximum is numeric.
qint64 readyUnits(SQLite::Database& executor, const QString& ticketId, const QString& itemId) {
    // The closing colon ends the item id, so the range for item "a1" does not take in the rows of
    // item "a12".
    const QString prefix =
        QStringLiteral("kitchen-item:") + ticketId + QLatin1Char(':') + itemId + QLatin1Char(':');
    // json_extract raises an error on malformed JSON, hence the CASE: an unreadable payload
    // becomes NULL, which MAX skips. Rows with units 9 and 10 give 10, and a dish without rows
    // gives 0.
    return sql::integer(executor,
                        "SELECT MAX(CASE WHEN json_valid(payload) THEN json_extract(payload, '$.units') END) "
                        "FROM serviceOperations WHERE id >= ? AND id < ?",
                        prefix, keyRangeEnd(prefix))
        .value_or(0);
}

// A later correction notice of the same account, further in journal order.
bool laterCorrection(SQLite::Database& executor, qint64 position, const Json& ticket) {
    return sql::integer(
               executor,
               "SELECT 1 FROM kitchenTickets WHERE orderId = ? AND notice = 1 AND position > ? LIMIT 1",
               jsonTextOrEmpty(ticket, "order"), position)
        .has_value();
}

// The ticket is taken by value and the added members go only into the snapshot. The marking
// methods read the stored ticket again and do not see them.
Json withKitchenState(SQLite::Database& executor, Json ticket, qint64 position, const QString& ticketId,
                      const QHash<QString, QString>& destinationNames) {
    const QString destinationName = destinationNames.value(jsonTextOrEmpty(ticket, "destination"));
    // A destination with no name, or a blank one, leaves the member out instead of sending empty
    // text.
    if (!destinationName.trimmed().isEmpty())
        ticket["destinationName"] = destinationName;
    ticket["orderStatus"] = accountStatus(executor, ticket);
    ticket["hasCorrections"] = laterCorrection(executor, position, ticket);
    if (const auto preparing =
            ServiceJournal::find(executor, QStringLiteral("kitchen-preparing:") + ticketId))
        ticket["preparing"] = parseJson(preparing->payload);
    auto items = ticket.find("items");
    if (items != ticket.end() && items->is_array()) {
        for (Json& item : *items) {
            if (!item.is_object())
                continue;
            const Json id = ticketMember(item, "id");
            // Counts are keyed by a text id, and markKitchenProgress matches only text ids, so a
            // dish with any other id cannot have ready units.
            item["readyUnits"] =
                id.is_string() ? readyUnits(executor, ticketId, toQString(id.get<std::string>())) : 0;
        }
    }
    return ticket;
}

// A first ticket too large for any snapshot would otherwise block every kitchen screen for good:
// it goes without its dishes, with a text that sends the cooks to the terminal.
Json cutDownTicket(const Json& ticket) {
    // Copies by a list of names, so the dishes and any member not listed are dropped. The listed
    // ones keep their full length; only the text is replaced.
    Json cut = Json::object();
    for (const char* name : {"id", "order", "destination", "text", "employee", "employeeName", "notice",
                             "destinationName", "orderStatus", "hasCorrections", "preparing"}) {
        const auto found = ticket.find(name);
        if (found != ticket.end())
            cut[name] = *found;
    }
    cut["text"] = kTooLarge;
    return cut;
}

} // namespace

// Adds tickets in journal order until either limit is reached. The count limit applies first,
// through the rows fetched, and the byte limit while the answer is built.
Json KitchenOperations::kitchenSnapshot(const QString& deviceId) {
    KitchenOperationsInternal checks(m_store);
    // A read checked against the kitchen record at both ends; it writes nothing.
    return internal(m_store).transaction([&](SQLite::Database& db) {
        checks.requireKitchen(db, deviceId);
        // The open tickets as the journal's triggers keep them: no scan of the finished ones.
        const QList<Row> open =
            sql::rows(db, "SELECT k.position, k.ticketId, s.payload FROM kitchenTickets k "
                          "JOIN serviceOperations s ON s.id = 'kitchen-ticket:' || k.ticketId "
                          "WHERE k.open = 1 ORDER BY k.position LIMIT 101");
        // Loaded once for the whole snapshot, so that naming a ticket's destination is a hash
        // lookup and not another query.
        QHash<QString, QString> destinationNames;
        for (const Json& destination :
             CatalogueOperationsInternal(m_store).configurations(QStringLiteral("destination"), db))
            destinationNames.insert(jsonTextOrEmpty(destination, "id"), jsonTextOrEmpty(destination, "name"));

        Json tickets = Json::array();
        qint64 total = 0;
        for (const Row& row : open.mid(0, kSnapshotTickets)) {
            const QString ticketId = rowText(row, "ticketId");
            Json ticket = withKitchenState(db, decodedTicket(rowText(row, "payload"), ticketId),
                                           row.value(QStringLiteral("position")).toLongLong(), ticketId,
                                           destinationNames);
            // Measured after the state is added, because destination name, status and ready counts
            // are sent too.
            auto size = static_cast<qint64>(ticket.dump().size());
            // With 600000 bytes taken, a ticket of 350000 would make 950000 and ends the list.
            // Smaller tickets behind it are not tried, so the screen gets an unbroken run of the
            // oldest. Only a ticket that is too large while the list is still empty is cut down,
            // and the loop then goes on with the reduced size.
            if (total + size > kSnapshotBytes) {
                if (!tickets.empty())
                    break;
                ticket = cutDownTicket(ticket);
                size = static_cast<qint64>(ticket.dump().size());
            }
            total += size;
            tickets.push_back(std::move(ticket));
        }
        checks.requireKitchen(db, deviceId);
        // Compares with the rows fetched, so both limits count: 101 rows with 100 sent gives true,
        // and so does 40 rows with 12 sent. It must be computed before tickets is moved into the
        // answer.
        const bool more = static_cast<qsizetype>(tickets.size()) < open.size();
        return Json{{"tickets", std::move(tickets)}, {"more", more}, {"at", m_store.now()}};
    });
}

// Any accepted call marks the ticket as being prepared if it was not yet; a call with an item then
// also records one ready unit. The operation row is written last, in the same transaction.
void KitchenOperations::markKitchenProgress(const QString& deviceId, const QString& ticketId,
                                            std::optional<qint64> expected,
                                            const std::optional<QString>& itemId, const QString& operationId,
                                            std::optional<qint64> units) {
    // A dish needs both the count the screen saw and the new one. Without an item the two numbers
    // are not checked, though they still belong to the saved request.
    if (!kitchenOperationIds(operationId, ticketId) || (itemId && (!units || !expected)))
        throw invalidKitchenOperation();
    KitchenOperationsInternal checks(m_store);
    const ServiceJournal journal(m_store);
    const QString actor = QStringLiteral("kitchen:") + deviceId;
    // Hand-written: a kitchen screen is a device, not an employee the write path could capture.
    internal(m_store).transaction([&](SQLite::Database& db) {
        const Json record = checks.requireKitchen(db, deviceId);
        // The device is part of the key, so two screens may use the same operation id without
        // meeting.
        const QString progressId =
            QStringLiteral("kitchen-progress:") + deviceId + QLatin1Char(':') + operationId;
        const auto optional = [](const auto& value) { return value ? Json(*value) : Json(); };
        const QString progress = compactJson(Json{{"ticket", ticketId},
                                                  {"item", optional(itemId)},
                                                  {"units", optional(units)},
                                                  {"expected", optional(expected)}});
        // Comes before the checks on the ticket's state, so a resent request still succeeds when
        // the ticket was marked ready in the meantime.
        if (ServiceJournal::replay(db, progressId, progress))
            return;
        const auto ticket = storedTicket(db, ticketId);
        if (!ticket)
            throw PosException(QStringLiteral("Comanda no disponible."));
        if (isNoticeTicket(*ticket) || accountStatus(db, *ticket) == "cancelled")
            throw PosException(QStringLiteral("Es un aviso: revísalo y pulsa Visto, no preparar."));
        if (ServiceJournal::contains(db, QStringLiteral("kitchen-ready:") + ticketId))
            throw PosException(QStringLiteral("La comanda ya está lista. Actualiza la pantalla."));
        const QString preparingId = QStringLiteral("kitchen-preparing:") + ticketId;
        // Only the first call writes the mark, which therefore keeps the time and device that
        // began the work; later dishes leave it alone.
        if (!ServiceJournal::contains(db, preparingId)) {
            journal.save(db, preparingId,
                         compactJson(Json{{"at", m_store.now()},
                                          {"device", deviceId},
                                          {"name", ticketMember(record, "label")}}),
                         ticketId);
            journal.auditAs(db, actor, QStringLiteral("kitchenPreparing"), ticketId,
                            QStringLiteral("En preparación explícito"));
        }
        if (itemId) {
            const PosException unitsRefused(QStringLiteral("Revisa artículo y unidades de la comanda."));
            const Json items = ticketMember(*ticket, "items");
            const Json* entry = nullptr;
            if (items.is_array()) {
                for (const Json& item : items) {
                    // The first entry with this id decides the quantity. Ready units are counted
                    // by id, so entries sharing an id would share one count.
                    if (item.is_object() && ticketMember(item, "id") == itemId->toStdString()) {
                        entry = &item;
                        break;
                    }
                }
            }
            if (!entry)
                throw unitsRefused;
            // For a quantity of 3 and an expected 1, units 2 passes, units 3 fails because it
            // skips one, and with an expected 3, units 4 fails as more than ordered.
            const Json quantity = ticketMember(*entry, "quantity");
            // Bounds first, so that units - 1 cannot overflow.
            if (!quantity.is_number() || *units < 1 || static_cast<double>(*units) > quantity.get<double>() ||
                *units - 1 != *expected)
                throw unitsRefused;
            // The screen's count must still be the recorded one. If two screens both show 1 and
            // both send 2, the first is saved and the second finds 2 instead of 1 and is told to
            // refresh.
            if (readyUnits(db, ticketId, *itemId) != *expected)
                throw PosException(QStringLiteral(
                    "Otro equipo ha actualizado este plato. Actualiza antes de marcar otra unidad."));
            journal.save(
                db,
                QStringLiteral("kitchen-item:") + ticketId + QLatin1Char(':') + *itemId + QLatin1Char(':') +
                    QString::number(*units),
                compactJson(
                    Json{{"item", *itemId}, {"units", *units}, {"at", m_store.now()}, {"device", deviceId}}),
                ticketId);
            journal.auditAs(db, actor, QStringLiteral("kitchenItemReady"), ticketId,
                            QString::number(*units) + QLatin1Char('/') + jsonTextForm(quantity) +
                                QLatin1Char(' ') + jsonTextOrEmpty(*entry, "name") +
                                QStringLiteral("; no confirma recogida"));
        }
        // Written for calls with and without a dish. It stands for the marks above, so it must
        // stay in their transaction: saved alone, it would make a repeat skip work never recorded.
        journal.save(db, progressId, progress, ticketId);
        checks.requireKitchen(db, deviceId);
    });
}

// Separates the operation, remembered for each call, from the ready row, written once for each
// ticket. A second screen marking the same ticket succeeds without changing the first result.
void KitchenOperations::markKitchenReady(const QString& deviceId, const QString& ticketId, bool notify,
                                         const QString& operationId) {
    KitchenOperationsInternal checks(m_store);
    const ServiceJournal journal(m_store);
    // Hand-written: a kitchen screen is a device, not an employee the write path could capture.
    internal(m_store).transaction([&](SQLite::Database& db) {
        checks.requireKitchen(db, deviceId);
        if (!kitchenOperationIds(operationId, ticketId))
            throw invalidKitchenOperation();
        const QString operation = QStringLiteral("kitchen-op:") + deviceId + QLatin1Char(':') + operationId;
        const QString request = compactJson(Json{{"ticket", ticketId}, {"notify", notify}});
        // The same id with the same request is a repeat and ends quietly. With another ticket, or
        // with notify changed, it is refused, so an id cannot answer for something it did not do.
        if (const auto done = ServiceJournal::find(db, operation)) {
            if (done->payload != request)
                throw PosException(QStringLiteral("Identificador ya utilizado con otra operación."));
            return;
        }
        const auto ticket = storedTicket(db, ticketId);
        if (!ticket)
            throw PosException(QStringLiteral("Comanda no disponible."));
        // Unlike progress, ready is accepted for a notice or a cancelled account, which lets the
        // screen clear it; only the alert is dropped.
        const bool applied = notify && accountStatus(db, *ticket) != "cancelled" && !isNoticeTicket(*ticket);
        const QString readyId = QStringLiteral("kitchen-ready:") + ticketId;
        // The first mark decides about the alert: if it came without notify, a later call with
        // notify does not add one.
        if (!ServiceJournal::contains(db, readyId)) {
            const Json employee = ticketMember(*ticket, "employee");
            // Copies the ticket's members so that kitchenAlerts can return this payload as it is
            // and the acknowledgement can check the employee in it. The last argument is the
            // account here, while the other saves of this flow pass the ticket.
            journal.save(db, readyId,
                         compactJson(Json{{"ticket", ticketId},
                                          {"employee", employee},
                                          {"employeeName", ticketMember(*ticket, "employeeName")},
                                          {"order", ticketMember(*ticket, "order")},
                                          {"text", ticketMember(*ticket, "text")},
                                          {"notify", applied},
                                          {"device", deviceId},
                                          {"at", m_store.now()}}),
                         jsonTextOrEmpty(*ticket, "order"));
            if (applied && employee.is_string())
                ServiceMessagesInternal(m_store).queuePush(db, QStringLiteral("kitchen"), ticketId,
                                                           toQString(employee.get<std::string>()));
            journal.auditAs(db, QStringLiteral("kitchen:") + deviceId, QStringLiteral("kitchenReady"),
                            ticketId,
                            applied ? QStringLiteral("Listo y aviso al empleado de la comanda")
                                    : QStringLiteral("Listo sin aviso"));
        }
        // Saved even when the ready row was already there, so that this call's own repeat is
        // recognised too.
        journal.save(db, operation, request, ticketId);
        checks.requireKitchen(db, deviceId);
    });
}

QList<Json> KitchenOperations::kitchenAlerts() {
    const Employee actor = m_store.requireActor();
    const QString key = m_store.accessKey();
    // The 50 most recent, so that a waiter who never acknowledges still sees new notices.
    const QList<Row> rows =
        sql::rows(internal(m_store).database(),
                  "SELECT payload FROM (SELECT a.position, s.payload FROM kitchenOpenAlerts a "
                  "JOIN serviceOperations s ON s.id = a.readyId WHERE a.employeeId = ? "
                  "ORDER BY a.position DESC LIMIT 50) ORDER BY position",
                  actor.id);
    // The rows were chosen for the employee read at the start. If the access key has changed
    // since, they are discarded and not shown to another session.
    if (m_store.accessKey() != key)
        throw PosException(QStringLiteral("La sesión cambió."));
    QList<Json> alerts;
    for (const Row& row : rows)
        alerts.append(parseJson(rowText(row, "payload")));
    return alerts;
}

// Employee and access key are read before the transaction and compared again inside it, so a
// change of session in between cannot acknowledge under the wrong person.
void KitchenOperations::acknowledgeKitchenAlert(const QString& ticketId, const QString& operationId) {
    const Employee actor = m_store.requireActor();
    const QString key = m_store.accessKey();
    // Hand-written: on a handheld's store the handheld's own check stands for the write path's.
    internal(m_store).transaction([&](SQLite::Database& db) {
        m_store.revalidateActor(actor);
        if (m_store.accessKey() != key)
            throw PosException(QStringLiteral("La sesión cambió."));
        if (m_store.session().handheld)
            internal(m_store).requireHandheldActor(db, actor, operationId);
        const auto ready = ServiceJournal::find(db, QStringLiteral("kitchen-ready:") + ticketId);
        // A ticket not yet ready and one sent by another employee get the same refusal.
        if (!ready || ticketMember(parseJson(ready->payload), "employee") != actor.id.toStdString())
            throw PosException(QStringLiteral("Aviso no disponible para este empleado."));
        // Keyed by employee and ticket, not by operation id, so acknowledging again under a new id
        // writes no second row or audit entry.
        const QString ackId = QStringLiteral("kitchen-ack:") + actor.id + QLatin1Char(':') + ticketId;
        if (!ServiceJournal::contains(db, ackId)) {
            ServiceJournal(m_store).save(
                db, ackId,
                compactJson(
                    Json{{"kind", "kitchenAcknowledged"}, {"employee", actor.id}, {"ticket", ticketId}}),
                ticketId);
            internal(m_store).audit(db, QStringLiteral("kitchenAcknowledged"), ticketId,
                                    QStringLiteral("Aviso recogido"));
        }
        m_store.revalidateActor(actor);
    });
}

} // namespace norvan
