#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace norvan {

struct OneOffAuthorization;

class PosStore;

// Units of one line chosen to leave its account.
struct UnitCount {
    QString lineId;
    qint64 units = 0;

    bool operator==(const UnitCount&) const = default;
};

// In the caller's order: the lines are divided, and land on the other account, in this order.
using UnitSelection = QList<UnitCount>;

// Sharing a bill among guests: units split off into an account of their own, or the pending
// amount charged in equal parts on the same account. Money already collected stays where it was
// paid.
class SplitOperations {
public:
    explicit SplitOperations(PosStore& store) : m_store(store) {}

    // Moves the chosen units into a new open account and returns its id. The operation id keys
    // the split: the same selection again returns the same account, another one is refused.
    QString splitUnits(const QString& orderId, const UnitSelection& selection, const QString& operationId,
                       qint64 guestsTransferred = 0);
    // Everything of one seat, with one guest, split off as above.
    QString splitSeat(const QString& orderId, qint64 seat, const QString& operationId);
    // Divides what is still pending into 2 to 50 parts charged one after another; the same
    // number again changes nothing.
    void planEqualParts(const QString& orderId, qint64 parts);
    // Drops a plan while none of its parts is paid; it can never be made again.
    void cancelEqualPlan(const QString& orderId, const QString& reason,
                         const OneOffAuthorization* authorization = nullptr);
    // Why the plan cannot be dropped as it stands (a part paid, no plan), read before anyone is
    // asked for a reason or an authorisation; none when it can.
    std::optional<QString> cancelPlanRefusal(const QString& orderId);

private:
    PosStore& m_store;
};

} // namespace norvan
