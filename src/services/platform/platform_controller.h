#pragma once

#include "domain/json.h"
#include "services/handheld/pda_completion.h"
#include "services/platform/platform_gateway.h"
#include "services/platform/platform_identity.h"
#include "services/platform/platform_secret_store.h"
#include "services/platform/platform_update_installer.h"
#include "services/platform/platform_updates.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace norvan {

class PosStore;
class PlatformController;

using PlatformGatewayFactory = std::function<std::unique_ptr<PlatformGateway>(const PlatformIdentity&)>;
// One step of work the controller runs for another part of the link (the synchronisation cycle,
// a pass of the push relay).
using PlatformStep = std::function<QCoro::Task<void>(PlatformController&)>;

// What the owner reviews before the terminal joins an establishment.
struct PlatformPairReview {
    QString establishmentId;
    QString name;
    bool includeHistory = false;
};

// Answers true only when the owner confirms the review; may take as long as the owner needs.
using PlatformPairReviewer = std::function<QCoro::Task<bool>(PlatformPairReview)>;

// Whether a pairing offer {code, url, expiresAt} is one to show at `now` (milliseconds since the
// epoch, UTC): a 43-character code, the web application's pairing link for that code on `webHost`,
// and an expiry at most six minutes ahead. Other members are ignored.
bool validPlatformPair(const Json& offer, qint64 now, const QString& webHost);

// Said when the terminal's identity cannot be read: nothing is sent.
QString identityUnreadable();

// What the controller is made of besides its store. forStore fills in the program's own.
struct PlatformControllerParts {
    std::shared_ptr<PlatformSecretStore> secretStore;
    PlatformGatewayFactory gatewayFactory;
    // Key id → public key, for the update check; empty: the channel is off.
    PlatformKeys trustedUpdateKeys;
    // Where packages are downloaded from (none: the system's authorities) and the limits.
    QList<QSslCertificate> updateAuthorities;
    PlatformDownloadLimits downloadLimits;
    // The installer this program can start; none: updates are neither downloaded nor installed.
    std::optional<PlatformPackageKind> packageKind = runningPackageKind();
    // Whether a remote change may be applied now, and what to call after one was.
    std::function<bool()> canApplyRemoteChange;
    std::function<void()> onDataChanged;
    // The synchronisation cycle (run inside the action funnel) and a pass of the push relay;
    // none: nothing to do yet.
    PlatformStep cycle;
    PlatformStep pushPass;
    // The host of the maker's web application that a pairing offer must name; empty: none is valid.
    QString webHost;
    std::chrono::milliseconds syncInterval{30'000};
    std::chrono::milliseconds pushInterval{5'000};
};

// The terminal's online account: its identity, its gateway, the link's state in one status line,
// the owner's actions one at a time, and the background synchronisation. Everything runs on the
// event loop; listeners of `changed` redraw. Failures of actions become `message`, never throws.
class PlatformController : public QObject {
    Q_OBJECT
public:
    PlatformController(PosStore& store, PlatformControllerParts parts);
    ~PlatformController() override;

    // The controller of the open store, its identity under `identityFolder` (the user's own when
    // empty). Fails with PosException when the folder is unknown or the instance id unusable;
    // nothing is read, written or sent until initialise.
    static std::unique_ptr<PlatformController> forStore(PosStore& store,
                                                        std::function<bool()> canApplyRemoteChange,
                                                        std::function<void()> onDataChanged,
                                                        QString identityFolder = {});

    QCoro::Task<void> initialise();
    // One synchronisation cycle through the funnel; a second call while one runs waits for it.
    QCoro::Task<void> synchronize();
    // One pass of the push relay, independent of `busy`.
    QCoro::Task<void> flushServicePush();
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    // The owner asks the account service for a pairing offer for this terminal, named `name`.
    QCoro::Task<void> createPair(QString name);
    // Once approved on the phone and confirmed in the review: the database and the identity secret
    // join the establishment and synchronisation starts at once.
    QCoro::Task<void> finishPair(PlatformPairReviewer review, bool includeHistory);
    // Final: waits for the work in flight, then closes the gateway.
    QCoro::Task<void> stop();
    // Final, without waiting; listeners are dropped.
    void dispose();

    // The funnel of the owner's actions: one at a time, none once stopped; a failure becomes
    // `message`.
    QCoro::Task<void> action(std::function<QCoro::Task<void>()> work);

    const QString& status() const { return m_status; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<QString>& establishmentName() const { return m_establishmentName; }
    // The pairing offer shown, as the service gave it.
    const std::optional<Json>& pairing() const { return m_pairing; }
    // The push relay's state, and the earliest moment of its next pass (none: at once).
    const std::optional<QString>& pushStatus() const { return m_pushStatus; }
    const std::optional<QDateTime>& pushRetryAt() const { return m_pushRetryAt; }
    // The end of the last complete synchronisation, local time.
    const std::optional<QDateTime>& lastSync() const { return m_lastSync; }
    bool initialised() const { return m_initialised; }
    bool busy() const { return m_busy; }
    bool stopped() const { return m_stopped; }
    bool paused() const { return m_paused; }
    // The secret names an establishment.
    bool linked() const;
    std::optional<QString> establishmentId() const;
    std::optional<QString> identityFingerprint() const;
    const std::optional<PlatformIdentity>& identity() const { return m_identity; }
    PlatformGateway* gateway() const { return m_gateway.get(); }
    PosStore& store() const { return m_store; }
    const PlatformControllerParts& parts() const { return m_parts; }
    // For the steps: the status line, the sentence under it, the end of a complete cycle and the
    // push relay's state.
    void setStatus(QString status);
    void setMessage(std::optional<QString> message) { m_message = std::move(message); }
    void setLastSync(QDateTime at) { m_lastSync = std::move(at); }
    void setPushState(std::optional<QString> status, std::optional<QDateTime> retryAt);

    // --- Updates -----------------------------------------------------------------------------
    // The owner looks for a release; its package found on disk makes it ready at once.
    QCoro::Task<void> checkUpdates();
    // Once per controller; later calls wait for the first. Only reports, never fails its caller.
    QCoro::Task<void> checkStartupUpdates();
    QCoro::Task<void> downloadUpdate();
    QCoro::Task<void> restoreDownloadedUpdate();
    bool updateReadyToInstall() const;
    const std::optional<VerifiedPlatformUpdate>& availableUpdate() const { return m_availableUpdate; }
    const std::optional<QString>& downloadedFile() const { return m_downloadedFile; }
    const std::optional<VerifiedPlatformUpdate>& downloadedUpdate() const { return m_downloadedUpdate; }
    const std::optional<double>& downloadProgress() const { return m_downloadProgress; }
    const std::optional<QString>& updateStatus() const { return m_updateStatus; }
    const std::optional<QString>& startupUpdateNote() const { return m_startupUpdateNote; }
    QString updateFolder() const;

Q_SIGNALS:
    void changed();

private:
    struct UpdateLookup;
    QCoro::Task<std::optional<VerifiedPlatformUpdate>> lookupUpdate();
    QCoro::Task<std::optional<VerifiedPlatformUpdate>> readUpdate();
    QCoro::Task<void> runLookup(std::shared_ptr<UpdateLookup> lookup);
    QCoro::Task<void> restoreDownloaded();
    QCoro::Task<void> startupCheck();
    PlatformUpdateVerifier updateVerifier() const;

    void notify();
    void startTimers();
    // The owner of the pairing step still acts, with the same rights when a key is given.
    void requireSameOwner(const QString& ownerId,
                          const std::optional<QString>& accessKey = std::nullopt) const;
    QCoro::Task<void> backgroundSync();
    QCoro::Task<void> runCycle();
    // Runs `work` as the one running piece of its kind; a call while one runs waits for it.
    QCoro::Task<void> single(std::optional<PdaCompletion> PlatformController::*running,
                             std::function<QCoro::Task<void>()> work);

    PosStore& m_store;
    PlatformControllerParts m_parts;
    Json m_secret;
    std::optional<PlatformIdentity> m_identity;
    std::unique_ptr<PlatformGateway> m_gateway;
    std::optional<QString> m_message;
    QString m_status;
    std::optional<QString> m_establishmentName;
    std::optional<Json> m_pairing;
    std::optional<QString> m_pushStatus;
    std::optional<QDateTime> m_pushRetryAt;
    std::optional<QDateTime> m_lastSync;
    bool m_initialised = false;
    bool m_busy = false;
    bool m_stopped = false;
    bool m_paused = false;
    bool m_disposed = false;
    std::unique_ptr<QTimer> m_syncTimer;
    std::unique_ptr<QTimer> m_pushTimer;
    std::optional<PdaCompletion> m_runningPush;
    std::optional<PdaCompletion> m_runningSync;
    std::optional<PdaCompletion> m_runningBackgroundSync;
    std::shared_ptr<PdaCompletion> m_runningAction;

    std::optional<VerifiedPlatformUpdate> m_availableUpdate;
    std::optional<QString> m_downloadedFile;
    std::optional<VerifiedPlatformUpdate> m_downloadedUpdate;
    std::optional<double> m_downloadProgress;
    std::optional<QString> m_updateStatus;
    std::optional<QString> m_startupUpdateNote;
    std::optional<PdaCompletion> m_startupUpdateCheck;
    std::shared_ptr<UpdateLookup> m_updateLookup;
};

} // namespace norvan
