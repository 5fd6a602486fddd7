// A handheld's +1 and −1: a unit of a line moves with the extras on it, and sent units never do.
#include "data/catalogue/personal_service_internal.h"
#include "data/sale/quantity_operations_internal.h"
#include "data/settings/tpv_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/sale/receipt_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/pda_order_revision.h"

#include <algorithm>

namespace norvan {

namespace {

// Applies to each member of the group, extras included, when units are added to existing rows.
constexpr qint64 kMaxUnits = 999;

// Units here are those that go with a single unit of the main line, not the quantity of the row.
struct GroupMember {
    OrderLine line;
    qint64 units = 0;
};

// One unit of the line and the units of each extra that sit on it; the line comes first.
QList<GroupMember> unitGroup(const TabOrder& account, const QString& lineId) {
    // Voided lines are skipped, so a line voided in the meantime is refused just like one that
    // does not exist.
    const auto found = std::find_if(account.lines.cbegin(), account.lines.cend(),
                                    [&](const OrderLine& l) { return l.id == lineId && !l.voided; });
    // The end check must come first, since the other two read the line. An extra is refused as a
    // starting point because it moves through its main line.
    if (found == account.lines.cend() || found->negative() || found->isModifier())
        refuse(QStringLiteral("Corrige el artículo principal o usa Quitar."));
    QList<GroupMember> group{{*found, 1}};
    for (const OrderLine& extra : account.lines) {
        const Json* parent = jsonField(extra.details, "modifierOf");
        if (extra.voided || !parent || !parent->is_string() ||
            toQString(parent->get<std::string>()) != lineId)
            continue;
        // An extra without a share sits on some units only. This call has no parameter for
        // choosing which, so the whole change is refused.
        const std::optional<qint64> share = extraShare(*found, extra, 1);
        if (!share)
            refuse(QStringLiteral(
                "Hay extras en algunas unidades. Usa Quitar para elegirlos, o añade desde Carta."));
        group.append({extra, *share});
    }
    return group;
}

// Checks the whole group, then writes, then lets the account close if nothing is left to pay.
// Either the main unit and its extras leave together or nothing does.
void takeUnit(PosStore& store, SQLite::Database& db, const TabOrder& account,
              const QList<GroupMember>& group) {
    TpvOperations(store).guardLineRemoval(/*reachesSent=*/false);
    qint64 removed = 0;
    // With 3 units and 2 sent to the kitchen one can still go, and the next is refused. An extra
    // without enough unsent units stops the main line too.
    for (const GroupMember& member : group) {
        if (member.line.quantity - member.units < member.line.kitchenSent())
            refuse(QStringLiteral("Estas unidades están enviadas. Usa Anular con motivo."));
        removed += member.line.removedTotal(member.units);
    }
    // Landing exactly on the amount paid is allowed; going one cent below it is not.
    if (account.total() - removed < account.paid)
        refuse(QStringLiteral("La cuenta no puede quedar por debajo de lo cobrado."));
    for (const GroupMember& member : group)
        QuantityOperationsInternal::removeUnsentQuantity(db, member.line, member.units);
    // Reads the account again, so it has to follow the removals. It may issue a receipt, which is
    // not passed back to the handheld, or discard an empty account.
    ReceiptOperationsInternal(store).finishReduction(db, account.id);
}

void addUnit(PosStore& store, SQLite::Database& db, const QList<GroupMember>& group) {
    const OrderLine& line = group.first().line;
    // Looks at the product as it is now, not as it was when the line was ordered. A line without a
    // product matches no row and gets the same refusal. The products of the extras are not
    // consulted.
    const std::optional<QString> product =
        sql::text(db,
                  "SELECT p.id FROM lines l JOIN products p ON p.id = l.productId "
                  "WHERE l.id = ? AND p.active = 1 AND p.soldOut = 0",
                  line.id);
    if (!product)
        refuse(QStringLiteral("El artículo está agotado o retirado."));
    // The existing rows can grow if the main line has nothing sent and no member carries a
    // discount. An unsent, undiscounted line of 2 becomes 3; with one unit sent, it stays at 2 and
    // a new row of 1 is added.
    const bool inPlace =
        line.sent == 0 &&
        std::all_of(group.cbegin(), group.cend(), [](const GroupMember& m) { return m.line.discount == 0; });
    if (inPlace) {
        // The limit is checked for the whole group first, so an extra already at 999 stops the
        // change before the main line grows.
        for (const GroupMember& member : group) {
            if (member.line.quantity + member.units > kMaxUnits)
                refuse(QStringLiteral("Máximo 999 unidades por línea."));
        }
        for (const GroupMember& member : group)
            sql::exec(db, "UPDATE lines SET quantity = quantity + ? WHERE id = ?", member.units,
                      member.line.id);
    } else {
        // Sent or discounted units stay as they are: the new unit and its extras start a group of
        // their own, at full price and waiting to be sent.
        const QString mainId = newId();
        // Each member is copied from its own row. The main id is drawn before the loop because the
        // extras need it to point at their new parent.
        for (const GroupMember& member : group) {
            Json details = member.line.details;
            // Marks of serving, round and reductions belong to the old units. Everything else in
            // the details is kept for the new ones.
            for (const char* key : {"servedLocally", "round", "roundAt", "roundBy", "roundClock",
                                    "localOrderedAt", "localOrderedBy", "discount", "invitation"})
                details.erase(key);
            const bool main = member.line.id == line.id;
            // Without this the copied extras would still hang from the old line and count as
            // extras of its units.
            if (!main)
                details["modifierOf"] = mainId;
            sql::exec(db,
                      "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                      "destination, note, voided, extraRound, details, course, seat, discount) "
                      "SELECT ?, orderId, productId, name, ?, 0, unitCents, vat, destination, note, voided, "
                      "extraRound, ?, course, seat, 0 FROM lines WHERE id = ?",
                      main ? mainId : newId(), member.units, compactJson(details), member.line.id);
        }
    }
    PersonalServiceInternal(store).rememberServiceProduct(db, *product);
}

} // namespace

// Runs in one journaled write under the handheld's own operation id: load the account, compare its
// revision, gather the group, then take or add it. It returns nothing, so the handheld does not
// learn from it whether the account was closed.
void QuantityOperations::adjustPdaQuantity(const QString& orderId, const QString& lineId, qint64 delta,
                                           const QString& expectedRevision, const QString& operationId) {
    if (!m_store.session().handheld)
        refuse(QStringLiteral("Acceso exclusivo del comandero."));
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = Json{{"kind", "pdaQuantity"},
                         {"order", orderId},
                         {"line", lineId},
                         {"delta", delta},
                         {"expected", expectedRevision}};
    // On a handheld's store the journal checks the device and its employee before a repeat is answered.
    rules.sessionChanged = QStringLiteral("La sesión cambió.");
    // Larger steps are refused because the group is built for exactly one unit of the line.
    rules.validate = [delta] {
        if (delta != 1 && delta != -1)
            refuse(QStringLiteral("Usa +1 o −1."));
    };
    m_store.write(rules, [&](WriteScope& scope) -> QString {
        SQLite::Database& db = scope.db();
        // Another terminal may have changed the removal options since the handheld signed in.
        TpvOperationsInternal(m_store).loadTpvConfig(db);
        // The revision is worked out from the account read inside this transaction, and the same
        // account is then used for the change, so what was compared is what gets changed.
        const TabOrder account = internal(m_store).editable(db, orderId);
        if (pdaOrderRevision(account) != expectedRevision)
            refuse(QStringLiteral("La cuenta ha cambiado. Actualízala antes de corregir."));
        const QList<GroupMember> group = unitGroup(account, lineId);
        if (delta < 0)
            takeUnit(m_store, db, account, group);
        else
            addUnit(m_store, db, group);
        // The group holds copies of the lines, so the name is still there even if the last unit
        // was taken and its row deleted.
        scope.audit(QStringLiteral("pdaQuantityChanged"), orderId,
                    (delta > 0 ? QStringLiteral("+1 ") : QStringLiteral("−1 ")) + group.first().line.name +
                        QStringLiteral("; extras conjuntos; sin modificar enviados"));
        return orderId;
    });
}

} // namespace norvan
