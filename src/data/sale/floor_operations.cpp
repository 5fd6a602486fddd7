// Bar rounds.
#include "data/sale/floor_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/sale/send_operations_internal.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/money.h"
#include "domain/platform_sentences.h"

#include <algorithm>

namespace norvan {

namespace {

// A line of the round still open, stamped with when it began or not.
bool openRoundLine(const OrderLine& line) {
    // A line that already carries a round stamp stays out, so closing the account again cannot
    // move it to a new number.
    return !line.voided && !line.negative() && line.servedLocally() && !line.roundStamped();
}

// Narrower than openRoundLine: the line must also hold the time it was ordered, which
// localRequestStamp copies without a further check.
bool inOpenRound(const OrderLine& line) {
    return !line.voided && !line.negative() && line.servedLocally() && !line.roundStamped() &&
           line.localOrderedAt();
}

} // namespace

// Walks the lines in account order and takes the stamp of the first one in the open round. If that
// line was begun at 21:00, one added at 21:12 is stamped 21:00 too, under the same name.
LocalRequestStamp FloorOperations::localRequestStamp(const TabOrder& account) const {
    for (const OrderLine& line : account.lines) {
        if (!inOpenRound(line))
            continue;
        // The name can be missing while the time is there. The signed-in employee then fills in
        // the name and the older time is kept.
        const std::optional<QString> by = line.localOrderedBy();
        return {*line.localOrderedAt(), by ? *by : m_store.requireActor().name};
    }
    // Also reached when open lines exist but none has a time: the new line then gets the current
    // one.
    return {m_store.now(), m_store.requireActor().name};
}

// Collects the open lines, settles one time, name and number for them, and merges these into the
// details of each. That stamp is what takes the lines out of the open round. It works on the
// account it is handed, so the caller has to read that account in the same transaction.
bool FloorOperationsInternal::stampLocalRound(SQLite::Database& transaction, const TabOrder& account,
                                              const Employee& closer) {
    QList<OrderLine> round;
    for (const OrderLine& line : account.lines) {
        if (openRoundLine(line))
            round.append(line);
    }
    // Must come before the test below: all_of is true for an empty list, and the first line would
    // then be read from nothing.
    if (round.isEmpty())
        return false;

    // One line without a time is enough to make the whole round "registered". With two lines timed
    // 21:00 and one untimed, closed at 21:30, all three get 21:30 and the closer's name.
    const bool ordered = std::all_of(round.cbegin(), round.cend(),
                                     [](const OrderLine& line) { return line.localOrderedAt().has_value(); });
    const QString now = m_store.now();
    QString roundAt = now;
    QString roundBy = closer.name;
    if (ordered) {
        // Lines stamped through localRequestStamp share one time and name, so the first speaks for
        // the round.
        roundAt = *round.first().localOrderedAt();
        roundBy = round.first().localOrderedBy().value_or(closer.name);
    }
    // Taken once, before any line is updated, so that the whole round shares the number.
    const qint64 number = nextRound(account);
    const Json stamp = {{"round", number},
                        {"roundAt", roundAt},
                        {"roundBy", roundBy},
                        {"roundClock", ordered ? "ordered" : "registered"}};

    // Read before the updates below, so the rows kept for a repeat hold the details without this
    // round's stamp.
    const QHash<QString, Json> stored = storedLineRows(transaction, account.id);
    Json drinks = Json::array();
    qint64 units = 0;
    qint64 amount = 0;
    for (const OrderLine& line : round) {
        // Only course 0 is kept for a repeat. Lines of other courses are stamped and counted like
        // the rest, but repeatBeverageRound will not bring them back.
        if (line.course == 0)
            drinks.push_back(stored.value(line.id));
        Json details = line.details;
        // Merges the four stamp keys into a copy, so options, tariff and reductions already in the
        // details survive.
        details.update(stamp);
        sql::exec(transaction, "UPDATE lines SET details = ? WHERE id = ?", compactJson(details), line.id);
        units += line.quantity;
        amount += line.total();
    }
    // A round without course 0 lines stores nothing, which leaves the previous drinks round as the
    // one a repeat finds.
    if (!drinks.empty())
        writeBeverageRound(m_store, transaction, account.id, drinks);
    // Takes the closing time even when the round keeps an earlier one: begun at 21:00 and closed
    // at 21:20, it leaves 21:20 here.
    sql::exec(transaction, "UPDATE orders SET lastSentAt = ? WHERE id = ?", now, account.id);
    internal(m_store).audit(transaction, QStringLiteral("localRoundClosed"), account.id,
                            QStringLiteral("Ronda ") + QString::number(number) + QStringLiteral(" · ") +
                                roundAt + QStringLiteral(" · ") + QString::number(units) +
                                QStringLiteral(" unidades · ") + money(amount) +
                                QStringLiteral(" · atendidas en barra, sin comanda"));
    return true;
}

// Drops the result of stampLocalRound, so a call with nothing open ends normally and the caller is
// not told the difference.
void FloorOperations::finishLocalRound(const QString& orderId, const QString& operationId) {
    const Employee actor = m_store.requireActor();
    WriteRules rules;
    rules.operationId = operationId;
    // The employee is part of the request because the closer's name can end up in the stamp; the
    // same close by someone else is a different request.
    rules.request = Json{{"kind", "localRound"}, {"order", orderId}, {"employee", actor.id}};
    rules.sessionChanged = platformSentence(PlatformSentence::sessionChangedCheckAccount);
    rules.handheldIsSessionChange = true;
    // The account id is the journal's result, as a repeat of the id reads it back.
    m_store.write(rules, [&](WriteScope& scope) {
        const TabOrder account = internal(m_store).editable(scope.db(), orderId, /*allowPlan=*/true);
        FloorOperationsInternal(m_store).stampLocalRound(scope.db(), account, scope.actor());
        return orderId;
    });
}

// Finds the newest stored drinks round of the account and inserts a copy of each row under a new
// id. Name, price and VAT come from the stored row; the catalogue is asked only whether the
// product can still be sold.
void FloorOperations::repeatBeverageRound(const QString& orderId, const QString& operationId,
                                          bool servedLocally) {
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "repeat"}, {"order", orderId}};
    // The key is added only when true, so the request of an ordinary repeat holds just the kind
    // and the order.
    if (servedLocally)
        rules.request["servedLocally"] = true;
    rules.sessionChanged = QStringLiteral("La sesión cambió. No se ha repetido la ronda.");
    rules.validate = [&] {
        if (servedLocally && m_store.session().handheld)
            throw PosException(QStringLiteral("El comandero debe enviar la comanda explícitamente."));
    };
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const TabOrder account = internal(m_store).editable(db, orderId, /*allowPlan=*/true);

        Json rows;
        // The LIKE only narrows the search by text; kind and account are checked on the parsed
        // payload. Descending rowid makes the first match the latest round.
        for (const Row& record : sql::rows(
                 db, "SELECT payload, result FROM serviceOperations WHERE payload LIKE '%beverageRound%' "
                     "ORDER BY rowid DESC")) {
            const Json recordPayload = parseJson(rowText(record, "payload"));
            // The object test has to stand first, since value() throws on JSON that is not an
            // object.
            if (!recordPayload.is_object() || recordPayload.value("kind", Json()) != "beverageRound" ||
                recordPayload.value("orderId", Json()) != orderId.toStdString())
                continue;
            rows = parseJson(rowText(record, "result"));
            break;
        }
        // The rows stay null when no record matched, so this one test covers both a missing round
        // and an unusable result.
        if (!rows.is_array())
            throw PosException(QStringLiteral("Todavía no hay una ronda de bebidas guardada o enviada."));

        // Taken once before the inserts, so all repeated rows share one time and name.
        std::optional<LocalRequestStamp> stamp;
        if (servedLocally)
            stamp = localRequestStamp(account);
        // Every row gets its new id before the first insert, so an extra can be linked to its
        // article whatever their order. If A becomes X, a row with modifierOf A is stored with
        // modifierOf X.
        QHash<QString, QString> newIds;
        for (const Json& row : rows)
            newIds.insert(toQString(row.at("id").get<std::string>()), newId());
        const bool extraRound = account.partAmount.has_value();

        for (const Json& row : rows) {
            Json details = parseJson(toQString(row.value("details", std::string("{}"))));
            if (!details.is_object())
                details = Json::object();
            // Reductions are held both here and in the discount column, which the insert sets to
            // 0; the two have to be cleared together.
            details["discount"] = 0;
            details["invitation"] = 0;
            // These belong to the round the row was copied from. Left in, they would tie the new
            // line to that closed round and its old time.
            for (const char* stale : {"servedLocally", "round", "roundAt", "roundBy", "roundClock",
                                      "localOrderedAt", "localOrderedBy"})
                details.erase(stale);
            if (stamp) {
                details["servedLocally"] = true;
                details["localOrderedAt"] = stamp->localOrderedAt;
                details["localOrderedBy"] = stamp->localOrderedBy;
            }
            const Json* parent = jsonField(details, "modifierOf");
            if (parent) {
                // A parent that is not text becomes an empty id and is refused below like one
                // missing from the round.
                const QString parentId =
                    parent->is_string() ? toQString(parent->get<std::string>()) : QString();
                if (!newIds.contains(parentId))
                    throw PosException(
                        QStringLiteral("La ronda contiene un extra sin su artículo. Revisa la cuenta."));
                details["modifierOf"] = newIds.value(parentId);
            }
            const QString productId = toQString(row.at("productId").get<std::string>());
            const bool available =
                sql::integer(db, "SELECT 1 FROM products WHERE id = ? AND active = 1 AND soldOut = 0",
                             productId)
                    .has_value();
            // The "Varios" entry is inserted inactive, so it would fail the availability test; it
            // is let through only for an extra attached to an article.
            if (!available && !(parent && productId == QLatin1String("norvan-varios")))
                throw PosException(QStringLiteral("Una bebida está agotada o archivada."));

            const qint64 quantity = row.at("quantity").get<qint64>();
            // Units served at the bar count as sent at once: 3 units are stored with sent 3,
            // otherwise with sent 0. Course and seat fall back to 1 and 0 when the stored row
            // lacks them, while a missing key read with at() throws.
            sql::exec(db,
                      "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                      "destination, "
                      "note, voided, extraRound, details, course, seat, discount) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, 0)",
                      newIds.value(toQString(row.at("id").get<std::string>())), orderId, productId,
                      toQString(row.at("name").get<std::string>()), quantity,
                      servedLocally ? quantity : qint64(0), row.at("unitCents").get<qint64>(),
                      row.at("vat").get<qint64>(), toQString(row.at("destination").get<std::string>()),
                      toQString(row.at("note").get<std::string>()), extraRound ? 1 : 0, compactJson(details),
                      row.value("course", qint64(1)), row.value("seat", qint64(0)));
        }
        scope.audit(QStringLiteral("roundRepeated"), orderId,
                    QStringLiteral("Se repite la última ronda de bebidas guardada o enviada; conserva sus "
                                   "opciones y precio."));
        return orderId;
    });
}

} // namespace norvan
