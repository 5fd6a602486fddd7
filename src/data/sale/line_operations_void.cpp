// Units taken off a line with a reason, sent or not.
#include "data/cash/cash_operations_internal.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/sale/line_operations_internal.h"
#include "data/settings/tpv_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/printing/comanda_text.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/sale/refund_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/platform_sentences.h"

#include <algorithm>

namespace norvan {

namespace {

Json optionalCents(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}

QStringList voidNoticeRows(const OrderLine& line, qint64 sentUnits, const QStringList& extraRows,
                           const QString& reason) {
    QStringList rows{QStringLiteral("PASE ") + QString::number(line.course)};
    if (sentUnits > 0) {
        rows.append(QString::number(sentUnits) + QStringLiteral(" x ") + ticketLine(line.name));
        rows.append(extraRows);
    } else {
        // Only sent extras of dishes that never left: each names its dish.
        for (const QString& extra : extraRows)
            rows.append(extra + QStringLiteral(" · ") + ticketLine(line.name));
    }
    if (const QString options = line.optionsText(); !options.isEmpty())
        rows.append(QStringLiteral("OPCIONES: ") + ticketLine(options));
    if (!line.note.isEmpty())
        rows.append(QStringLiteral("NOTA: ") + ticketLine(line.note));
    if (const QStringList allergens = line.allergens(); !allergens.isEmpty())
        rows.append(QStringLiteral("ALÉRGENOS: ") + allergens.join(QStringLiteral(", ")));
    rows.append(ticketLine(reason));
    return rows;
}

struct Removal {
    OrderLine line;
    qint64 units = 0;
    qint64 sent = 0; // of those units, the ones already sent to preparation
};

// The sent units among `units` taken from a line: those of the scope first, so an unsent void
// reaches sent units only when the unsent ones run out.
qint64 sentTaken(const OrderLine& line, qint64 units, RemovalScope scope) {
    if (scope == RemovalScope::unsent)
        return std::max<qint64>(0, units - (line.quantity - line.sent));
    return std::min(units, line.sent);
}

// The line's units and those of its live extras that go with them: every unit of an extra when the
// whole line goes, else the extra's units per unit of the line when it has as many on each. An
// extra on only some units stays. An extra goes with its dish whatever was sent of it: one added
// after the dish was sent would otherwise stay charged on a voided dish.
QList<Removal> removalSet(const TabOrder& account, const OrderLine& line, qint64 units, RemovalScope scope) {
    QList<Removal> set{{line, units, scope == RemovalScope::unsent ? 0 : std::min(units, line.sent)}};
    for (const OrderLine& extra : account.lines) {
        const Json* parent = jsonField(extra.details, "modifierOf");
        if (extra.voided || !parent || !parent->is_string() ||
            toQString(parent->get<std::string>()) != line.id)
            continue;
        const qint64 share = extraShare(line, extra, units).value_or(0);
        if (share > 0)
            set.append({extra, share, sentTaken(extra, share, scope)});
    }
    return set;
}

struct Outcome {
    std::optional<Receipt> receipt;
    bool replayed = false;
};

} // namespace

std::optional<Receipt> LineOperations::voidLine(const LineRemoval& removal,
                                                const OneOffAuthorization* authorization) {
    const QString reason = removal.reason.trimmed();
    const Json request = {{"kind", "lineRemoval"},
                          {"order", removal.orderId},
                          {"line", removal.lineId},
                          {"reason", reason},
                          {"units", removal.units},
                          {"scope", removalScopeName(removal.scope)},
                          {"expectedTotal", optionalCents(removal.expectedTotal)},
                          {"expectedPending", optionalCents(removal.expectedPending)},
                          {"expectedQuantity", optionalCents(removal.expectedQuantity)},
                          {"expectedSent", optionalCents(removal.expectedSent)}};
    // Journaled by hand: on a handheld store the device is checked before a repeat is answered.
    WriteRules rules;
    rules.authorization = authorization;
    rules.sessionCheck = WriteRules::SessionCheck::person;
    rules.sessionChanged = QStringLiteral("La sesión cambió mientras se guardaba el cobro. No se ha guardado "
                                          "nada: revisa la cuenta y vuelve a cobrar.");

    const Outcome outcome = m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        const QString operationId = removal.operationId.value_or(QString());
        const bool handheldStore = m_store.session().handheld;
        const bool fromHandheld = handheldStore || operationId.startsWith(QStringLiteral("pda:"));
        if (fromHandheld) {
            // A handheld's store checks the device before a repeat is answered; elsewhere a "pda:"
            // id is refused by the journal below.
            if (handheldStore)
                internal(m_store).requireHandheldActor(db, scope.actor(), operationId);
            TpvOperationsInternal(m_store).loadTpvConfig(db);
        }
        if (removal.operationId && internal(m_store).replayService(db, operationId, compactJson(request)))
            return Outcome{.receipt = std::nullopt, .replayed = true};

        const TabOrder account = internal(m_store).editable(db, removal.orderId);
        const auto found =
            std::find_if(account.lines.cbegin(), account.lines.cend(),
                         [&](const OrderLine& l) { return l.id == removal.lineId && !l.voided; });
        if (found == account.lines.cend())
            refuse(QStringLiteral("El artículo ya no está en la cuenta. Actualízala."));
        const OrderLine& line = *found;
        if (fromHandheld && (removal.scope == RemovalScope::all || !removal.expectedTotal ||
                             !removal.expectedPending || !removal.expectedQuantity || !removal.expectedSent))
            refuse(QStringLiteral("Datos de corrección incompletos. Actualiza el comandero."));
        if ((removal.expectedTotal && *removal.expectedTotal != account.total()) ||
            (removal.expectedPending && *removal.expectedPending != account.pending()) ||
            (removal.expectedQuantity && *removal.expectedQuantity != line.quantity) ||
            (removal.expectedSent && *removal.expectedSent != line.sent))
            refuse(QStringLiteral("La cuenta ha cambiado. Actualízala antes de quitar unidades."));
        const qint64 units = removal.units;
        const bool validUnits = units >= 1 && units <= line.removableUnits(removal.scope);
        const QList<Removal> members =
            validUnits ? removalSet(account, line, units, removal.scope) : QList<Removal>();
        const bool reachesSent =
            removal.scope != RemovalScope::unsent ||
            std::any_of(members.cbegin(), members.cend(), [](const Removal& m) { return m.sent > 0; });
        if (reachesSent)
            m_store.requirePermission(permission::voidSent, authorization);
        TpvOperations(m_store).guardLineRemoval(reachesSent, authorization);
        if (reason.isEmpty() || !validUnits)
            refuse(QStringLiteral("Indica un motivo de anulación."));

        qint64 removed = 0;
        for (const Removal& member : members)
            removed += member.line.removedTotal(member.units);
        const qint64 newTotal = account.total() - removed;
        if (fromHandheld && account.paid > 0 && newTotal <= account.paid)
            refuse(platformSentence(PlatformSentence::handheldVoidFinishOnTerminal));
        if (newTotal < 0)
            refuse(
                QStringLiteral("Quita primero el ajuste negativo: la cuenta no puede quedar en negativo."));
        if (account.paid > 0 && newTotal < account.paid) {
            if (!removal.refundMethod || !removal.refundOperationId)
                refuse(
                    QStringLiteral("No puedes anular por debajo de lo cobrado. Hace falta una devolución."));
            RefundOperationsInternal(m_store).refundAdvance(db, account, line, account.paid - newTotal,
                                                            *removal.refundMethod, removal.reason,
                                                            *removal.refundOperationId, authorization);
        }

        // The stock triggers give back only the units that never reached preparation.
        db.exec("INSERT OR REPLACE INTO settings(key, value) VALUES ('stock.transientVoiding', '1')");
        qint64 sentUnits = 0;
        QStringList extraRows;
        for (const Removal& member : members) {
            const OrderLine& voided = member.line;
            const qint64 sent = member.sent;
            if (voided.id == line.id)
                sentUnits = sent;
            else if (sent > 0)
                extraRows.append(QStringLiteral("+ ") + QString::number(sent) + QStringLiteral(" x ") +
                                 ticketLine(voided.name));
            if (member.units == voided.quantity) {
                sql::exec(db, "UPDATE lines SET voided = 1 WHERE id = ?", voided.id);
                continue;
            }
            const qint64 share = discountShare(voided, member.units);
            const Json portion = portionDetails(voided, share);
            sql::exec(db, "UPDATE lines SET quantity = ?, sent = ?, discount = ?, details = ? WHERE id = ?",
                      voided.quantity - member.units, voided.sent - sent, voided.discount - share,
                      compactJson(remainingDetails(voided, portion)), voided.id);
            const QString copy = newId();
            sql::exec(db,
                      "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                      "destination, note, voided, extraRound, details, course, seat, discount) "
                      "SELECT ?, orderId, productId, name, ?, ?, unitCents, vat, destination, note, 1, "
                      "extraRound, ?, course, seat, ? FROM lines WHERE id = ?",
                      copy, member.units, sent, compactJson(portion), share, voided.id);
            PrintJobOperationsInternal::carryLines(db, voided.id, copy, sent);
        }
        if ((sentUnits > 0 || !extraRows.isEmpty()) && line.kitchenSent() > 0 && !line.negative())
            LineOperationsInternal(m_store).queueNotices(db, account, line, /*voided=*/true,
                                                         voidNoticeRows(line, sentUnits, extraRows, reason));
        scope.audit(QStringLiteral("lineVoided"), removal.orderId,
                    QString::number(units) + QStringLiteral(" x ") + line.name + QStringLiteral(": ") +
                        reason);
        // Who let it happen stays on the event, never on the line: a line's details reach the receipt.
        if (!line.negative())
            CashOperationsInternal(m_store).serviceEvent(db, removal.orderId, QStringLiteral("void"), removed,
                                                         reason, authorisedBy(authorization));
        if (removal.operationId)
            internal(m_store).saveService(db, operationId, compactJson(request), removal.orderId);
        return Outcome{.receipt = ReceiptOperationsInternal(m_store).finishReduction(db, removal.orderId),
                       .replayed = false};
    });
    if (!outcome.replayed && removal.onNewRemoval)
        removal.onNewRemoval();
    return outcome.receipt;
}

} // namespace norvan
