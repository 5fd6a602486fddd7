// Units that leave one account for another, shared by moves and splits.
#include "data/sale/move_operations_internal.h"

#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/json_fields.h"
#include "domain/line_division.h"
#include "domain/pos_exception.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace norvan {

namespace {

std::optional<QString> parentOf(const OrderLine& line) {
    const Json* parent = jsonField(line.details, "modifierOf");
    if (!parent || !parent->is_string())
        return std::nullopt;
    return toQString(parent->get<std::string>());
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
    QList<LinePortion> found;
    for (const UnitCount& entry : selection) {
        const auto row =
            sql::row(transaction, "SELECT * FROM lines WHERE id = ? AND orderId = ? AND voided = 0",
                     entry.lineId, orderId);
        if (!row)
            throw PosException(unavailable);
        OrderLine line = OrderLine::fromRow(*row);
        if (entry.units > line.quantity)
            throw PosException(unavailable);
        found.append({std::move(line), entry.units});
    }
    return found;
}

qint64 MoveOperationsInternal::amount(const QList<LinePortion>& portions) {
    qint64 total = 0;
    for (const LinePortion& portion : portions)
        total += portion.units * portion.line.unitCents - discountShare(portion.line, portion.units);
    return total;
}

void MoveOperationsInternal::divideLines(SQLite::Database& transaction, const QString& sourceId,
                                         const QList<LinePortion>& portions, const QString& targetId) {
    QHash<QString, QString> newIds;
    for (const LinePortion& portion : portions)
        newIds.insert(portion.line.id, newId());
    for (const LinePortion& portion : portions) {
        const std::optional<QString> parent = parentOf(portion.line);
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
}

void MoveOperationsInternal::divideLine(SQLite::Database& transaction, const OrderLine& line, qint64 units,
                                        const QString& targetId, const QString& newLineId,
                                        const std::optional<QString>& modifierOf) {
    const qint64 movedSent = std::min(line.sent, units);
    const qint64 share = discountShare(line, units);
    Json portion = portionDetails(line, share);
    if (parentOf(line)) {
        if (modifierOf)
            portion["modifierOf"] = *modifierOf;
        else
            portion.erase("modifierOf");
    }
    // Inserted before the source shrinks: both rows read the stored columns of the same line.
    sql::exec(transaction,
              "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, destination, "
              "note, voided, extraRound, details, course, seat, discount) "
              "SELECT ?, ?, productId, name, ?, ?, unitCents, vat, destination, note, voided, extraRound, ?, "
              "course, seat, ? FROM lines WHERE id = ?",
              newLineId, targetId, units, movedSent, compactJson(portion), share, line.id);
    if (units == line.quantity) {
        sql::exec(transaction, "DELETE FROM lines WHERE id = ?", line.id);
        return;
    }
    sql::exec(transaction, "UPDATE lines SET quantity = ?, sent = ?, discount = ?, details = ? WHERE id = ?",
              line.quantity - units, line.sent - movedSent, line.discount - share,
              compactJson(remainingDetails(line, portion)), line.id);
}

} // namespace norvan
