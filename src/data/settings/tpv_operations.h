#pragma once

#include "data/store/pos_store.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/staff_role.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace norvan {

struct PaymentSend;

// The terminal configuration of one store object: the options, the print templates, the sale
// actions and the quick modifiers, read from one cached map and written through the owner.
class TpvOperations {
public:
    explicit TpvOperations(PosStore& store) : m_store(store) {}

    // Every option's default, both template defaults and no quick modifiers.
    static Json tpvDefaults();

    // Rebuilds the map from the "tpv." settings (through the open transaction when given), makes it
    // the store's cache, refreshes the two per-person access sets and announces the reload.
    // Unreadable stored values read as their defaults; nothing is written.
    Json loadTpvConfig();

    // Synchronous readers of the cached map; defaults until the store has loaded once.
    Json tpv() const;
    QString tpvText(const QString& key) const;
    bool tpvBool(const QString& key) const;  // only the flag true
    qint64 tpvInt(const QString& key) const; // 0 when absent; throws std::logic_error for a non-integer

    // Owner only. An unchanged value writes, audits and announces nothing.
    void setTpvOption(const QString& key, const Json& value);

    using ActorGetter = std::function<Employee()>;
    // The one writer of a "tpv." row: the getter must give the same employee before and after the
    // write, inside the transaction; the map is reloaded after the commit.
    void saveTpvSetting(const QString& key, const QString& value, const QString& detail,
                        const ActorGetter& actor, std::optional<Employee> who = {});

    // --- Templates, sale actions and quick modifiers -------------------------------------------
    // "ticket" or, for any other kind, the preparation-ticket template.
    Json tpvTemplate(const QString& kind) const;
    // The preparation-ticket defaults overlaid with the given fields, each checked.
    static Json validTemplate(const Json& fields);
    static bool validSaleActions(const Json& value);
    QStringList saleActionsFor(bool bar) const;
    void saveSaleActions(const QStringList& bar, const QStringList& tables);
    // The product's and the family's modifiers, else the destination's, else the built-in ones.
    Json quickModifiersFor(const QString& destination, const QString& familyId,
                           const QString& productId) const;
    // An empty list removes the scope.
    void saveQuickModifiers(const QString& scope, const Json& modifiers);

    // --- Sale option guards: the owner's restrictions, met by every caller alike ------------------
    // Refuses a payment that leaves unsent what it was its to send (see `paymentSend`).
    void guardCheckout(const PaymentSend& send) const;
    // `reachesSent`: the removal takes units that already went to preparation.
    void guardLineRemoval(bool reachesSent, const OneOffAuthorization* authorization = nullptr) const;
    void guardTableChange(const OneOffAuthorization* authorization = nullptr) const;
    void guardPriceChange() const;
    void guardCancelOrder() const;

    // Access modes and service PIN
    bool ownerManagerAccess(const Employee& employee) const;
    bool localPinless(const Employee& employee) const;
    QString employeeAccessMode(const Employee& employee) const;
    QString accessMode(StaffRole role) const;
    void setOwnerManagerAccess(const QString& employeeId, bool enabled);
    void setLocalPinlessManager(const QString& employeeId, bool enabled);
    QCoro::Task<void> setServicePin(QString employeeId, QString pin);
    QString employeeDisplayName(const Employee& employee, bool includeService = false) const;

private:
    void setLocalPinless(const QString& employeeId, bool enabled, StaffRole role);

    bool loaded() const;
    // A store that never loaded would compare and merge against defaults instead of what is stored.
    void ensureLoaded();
    const Json& config() const;
    const Json* configValue(const QString& key) const;

    PosStore& m_store;
};

} // namespace norvan
