/*
 * Drives the handheld server through real sockets, from binding its listener to draining its last
 * request. Most tests set their limits, start the server, then act as one or more clients, using a
 * separate 127.0.x.y source address for each client that must count as another address. Requests
 * are sealed with a paired device's key, and replies are judged by HTTP status, by the code inside
 * the sealed body, or by a connection that closes without a byte. Time comes partly from shortened
 * limits and partly from a clock the tests move by hand. Coroutine methods held on a completion
 * let a test act while a request or a bind is halfway.
 */
#include "pda_server_fixture.h"

#include "support/refusal.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvan::test {
namespace {

// Runs start() to its end and gives back the text of its refusal. It also serves for a start
// attempted while another is under way, since that is refused without waiting for the first.
QString startRefusal(PdaServer& server, const QString& address, int port, bool loopback) {
    return refusalOf([&] { awaitTask(server.start(address, port, loopback)); });
}

TEST_F(PdaServerTest, StartChecksAddressAndPortAndStopForgetsTheListener) {
    PdaServer made(*terminal, options());
    const QString bad = QStringLiteral("Elige una dirección privada disponible y un puerto de 1024 a 65535.");
    EXPECT_EQ(startRefusal(made, QStringLiteral("127.0.0.1"), 0, false), bad);
    EXPECT_EQ(startRefusal(made, QStringLiteral("8.8.8.8"), 0, true), bad);
    EXPECT_EQ(startRefusal(made, QStringLiteral("127.0.0.1"), 1023, true), bad);
    EXPECT_EQ(startRefusal(made, QStringLiteral("127.0.0.1"), 65536, true), bad);
    EXPECT_FALSE(made.running());

    awaitTask(made.start(QStringLiteral("127.0.0.1"), 0, true));
    EXPECT_TRUE(made.running());
    EXPECT_EQ(made.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GE(made.port(), 1024);
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM audit WHERE action = 'pdaServerStarted' AND detail = ?",
                      QStringLiteral("Puerto ") + QString::number(made.port())),
              1);
    // The same arguments were accepted a moment ago; what has changed is that the server is now
    // running.
    EXPECT_EQ(startRefusal(made, QStringLiteral("127.0.0.1"), 0, true), bad);
    awaitTask(made.stop());
    EXPECT_FALSE(made.running());
    EXPECT_EQ(made.host(), QString());
    EXPECT_EQ(made.port(), 8787);
}

// Holds start() inside its bind, changes the situation meanwhile, then lets the bind succeed. The
// start must look again after the wait: a stop or a different signed-in owner turns it into a
// refusal, and the listener it has just received must not leave the server running.
TEST_F(PdaServerTest, AStartWaitingOnItsBindGivesWayToAStopOrAnotherSignIn) {
    struct Case {
        const char* name;
        std::function<void(PdaServer&)> duringBind;
        QString refusal;
    };
    const std::vector<Case> cases = {
        {"stop", [](PdaServer& s) { s.stop(); }, QStringLiteral("Arranque cancelado.")},
        {"another owner",
         [this](PdaServer&) {
             addEmployee(db(), QStringLiteral("o2"), StaffRole::owner);
             signIn(*terminal, QStringLiteral("o2"));
         },
         QStringLiteral("La sesión cambió.")},
    };
    for (const Case& c : cases) {
        // The second case leaves o2 signed in, so each round begins by putting o1 back.
        signIn(*terminal, QStringLiteral("o1"));
        PdaCompletion release;
        QTcpServer* bound = nullptr;
        PdaServerOptions made = options();
        made.bindServer = [&](QString address, int port) -> QCoro::Task<std::unique_ptr<QTcpServer>> {
            // The copy lives in the coroutine's own frame during the wait. Completing release
            // wakes it, so the copy and the original share their state.
            const PdaCompletion wait = release;
            co_await wait;
            auto server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress(address), quint16(port));
            bound = server.get();
            co_return server;
        };
        PdaServer held(*terminal, std::move(made));
        QString refusal;
        bool done = false;
        // Turns the outcome of start() into two plain variables, because the test has to go on
        // working while the start is suspended. done is set on both paths, so waiting for it
        // cannot hang on a refusal.
        const auto body = [&]() -> QCoro::Task<void> {
            try {
                co_await held.start(QStringLiteral("127.0.0.1"), 0, true);
            } catch (const PosException& failure) {
                refusal = failure.message();
            }
            done = true;
        };
        // A QCoro task runs at once up to its first suspension, so the first start is already
        // waiting in its bind when the next line tries a second one.
        auto starting = body();
        EXPECT_EQ(startRefusal(held, QStringLiteral("127.0.0.1"), 0, true),
                  QStringLiteral("El servidor está arrancando. Espera un momento."))
            << c.name;
        c.duringBind(held);
        release.complete();
        ASSERT_EVENTUALLY(done);
        EXPECT_EQ(refusal, c.refusal) << c.name;
        EXPECT_FALSE(held.running()) << c.name;
        // Shows that the bind really finished, so the refusal came after it and not instead of it.
        // The pointer is compared but not followed, since ownership of the listener went to the
        // server.
        ASSERT_NE(bound, nullptr);
    }
}

// Follows one server through four states of the saved settings: nothing saved, an address that is
// refused, a usable one, and training mode. Being armed means that it is still trying; it ends
// when startup is off or when the server runs.
TEST_F(PdaServerTest, AutomaticStartFollowsTheSavedSettingsAndRetries) {
    limits.automaticRetry = std::chrono::milliseconds(50);
    int binds = 0;
    PdaServerOptions made = options();
    int changes = 0;
    made.onChanged = [&] { ++changes; };
    // Ignores the requested address and listens on loopback, so the private address saved further
    // down works on a machine that does not have it. The counter tells how many attempts got past
    // the address check.
    made.bindServer = [&](QString, int) -> QCoro::Task<std::unique_ptr<QTcpServer>> {
        ++binds;
        auto server = std::make_unique<QTcpServer>();
        server->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        co_return server;
    };
    PdaServer automatic(*terminal, std::move(made));

    automatic.enableAutomaticStartup(); // nothing saved: switched off
    ASSERT_EVENTUALLY(!automatic.automaticStartupArmed());
    EXPECT_FALSE(automatic.startupStatus().has_value());

    // Writes the setting directly as JSON, with a public address that start() refuses. The attempt
    // therefore fails before any bind, and binds is still 0 after several retries.
    setOption(db(), "pda.startup",
              QStringLiteral(R"({"enabled":true,"address":"8.8.8.8","port":8787,"authorizedBy":"o1"})"));
    automatic.enableAutomaticStartup();
    // A second call while the first is pending must not start a second chain of attempts; the
    // single bind counted at the end covers this too.
    automatic.enableAutomaticStartup();
    ASSERT_EVENTUALLY(automatic.startupStatus().has_value());
    // The status is already set here, so two more changes must come from later attempts, which
    // follow each other every 50 ms.
    const int before = changes;
    ASSERT_EVENTUALLY(changes >= before + 2); // retried on the timer
    EXPECT_TRUE(automatic.automaticStartupArmed());
    EXPECT_EQ(binds, 0);

    // Nobody asks for a start again after this: the pending retry reads the new settings by
    // itself, binds once and then disarms.
    PdaOperations(*terminal).savePdaStartup(QStringLiteral("192.168.1.20"), true, 8787);
    ASSERT_EVENTUALLY(automatic.running());
    EXPECT_EQ(binds, 1);
    EXPECT_FALSE(automatic.startupStatus().has_value());
    EXPECT_FALSE(automatic.automaticStartupArmed());
    awaitTask(automatic.stop());

    // In training mode the call does not even arm, although the saved settings are usable and
    // worked just before.
    terminal->setTrainingMode(true);
    automatic.enableAutomaticStartup();
    EXPECT_FALSE(automatic.automaticStartupArmed());
}

// Walks through sign-in twice, first on a phone that anyone may use and then on one assigned to
// w2. The assignment changes what hello offers, from three employees to one, and makes a login as
// w1 fail.
TEST_F(PdaServerTest, SignsInAndOutAndSaysHello) {
    startServer();
    PdaTestClient client(server->port());
    const Json hello = call(client, kPhone, QStringLiteral("hello"));
    ASSERT_EQ(codeOf(hello), QStringLiteral("ok")) << hello.dump();
    EXPECT_EQ(hello["data"]["employees"].size(), 3u);
    EXPECT_EQ(hello["data"]["automaticEmployee"], Json());

    const QString token = login(client);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM audit WHERE action = 'pdaLogin' AND entity = ?", kPhone),
              1);
    EXPECT_EQ(codeOf(call(client, kPhone, QStringLiteral("logout"), {{"token", token.toStdString()}})),
              QStringLiteral("ok"));
    // The same token a second time: the first logout ended its session, so this one is told to
    // sign in again.
    EXPECT_EQ(messageOf(call(client, kPhone, QStringLiteral("logout"), {{"token", token.toStdString()}})),
              QStringLiteral("Identifícate de nuevo en el comandero."));

    KitchenOperations(*terminal).configurePda(kPhone, false, QStringLiteral("w2"));
    EXPECT_EQ(call(client, kPhone, QStringLiteral("hello"))["data"]["employees"].size(), 1u);
    EXPECT_EQ(messageOf(call(client, kPhone, QStringLiteral("login"), {{"employee", "w1"}})),
              QStringLiteral("Este comandero está asignado a otra persona."));
    // With the flag true the phone may ask for loginAssigned, a call that names no employee and is
    // answered with w2.
    KitchenOperations(*terminal).configurePda(kPhone, true, QStringLiteral("w2"));
    const Json assigned = call(client, kPhone, QStringLiteral("loginAssigned"));
    EXPECT_EQ(assigned["data"]["employee"], "w2") << assigned.dump();
}

// Methods that tests add to the table.
void addTestMethods(PdaServer& server, int* runs, PdaCompletion* hold = nullptr) {
    // Neither method checks a token itself, so a run counted here means that the server let the
    // request through. The runs counter and the completion are captured as pointers and must
    // outlive the requests that use them.
    server.methods().waiter.insert(QStringLiteral("ping"), [runs, hold](PdaCall) -> QCoro::Task<Json> {
        // Counted before the wait, so a test can see that the method has been entered while it is
        // still held.
        ++*runs;
        if (hold) {
            const PdaCompletion wait = *hold;
            co_await wait;
        }
        co_return Json{{"pong", true}};
    });
    // Throws a different kind of exception for each value of the kind argument, so one method can
    // exercise the whole mapping from failures to reply codes.
    server.methods().waiter.insert(QStringLiteral("fail"), [](PdaCall call) -> QCoro::Task<Json> {
        const QString kind = pda_args::text(call.args, "kind", 20);
        if (kind == QLatin1String("pda"))
            throw PdaFailure(QStringLiteral("closed"),
                             QStringLiteral("La cuenta ya no está abierta. Compruébala en el TPV."));
        if (kind == QLatin1String("permission"))
            throw PermissionDenied(QStringLiteral("voidSent"));
        if (kind == QLatin1String("pos"))
            throw PosException(QStringLiteral("Producto agotado."));
        // The helper is what throws here: 1.5 is not an integer. If it ever returned, the general
        // error below would be thrown and the test would see another code.
        if (kind == QLatin1String("format"))
            pda_args::integer(call.args, "n", 1, 5);
        throw std::runtime_error("broken");
        // Not reached, but a co_return in the body is what makes this lambda a coroutine.
        co_return Json();
    });
}

// Checks both the code and the text the phone shows for each way a request can fail. A known
// refusal keeps its own message, while an unexpected exception becomes "unconfirmed", because the
// phone then cannot tell whether the operation took effect.
TEST_F(PdaServerTest, TheFrameMapsEveryFailureToItsCode) {
    startServer();
    int runs = 0;
    addTestMethods(*server, &runs);
    PdaTestClient client(server->port());
    QString token = login(client);
    // Captures token by reference, so a call made after a new login carries the new token. The
    // cases below are built once, with the first.
    const auto with = [&](Json args) {
        args["token"] = token.toStdString();
        return args;
    };
    const QString unconfirmed = QStringLiteral(
        "No se pudo confirmar la operación. Reintenta la misma operación; no la repitas como nueva.");
    // The order of the last two rows matters. Sending a wrong token ends the phone's session, so
    // the token that was good until then is refused as well; a row that needs a valid session must
    // come before them.
    const std::vector<PdaCallCase> cases = {
        {"PdaFailure", "fail", with({{"kind", "pda"}}), "closed",
         "La cuenta ya no está abierta. Compruébala en el TPV."},
        {"permission", "fail", with({{"kind", "permission"}}), "forbidden",
         "No tienes permiso para esta acción. Pídelo en Administración del TPV."},
        {"refusal", "fail", with({{"kind", "pos"}}), "rejected", "Producto agotado."},
        {"format", "fail", with({{"kind", "format"}, {"n", 1.5}}), "rejected",
         "Datos no válidos. Recarga la carta."},
        {"anything else", "fail", with({{"kind", "other"}}), "unconfirmed", unconfirmed},
        {"unknown method", "nothing", with({}), "forbidden", "Esta función solo está disponible en el TPV."},
        {"args as a list", "ping", Json::array({token.toStdString()}), "unconfirmed", unconfirmed},
        {"wrong token", "ping", {{"token", "other"}}, "session", "Identifícate de nuevo en el comandero."},
        {"the token went with the wrong one", "ping", with({}), "session",
         "Identifícate de nuevo en el comandero."},
    };
    for (const PdaCallCase& c : cases) {
        const Json reply = call(client, kPhone, c.method, c.args);
        EXPECT_EQ(codeOf(reply), c.code) << c.name << reply.dump();
        EXPECT_EQ(messageOf(reply), c.message) << c.name;
    }
    // Each ping in the table was stopped ahead of the method: one for its argument list, two for
    // their token.
    EXPECT_EQ(runs, 0);

    token = login(client);
    // A call 19 minutes after the login still works, and one 21 minutes after that does not. The
    // test moves the clock itself, so nothing waits.
    now = now.addSecs(19 * 60);
    EXPECT_EQ(codeOf(call(client, kPhone, QStringLiteral("ping"), with({}))), QStringLiteral("ok"));
    now = now.addSecs(21 * 60);
    EXPECT_EQ(messageOf(call(client, kPhone, QStringLiteral("ping"), with({}))),
              QStringLiteral("Identifícate de nuevo en el comandero."));

    token = login(client);
    // Reassigning the phone ends the session that was open on it, and the reply gives that reason
    // instead of the usual one for a lost session.
    KitchenOperations(*terminal).configurePda(kPhone, false, QStringLiteral("w2"));
    EXPECT_EQ(messageOf(call(client, kPhone, QStringLiteral("ping"), with({}))),
              QStringLiteral("Ha cambiado la asignación del comandero."));
    // The single run is the ping made at 19 minutes.
    EXPECT_EQ(runs, 1);

    // A device paired as a kitchen screen holds a valid key, so it gets a sealed reply, but its
    // link does not reach the waiter methods.
    PdaTestClient kitchen(server->port(), QStringLiteral("127.0.0.2"));
    const Json refused = call(kitchen, kKitchenScreen, QStringLiteral("hello"));
    EXPECT_EQ(codeOf(refused), QStringLiteral("forbidden"));
    EXPECT_EQ(messageOf(refused), QStringLiteral("Este enlace solo permite la pantalla de cocina."));
}

// Covers three checks that stand between a correctly sealed request and its method: an id already
// used, a time too far from the server's, and too many requests in one window. The clock stands
// still until the test moves it, so the requests before that share one window.
TEST_F(PdaServerTest, ReplaysClockAndRateAreRefusedBeforeTheMethod) {
    limits.requestsPerWindow = 3;
    startServer();
    int runs = 0;
    addTestMethods(*server, &runs);
    PdaTestClient client(server->port());
    const QString token = login(client);
    const Json args = {{"token", token.toStdString()}};

    const QByteArray first = sealed(kPhone, QStringLiteral("ping"), args, QStringLiteral("replayed-01"));
    EXPECT_EQ(codeOf(exchange(client, kPhone, first).second), QStringLiteral("ok"));
    EXPECT_EQ(codeOf(exchange(client, kPhone, first).second), QStringLiteral("replay"));
    // Used ids outlast a stop and start, while logins do not. If they were forgotten too, a
    // request sent before the restart could be run again after it.
    awaitTask(server->stop());
    awaitTask(server->start(QStringLiteral("127.0.0.1"), 0, true));
    PdaTestClient again(server->port());
    EXPECT_EQ(codeOf(exchange(again, kPhone, first).second), QStringLiteral("replay"));

    // 121,000 ms is two minutes and one second ahead of the server. The refusal still travels in a
    // sealed 200 reply, so the phone can learn what is wrong.
    const auto ahead = exchange(
        again, kPhone, sealed(kPhone, QStringLiteral("ping"), args, {}, now.toMSecsSinceEpoch() + 121'000));
    EXPECT_EQ(ahead.first, 200);
    EXPECT_EQ(codeOf(ahead.second), QStringLiteral("clock"));
    EXPECT_TRUE(server->clockProblem(kPhone));
    // Values at the ends of the number range: now minus the smallest qint64 does not fit in a
    // qint64, and the largest quint64 does not fit in one at all. The comparison must refuse them
    // without wrapping round to a small difference.
    for (const Json& at :
         {Json(std::numeric_limits<qint64>::min()), Json(std::numeric_limits<quint64>::max()),
          Json(std::numeric_limits<qint64>::max())}) {
        PdaTestClient edge(server->port());
        EXPECT_EQ(codeOf(exchange(edge, kPhone, sealed(kPhone, QStringLiteral("ping"), args, {}, at)).second),
                  QStringLiteral("clock"))
            << at.dump();
    }
    PdaTestClient rate(server->port());
    // The replay and the four clock refusals since the restart took no place in the window. With a
    // limit of 3, the login is the first, the two pings are the second and third, and the next
    // request is one too many.
    const QString fresh = login(rate); // the restart forgot the login; counts once in the window
    const Json freshArgs = {{"token", fresh.toStdString()}};
    EXPECT_EQ(codeOf(call(rate, kPhone, QStringLiteral("ping"), freshArgs)), QStringLiteral("ok"));
    // An accepted request clears the clock warning that the earlier ones raised for this phone.
    EXPECT_FALSE(server->clockProblem(kPhone));
    EXPECT_EQ(codeOf(call(rate, kPhone, QStringLiteral("ping"), freshArgs)), QStringLiteral("ok"));
    const auto busy = exchange(rate, kPhone, sealed(kPhone, QStringLiteral("ping"), freshArgs));
    EXPECT_EQ(busy.first, 429);
    EXPECT_EQ(codeOf(busy.second), QStringLiteral("busy"));
    // A minute later the window has room again and the same token is still good: being refused for
    // rate does not end the session.
    now = now.addSecs(60);
    PdaTestClient later(server->port());
    EXPECT_EQ(codeOf(call(later, kPhone, QStringLiteral("ping"), freshArgs)), QStringLiteral("ok"));
    // One ping before the restart, two within the window and one after it.
    EXPECT_EQ(runs, 4);
    ASSERT_TRUE(server->lastSeen(kPhone).has_value());
}

// Each case is wrong in one respect and must end in a bare status: no body, no method run and no
// change to the database. An empty reply gives the sender no detail about which check failed.
TEST_F(PdaServerTest, TamperedRequestsGetABodilessStatusAndChangeNothing) {
    startServer();
    int runs = 0;
    addTestMethods(*server, &runs);
    const QByteArray good = sealed(kPhone, QStringLiteral("ping"));
    // Replaces one character of c with a different letter, A becoming B and anything else becoming
    // A. The envelope stays valid JSON of the same length, so the refusal comes from opening it.
    const auto flipped = [&] {
        Json envelope = parsePdaJson(good);
        std::string c = envelope["c"].get<std::string>();
        c[4] = c[4] == 'A' ? 'B' : 'A';
        envelope["c"] = c;
        return QByteArray::fromStdString(envelope.dump());
    }();
    // Changes the outer envelope without sealing again; compare innerWith, which alters the sealed
    // content.
    const auto withEnvelope = [&](const char* member, Json value) {
        Json envelope = parsePdaJson(good);
        envelope[member] = value;
        return QByteArray::fromStdString(envelope.dump());
    };
    const auto sealedFor = [&](const QString& device, const Json& inner, const QString& context) {
        return QByteArray::fromStdString(PdaCipher(keys.value(device)).seal(inner, context).dump());
    };
    const Json inner = {{"id", "request-9999"},
                        {"at", now.toMSecsSinceEpoch()},
                        {"method", "ping"},
                        {"args", Json::object()}};
    // Seals the altered content with the right key and context, so it opens correctly and is
    // refused for the field alone.
    const auto innerWith = [&](const char* member, Json value) {
        Json changed = inner;
        changed[member] = value;
        return sealedFor(kPhone, changed, QStringLiteral("request/") + kPhone);
    };
    // Pairs and then revokes a device, which gives a known id that is no longer allowed. It gets
    // the same 403 as an id that was never paired.
    PdaOperations(*terminal).pairPda(QStringLiteral("phone-0003"), QStringLiteral("Retirado"));
    PdaOperations(*terminal).revokePda(QStringLiteral("phone-0003"));
    // 60,000 opening and 5,000 closing brackets make 65,000 bytes, below the 65,536 allowed, so
    // the nesting is refused and not the size.
    const QByteArray deep = QByteArray(QByteArray(60'000, '[') + QByteArray(5'000, ']'));
    const QString path = QStringLiteral("/v1/") + kPhone;

    struct Case {
        const char* name;
        QByteArray raw;
        int status;
    };
    // The 400 rows are malformed or do not open, the 403 rows name a device that may not talk, and
    // the 413 rows are one byte too long. The chunked row declares no total length: its chunk size
    // 10001 is hexadecimal for 65,537, so the limit must be applied while reading. In the fraction
    // row 1.7e12 is a whole number but is written as floating point, and its type is what gets
    // refused.
    const std::vector<Case> cases = {
        {"GET", "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"trailing slash", httpPost(path + u'/', good), 400},
        {"v2", httpPost(QStringLiteral("/v2/") + kPhone, good), 400},
        {"text/plain", httpPost(path, good, "text/plain"), 400},
        {"invalid UTF-8", httpPost(path, "{\"v\":1,\"n\":\"\xff\xfe\"}"), 400},
        {"deep nesting", httpPost(path, deep), 400},
        {"not JSON", httpPost(path, "hola"), 400},
        {"an array", httpPost(path, "[1,2]"), 400},
        {"v 2", httpPost(path, withEnvelope("v", 2)), 400},
        {"v as text", httpPost(path, withEnvelope("v", "1")), 400},
        {"16-byte nonce", httpPost(path, withEnvelope("n", "AAAAAAAAAAAAAAAAAAAAAA==")), 400},
        {"a flipped bit", httpPost(path, flipped), 400},
        {"another device's key", httpPost(path, sealed(kOther, QStringLiteral("ping"))), 400},
        {"sealed for another device", httpPost(QStringLiteral("/v1/") + kOther, good), 400},
        {"a reply sent back", httpPost(path, sealedFor(kPhone, inner, QStringLiteral("response/") + kPhone)),
         400},
        {"id of 9", httpPost(path, innerWith("id", "request-1")), 400},
        {"at as text", httpPost(path, innerWith("at", "1778841000000")), 400},
        {"at with a fraction", httpPost(path, innerWith("at", 1.7e12)), 400},
        {"device id of 9", httpPost(QStringLiteral("/v1/phone-000"), good), 403},
        {"unknown device", httpPost(QStringLiteral("/v1/phone-0099"), good), 403},
        {"revoked device", httpPost(QStringLiteral("/v1/phone-0003"), good), 403},
        {"65,537 by length", httpPost(path, QByteArray(65'537, ' ')), 413},
        {"65,537 chunked",
         "POST " + path.toUtf8() +
             " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: "
             "chunked\r\n\r\n10001\r\n" +
             QByteArray(65'537, ' ') + "\r\n0\r\n\r\n",
         413},
        {"a malformed head", "POST /v1/x HTTP/1.1\r\nBad Header\r\n\r\n", 400},
    };
    // Taken after the pairing and the revocation, which write to the database themselves.
    const qint64 version = dataVersion();
    int n = 0;
    for (const Case& c : cases) {
        PdaTestClient client(server->port(), QStringLiteral("127.0.1.%1").arg(++n));
        client.send(c.raw);
        const auto reply = client.reply();
        ASSERT_TRUE(reply.has_value()) << c.name;
        EXPECT_EQ(reply->status, c.status) << c.name;
        EXPECT_TRUE(reply->body.isEmpty()) << c.name;
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dataVersion(), version);
    ASSERT_EVENTUALLY(server->serving() == 0);
    EXPECT_EQ(server->admission().admitted(), 0);
    EXPECT_EQ(server->admission().pendingBodies(), 0);
    EXPECT_EQ(countOf(db(), "SELECT count(*) FROM audit WHERE action LIKE '%Pin%' OR action LIKE '%pin%'"),
              0);
}

// Tests both ends of reading a body: one of exactly the largest size is served, and one that never
// finishes is closed without a reply and gives its place back.
TEST_F(PdaServerTest, BodiesAreReadWhole_OrDroppedWhenTheyStall) {
    startServer();
    int runs = 0;
    addTestMethods(*server, &runs);
    QByteArray exact = sealed(kPhone, QStringLiteral("hello"));
    // Spaces after the JSON value do not change it, so the request still opens at 65,536 bytes.
    // One byte more is refused in the test above.
    exact += QByteArray(65'536 - exact.size(), ' ');
    PdaTestClient whole(server->port());
    const auto read = exchange(whole, kPhone, exact);
    EXPECT_EQ(read.first, 200);
    EXPECT_EQ(codeOf(read.second), QStringLiteral("ok"));

    PdaTestClient stalled(server->port(), QStringLiteral("127.0.0.3"));
    const QByteArray body = sealed(kPhone, QStringLiteral("ping"));
    const QByteArray raw = post(kPhone, body);
    // The head is complete and the body lacks its last ten bytes, so the server goes on waiting
    // until its body time runs out.
    stalled.send(raw.left(raw.size() - 10));
    EXPECT_TRUE(stalled.closedWithin(3000));
    EXPECT_TRUE(stalled.received().isEmpty());
    ASSERT_EVENTUALLY(server->serving() == 0);
    EXPECT_EQ(server->admission().admitted(), 0);
    EXPECT_EQ(server->admission().pendingBodies(), 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(PdaServerTest, AdmissionLimitsHoldOnRealSockets) {
    // Long enough for the unfinished bodies to stay pending while the test adds more of them.
    limits.bodyTime = std::chrono::milliseconds(4000);
    startServer();
    const QByteArray raw = post(kPhone, sealed(kPhone, QStringLiteral("hello")));
    // Only the last five bytes are missing: the head is whole, so the request is admitted and
    // occupies a slot, but the key cannot be proved yet.
    const QByteArray partial = raw.left(raw.size() - 5);

    // An unknown address holds one slot: its second request waits outside.
    PdaTestClient first(server->port(), QStringLiteral("127.0.2.1"));
    first.send(partial);
    // Waits until the slot is taken. Otherwise the second connection might be handled first, and
    // first would not be the oldest.
    ASSERT_EVENTUALLY(server->admission().admitted() == 1);
    PdaTestClient second(server->port(), QStringLiteral("127.0.2.1"));
    second.send(raw);
    auto refused = second.reply();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->header("Retry-After"), "2");

    // Eight bodies arriving from unknown addresses: a ninth kills the oldest and is served.
    std::vector<std::unique_ptr<PdaTestClient>> slow;
    for (int i = 2; i <= 8; ++i) {
        slow.push_back(std::make_unique<PdaTestClient>(server->port(), QStringLiteral("127.0.2.%1").arg(i)));
        slow.back()->send(partial);
    }
    ASSERT_EVENTUALLY(server->admission().pendingBodies() == 8);
    PdaTestClient ninth(server->port(), QStringLiteral("127.0.2.9"));
    const auto served = exchange(ninth, kPhone, sealed(kPhone, QStringLiteral("hello")));
    EXPECT_EQ(served.first, 200);
    EXPECT_TRUE(first.closedWithin(2000));
    EXPECT_TRUE(first.received().isEmpty());

    // The ninth address proved the key: it is known and may hold four.
    EXPECT_EQ(server->admission().inFlight(QStringLiteral("127.0.2.9")), 0);
    // Destroying the clients closes their sockets, and the server must release the slots because
    // of that.
    slow.clear();
    ASSERT_EVENTUALLY(server->serving() == 0);
    EXPECT_EQ(server->admission().admitted(), 0);
}

TEST_F(PdaServerTest, ConnectionsThatSendNoHeadAreBoundedAndTimedOut) {
    limits.connectionsWaitingForHeadPerAddress = 2;
    limits.connectionsWaitingForHead = 3;
    // Without a grace period a head that is still arriving can be pushed out at once.
    limits.headGrace = std::chrono::milliseconds(0);
    startServer();
    PdaTestClient first(server->port(), QStringLiteral("127.0.3.1"));
    PdaTestClient second(server->port(), QStringLiteral("127.0.3.1"));
    first.send("POST /v1/");
    // Gives the server time to accept both connections in order. The first has sent part of a head
    // and the second nothing; each takes one of the address's two places, so the third is closed.
    QTest::qWait(50);
    PdaTestClient third(server->port(), QStringLiteral("127.0.3.1"));
    EXPECT_TRUE(third.closedWithin(1000));
    // Two places from the first address and this one fill the table of three.
    PdaTestClient elsewhere(server->port(), QStringLiteral("127.0.3.2"));
    QTest::qWait(50);
    // The table is full: a newcomer takes the place of the oldest head still arriving.
    PdaTestClient beyond(server->port(), QStringLiteral("127.0.3.3"));
    EXPECT_TRUE(first.closedWithin(1000));
    EXPECT_TRUE(first.received().isEmpty());
    EXPECT_TRUE(third.received().isEmpty());
    EXPECT_TRUE(beyond.connected());

    // A head unfinished after its time is dropped unanswered, and its place is free again.
    EXPECT_TRUE(second.closedWithin(3000));
    EXPECT_TRUE(second.received().isEmpty());
    PdaTestClient later(server->port(), QStringLiteral("127.0.3.1"));
    const auto served = exchange(later, kPhone, sealed(kPhone, QStringLiteral("hello")));
    EXPECT_EQ(served.first, 200);
}

TEST_F(PdaServerTest, APairedPhoneGetsInWhateverStrangersHold) {
    // Far longer than the test needs, so a stranger that disappears was pushed out and did not
    // time out.
    limits.headTime = std::chrono::milliseconds(5000);
    limits.connectionsWaitingForHeadPerAddress = 2;
    limits.connectionsWaitingForHead = 4;
    limits.headGrace = std::chrono::milliseconds(0);
    startServer();
    PdaTestClient kept(server->port());
    ASSERT_EQ(codeOf(call(kept, kPhone, QStringLiteral("hello"))), QStringLiteral("ok")); // known from here

    // Heads that never finish from more addresses than the table holds, each newcomer pushing out
    // the oldest stranger; the phone's own kept connection is never the one to go.
    std::vector<std::unique_ptr<PdaTestClient>> strangers;
    for (int i = 0; i < 8; ++i) {
        strangers.push_back(
            std::make_unique<PdaTestClient>(server->port(), QStringLiteral("127.0.4.%1").arg(1 + i / 2)));
        strangers.back()->send("POST /v1/");
        QTest::qWait(20);
    }
    PdaTestClient third(server->port(), QStringLiteral("127.0.4.4")); // its address already holds two
    EXPECT_TRUE(third.closedWithin(1000));
    ASSERT_EVENTUALLY(!strangers[4]->connected());
    EXPECT_TRUE(strangers[7]->connected());
    EXPECT_EQ(codeOf(call(kept, kPhone, QStringLiteral("hello"))), QStringLiteral("ok"));
    // New connections from the phone's address get in too, although the strangers' unfinished
    // heads are still there.
    for (int i = 0; i < 3; ++i) {
        PdaTestClient fresh(server->port());
        EXPECT_EQ(codeOf(call(fresh, kPhone, QStringLiteral("hello"))), QStringLiteral("ok")) << i;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(strangers[std::size_t(i)]->received().isEmpty());
}

// The kept phone and three strangers add up to the four connections allowed. From then on an
// unknown address is closed without a reply, while one that has already proved a key is still let
// in.
TEST_F(PdaServerTest, StrangersAreRefusedBeforeTheServerHoldsItsBudgetOfConnections) {
    limits.bodyTime = std::chrono::milliseconds(5000);
    limits.connections = 4;
    startServer();
    PdaTestClient kept(server->port());
    ASSERT_EQ(codeOf(call(kept, kPhone, QStringLiteral("hello"))), QStringLiteral("ok"));
    const QByteArray raw = post(kOther, sealed(kOther, QStringLiteral("hello")));
    std::vector<std::unique_ptr<PdaTestClient>> held;
    for (int i = 1; i <= 3; ++i) {
        held.push_back(std::make_unique<PdaTestClient>(server->port(), QStringLiteral("127.0.5.%1").arg(i)));
        // The request is sealed with a valid key, but without its last five bytes it proves
        // nothing, so these addresses stay unknown.
        held.back()->send(raw.left(raw.size() - 5));
        ASSERT_EVENTUALLY(server->admission().admitted() == i);
    }
    PdaTestClient outside(server->port(), QStringLiteral("127.0.5.9"));
    EXPECT_TRUE(outside.closedWithin(1000));
    EXPECT_TRUE(outside.received().isEmpty());
    PdaTestClient phone(server->port());
    EXPECT_EQ(codeOf(call(phone, kPhone, QStringLiteral("hello"))), QStringLiteral("ok"));
}

// A connection stays open after a reply only when the request was accepted and its address is
// remembered. The list of known addresses has room for one here, and the phone's first request
// takes it.
TEST_F(PdaServerTest, OnlyRequestsTheSessionTookKeepTheirConnection) {
    limits.knownAddresses = 1;
    startServer();
    PdaTestClient phone(server->port());
    const QByteArray captured = sealed(kPhone, QStringLiteral("hello"));
    EXPECT_EQ(codeOf(exchange(phone, kPhone, captured).second), QStringLiteral("ok"));
    EXPECT_FALSE(phone.closedWithin(200));

    // Copies of a captured request are refused and sent away, whatever they ask for.
    for (const char* address : {"127.0.0.1", "127.0.6.1"}) {
        PdaTestClient copy(server->port(), QString::fromLatin1(address));
        const auto replayed = exchange(copy, kPhone, captured);
        EXPECT_EQ(codeOf(replayed.second), QStringLiteral("replay")) << address;
        EXPECT_TRUE(copy.closedWithin(1000)) << address;
    }
    // A request of a signed-out session ends its connection too.
    PdaTestClient stale(server->port());
    EXPECT_EQ(codeOf(call(stale, kPhone, QStringLiteral("ping"), {{"token", "stale"}})),
              QStringLiteral("session"));
    EXPECT_TRUE(stale.closedWithin(1000));

    // Served, but its address could not be remembered: no connection kept for it.
    PdaTestClient other(server->port(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(codeOf(call(other, kOther, QStringLiteral("hello"))), QStringLiteral("ok"));
    EXPECT_TRUE(other.closedWithin(1000));
    EXPECT_TRUE(phone.connected());
    EXPECT_EQ(codeOf(call(phone, kPhone, QStringLiteral("hello"))), QStringLiteral("ok"));
    EXPECT_FALSE(phone.closedWithin(200));
}

// Refuses a request and then measures how much more the client can push into the connection. With
// eight seconds allowed for the flush, it is the number of bytes sent that shows whether the
// server stops reading or keeps taking everything.
TEST_F(PdaServerTest, ARefusalReadsLittleOfWhatFollows) {
    limits.refusalFlush = std::chrono::milliseconds(8000);
    startServer();
    // A plain socket: it keeps sending after the server has ended its side, as a hostile client does.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000701u); // 127.0.7.1
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(server->port()));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(client, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    const QByteArray head = "GET /v1/" + kPhone.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // Without MSG_NOSIGNAL, writing to a connection the other side has closed would raise SIGPIPE
    // and end the test process. The same flag is used in the loop.
    ASSERT_EQ(::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL), head.size());

    const QByteArray chunk(256 * 1024, 'x');
    // An upper bound for a server that keeps reading. The loop ends on a refused send, on 256 MiB,
    // or after ten seconds, and only the first of these passes.
    constexpr qint64 cap = 256 * 1024 * 1024;
    qint64 sent = 0;
    QByteArray received;
    bool refused = false;
    QElapsedTimer running;
    running.start();
    while (!refused && sent < cap && running.elapsed() < 10'000) {
        // The server runs on this thread's event loop, so it makes progress only here; a blocking
        // send or receive below would stop both sides.
        QCoreApplication::processEvents(); // the server reads as fast as it will
        char buffer[4096];
        ssize_t got = 0;
        // Collects the refusal before each send, while the connection still stands.
        while ((got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.append(buffer, got);
        const ssize_t put =
            ::send(client, chunk.constData(), size_t(chunk.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        // A full send buffer reports EAGAIN and means trying again after the server has had its
        // turn. Other errors mean that the connection is gone.
        if (put >= 0)
            sent += put;
        else
            refused = errno != EAGAIN && errno != EWOULDBLOCK;
    }
    ::close(client);
    EXPECT_TRUE(refused);
    EXPECT_LT(sent, 32 * 1024 * 1024); // what the two sockets' buffers can hold, far below the cap
    EXPECT_TRUE(received.startsWith("HTTP/1.1 400")) << received.left(40).toStdString();
}

// A listener that can be told to fail its next accepts, and otherwise behaves as a plain
// QTcpServer. The server under test sees the same signal as for a real shortage, without the test
// having to use up descriptors.
class FailingListener : public QTcpServer {
public:
    // How many of the coming connections will fail; each failure takes one off, and at zero they
    // are accepted normally.
    int failing = 0;

protected:
    // Fails as an accept does when the process is out of descriptors, as Qt reports it.
    void incomingConnection(qintptr descriptor) override {
        if (failing <= 0)
            return QTcpServer::incomingConnection(descriptor);
        // The override owns the descriptor it is given, so it must close it; the client then sees
        // its connection end.
        --failing;
        ::close(int(descriptor));
        // After this the listener accepts nothing more until someone resumes it, so recovery
        // depends on the server reacting to the signal emitted next.
        pauseAccepting();
        Q_EMIT acceptError(QAbstractSocket::SocketResourceError);
    }
};

// A single failed accept must cost one client and nothing else, while repeated ones must stop the
// server and leave a message about it. Otherwise it would look as if it were running with nobody
// able to connect.
TEST_F(PdaServerTest, AListenerWhoseAcceptsFailResumesOrSaysItStopped) {
    limits.acceptPause = std::chrono::milliseconds(20);
    limits.acceptFailures = 3;
    FailingListener* listener = nullptr;
    int changes = 0;
    PdaServerOptions made = options();
    made.onChanged = [&changes] { ++changes; };
    made.bindServer = [&listener](QString address, int port) -> QCoro::Task<std::unique_ptr<QTcpServer>> {
        auto bound = std::make_unique<FailingListener>();
        bound->failing = 1;
        EXPECT_TRUE(bound->listen(QHostAddress(address), quint16(port)));
        // The server owns the listener; this pointer is valid while that server runs, long enough
        // to change failing later.
        listener = bound.get();
        co_return bound;
    };
    startServer(std::move(made));
    PdaTestClient lost(server->port());
    EXPECT_TRUE(lost.closedWithin(2000));
    for (int i = 0; i < 2; ++i) {
        PdaTestClient client(server->port());
        EXPECT_EQ(codeOf(call(client, kPhone, QStringLiteral("hello"))), QStringLiteral("ok")) << i;
    }
    EXPECT_TRUE(server->running());
    EXPECT_FALSE(server->startupStatus().has_value());

    // Far more failures than the limit of three, so each resume meets another one and the three
    // clients below are enough to reach it.
    listener->failing = 1000;
    std::vector<std::unique_ptr<PdaTestClient>> knocking;
    for (int i = 0; i < 3; ++i)
        knocking.push_back(std::make_unique<PdaTestClient>(server->port()));
    ASSERT_EVENTUALLY(!server->running());
    EXPECT_EQ(
        server->startupStatus().value_or(QString()),
        QStringLiteral("Servidor de comanderos detenido: este ordenador no admite más conexiones ahora; "
                       "vuelve a encenderlo en Comanderos."));
    EXPECT_EQ(changes, 1);
    // A start by hand clears the message left by the stop.
    awaitTask(server->start(QStringLiteral("127.0.0.1"), 0, true));
    EXPECT_FALSE(server->startupStatus().has_value());
}

// Holds a first request in its method, sends a second from the same phone and one from another
// phone, and compares the recorded order. The second must wait for the first to end, while the
// other device must not wait at all.
TEST_F(PdaServerTest, RequestsOfOneDeviceRunInOpeningOrder) {
    startServer();
    QStringList order;
    PdaCompletion hold;
    server->methods().waiter.insert(QStringLiteral("mark"),
                                    [&order, &hold](PdaCall call) -> QCoro::Task<Json> {
                                        const QString mark = pda_args::text(call.args, "mark", 10);
                                        order.append(mark + QStringLiteral(" start"));
                                        if (mark == QLatin1String("first")) {
                                            const PdaCompletion wait = hold;
                                            co_await wait;
                                        }
                                        order.append(mark + QStringLiteral(" end"));
                                        co_return Json::object();
                                    });
    PdaTestClient first(server->port());
    const QString token = login(first); // the address is known from here on
    PdaTestClient second(server->port());
    PdaTestClient other(server->port(), QStringLiteral("127.0.0.2"));
    const QString otherToken = login(other, kOther, QStringLiteral("w2"));
    first.send(post(
        kPhone, sealed(kPhone, QStringLiteral("mark"), {{"token", token.toStdString()}, {"mark", "first"}})));
    // The first request must be inside its method before the second is sent, or their order would
    // be left to chance.
    ASSERT_EVENTUALLY(order.size() == 1);
    second.send(post(kPhone, sealed(kPhone, QStringLiteral("mark"),
                                    {{"token", token.toStdString()}, {"mark", "second"}})));
    // This reply arrives while the first request is still held, so one slow device does not block
    // the rest.
    EXPECT_EQ(exchange(other, kOther,
                       sealed(kOther, QStringLiteral("mark"),
                              {{"token", otherToken.toStdString()}, {"mark", "other"}}))
                  .first,
              200);
    hold.complete();
    ASSERT_TRUE(first.reply().has_value());
    ASSERT_TRUE(second.reply().has_value());
    EXPECT_EQ(order, QStringList({"first start", "other start", "other end", "first end", "second start",
                                  "second end"}));
}

// Stopping closes the listener and the sockets immediately, but stopAndDrain() does not finish
// until the methods already running have. Whoever awaits it can rely on no request being halfway.
TEST_F(PdaServerTest, StopAndDrainWaitsForARequestHeldInItsMethod) {
    startServer();
    int runs = 0;
    PdaCompletion hold;
    addTestMethods(*server, &runs, &hold);
    PdaTestClient client(server->port());
    const QString token = login(client);
    client.send(post(kPhone, sealed(kPhone, QStringLiteral("ping"), {{"token", token.toStdString()}})));
    ASSERT_EVENTUALLY(runs == 1);
    bool drained = false;
    const auto body = [&]() -> QCoro::Task<void> {
        co_await server->stopAndDrain();
        drained = true;
    };
    // Runs until the drain has to wait, so the listener is already closed while the method is
    // still held.
    auto draining = body();
    // Keeps the event loop turning for 100 ms, time enough for a drain that does not wait to
    // finish and be noticed.
    QTest::qWait(100);
    EXPECT_FALSE(drained);
    EXPECT_FALSE(server->running());
    hold.complete();
    ASSERT_EVENTUALLY(drained);
    EXPECT_EQ(server->serving(), 0);
    EXPECT_FALSE(client.reply(300).has_value()); // the socket went with the stop
}

} // namespace
} // namespace norvan::test
