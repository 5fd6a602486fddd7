// Moving accounts between tables and units between accounts; the division of a line is shared
// with splits.
#include "data/sale/move_operations.h"
#include "data/floor/floor_layout_operations_internal.h"
#include "data/printing/comanda_text.h"
#include "data/printing/print_job_operations_internal.h"
#include "data/sale/line_attribute_operations_internal.h"
#include "data/sale/move_operations_internal.h"
#include "data/settings/tpv_operations_internal.h"
#include "data/store/pos_store_internal.h"

#include "data/floor/floor_layout_operations.h"
#include "data/sale/line_operations_internal.h"
#include "data/sale/receipt_operations_internal.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/sql.h"
#include "data/store/staff_permission_keys.h"
#include "data/store/write_scope.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/money.h"
#include "domain/pos_exception.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace norvan {

namespace {

const QString kSessionChanged =
    QStringLiteral("La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");

WriteRules journaled(const QString& operationId, Json request,
                     const OneOffAuthorization* authorization = nullptr) {
    WriteRules rules;
    rules.operationId = operationId;
    rules.request = std::move(request);
    rules.authorization = authorization;
    rules.sessionChanged = kSessionChanged;
    return rules;
}

std::optional<Row> activeTable(SQLite::Database& db, const QString& tableId) {
    return sql::row(db, "SELECT * FROM diningTables WHERE id = ? AND active = 1", tableId);
}

} // namespace

bool MoveOperationsInternal::wellFormed(const UnitSelection& selection) {
    QSet<QString> seen;
    for (const UnitCount& entry : selection) {
        if (entry.units < 1 || seen.contains(entry.lineId))
            return false;
        seen.insert(entry.lineId);
    }
    return !selection.isEmpty();
}

Json MoveOperationsInternal::selectionJson(const UnitSelection& selection) {
    QMap<QString, qint64> sorted;
    for (const UnitCount& entry : selection)
        sorted.insert(entry.lineId, entry.units);
    Json object = Json::object();
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        object[it.key().toStdString()] = it.value();
    return object;
}

QList<LinePortion> MoveOperationsInternal::portions(SQLite::Database& transaction, const QString& orderId,
                                                    const UnitSelection& selection,
                                                    const QString& unavailable) {
    // In the order the lines were added to the source, whatever order they were chosen in: the target
    // takes them so, and its receipt lists them so.
    QList<std::pair<qint64, LinePortion>> found;
    for (const UnitCount& entry : selection) {
        const auto row = sql::row(
            transaction, "SELECT rowid AS added, * FROM lines WHERE id = ? AND orderId = ? AND voided = 0",
            entry.lineId, orderId);
        if (!row)
            throw PosException(unavailable);
        OrderLine line = OrderLine::fromRow(*row);
        if (entry.units > line.quantity)
            throw PosException(unavailable);
        found.append({rowInteger(*row, "added"), LinePortion{std::move(line), entry.units}});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<LinePortion> ordered;
    for (auto& [added, portion] : found)
        ordered.append(std::move(portion));
    return ordered;
}

qint64 MoveOperationsInternal::amount(const QList<LinePortion>& portions) {
    qint64 total = 0;
    for (const LinePortion& portion : portions)
        total += portion.units * portion.line.unitCents - discountShare(portion.line, portion.units);
    return total;
}

UnitSelection MoveOperationsInternal::withExtras(const TabOrder& source, const UnitSelection& selection) {
    QHash<QString, qint64> chosen;
    for (const UnitCount& entry : selection)
        chosen.insert(entry.lineId, entry.units);
    QHash<QString, const OrderLine*> live;
    for (const OrderLine& line : source.lines) {
        if (!line.voided)
            live.insert(line.id, &line);
    }
    UnitSelection with = selection;
    for (const OrderLine& extra : source.lines) {
        const std::optional<QString> parent = extra.modifierOf();
        if (extra.voided || !parent || !chosen.contains(*parent) || !live.contains(*parent))
            continue;
        const std::optional<qint64> share = extraShare(*live.value(*parent), extra, chosen.value(*parent));
        if (!share)
            continue;
        if (chosen.contains(extra.id)) {
            if (chosen.value(extra.id) != *share)
                refuse(QStringLiteral("Los extras van con su artículo en proporción. Revisa las unidades."));
        } else if (*share > 0) {
            with.append(UnitCount{extra.id, *share});
        }
    }
    return with;
}

QHash<QString, QString> MoveOperationsInternal::divideLines(SQLite::Database& transaction,
                                                            const QString& sourceId,
                                                            const QList<LinePortion>& portions,
                                                            const QString& targetId) {
    QHash<QString, QString> newIds;
    for (const LinePortion& portion : portions)
        newIds.insert(portion.line.id, newId());
    for (const LinePortion& portion : portions) {
        const std::optional<QString> parent = portion.line.modifierOf();
        const std::optional<QString> parentOnTarget =
            parent && newIds.contains(*parent) ? std::optional(newIds.value(*parent)) : std::nullopt;
        divideLine(transaction, portion.line, portion.units, targetId, newIds.value(portion.line.id),
                   parentOnTarget);
    }
    // Extras left behind by a parent that went whole no longer belong to anything here.
    for (const LinePortion& portion : portions) {
        if (portion.units == portion.line.quantity)
            sql::exec(transaction,
                      "UPDATE lines SET details = json_remove(details, '$.modifierOf') "
                      "WHERE orderId = ? AND json_extract(details, '$.modifierOf') = ?",
                      sourceId, portion.line.id);
    }
    return newIds;
}

void MoveOperationsInternal::followPaper(PosStore& store, SQLite::Database& transaction,
                                         const TabOrder& source, const QList<LinePortion>& portions,
                                         const QHash<QString, QString>& newLines, const QString& targetId,
                                         bool tell) {
    PrintJobOperationsInternal jobs(store);
    for (const QString& job : PrintJobOperationsInternal::pendingRoundJobs(transaction, newLines.values()))
        jobs.keepToOneAccount(transaction, job);
    if (!tell)
        return;
    // Whether the kitchen has the units is read from the lines, never from printed tickets' links:
    // those go once a ticket has printed. Sent units no ticket still to print carries are on paper;
    // a held course is on the hold list of a destination that was sent something.
    const QStringList sentTo = sentDestinations(source);
    const qint64 firstCourse = source.firstCourse();
    QStringList destinations;
    QHash<QString, QStringList> rows;
    QHash<QString, QList<PrintJobLine>> about;
    for (const LinePortion& portion : portions) {
        const OrderLine& line = portion.line;
        if (line.servedLocally())
            continue;
        const QString moved = newLines.value(line.id);
        const qint64 sent = std::min(line.sent, portion.units);
        const qint64 onPaper = sent - PrintJobOperationsInternal::unitsStillToPrint(transaction, moved);
        const qint64 held = line.course > firstCourse ? portion.units - sent : 0;
        for (const QString& destination : line.destinations()) {
            QStringList said;
            if (onPaper > 0) {
                said.append(QString::number(onPaper) + QStringLiteral(" x ") + ticketLine(line.name));
                about[destination].append({moved, onPaper});
            }
            if (held > 0 && sentTo.contains(destination))
                said.append(QStringLiteral("  EN ESPERA PASE ") + QString::number(line.course) +
                            QStringLiteral(": ") + QString::number(held) + QStringLiteral(" x ") +
                            ticketLine(line.name));
            if (said.isEmpty())
                continue;
            if (!destinations.contains(destination))
                destinations.append(destination);
            rows[destination].append(said);
        }
    }
    if (destinations.isEmpty())
        return;
    const std::optional<TabOrder> target = internal(store).order(transaction, targetId);
    if (!target)
        return;
    for (const QString& destination : destinations) {
        const QString text =
            (QStringList{noticeHeading(NoticeKind::modification, source.label)} + rows.value(destination) +
             QStringList{QStringLiteral("AHORA EN ") + ticketLine(target->label)} + accountCautions(*target))
                .join(QLatin1Char('\n'));
        jobs.enqueueNotice(transaction, destination, text, targetId, noticeKey(NoticeKind::modification),
                           about.value(destination));
    }
}

void MoveOperationsInternal::divideLine(SQLite::Database& transaction, const OrderLine& line, qint64 units,
                                        const QString& targetId, const QString& newLineId,
                                        const std::optional<QString>& modifierOf) {
    const qint64 movedSent = std::min(line.sent, units);
    const qint64 share = discountShare(line, units);
    Json portion = portionDetails(line, share);
    if (line.modifierOf()) {
        if (modifierOf)
            portion["modifierOf"] = *modifierOf;
        else
            portion.erase("modifierOf");
    }
    // Inserted before the source shrinks: both rows read the stored columns of the same line.
    LineOperationsInternal::carryRecipeReservation(transaction, line.id, newLineId);
    sql::exec(transaction,
              "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
              "note, voided, extraRound, details, course, seat, discount) "
              "SELECT ?, ?, productId, name, ?, ?, unitCents, vat, destination, note, voided, extraRound, ?, "
              "course, seat, ? FROM lines WHERE id = ?",
              newLineId, targetId, units, movedSent, compactJson(portion), share, line.id);
    PrintJobOperationsInternal::carryLines(transaction, line.id, newLineId, movedSent);
    if (units == line.quantity) {
        sql::exec(transaction, "DELETE FROM lines WHERE id = ?", line.id);
        return;
    }
    sql::exec(transaction, "UPDATE lines SET quantity = ?, sent = ?, discount = ?, details = ? WHERE id = ?",
              line.quantity - units, line.sent - movedSent, line.discount - share,
              compactJson(remainingDetails(line, portion)), line.id);
}

QString MoveOperationsInternal::joinedAllergy(const QString& kept, const QString& arriving) {
    const QChar separator(0x00B7);
    const auto key = [](const QString& part) { return part.simplified().toCaseFolded(); };
    QSet<QString> there;
    for (const QString& part : kept.split(separator))
        there.insert(key(part));
    QString joined = kept.trimmed();
    for (const QString& part : arriving.split(separator)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty() || there.contains(key(trimmed)))
            continue;
        there.insert(key(trimmed));
        joined += (joined.isEmpty() ? QString() : QStringLiteral(" · ")) + trimmed;
    }
    return joined;
}

void MoveOperationsInternal::carryAccountFacts(SQLite::Database& transaction, const QString& sourceId,
                                               const QString& targetId) {
    const char* const read = "SELECT allergy, notes, guests FROM orders WHERE id = ?";
    const auto source = sql::row(transaction, read, sourceId);
    const auto target = sql::row(transaction, read, targetId);
    if (!source || !target)
        return;
    const QString kept = rowText(*target, "allergy");
    if (const QString allergy = joinedAllergy(kept, rowText(*source, "allergy")); allergy != kept)
        sql::exec(transaction, "UPDATE orders SET allergy = ? WHERE id = ?", allergy, targetId);
    // A few units leave their guests and the table's notes behind; the whole account brings them.
    if (sql::integer(transaction, "SELECT 1 FROM lines WHERE orderId = ? AND voided = 0 LIMIT 1", sourceId))
        return;
    const QStringList held = TabOrder::notesFromColumn(target->value(QStringLiteral("notes")));
    QStringList notes = held;
    for (const QString& note : TabOrder::notesFromColumn(source->value(QStringLiteral("notes")))) {
        if (!notes.contains(note))
            notes.append(note);
    }
    if (notes != held) {
        Json stored = Json::array();
        for (const QString& note : notes)
            stored.push_back(note);
        sql::exec(transaction, "UPDATE orders SET notes = ? WHERE id = ?", compactJson(stored), targetId);
    }
    if (const qint64 guests = rowInteger(*source, "guests"); guests > 0) {
        sql::exec(transaction, "UPDATE orders SET guests = min(100, guests + ?) WHERE id = ?", guests,
                  targetId);
        sql::exec(transaction, "UPDATE orders SET guests = 0 WHERE id = ?", sourceId);
    }
}

void MoveOperations::transferOrder(const QString& orderId, const QString& tableId, bool useDestinationTariff,
                                   const std::optional<QString>& operationId,
                                   const OneOffAuthorization* authorization) {
    Json request{{"kind", "transfer"}, {"order", orderId}, {"table", tableId}, {"reprice", false}};
    if (useDestinationTariff)
        request["useDestinationTariff"] = true;
    const WriteRules rules = journaled(operationId.value_or(newId()), std::move(request), authorization);
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        TpvOperationsInternal(m_store).loadTpvConfig(db);
        const TabOrder account = internal(m_store).editable(db, orderId);
        internal(m_store).requireMovePermission(db, orderId, authorization);
        TpvOperations(m_store).guardTableChange(authorization);
        if (useDestinationTariff)
            m_store.requirePermission(permission::saleTariff, authorization);
        if (PosStoreInternal::tableHasOpenAccount(db, tableId))
            refuse(QStringLiteral("La mesa de destino ya está ocupada."));
        // An archived or unknown table is drawn by no floor view: the account would be lost there.
        const auto table = activeTable(db, tableId);
        if (!table)
            refuse(QStringLiteral("Mesa no disponible."));
        const TableTariff destination = FloorLayoutOperationsInternal::tableTariff(db, *table);
        if (useDestinationTariff)
            LineAttributeOperationsInternal(m_store).stampLineTariffs(db, account);
        sql::exec(db, "DELETE FROM orderTables WHERE orderId = ?", orderId);
        sql::exec(db, "INSERT INTO orderTables(orderId, tableId) VALUES (?, ?)", orderId, tableId);
        sql::exec(db, "UPDATE orders SET tableId = ?, label = ? WHERE id = ?", tableId,
                  rowText(*table, "name"), orderId);
        if (useDestinationTariff)
            sql::exec(db, "UPDATE orders SET tariffId = ?, tariff = ? WHERE id = ?", destination.tariffId,
                      tariffName(destination.tariff), orderId);
        scope.audit(QStringLiteral("orderTransferred"), orderId,
                    useDestinationTariff ? QStringLiteral("Precios conservados; siguientes consumiciones: ") +
                                               destination.tariffId
                                         : QStringLiteral("Se conserva la tarifa original y los precios"));
        return orderId;
    });
}

void MoveOperations::joinTable(const QString& orderId, const QString& tableId, const QString& operationId) {
    const WriteRules rules =
        journaled(operationId, Json{{"kind", "join"}, {"order", orderId}, {"table", tableId}});
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        if (!activeTable(db, tableId))
            refuse(QStringLiteral("Mesa no disponible."));
        if (sql::integer(
                db,
                "SELECT 1 FROM orders o WHERE o.status = 'open' AND o.id != ? AND (o.tableId = ? OR "
                "EXISTS (SELECT 1 FROM orderTables t WHERE t.orderId = o.id AND t.tableId = ?)) LIMIT 1",
                orderId, tableId, tableId))
            refuse(QStringLiteral("Traslada primero las unidades de la otra cuenta; no se mezclan cobros."));
        sql::exec(db, "INSERT OR IGNORE INTO orderTables(orderId, tableId) VALUES (?, ?)", orderId, tableId);
        scope.audit(QStringLiteral("tablesJoined"), orderId, QStringLiteral("Mesa ") + tableId);
        return orderId;
    });
}

void MoveOperations::separateTable(const QString& orderId, const QString& tableId,
                                   const QString& operationId) {
    const WriteRules rules =
        journaled(operationId, Json{{"kind", "separateTable"}, {"order", orderId}, {"table", tableId}});
    m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        internal(m_store).editable(db, orderId, /*allowPlan=*/true);
        if (sql::integer(db, "SELECT COUNT(*) FROM orderTables WHERE orderId = ?", orderId).value_or(0) < 2)
            refuse(QStringLiteral("La cuenta necesita conservar una mesa."));
        sql::exec(db, "DELETE FROM orderTables WHERE orderId = ? AND tableId = ?", orderId, tableId);
        sql::exec(db, "UPDATE orders SET tableId = NULL WHERE id = ? AND tableId = ?", orderId, tableId);
        scope.audit(QStringLiteral("tableSeparated"), orderId, tableId);
        return orderId;
    });
}

void MoveOperations::moveUnits(const QString& sourceId, const QString& targetId,
                               const UnitSelection& selection, const QString& operationId,
                               const OneOffAuthorization* authorization) {
    passUnits(sourceId, targetId, std::nullopt, selection, operationId, authorization);
}

QString MoveOperations::moveUnitsToTable(const QString& sourceId, const QString& tableId,
                                         const UnitSelection& selection, const QString& operationId,
                                         const OneOffAuthorization* authorization) {
    return passUnits(sourceId, std::nullopt, tableId, selection, operationId, authorization);
}

QString MoveOperations::passUnits(const QString& sourceId, const std::optional<QString>& targetId,
                                  const std::optional<QString>& tableId, const UnitSelection& selection,
                                  const QString& operationId, const OneOffAuthorization* authorization) {
    Json request{{"kind", "move"}, {"source", sourceId}};
    if (tableId)
        request["table"] = *tableId;
    else
        request["target"] = targetId.value_or(QString());
    request["selection"] = MoveOperationsInternal::selectionJson(selection);
    request["reprice"] = false;
    WriteRules rules = journaled(operationId, std::move(request), authorization);
    rules.validate = [&] {
        if (sourceId == targetId || !MoveOperationsInternal::wellFormed(selection))
            refuse(QStringLiteral("Elige otra cuenta y unidades."));
    };
    return m_store.write(rules, [&](WriteScope& scope) {
        SQLite::Database& db = scope.db();
        QStringList lineIds;
        for (const UnitCount& entry : selection)
            lineIds.append(entry.lineId);
        LineOperationsInternal::rejectNegativeLines(db, lineIds);
        PosStoreInternal store = internal(m_store);
        const TabOrder source = store.editable(db, sourceId);
        store.requireMovePermission(db, sourceId, authorization);
        LineAttributeOperationsInternal stamps(m_store);
        stamps.stampLineTariffs(db, source);
        QString destination;
        if (tableId) {
            // The floor showed it free; taken since, its account is someone else's.
            if (PosStoreInternal::tableHasOpenAccount(db, *tableId))
                refuse(QStringLiteral("La mesa de destino ya está ocupada."));
            if (!activeTable(db, *tableId))
                refuse(QStringLiteral("Mesa no disponible."));
            PosStore::OpenOrderRequest opening;
            opening.tableId = tableId;
            destination = store.openOrder(scope, opening, authorization);
        } else {
            destination = *targetId;
            const TabOrder target = store.editable(db, destination);
            store.requireMovePermission(db, destination, authorization);
            stamps.stampLineTariffs(db, target);
        }
        const QList<LinePortion> portions = MoveOperationsInternal::portions(
            db, sourceId, MoveOperationsInternal::withExtras(source, selection),
            QStringLiteral("Unidades no disponibles."));
        const qint64 moved = MoveOperationsInternal::amount(portions);
        if (source.total() - moved < source.paid)
            refuse(QStringLiteral("No puedes trasladar dinero ya cobrado; reduce la selección."));
        const QHash<QString, QString> newLines =
            MoveOperationsInternal::divideLines(db, sourceId, portions, destination);
        MoveOperationsInternal::carryAccountFacts(db, sourceId, destination);
        MoveOperationsInternal::followPaper(m_store, db, source, portions, newLines, destination, true);
        scope.audit(QStringLiteral("unitsMoved"), sourceId,
                    QStringLiteral("Destino ") + destination + QStringLiteral(" · ") + money(moved) +
                        QStringLiteral(" · tarifa conservada"));
        ReceiptOperationsInternal(m_store).finishReduction(db, sourceId);
        return destination;
    });
}

} // namespace norvan
