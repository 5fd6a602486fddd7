/*
 * Runs a real PdaServer on the loopback address over a temporary store, and gives tests the means
 * to talk to it as a paired device. SetUp pairs the devices and keeps their keys; `call` then
 * seals a request, posts it, and opens the reply with the same key. The store and the server read
 * one shared `now`, so moving it moves both. The server is not started by SetUp: a test first
 * adjusts `limits` or the options, then calls startServer().
 */
#pragma once

#include "data/handheld/kitchen_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "pda_test_client.h"
#include "services/handheld/pda_server.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace norvan::test {

inline const QString kPhone = QStringLiteral("phone-0001");
inline const QString kOther = QStringLiteral("phone-0002");
inline const QString kKitchenScreen = QStringLiteral("kitchen-001");

// One row of a table of calls: the method, its arguments and the reply's code and sentence.
struct PdaCallCase {
    const char* name;
    QString method;
    Json args;
    QString code;
    QString message;
};

// A terminal with the owner "o1" signed in, waiters "w1" and "w2" who may sign in on handhelds
// without PIN, two paired phones and a kitchen screen; the server's clock and stopwatch are the
// test's to move, and its times are short.
class PdaServerTest : public testing::Test {
protected:
    void SetUp() override {
        terminal = PosStore::open(temp.path());
        // Read at every use, so a test that assigns `now` changes the store's time at once.
        terminal->setTimeSource([this] { return now; });
        // Naming std::pair in the first entry fixes the element type; the plain braces after it
        // convert to that.
        for (const auto& [id, role] :
             {std::pair{"o1", StaffRole::owner}, {"w1", StaffRole::waiter}, {"w2", StaffRole::waiter}})
            addEmployee(db(), QString::fromLatin1(id), role);
        for (const char* id : {"w1", "w2"})
            setOption(db(), QStringLiteral("pda.pinless.") + QString::fromLatin1(id), "true");
        signIn(*terminal, QStringLiteral("o1"));
        // The key returned by pairing is the only thing that lets `sealed` and `exchange` speak
        // for a device, so each one is kept under its id.
        keys.insert(kPhone, PdaOperations(*terminal).pairPda(kPhone, QStringLiteral("Sala")));
        keys.insert(kOther, PdaOperations(*terminal).pairPda(kOther, QStringLiteral("Terraza")));
        keys.insert(kKitchenScreen, PdaOperations(*terminal).pairPda(kKitchenScreen, QStringLiteral("Cocina"),
                                                                     QStringLiteral("kitchen")));
        limits.bodyTime = std::chrono::milliseconds(600);
        limits.headTime = std::chrono::milliseconds(600);
        limits.refusalFlush = std::chrono::milliseconds(200);
    }
    // Waits for the server to finish while the terminal it refers to still exists. Tests that
    // never start one have a null pointer here.
    void TearDown() override {
        if (server)
            awaitTask(server->stopAndDrain());
    }

    SQLite::Database& db() { return internal(*terminal).database(); }

    PdaServerOptions options() {
        PdaServerOptions made;
        // Limits are taken as they stand now, so changes made after startServer() do not reach the
        // server. The two clocks below are read live.
        made.limits = limits;
        made.clock = [this] { return now; };
        made.stopwatch = [this] { return stopwatch; };
        return made;
    }
    PdaServer& startServer(PdaServerOptions made) {
        server = std::make_unique<PdaServer>(*terminal, std::move(made));
        // Port 0 lets the system pick a free one, so clients must ask server->port() for it.
        awaitTask(server->start(QStringLiteral("127.0.0.1"), 0, true));
        return *server;
    }
    PdaServer& startServer() { return startServer(options()); }

    // The sealed request body of a device.
    QByteArray sealed(const QString& device, const QString& method, const Json& args = Json::object(),
                      std::optional<QString> id = {}, std::optional<Json> at = {}) {
        // `id` and `at` can be fixed by a test, to repeat a request or send a wrong time; `at` is
        // Json so that it can also have a wrong type. nextId() is evaluated even when an id is
        // given, so the counter moves on regardless.
        const Json inner = {{"id", id.value_or(nextId()).toStdString()},
                            {"at", at.value_or(Json(now.toMSecsSinceEpoch()))},
                            {"method", method.toStdString()},
                            {"args", args}};
        // The context string ties the sealed text to its direction and device: requests use
        // "request/" and replies are opened with "response/".
        return QByteArray::fromStdString(
            PdaCipher(keys.value(device)).seal(inner, QStringLiteral("request/") + device).dump());
    }
    QByteArray post(const QString& device, const QByteArray& body, const QByteArray& extra = {}) {
        return httpPost(QStringLiteral("/v1/") + device, body, "application/json", extra);
    }
    // The opened inner reply of a sealed request, with its HTTP status.
    std::pair<int, Json> exchange(PdaTestClient& client, const QString& device, const QByteArray& body) {
        client.send(post(device, body));
        const auto reply = client.reply();
        // Status 0 means that no reply came. A reply with an empty body keeps its HTTP status and
        // gives a null Json, since there is nothing to open.
        if (!reply)
            return {0, Json()};
        if (reply->body.isEmpty())
            return {reply->status, Json()};
        return {reply->status, PdaCipher(keys.value(device))
                                   .open(parsePdaJson(reply->body), QStringLiteral("response/") + device)};
    }
    Json call(PdaTestClient& client, const QString& device, const QString& method,
              const Json& args = Json::object()) {
        // Drops the HTTP status; a test that needs it uses `exchange`.
        return exchange(client, device, sealed(device, method, args)).second;
    }
    QString login(PdaTestClient& client, const QString& device = kPhone,
                  const QString& employee = QStringLiteral("w1")) {
        const Json reply =
            call(client, device, QStringLiteral("login"), {{"employee", employee.toStdString()}});
        // A reply without `ok` counts as refused here and gives a null string, whereas `codeOf`
        // reads the same reply as "ok".
        return reply.value("ok", false) ? toQString(reply["data"]["token"].get<std::string>()) : QString();
    }
    // Pads the counter to four digits: the first id is request-0001.
    QString nextId() { return QStringLiteral("request-%1").arg(++m_ids, 4, 10, QLatin1Char('0')); }
    static QString codeOf(const Json& reply) {
        return reply.value("ok", true) ? QStringLiteral("ok") : toQString(reply["code"].get<std::string>());
    }
    static QString messageOf(const Json& reply) {
        return reply.contains("message") ? toQString(reply["message"].get<std::string>()) : QString();
    }
    // What another connection on the file sees as its version: unchanged when nothing was written.
    qint64 dataVersion() {
        // SQLite changes data_version only for commits made by other connections, and its values
        // compare only within one connection. That is why this one is separate from the store's
        // and stays open between calls.
        if (!m_other)
            m_other = std::make_unique<SQLite::Database>(temp.path().toStdString());
        return m_other->execAndGet("PRAGMA data_version").getInt64();
    }

    // Declared first so that it is destroyed last, after the server and the store that use the
    // file.
    TempDatabase temp;
    std::unique_ptr<PosStore> terminal;
    QDateTime now = QDateTime(QDate(2026, 5, 15), QTime(10, 30), QTimeZone::utc());
    // Kept apart from `now`, so a test can move the time of day without moving the elapsed time,
    // and the reverse.
    qint64 stopwatch = 1'000;
    PdaServerLimits limits;
    QHash<QString, QString> keys;
    std::unique_ptr<PdaServer> server;

private:
    int m_ids = 0;
    std::unique_ptr<SQLite::Database> m_other;
};

} // namespace norvan::test
