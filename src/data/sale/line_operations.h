#pragma once

#include "data/store/staff_permission_keys.h"
#include "domain/receipt.h"
#include "domain/removal_scope.h"
#include "domain/tab_order.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

class PosStore;

// Units taken off a line with a reason: what the caller saw of the account (each figure is
// compared on its own when given), and the refund of an advance when the removal goes below
// what was paid.
struct LineRemoval {
    QString orderId{};
    QString lineId{};
    QString reason{};
    RemovalScope scope = RemovalScope::unsent;
    qint64 units = 1;
    std::optional<qint64> expectedTotal{};
    std::optional<qint64> expectedPending{};
    std::optional<qint64> expectedQuantity{};
    std::optional<qint64> expectedSent{};
    // Called once the removal is carried out, not when a repeated id replays it.
    std::function<void()> onNewRemoval{};
    // "pda:…" marks a handheld's request.
    std::optional<QString> operationId{};
    std::optional<QString> refundMethod{};
    std::optional<QString> refundOperationId{};
};

// Putting lines on an open account, changing their texts and taking their units off with a
// reason. A change of units already sent tells their kitchen or bar in the same transaction.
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
    // Returns the receipt when the removal closed the account.
    std::optional<Receipt> voidLine(const LineRemoval& removal,
                                    const OneOffAuthorization* authorization = nullptr);

private:
    PosStore& m_store;
};

} // namespace norvan
