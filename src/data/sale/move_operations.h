#pragma once

#include "data/sale/split_operations.h"

#include <QString>
#include <optional>

namespace norvan {

class PosStore;
struct OneOffAuthorization;

// Floor-level moves of an open account: to another table, with a table more or less, and units
// passed to another open account. Each is journaled under the caller's operation id.
class MoveOperations {
public:
    explicit MoveOperations(PosStore& store) : m_store(store) {}

    // Puts the whole account on a free active table, releasing every table it held. With
    // `useDestinationTariff` the following items take the table's tariff; the lines already there
    // keep their prices and the tariff they were sold at. Without an id a fresh one is drawn.
    void transferOrder(const QString& orderId, const QString& tableId, bool useDestinationTariff,
                       const std::optional<QString>& operationId = std::nullopt,
                       const OneOffAuthorization* authorization = nullptr);
    // Attaches a free active table to the account.
    void joinTable(const QString& orderId, const QString& tableId, const QString& operationId);
    // Detaches one of the account's tables; it keeps at least one.
    void separateTable(const QString& orderId, const QString& tableId, const QString& operationId);
    // Passes the chosen units to another open account at the prices they were sold at; the
    // source closes when what it paid now covers it, or goes when nothing of it is left.
    // A dish's extras go with it in proportion; one that sits on only some of its units goes as
    // the selection says.
    void moveUnits(const QString& sourceId, const QString& targetId, const UnitSelection& selection,
                   const QString& operationId, const OneOffAuthorization* authorization = nullptr);
    // As `moveUnits`, to a free active table: its account opens with the units in the same write.
    // Answers the new account's id.
    QString moveUnitsToTable(const QString& sourceId, const QString& tableId, const UnitSelection& selection,
                             const QString& operationId, const OneOffAuthorization* authorization = nullptr);

private:
    // Exactly one of the target account and the free table is given.
    QString passUnits(const QString& sourceId, const std::optional<QString>& targetId,
                      const std::optional<QString>& tableId, const UnitSelection& selection,
                      const QString& operationId, const OneOffAuthorization* authorization);

    PosStore& m_store;
};

} // namespace norvan
