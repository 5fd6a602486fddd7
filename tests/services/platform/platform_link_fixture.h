#pragma once

#include "data/platform/platform_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "domain/pos_exception.h"
#include "services/platform/platform_controller.h"
#include "services/platform/platform_push_relay.h"
#include "services/platform/platform_sync_cycle.h"
#include "support/account_router.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fake_account_service.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace norvan::test {

// The identity secret kept in memory; reads and writes can be made to fail.
class MemorySecretStore : public PlatformSecretStore {
public:
    QCoro::Task<std::optional<Json>> read() override {
        ++reads;
        if (unreadable)
            throw PosException(QStringLiteral("No se puede leer."));
        std::optional<Json> copy = stored;
        co_return copy;
    }
    QCoro::Task<void> write(Json secret) override {
        ++writes;
        if (unwritable)
            throw PosException(QStringLiteral("No se puede guardar la identidad."));
        stored = std::move(secret);
        co_return;
    }

    std::optional<Json> stored;
    bool unreadable = false;
    bool unwritable = false;
    int reads = 0;
    int writes = 0;
};

inline const QString kLinkedEstablishment = QStringLiteral("est-A");
inline const QString kPairingHost = QStringLiteral("web.norvan.test");

// A terminal with its owner signed in, its identity in memory and the account service on
// loopback behind the real gateway: the controller runs the real cycle and relay.
class PlatformLinkTest : public testing::Test {
protected:
    void SetUp() override {
        addEmployee(db(), QStringLiteral("o"), StaffRole::owner);
        signIn(*store, QStringLiteral("o"));
        store->setTimeSource([this] { return clock; });
    }

    SQLite::Database& db() { return internal(*store).database(); }
    QString terminalId() const { return toQString(secret["terminalId"].get<std::string>()); }

    // Ticks an hour apart: the tests run each cycle and pass themselves.
    std::unique_ptr<PlatformController> make(std::shared_ptr<PlatformSecretStore> secretStore = {}) {
        PlatformControllerParts parts;
        parts.secretStore = secretStore ? std::move(secretStore) : secrets;
        parts.gatewayFactory = [this](const PlatformIdentity& identity) -> std::unique_ptr<PlatformGateway> {
            return std::make_unique<HttpPlatformGateway>(service.endpoint(), identity,
                                                         FakeAccountService::authorities());
        };
        parts.canApplyRemoteChange = [this] { return !formOpen; };
        parts.onDataChanged = [this] { ++dataChanged; };
        parts.cycle = platformSyncCycle;
        parts.pushPass = platformPushPass;
        parts.webHost = kPairingHost;
        parts.syncInterval = std::chrono::hours(1);
        parts.pushInterval = std::chrono::hours(1);
        if (adjustParts)
            adjustParts(parts);
        return std::make_unique<PlatformController>(*store, std::move(parts));
    }

    // Linked in the secret and the database; initialised, its first cycle ended and forgotten.
    std::unique_ptr<PlatformController> linkedController() {
        Json linked = secret;
        linked["establishmentId"] = kLinkedEstablishment;
        linked["establishmentName"] = "Bar Sol";
        secrets->stored = linked;
        PlatformOperations(*store).connectPlatform(kLinkedEstablishment, terminalId(), false);
        auto controller = make();
        awaitTask(controller->initialise());
        const bool firstCycle = QTest::qWaitFor([&] { return controller->lastSync().has_value(); });
        EXPECT_TRUE(firstCycle) << "the first cycle after the start";
        router.forget();
        return controller;
    }

    TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    QDateTime clock = QDateTime(QDate(2026, 10, 14), QTime(12, 0), QTimeZone::utc());
    Json secret = PlatformIdentity::newSecret();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeAccountService service;
    AccountRouter router{service};
    bool formOpen = false;
    int dataChanged = 0;
    // Changes a test makes to the parts of every controller it makes.
    std::function<void(PlatformControllerParts&)> adjustParts;
};

} // namespace norvan::test
