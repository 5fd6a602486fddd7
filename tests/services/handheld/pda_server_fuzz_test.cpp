/*
 * Sends damaged requests to a live server over loopback sockets and checks that none gets through.
 * One sealed request is served intact first, then 540 inputs built from it and from random bytes
 * follow, each on its own connection. The order matters: once the intact request has been served
 * its id is used up, so a mutation that leaves the sealed part whole must come back as a replay.
 * The run counter and the admission counts are compared at the end.
 */
#include "pda_server_fixture.h"

#include <random>

namespace norvan::test {
namespace {

// Mutations of one authentic request, and random heads and bodies: none runs the method again,
// none gets a reply body unless it is the sealed replay refusal, and no count is left behind.
TEST_F(PdaServerTest, MutatedRequestsAreRefusedOrDropped) {
    limits.bodyTime = std::chrono::milliseconds(150);
    limits.headTime = std::chrono::milliseconds(150);
    limits.refusalFlush = std::chrono::milliseconds(50);
    startServer();
    int runs = 0;
    server->methods().waiter.insert(QStringLiteral("hello"), [&runs](PdaCall) -> QCoro::Task<Json> {
        ++runs;
        co_return Json::object();
    });
    const QByteArray authentic = post(kPhone, sealed(kPhone, QStringLiteral("hello")));
    {
        PdaTestClient client(server->port());
        client.send(authentic);
        ASSERT_TRUE(client.reply().has_value());
    }
    ASSERT_EQ(runs, 1);

    // The fixed seed gives the same inputs on every run, so an index printed by a failure can be
    // reproduced.
    std::mt19937 random(20260515);
    const auto below = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<QByteArray> inputs;
    for (int i = 0; i < 500; ++i) {
        QByteArray mutated = authentic;
        // At most three edits remove at most eight bytes each, 24 in all, so the size passed to
        // below() stays above zero.
        for (int flips = 1 + below(3); flips > 0; --flips) {
            const int at = below(int(mutated.size()));
            switch (below(3)) {
            case 0:
                mutated[at] = char(mutated[at] ^ (1 << below(8)));
                break;
            case 1:
                mutated.remove(at, 1 + below(8));
                break;
            default:
                mutated.insert(at, char(below(256)));
                break;
            }
        }
        inputs.push_back(mutated);
    }
    for (int i = 0; i < 40; ++i) {
        QByteArray noise(1 + below(600), '\0');
        for (char& byte : noise)
            byte = char(below(256));
        // Odd rounds send bare noise as the head; even rounds keep the authentic head, so the
        // noise arrives where its body belongs.
        inputs.push_back(i % 2 ? noise
                               : QByteArray(authentic.left(authentic.indexOf("\r\n\r\n") + 4) + noise));
    }

    const QString phoneKey = keys.value(kPhone);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        PdaTestClient client(server->port());
        client.send(inputs[i]);
        const auto reply = client.reply(3000);
        if (!reply)
            continue; // dropped
        if (reply->body.isEmpty()) {
            EXPECT_TRUE(reply->status == 400 || reply->status == 403 || reply->status == 413)
                << i << " " << reply->status;
            continue;
        }
        EXPECT_EQ(reply->status, 200) << i;
        const Json inner =
            PdaCipher(phoneKey).open(parsePdaJson(reply->body), QStringLiteral("response/") + kPhone);
        EXPECT_EQ(inner.value("code", Json()), "replay") << i << inner.dump();
    }
    EXPECT_EQ(runs, 1);
    // Counts fall when connections end, so the two checks after this must wait for it.
    ASSERT_EVENTUALLY(server->serving() == 0);
    EXPECT_EQ(server->admission().admitted(), 0);
    EXPECT_EQ(server->admission().pendingBodies(), 0);
}

} // namespace
} // namespace norvan::test
