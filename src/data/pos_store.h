#pragma once

#include "data/pin_queue.h"
#include "data/tariff_rules.h"
#include "domain/clock.h"
#include "domain/employee.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <SQLiteCpp/Database.h>
#include <memory>
#include <optional>

namespace norvan {

// The one way to the terminal's database file: its connection, the signed-in session and the
// caches that operations share. Every data operation is a method of it or of an extension class
// that holds a PosStore&.
class PosStore {
public:
    // A store over an open connection; without a queue it starts one of its own.
    explicit PosStore(std::unique_ptr<SQLite::Database> database, std::shared_ptr<PinQueue> pinQueue = {});
    ~PosStore();
    PosStore(const PosStore&) = delete;
    PosStore& operator=(const PosStore&) = delete;

    // Opens (creating when absent) and upgrades the file, repairs work cut off by the last
    // shutdown and reads the session flags. On failure no connection stays open.
    static std::unique_ptr<PosStore> open(const QString& path, Clock clock = systemClock());

    void close();
    bool isOpen() const { return m_database != nullptr; }
    SQLite::Database& database();

    const std::optional<Employee>& actor() const { return m_actor; }
    // Setting the actor ends any owner-as-manager work.
    void setActor(std::optional<Employee> employee);

    bool ownerAsManager() const { return m_ownerAsManager; }
    void setOwnerAsManager(bool on) { m_ownerAsManager = on; }
    // A public demo is always in training.
    bool trainingMode() const { return m_trainingMode || m_publicDemo; }
    void setTrainingMode(bool on) { m_trainingMode = on; }
    bool publicDemo() const { return m_publicDemo; }
    void setPublicDemo(bool on) { m_publicDemo = on; }
    const QString& operatingMode() const { return m_operatingMode; }
    void setOperatingMode(const QString& mode) { m_operatingMode = mode; }
    const Clock& timeSource() const { return m_timeSource; }
    void setTimeSource(Clock clock) { m_timeSource = std::move(clock); }
    bool serviceSession() const { return m_serviceSession; }
    void setServiceSession(bool on) { m_serviceSession = on; }
    bool onlineLinked() const { return m_onlineLinked; }
    void setOnlineLinked(bool on) { m_onlineLinked = on; }
    bool restoreInProgress() const { return m_restoreInProgress; }
    void setRestoreInProgress(bool on) { m_restoreInProgress = on; }
    QSet<QString>& localPinlessManagers() { return m_localPinlessManagers; }
    QSet<QString>& ownerManagerIds() { return m_ownerManagerIds; }
    bool handheldSession() const { return m_handheldSession; }
    void setHandheldSession(bool on) { m_handheldSession = on; }

    // What a handheld sign-in saw; only the handheld link sets and compares them.
    struct HandheldSignIn {
        bool withoutPin = false;
        std::optional<QString> automaticDeviceId;
        std::optional<QString> assignmentFingerprint;
        std::optional<QString> pinHashSeen;
        std::optional<StaffRole> roleSeen;
    };
    HandheldSignIn& handheldSignIn() { return m_handheldSignIn; }

    const std::shared_ptr<PinQueue>& pinQueue() const { return m_pinQueue; }
    QVariantMap& permissionRules() { return m_permissionRules; }
    const TariffRuleMap& tariffRules() const { return m_tariffRules; }
    void setTariffRules(TariffRuleMap rules) { m_tariffRules = std::move(rules); }
    const std::optional<QString>& startupNotice() const { return m_startupNotice; }
    void setStartupNotice(std::optional<QString> notice) { m_startupNotice = std::move(notice); }
    QHash<QString, QByteArray>& photoCache() { return m_photoCache; }
    QString& photoCacheKey() { return m_photoCacheKey; }

private:
    std::unique_ptr<SQLite::Database> m_database;
    std::optional<Employee> m_actor;
    bool m_ownerAsManager = false;
    bool m_trainingMode = false;
    bool m_publicDemo = false;
    QString m_operatingMode = QStringLiteral("pruebas");
    Clock m_timeSource = systemClock();
    bool m_serviceSession = false;
    bool m_onlineLinked = false;
    bool m_restoreInProgress = false;
    QSet<QString> m_localPinlessManagers;
    QSet<QString> m_ownerManagerIds;
    bool m_handheldSession = false;
    HandheldSignIn m_handheldSignIn;
    std::shared_ptr<PinQueue> m_pinQueue;
    QVariantMap m_permissionRules;
    TariffRuleMap m_tariffRules;
    std::optional<QString> m_startupNotice;
    QHash<QString, QByteArray> m_photoCache;
    QString m_photoCacheKey;
};

} // namespace norvan
