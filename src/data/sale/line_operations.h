#pragma once

#include "data/store/sqlite_fwd.h"
#include "data/store/staff_permission_keys.h"
#include "domain/tab_order.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace norvan {

class PosStore;

// Putting lines on an open account and changing their texts. A change of units already sent tells
// their kitchen or bar in the same transaction.
class LineOperations {
public:
    explicit LineOperations(PosStore& store) : m_store(store) {}

    // One unit of a product without options.
    void addProduct(const QString& orderId, const QString& productId);
    // Units of a product taken back as a negative line, born sent; closes the account into a
    // receipt when nothing is left to pay.
    void addNegativeUnits(const QString& orderId, const QString& productId, const QString& reason,
                          const QString& operationId, const std::optional<QString>& formatId, qint64 units,
                          const OneOffAuthorization* authorization = nullptr);
    // A product made on the spot with one price for each built-in tariff ("barra", "salon",
    // "terraza").
    void saveProduct(const QString& family, const QString& name, const QHash<QString, qint64>& prices,
                     qint64 vat, const OneOffAuthorization* authorization = nullptr);
    void changeLineName(const QString& orderId, const QString& lineId, const QString& name);
    void changeLineNote(const QString& orderId, const QString& lineId, const QString& note,
                        const std::optional<QString>& operationId = std::nullopt);

    // Inside the caller's transaction: refuses when any of the lines is negative (such a line can
    // only be removed). Ids without a row are passed over.
    static void rejectNegativeLines(SQLite::Database& transaction, const QStringList& lineIds);

private:
    // Inside the transaction: one notice per destination of the line, first seen first, for units
    // a kitchen or bar already has.
    void queueNotices(SQLite::Database& transaction, const TabOrder& account, const OrderLine& line,
                      bool voided, const QStringList& rows);

    PosStore& m_store;
};

} // namespace norvan
