/*
 * Sends real HTTPS requests from HttpPlatformGateway to a local fake service and checks what goes
 * out and how each kind of reply, stall or broken connection is reported. `start()` launches a
 * request as a detached coroutine and returns an `Outcome`, which the test polls while the event
 * loop runs. Replies are scripted on the service in the order they will be used, before the
 * request that needs them. Failures arrive as a PlatformGatewayFailure with a code and a message,
 * and the tests pin both.
 */
#include "services/platform/platform_gateway.h"

#include "domain/canonical_json.h"
#include "support/eventually.h"
#include "support/fake_account_service.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace norvan {
namespace {

using namespace std::chrono_literals;
using test::FakeAccountService;
using test::FakeReply;
using test::FakeServiceCertificate;

// Used when no usable reply came back: no connection, a limit reached, text that is not a JSON
// object, or a missing `result`. `kRefused` stands in when an object was read but its refusal has
// no message of its own.
const QString kContact = QStringLiteral("No se ha podido contactar con Norvan. Tus datos se conservan.");
const QString kRefused = QStringLiteral("La conexión con Norvan no está disponible. Tus datos se conservan.");

// Once `done` is true, either `result` or `failure` is set.
struct Outcome {
    bool done = false;
    std::optional<Json> result;
    std::optional<PlatformGatewayFailure> failure;
};

// The action, body and outcome are taken by value so that they live in the coroutine frame. The
// gateway is a reference and has to outlive the request.
QCoro::Task<void> run(PlatformGateway& gateway, QString action, Json body, std::shared_ptr<Outcome> into) {
    try {
        Json result = co_await gateway.request(std::move(action), std::move(body));
        into->result = std::move(result);
    } catch (const PlatformGatewayFailure& failure) {
        into->failure = failure;
    }
    // Set last, so a test that sees it can read the result or the failure.
    into->done = true;
}

// Starts a request; the caller waits for `done`, so a limit that never fires fails the test
// instead of hanging it.
std::shared_ptr<Outcome> start(PlatformGateway& gateway, QString action = QStringLiteral("sync"),
                               Json body = Json{{"events", Json::array()}}) {
    // Shared with the coroutine, which may finish after the test has given up waiting and left.
    auto outcome = std::make_shared<Outcome>();
    // The returned task is dropped. A QCoro coroutine starts at once and carries on without its
    // task, storing what happens in `outcome`.
    run(gateway, std::move(action), std::move(body), outcome);
    return outcome;
}

// The loop wrapper makes the macro a single statement. Its assertions return from the enclosing
// function, so it belongs in functions that return nothing. An unexpected success prints the
// result it got.
#define ASSERT_FAILS_WITH(outcome, expectedCode, expectedMessage)                                            \
    do {                                                                                                     \
        ASSERT_EVENTUALLY_WITHIN((outcome)->done, 10'000);                                                   \
        ASSERT_TRUE((outcome)->failure.has_value()) << (outcome)->result->dump();                            \
        EXPECT_EQ((outcome)->failure->code(), expectedCode);                                                 \
        EXPECT_EQ((outcome)->failure->message(), expectedMessage);                                           \
    } while (false)

QByteArray unpadded(const std::string& text) {
    QByteArray bytes = QByteArray::fromStdString(text);
    // Restores the padding the envelope leaves out: 43 characters become 44 and decode to 32
    // bytes, 86 become 88 and decode to 64.
    while (bytes.size() % 4 != 0)
        bytes.append('=');
    return QByteArray::fromBase64(bytes, QByteArray::Base64UrlEncoding);
}

// Checks with OpenSSL directly, independently of the identity's own signing code. No digest is
// named because Ed25519 does its own hashing, and the comparison with 1 treats OpenSSL's error
// codes as failures too.
bool verifies(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    size_t(publicKey.size())),
        EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return key && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}

// {"result": …} nested `depth` levels deep in all.
QByteArray nested(int depth) {
    // The two objects take up two levels, so `depth - 2` arrays go inside: 62 for a depth of 64.
    // The depth must be at least 2.
    return "{\"result\":{\"a\":" + QByteArray(depth - 2, '[') + QByteArray(depth - 2, ']') + "}}";
}

class PlatformGatewayTest : public ::testing::Test {
protected:
    // The limits are, in order, the time to connect, the time until the reply's head and the time
    // allowed between pieces of the body. The fake service's authorities are passed in so that its
    // certificate is accepted.
    std::unique_ptr<HttpPlatformGateway> gatewayTo(QUrl endpoint, PlatformGatewayLimits limits = {}) {
        return std::make_unique<HttpPlatformGateway>(endpoint, identity, FakeAccountService::authorities(),
                                                     limits);
    }

    PlatformIdentity identity = PlatformIdentity::fromSecret(PlatformIdentity::newSecret());
    FakeAccountService service;
};

TEST_F(PlatformGatewayTest, SendsOneSignedEnvelopeAndHandsBackTheResult) {
    // The extra member beside `result` must not appear in what the caller receives.
    service.script(FakeReply::json(200, Json{{"result", {{"accepted", {"e1"}}}}, {"other", 1}}));
    auto gateway = gatewayTo(service.endpoint());
    // Read just before and after the request, to bracket `issuedAt` without controlling the clock.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    auto outcome = start(*gateway, QStringLiteral("sync"), Json{{"events", {{{"eventId", "e1"}}}}});
    ASSERT_EVENTUALLY_WITHIN(outcome->done, 10'000);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(outcome->result.has_value()) << outcome->failure->message().toStdString();
    EXPECT_EQ(*outcome->result, (Json{{"accepted", {"e1"}}}));

    ASSERT_EQ(service.requests().size(), 1);
    const test::FakeRequest& request = service.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/norvanTerminal");
    EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.headers.value("accept-encoding"), "identity");

    // A copy, because the signature is removed from it further down.
    Json envelope = request.envelope;
    // The expected order is not alphabetical, so this also relies on Json keeping its members in
    // insertion order.
    std::vector<std::string> members;
    for (const auto& [name, value] : envelope.items())
        members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"v", "action", "terminalId", "publicKey", "requestId",
                                                 "issuedAt", "body", "signature"}));
    EXPECT_EQ(envelope["v"], 1);
    EXPECT_EQ(envelope["action"], "sync");
    EXPECT_EQ(envelope["terminalId"], identity.terminalId().toStdString());
    EXPECT_EQ(envelope["body"], (Json{{"events", {{{"eventId", "e1"}}}}}));
    // The pattern is a lowercase version 4 UUID: the third group begins with 4 and the fourth with
    // 8, 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"))
            .match(toQString(envelope["requestId"].get<std::string>()))
            .hasMatch());
    EXPECT_GE(envelope["issuedAt"].get<qint64>(), before);
    EXPECT_LE(envelope["issuedAt"].get<qint64>(), after);
    const std::string publicKey = envelope["publicKey"];
    const std::string signature = envelope["signature"];
    // An Ed25519 key of 32 bytes takes 43 base64url characters without padding, and a signature of
    // 64 bytes takes 86.
    EXPECT_EQ(publicKey.size(), 43u);
    EXPECT_EQ(signature.size(), 86u);
    EXPECT_EQ(unpadded(publicKey), identity.publicKey());

    // The signature covers the rest of the envelope and cannot cover itself. What is signed is a
    // fixed first line followed by the canonical text of the remaining members.
    envelope.erase("signature");
    const QByteArray message = "NORVAN-TPV-REQUEST-1\n" + platformCanonical(envelope).toUtf8();
    EXPECT_TRUE(verifies(identity.publicKey(), message, unpadded(signature)));
    // One added space must break the signature, which shows that the check above can fail.
    EXPECT_FALSE(verifies(identity.publicKey(), message + " ", unpadded(signature)));
}

TEST_F(PlatformGatewayTest, TwoRequestsDifferInIdAndSignature) {
    auto gateway = gatewayTo(service.endpoint());
    // A null body is sent as an empty object, as the service's copy shows below. Both requests are
    // in flight together.
    auto first = start(*gateway, QStringLiteral("pairStatus"), Json());
    auto second = start(*gateway, QStringLiteral("pairStatus"), Json());
    ASSERT_EVENTUALLY_WITHIN(first->done && second->done, 10'000);
    ASSERT_TRUE(first->result && second->result);
    const auto envelopes = service.envelopes();
    ASSERT_EQ(envelopes.size(), 2);
    EXPECT_EQ(envelopes[0]["body"], Json::object());
    EXPECT_NE(envelopes[0]["requestId"], envelopes[1]["requestId"]);
    // Ed25519 gives the same signature for the same text, so a difference here means that the
    // signed text itself differed.
    EXPECT_NE(envelopes[0]["signature"], envelopes[1]["signature"]);
}

TEST_F(PlatformGatewayTest, ReadsEveryReplyAsTheServiceMeantIt) {
    // Carries a `result` as well, to show that an error wins over it even with status 200.
    const QByteArray refusal = R"({"error":{"code":"failed-precondition","message":"No vale."},"result":{}})";
    const struct {
        const char* name;
        FakeReply reply;
        // Empty means that the row expects a failure with the code and message given. An `error`
        // of null counts as no error, a status of 500 fails despite a valid result, and a numeric
        // code 7 is reported as the text "7". In the malformed row, byte C3 opens a two-byte
        // character that 28 cannot complete.
        std::optional<Json> result;
        QString code;
        QString message;
    } cases[] = {
        {"error null", FakeReply::bytes(200, R"({"error":null,"result":{"a":1}})"), Json{{"a", 1}}, {}, {}},
        {"error and result", FakeReply::bytes(200, refusal), {}, "failed-precondition", "No vale."},
        {"result a list", FakeReply::bytes(200, R"({"result":[]})"), {}, "unavailable", kContact},
        {"result a text", FakeReply::bytes(200, R"({"result":"x"})"), {}, "unavailable", kContact},
        {"result missing", FakeReply::bytes(200, "{}"), {}, "unavailable", kContact},
        {"500 with a result", FakeReply::bytes(500, R"({"result":{}})"), {}, "unavailable", kRefused},
        {"numeric code", FakeReply::bytes(403, R"({"error":{"code":7,"message":"m"}})"), {}, "7", "m"},
        {"no message",
         FakeReply::bytes(200, R"({"error":{"code":"permission-denied"}})"),
         {},
         "permission-denied",
         kRefused},
        {"no code", FakeReply::bytes(400, R"({"error":{"message":"m"}})"), {}, "unavailable", "m"},
        {"error a text", FakeReply::bytes(200, R"({"error":"x"})"), {}, "unavailable", kRefused},
        {"HTML page", FakeReply::bytes(500, "<html>Error</html>"), {}, "unavailable", kContact},
        {"empty body", FakeReply::bytes(200, ""), {}, "unavailable", kContact},
        {"not an object", FakeReply::bytes(200, "[1]"), {}, "unavailable", kContact},
        {"malformed UTF-8",
         FakeReply::bytes(200, "{\"result\":{\"a\":\"\xC3\x28\"}}"),
         {},
         "unavailable",
         kContact},
        {"64 levels",
         FakeReply::bytes(200, nested(64)),
         Json{{"a", Json::parse(std::string(62, '[') + std::string(62, ']'))}},
         {},
         {}},
        {"65 levels", FakeReply::bytes(200, nested(65)), {}, "unavailable", kContact},
    };
    // Shared by the rows, so a bad reply must not spoil the request that follows it.
    auto gateway = gatewayTo(service.endpoint());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.script(c.reply);
        auto outcome = start(*gateway);
        ASSERT_EVENTUALLY_WITHIN(outcome->done, 10'000);
        if (c.result) {
            ASSERT_TRUE(outcome->result.has_value()) << outcome->failure->message().toStdString();
            EXPECT_EQ(*outcome->result, *c.result);
        } else {
            ASSERT_TRUE(outcome->failure.has_value());
            EXPECT_EQ(outcome->failure->code(), c.code);
            EXPECT_EQ(outcome->failure->message(), c.message);
        }
    }
}

TEST_F(PlatformGatewayTest, ARedirectIsReadNotFollowed) {
    auto gateway = gatewayTo(service.endpoint());
    FakeReply moved = FakeReply::bytes(302, "");
    // Points back to the same service, where a redirect that was followed would be counted as an
    // extra request.
    moved.headers = {"Location: " + service.endpoint().toEncoded() + "?otra"};
    service.script(moved);
    auto plain = start(*gateway);
    ASSERT_FAILS_WITH(plain, "unavailable", kContact);
    // A redirect carrying a readable error is treated like other refusals: its code and message
    // are handed on.
    moved = FakeReply::json(302, Json{{"error", {{"code", "moved"}, {"message", "Se ha movido."}}}});
    moved.headers = {"Location: " + service.endpoint().toEncoded() + "?otra"};
    service.script(moved);
    auto refused = start(*gateway);
    ASSERT_FAILS_WITH(refused, "moved", "Se ha movido.");
    EXPECT_EQ(service.requests().size(), 2);
}

TEST_F(PlatformGatewayTest, AReplyOverAMillionBytesStopsTheReading) {
    const QByteArray prefix = R"({"result":{"p":")";
    const QByteArray suffix = R"("}})";
    // The wrapping takes 16 bytes before and 3 after, so 999,981 filler bytes make the body
    // exactly 1,000,000, the largest size accepted.
    const QByteArray whole = prefix + QByteArray(1'000'000 - prefix.size() - suffix.size(), 'x') + suffix;
    ASSERT_EQ(whole.size(), 1'000'000);
    FakeReply exact;
    // Sent as four parts of 250,000 bytes, so the limit is reached by adding up pieces and not in
    // a single read.
    for (qsizetype at = 0; at < whole.size(); at += 250'000)
        exact.parts.append({0ms, whole.mid(at, 250'000)});
    service.script(exact);
    // One byte over, and then the service would stall: a gateway that kept reading would end on
    // the chunk limit as "unavailable".
    FakeReply over = FakeReply::bytes(200, whole + " ");
    // Announces more than is sent, so the client still expects data when the service goes quiet
    // after 1,000,001 bytes.
    over.announced = 3'000'000;
    over.ending = FakeReply::Ending::Stall;
    service.script(over);

    // The 15-second chunk limit is longer than the 10-second wait below, so a passing refusal has
    // to come from the size check.
    auto gateway = gatewayTo(service.endpoint(), {10s, 15s, 15s});
    auto accepted = start(*gateway);
    ASSERT_EVENTUALLY_WITHIN(accepted->done, 10'000);
    ASSERT_TRUE(accepted->result.has_value());
    EXPECT_EQ((*accepted->result)["p"].get<std::string>().size(),
              size_t(whole.size() - prefix.size() - suffix.size()));
    auto refused = start(*gateway);
    ASSERT_FAILS_WITH(refused, "resource-exhausted", "Respuesta demasiado grande.");
}

TEST_F(PlatformGatewayTest, EachLimitEndsARequestThatStalls) {
    QTcpServer mute; // accepts connections and never says a word
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    // Each part of this test gives one limit 300 ms and the others 60 seconds, so an end within
    // the 10-second wait points to that limit. Here the TCP connection may open, but the TLS
    // handshake gets no answer.
    auto neverOpens =
        gatewayTo(QUrl(QStringLiteral("https://127.0.0.1:%1/norvanTerminal").arg(mute.serverPort())),
                  {300ms, 60s, 60s});
    auto opening = start(*neverOpens);
    ASSERT_FAILS_WITH(opening, "unavailable", kContact);

    service.script(FakeReply::silence());
    auto noHead = gatewayTo(service.endpoint(), {60s, 300ms, 60s});
    auto heading = start(*noHead);
    ASSERT_FAILS_WITH(heading, "unavailable", kContact);

    FakeReply stalls = FakeReply::bytes(200, R"({"result":)");
    // Promises 100 bytes and sends 10, so the head has arrived and the request is left waiting for
    // body data.
    stalls.announced = 100;
    stalls.ending = FakeReply::Ending::Stall;
    service.script(stalls);
    auto noChunk = gatewayTo(service.endpoint(), {60s, 60s, 300ms});
    auto reading = start(*noChunk);
    ASSERT_FAILS_WITH(reading, "unavailable", kContact);
}

TEST_F(PlatformGatewayTest, ABodyThatKeepsFlowingMayTakeLongerThanTheChunkLimit) {
    FakeReply slow;
    const QByteArray body = R"({"result":{"a":"0123456789"}})";
    // The 29-byte body is cut into ten parts, nine of 3 bytes and one of 2, spaced by 200 ms.
    // Together they take about 2 seconds, well over the 800 ms limit, but no single gap comes near
    // it.
    for (qsizetype at = 0; at < body.size(); at += 3)
        slow.parts.append({200ms, body.mid(at, 3)});
    ASSERT_GE(slow.parts.size(), 10);
    service.script(slow);
    auto gateway = gatewayTo(service.endpoint(), {10s, 10s, 800ms});
    auto outcome = start(*gateway);
    ASSERT_EVENTUALLY_WITHIN(outcome->done, 10'000);
    ASSERT_TRUE(outcome->result.has_value()) << outcome->failure->message().toStdString();
    EXPECT_EQ(*outcome->result, (Json{{"a", "0123456789"}}));
}

TEST_F(PlatformGatewayTest, NoTrustedServiceNoAnswer) {
    FakeAccountService foreign(FakeServiceCertificate::ForeignAuthority);
    FakeAccountService otherName(FakeServiceCertificate::OtherName);
    // Listening and closing again yields a port number that was just free, so a connection to it
    // should be refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    FakeReply cut = FakeReply::bytes(200, R"({"result":)");
    // Only the last row goes to `service`, so this reply waits there until then. It is cut off
    // after 10 of the announced 100 bytes.
    cut.announced = 100;
    cut.ending = FakeReply::Ending::Cut;
    service.script(cut);

    const struct {
        const char* name;
        QUrl endpoint;
    } cases[] = {
        {"foreign authority", foreign.endpoint()},
        {"certificate for another name", otherName.endpoint()},
        {"closed port", QUrl(QStringLiteral("https://127.0.0.1:%1/norvanTerminal").arg(closedPort))},
        {"connection cut mid-body", service.endpoint()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto gateway = gatewayTo(c.endpoint);
        auto outcome = start(*gateway);
        ASSERT_FAILS_WITH(outcome, "unavailable", kContact);
    }
    // The certificate is rejected during the handshake, before the signed envelope is sent, so
    // neither service saw a request.
    EXPECT_TRUE(foreign.requests().isEmpty());
    EXPECT_TRUE(otherName.requests().isEmpty());
}

TEST_F(PlatformGatewayTest, AHangUpIsNotSentAgain) {
    auto gateway = gatewayTo(service.endpoint());
    // An ordinary request first, so that a connection may already be open for reuse when the next
    // one is hung up on.
    auto first = start(*gateway);
    ASSERT_EVENTUALLY_WITHIN(first->done, 10'000);
    // More hang-ups than the one request needs: a repeated attempt would meet another and be
    // counted, not be answered normally.
    service.script(FakeReply::hangUp());
    service.script(FakeReply::hangUp());
    service.script(FakeReply::hangUp());
    auto outcome = start(*gateway);
    ASSERT_FAILS_WITH(outcome, "unavailable", kContact);
    // The first request and the one that was hung up on. A third would mean that the gateway had
    // sent it again.
    EXPECT_EQ(service.requests().size(), 2);
}

TEST_F(PlatformGatewayTest, OnlyAnHttpsEndpointMakesAGateway) {
    // In turn: plain HTTP, a fragment, a user name, another scheme and a missing host. Having
    // https at the front is not enough by itself.
    for (const char* endpoint : {"http://127.0.0.1/norvanTerminal", "https://127.0.0.1/norvanTerminal#x",
                                 "https://yo@127.0.0.1/norvanTerminal", "ftp://127.0.0.1/norvanTerminal",
                                 "https:///norvanTerminal"}) {
        SCOPED_TRACE(endpoint);
        try {
            // The refusal comes from the constructor, so a gateway with such an endpoint never
            // exists.
            HttpPlatformGateway gateway(QUrl(QString::fromLatin1(endpoint)), identity);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& refusal) {
            EXPECT_EQ(QString::fromStdString(refusal.what()), HttpPlatformGateway::httpsRequired());
        }
    }
    // A build without an endpoint sends nothing.
    HttpPlatformGateway none(QUrl(), identity);
    // An empty URL is the exception to the refusals above: the gateway can be built, and each
    // request fails as if the service could not be reached.
    auto outcome = start(none);
    ASSERT_FAILS_WITH(outcome, "unavailable", kContact);
}

TEST_F(PlatformGatewayTest, CloseAbortsWhatIsInFlightAndRefusesWhatFollows) {
    service.script(FakeReply::silence());
    auto gateway = gatewayTo(service.endpoint());
    auto waiting = start(*gateway);
    // Waits until the service has the request, so that `close()` meets one truly in flight and not
    // one still connecting.
    ASSERT_EVENTUALLY_EQ(service.requests().size(), 1);
    gateway->close();
    // The default limits apply here and the service stays silent, so the abort is what ends the
    // request.
    ASSERT_FAILS_WITH(waiting, "unavailable", kContact);
    auto after = start(*gateway);
    ASSERT_FAILS_WITH(after, "unavailable", kContact);
    // The request made after closing failed without reaching the service.
    EXPECT_EQ(service.requests().size(), 1);
}

} // namespace
} // namespace norvan
