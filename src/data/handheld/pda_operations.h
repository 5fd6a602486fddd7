#pragma once

#include "data/store/pos_store.h"
#include "domain/employee.h"
#include "domain/json.h"
#include "domain/receipt.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace norvan {

// Device ids and handheld operation ids: 10 to 80 letters, digits, "_" and "-".
bool pdaIdentifier(const QString& text);

// One choice of the handheld's sign-in list.
struct PdaLoginChoice {
    QString id;
    QString name; // the alias, or the name when there is none
    bool pinless = false;

    bool operator==(const PdaLoginChoice&) const = default;
};

// A payment taken on a handheld, with what the handheld saw of the account.
struct PdaPaymentRequest {
    QString orderId{};
    // "pda:" + device + ":" + employee + ":" + the handheld's own id.
    QString operationId{};
    qint64 cash = 0;
    qint64 card = 0;
    qint64 bizum = 0;
    qint64 tendered = 0;
    qint64 expectedTotal = 0;
    qint64 expectedPending = 0;
    bool print = false;
    QString label{};
};

struct PdaPaymentResult {
    bool fresh = false;             // this call recorded the payment
    std::optional<Receipt> receipt; // when the account is paid in full
    qint64 sentUnits = 0;           // units the payment sent to preparation (on a repeat, the first call's)
};

// The paper of an account's preparation tickets.
struct PdaRoundPaper {
    QStringList unprinted;  // ids of the tickets left unprinted (failed, or of unknown outcome)
    bool submitted = false; // a ticket went to a printer that has not confirmed it
};

// The handheld link's part of the store: pairing records and server settings, the store object
// of each handheld with its sign-in and re-checks, and payments taken on a handheld.
class PdaOperations {
public:
    explicit PdaOperations(PosStore& store) : m_store(store) {}

    // --- Pairing and server settings (owner only unless said) ---------------------------------
    // Returns the new device key.
    QString pairPda(const QString& deviceId, const QString& label,
                    const QString& kind = QStringLiteral("waiter"));
    void revokePda(const QString& deviceId);
    // Every record, revoked ones too, in storage order and never with its key.
    QList<Json> pdaDevices();
    // The live record with its key, or none. Not restricted: the server reads it for each request.
    std::optional<Json> pdaDeviceSecret(const QString& deviceId);
    QString pdaPairingKey(const QString& deviceId);
    void savePdaStartup(const QString& address, bool enabled, int port);
    // Not restricted; an empty object when none is saved or it is unreadable.
    Json pdaStartupSettings();
    // Not restricted: the server records an automatic start with the settings it began from.
    void recordAutomaticPdaStart(const Json& settings);
    void setPdaPinless(const QString& employeeId, bool allowed);

    // --- The store object of a handheld ---------------------------------------------------------
    // A store on the same file sharing the terminal's PIN queue, flags and clocks, with the
    // handheld mark; nobody is signed in.
    static std::unique_ptr<PosStore> pdaSession(PosStore& terminal);
    // Another store of the same handheld carrying its signed-in state, for a background print.
    static std::unique_ptr<PosStore> pdaPreparationSession(PosStore& session);
    // A sign-in with the full PIN, or without one where the owner allowed it; runs in the PIN queue.
    QCoro::Task<Employee> loginPda(QString employeeId, QString pin);
    QList<PdaLoginChoice> pdaLoginChoices();
    // Before each request: the signed-in employee re-read and re-checked, the rules reloaded.
    void refreshPdaEmployee();

    // Audit rows of the handheld server: a start by the signed-in owner, a handheld sign-in on this
    // handheld's store.
    void recordPdaServerStart(const CapturedSession& owner, const QString& address, int port);
    void recordPdaLogin(const QString& deviceId);

    // --- Payment --------------------------------------------------------------------------------
    PdaPaymentResult payFromPda(const PdaPaymentRequest& request);
    // What a payment's answer, and its repeat, says of its round's paper, read from the queue.
    PdaRoundPaper roundPaper(const QString& orderId);

private:
    PosStore& m_store;
};

} // namespace norvan
