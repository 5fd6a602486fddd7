// Units of a line before they are sent.
#include "data/sale/quantity_operations_internal.h"
#include "data/settings/tpv_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/documents/document_operations_internal.h"
#include "data/sale/floor_operations.h"
#include "data/sale/line_operations_internal.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/money.h"

#include <algorithm>

namespace norvan {

namespace {

// The ceiling applies to the units a line ends up with, not to the step: a line of 995 accepts +4
// and refuses +5.
constexpr qint64 kMaxUnits = 999;

const QString kSessionChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");
const QString kBadUnits = QStringLiteral("Revisa las unidades; el máximo por línea es 999.");

// Keys in ascending order, as the journal compares them.
Json unitsMap(const std::optional<QMap<QString, qint64>>& map) {
    // An absent map becomes null and an empty one becomes {}, so the request tells "no choice was
    // given" apart from "nothing was chosen".
    if (!map)
        return nullptr;
    Json object = Json::object();
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}

// An extra names its parent line in details under modifierOf. A missing or non-string value means
// the line is no extra, and voided extras are left out because they have no units to move.
bool extraOf(const OrderLine& candidate, const QString& lineId) {
    const Json* parent = jsonField(candidate.details, "modifierOf");
    return !candidate.voided && parent && parent->is_string() &&
           toQString(parent->get<std::string>()) == lineId;
}

// Holds a copy of the line as it was loaded, so its name and amounts can still be read once the
// row has been changed or deleted.
struct Removal {
    OrderLine line;
    qint64 units = 0;
};

// The line's units and those of its extras that leave with them.
QList<Removal> removalSet(const OrderLine& line, const QList<OrderLine>& extras, qint64 units,
                          const std::optional<QMap<QString, qint64>>& chosen) {
    // The loop further down looks up choices by the ids of the extras, so a stray id would go
    // unnoticed there. It is refused here instead.
    if (chosen) {
        for (auto it = chosen->cbegin(); it != chosen->cend(); ++it) {
            const bool known = std::any_of(extras.cbegin(), extras.cend(),
                                           [&](const OrderLine& e) { return e.id == it.key(); });
            if (!known)
                refuse(QStringLiteral("La selección de extras no pertenece al artículo."));
        }
    }
    // The main line comes first, and the audit text lists the parts in this order. Its units are
    // not checked here: the caller has already made sure that the remainder is not negative.
    QList<Removal> set{{line, units}};
    for (const OrderLine& extra : extras) {
        // A proportional extra has a share of its own; one on only some units needs the caller's choice.
        const std::optional<qint64> share = extraShare(line, extra, units);
        // A choice of 0 units differs from no choice. For an extra without a share, 0 leaves the
        // extra as it is, while no entry at all is refused.
        const bool chosenHere = chosen && chosen->contains(extra.id);
        const qint64 given = chosenHere ? chosen->value(extra.id) : 0;
        if (!share && !chosenHere)
            refuse(QStringLiteral(
                "Hay extras solo en algunas unidades. Elige cuáles retirar junto al artículo."));
        // The share wins over the choice, and a choice that contradicts it is refused: with a
        // share of 2, giving 2 or nothing passes and giving 1 does not. Without a share, an extra
        // of 3 units accepts 0 to 3.
        const qint64 extraUnits = share.value_or(given);
        if (extraUnits < 0 || extraUnits > extra.quantity || (share && chosenHere && given != *share))
            refuse(QStringLiteral("Revisa las unidades de los extras a retirar."));
        // An extra that loses nothing stays out of the set, so it adds no "-0 x" part to the audit
        // and its row is not rewritten.
        if (extraUnits > 0)
            set.append({extra, extraUnits});
    }
    return set;
}

} // namespace

// Passes no operation id, so each call is a new operation and calling twice moves the units twice.
// It also leaves servedLocally false and gives neither expected quantities nor chosen extras.
std::optional<Receipt> QuantityOperations::changeQuantity(const QString& orderId, const QString& lineId,
                                                          qint64 delta,
                                                          const OneOffAuthorization* authorization) {
    return changeLineQuantity({.orderId = orderId, .lineId = lineId, .delta = delta}, authorization);
}

// Checks and changes run inside one journaled write, whose stored result is just the receipt id. A
// first call returns the receipt it has just built; a repeated operation id finds the receipt
// again through that stored id.
std::optional<Receipt> QuantityOperations::changeLineQuantity(const QuantityChange& change,
                                                              const OneOffAuthorization* authorization) {
    // The two flags are equal when both values are given or neither is. That is a mistake in the
    // calling code, so it is thrown as such and not as a refusal for the user.
    if (change.delta.has_value() == change.quantity.has_value())
        throw std::invalid_argument("a quantity change takes a difference or a new quantity");
    // The employee and the access key are taken before the write and compared again inside it, so
    // a change of session in between is refused.
    const Employee actor = m_store.requireActor();
    const QString accessKey = m_store.accessKey();
    WriteRules rules;
    rules.operationId = change.operationId.value_or(newId());
    // Carries each field of the change except the operation id, with null for absent ones, so that
    // two different changes do not look like the same request.
    rules.request = Json{{"kind", "quantityChange"},
                         {"employee", actor.id},
                         {"order", change.orderId},
                         {"line", change.lineId},
                         {"delta", change.delta ? Json(*change.delta) : Json(nullptr)},
                         {"quantity", change.quantity ? Json(*change.quantity) : Json(nullptr)},
                         {"servedLocally", change.servedLocally},
                         {"extras", unitsMap(change.removedExtras)},
                         {"expected", unitsMap(change.expectedQuantities)}};
    rules.authorization = authorization;
    rules.sessionChanged = kSessionChanged;
    rules.validate = [&] {
        if (change.servedLocally && m_store.session().handheld)
            refuse(QStringLiteral("El comandero debe enviar la comanda explícitamente."));
    };

    // Set inside the write when the change closes the account. It stays empty when the account
    // remains open and when a repeat is answered from the journal.
    std::optional<Receipt> issued;
    const QString result = m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        // The options read below, for the quantity key and for removals, must be the stored ones,
        // so they are loaded before the first of them is consulted.
        TpvOperationsInternal(m_store).loadTpvConfig(db);
        m_store.requireSameSession(actor.id, accessKey, kSessionChanged);
        TpvOperations options(m_store);
        // The option governs setting a new quantity; a change by a difference does not depend on
        // it.
        if (change.quantity && !options.tpvBool(option::permitirModificarCantidad))
            refuse(QStringLiteral("Configuración: modificar la cantidad con CANT está desactivado."));
        LineOperationsInternal::rejectNegativeLines(db, {change.lineId});
        const TabOrder account = internal(m_store).editable(db, change.orderId);
        const OrderLine* found = nullptr;
        QList<OrderLine> extras;
        // One pass finds the line and its live extras. The pointer refers into account.lines, so
        // the account has to stay alive and unchanged while the line is in use.
        for (const OrderLine& line : account.lines) {
            if (line.id == change.lineId && !line.voided)
                found = &line;
            else if (extraOf(line, change.lineId))
                extras.append(line);
        }
        if (!found)
            refuse(QStringLiteral("El artículo ya no está activo. Actualiza la cuenta."));
        const OrderLine& line = *found;
        // The maps are compared whole. If the caller saw the line with 2 and an extra with 2, and
        // the extra has been voided since, the map built here holds just the line and the change
        // is refused.
        if (change.expectedQuantities) {
            QMap<QString, qint64> seen{{line.id, line.quantity}};
            for (const OrderLine& extra : extras)
                seen.insert(extra.id, extra.quantity);
            if (seen != *change.expectedQuantities)
                refuse(QStringLiteral(
                    "El artículo o sus extras han cambiado. Actualiza la cuenta antes de corregirlos."));
        }

        // A new quantity becomes a difference, so both forms share the rest: 5 on a line of 3
        // gives +2, and 1 gives −2.
        const qint64 difference = change.delta ? *change.delta : *change.quantity - line.quantity;
        // Testing change.delta asks whether it was given, not whether it is nonzero. A difference
        // of 0 is refused, while a new quantity equal to the current one succeeds without writing
        // to the line or the audit.
        if (difference == 0) {
            if (change.delta)
                refuse(kBadUnits);
            return compactJson(Json{{"receipt", nullptr}});
        }
        // Zero is accepted and takes the whole row away.
        const qint64 remaining = line.quantity + difference;
        if (remaining < 0 || remaining > kMaxUnits)
            refuse(kBadUnits);

        QString detail;
        if (difference < 0) {
            const qint64 units = -difference;
            options.guardLineRemoval(/*reachesSent=*/false, authorization);
            const QList<Removal> set = removalSet(line, extras, units, change.removedExtras);
            qint64 removed = 0;
            QStringList parts;
            // The whole set is checked before a row is touched, so a refused extra leaves the main
            // line intact as well. Units sent to the kitchen are the floor: a line of 5 with 3
            // sent can lose 2, not 3.
            for (const Removal& member : set) {
                if (member.line.negative() || member.line.quantity - member.units < member.line.kitchenSent())
                    refuse(QStringLiteral(
                        "Hay artículos o extras enviados a cocina. Usa Anular con motivo; no se "
                        "ha retirado nada."));
                removed += member.line.removedTotal(member.units);
                parts.append(QStringLiteral("-") + QString::number(member.units) + QStringLiteral(" x ") +
                             member.line.name);
            }
            // With a total of 3000 cents and 2500 paid, taking off 500 passes and leaves exactly
            // what was paid, which lets finishReduction close the account. Taking off 600 is
            // refused.
            if (account.total() - removed < account.paid)
                refuse(QStringLiteral("No puedes reducir la cuenta por debajo de lo cobrado. Hace falta una "
                                      "devolución. No se ha retirado nada."));
            for (const Removal& member : set)
                QuantityOperationsInternal::removeUnsentQuantity(db, member.line, member.units);
            detail = parts.join(QStringLiteral(" · ")) + QStringLiteral(" · ") + money(removed) +
                     QStringLiteral(" · corrección conjunta");
        } else {
            // An empty selection is tolerated when adding. Units added here go to the line itself
            // and its extras keep theirs, unlike a handheld's +1.
            if (change.removedExtras && !change.removedExtras->isEmpty())
                refuse(QStringLiteral("La selección de extras solo se usa al retirar unidades."));
            // The added units get a row of their own when they are served differently from the
            // existing ones, or when a difference adds locally served units to a row that already
            // carries a round stamp. Otherwise the existing row grows.
            const bool newRound = line.servedLocally() != change.servedLocally ||
                                  (change.delta && change.servedLocally && line.roundStamped());
            if (newRound) {
                Json details = line.details;
                // The copied details describe how the old units were served and in which round,
                // which does not hold for the new ones.
                for (const char* key : {"servedLocally", "round", "roundAt", "roundBy", "roundClock",
                                        "localOrderedAt", "localOrderedBy"})
                    details.erase(key);
                // The reductions stay with the old units. The details are zeroed to agree with the
                // discount of 0 that the new row gets.
                details["discount"] = 0;
                details["invitation"] = 0;
                if (change.servedLocally) {
                    const LocalRequestStamp stamp = FloorOperations(m_store).localRequestStamp(account);
                    details["servedLocally"] = true;
                    details["localOrderedAt"] = stamp.localOrderedAt;
                    details["localOrderedBy"] = stamp.localOrderedBy;
                }
                // Product, price, VAT and the other columns are copied from the stored row.
                // Locally served units are inserted as already sent, so 2 new ones get sent 2;
                // other units get sent 0 and wait to be sent.
                sql::exec(
                    db,
                    "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                    "destination, note, voided, extraRound, details, course, seat, discount) "
                    "SELECT ?, orderId, productId, name, ?, ?, unitCents, vat, destination, note, voided, "
                    "?, ?, course, seat, 0 FROM lines WHERE id = ?",
                    newId(), difference, change.servedLocally ? difference : 0, account.partAmount ? 1 : 0,
                    compactJson(details), line.id);
            } else if (line.servedLocally()) {
                // On a locally served line sent follows the quantity, so going from 2 to 3 sets
                // both to 3 and leaves nothing waiting.
                sql::exec(db, "UPDATE lines SET quantity = ?, sent = ? WHERE id = ?", remaining, remaining,
                          line.id);
            } else {
                // The sent count is left alone, and that is what makes the new units pending: with
                // 2 of 2 sent, +1 gives 3 with 2 sent.
                sql::exec(db, "UPDATE lines SET quantity = ? WHERE id = ?", remaining, line.id);
            }
            detail = QStringLiteral("+") + QString::number(difference) + QStringLiteral(" x ") + line.name +
                     QStringLiteral(" · ") + money(difference * line.unitCents) + QStringLiteral(" · ") +
                     (change.servedLocally ? QStringLiteral("atendido en barra, sin comanda")
                                           : QStringLiteral("pendiente de enviar a preparación"));
        }
        scope.audit(QStringLiteral("quantityChanged"), change.orderId, detail);
        // Runs after the rows are rewritten because it reads the account again to decide whether
        // to close it. Additions skip it, so they do not close an account.
        if (difference < 0)
            issued = ReceiptOperationsInternal(m_store).finishReduction(db, change.orderId);
        return compactJson(Json{{"receipt", issued ? Json(issued->id) : Json(nullptr)}});
    });
    if (issued)
        return issued;
    // A repeat: the receipt the first call issued, as stored.
    const Json stored = parseJson(result);
    // A null receipt is the normal result of an addition, of a reduction that left the account
    // without a receipt, and of a quantity that was already right.
    const Json* receiptId = jsonField(stored, "receipt");
    if (!receiptId || !receiptId->is_string())
        return std::nullopt;
    const auto row = sql::row(internal(m_store).database(), "SELECT * FROM receipts WHERE id = ?",
                              toQString(receiptId->get<std::string>()));
    if (!row)
        return std::nullopt;
    return DocumentOperationsInternal(m_store).documentFromRow(*row);
}

// Checks nothing itself: the caller has to make sure that the units fit in the line and are
// unsent. The line must be as stored now, because the new values are worked out from it and
// overwrite the row.
void QuantityOperationsInternal::removeUnsentQuantity(SQLite::Database& transaction, const OrderLine& line,
                                                      qint64 units) {
    if (units == line.quantity) {
        sql::exec(transaction, "DELETE FROM lines WHERE id = ?", line.id);
        return;
    }
    const qint64 left = line.quantity - units;
    // The discount is divided between the units that leave and those that stay, in the column and
    // in the details alike. If the line has 300 cents and the share is 100, the row keeps 200.
    const qint64 share = discountShare(line, units);
    const Json kept = remainingDetails(line, portionDetails(line, share));
    // A locally served line keeps sent equal to its quantity, so 3 less 1 gives 2 and 2. On other
    // lines sent does not change, since the units taken were not among the sent ones.
    sql::exec(transaction, "UPDATE lines SET quantity = ?, sent = ?, discount = ?, details = ? WHERE id = ?",
              left, line.servedLocally() ? left : line.sent, line.discount - share, compactJson(kept),
              line.id);
}

} // namespace norvan
