/*
 * Drives the kitchen screen's methods through a running server, as sealed requests from a client
 * of its own, while phones act as signed-in waiters beside it. The tests read both the replies and
 * what reached the database: the notes written for each recipient, the sold-out mark on the
 * product, and whether anything was written at all. The last test carries one order from a phone
 * to the kitchen and back to the waiter as an alert, each step using ids returned by an earlier
 * one.
 */
#include "pda_methods_fixture.h"

#include "data/notes/service_messages.h"

namespace norvan::test {
namespace {

// The base fixture pairs two phones only; a test that uses this one has to pair it and store its
// key first.
const QString kThird = QStringLiteral("phone-0003");

// Takes the arguments by copy, so the caller's mark stays as it was. With a new operation id the
// same mark counts as a fresh request and not as a retry.
Json changedArgsOf(Json mark, const char* operation) {
    mark["operationId"] = operation;
    return mark;
}

class PdaKitchenMethodsTest : public PdaMethodsTest {
protected:
    // The client is made on the first call and then reused, because the port is known only after
    // startServer(). Unlike `act`, this sends no token: the screen is identified by its device id
    // and key alone.
    Json kitchen(const QString& method, const Json& args = Json::object()) {
        if (!m_kitchen)
            m_kitchen = std::make_unique<PdaTestClient>(server->port(), QStringLiteral("127.0.0.9"));
        return call(*m_kitchen, kKitchenScreen, method, args);
    }
    // The recipients of the notes with this text, in the order they were written.
    QStringList recipientsOf(const QString& text) {
        // The prefix 'staff-message:' is 14 characters long, which is the length given to substr;
        // the two must change together.
        QStringList recipients;
        for (const Row& row :
             sql::rows(db(),
                       "SELECT json_extract(payload, '$.recipient') AS recipient FROM serviceOperations "
                       "WHERE substr(id, 1, 14) = 'staff-message:' AND json_extract(payload, '$.text') = ? "
                       "ORDER BY rowid",
                       text))
            recipients.append(rowText(row, "recipient"));
        return recipients;
    }

private:
    std::unique_ptr<PdaTestClient> m_kitchen;
};

// w1 is signed in on two phones and w2 on one, so three devices must give two waiter notes, plus
// the one for the terminal.
TEST_F(PdaKitchenMethodsTest, ASoldOutMarkIsAnnouncedOnceToTheTerminalAndEachSignedInWaiter) {
    keys.insert(kThird, PdaOperations(*terminal).pairPda(kThird, QStringLiteral("Barra")));
    startServer();
    PdaTestClient first(server->port(), QStringLiteral("127.0.0.2"));
    PdaTestClient second(server->port(), QStringLiteral("127.0.0.3"));
    PdaTestClient third(server->port(), QStringLiteral("127.0.0.4"));
    // These replies are not looked at. The calls are here because `act` signs the waiter in on a
    // device's first use.
    act(first, QStringLiteral("messages"), Json::object(), kPhone, QStringLiteral("w1"));
    act(second, QStringLiteral("messages"), Json::object(), kOther, QStringLiteral("w2"));
    act(third, QStringLiteral("messages"), Json::object(), kThird, QStringLiteral("w1"));

    const Json mark = {{"soldOut", true}, {"product", "sopa"}, {"operationId", "sold-000001"}};
    const Json marked = kitchen(QStringLiteral("kitchenSoldOut"), mark);
    ASSERT_EQ(codeOf(marked), QStringLiteral("ok")) << marked.dump();
    EXPECT_EQ(marked["data"]["changed"], true);
    EXPECT_EQ(marked["data"]["announced"], true);
    const QString notice = QStringLiteral("AGOTADO · Sopa");
    EXPECT_EQ(recipientsOf(notice), QStringList({"windows", "employee:w1", "employee:w2"}));

    // The retry and a mark that is already there send nothing.
    EXPECT_EQ(kitchen(QStringLiteral("kitchenSoldOut"), mark)["data"]["changed"], false);
    // A new operation id, but the product is already sold out: `changed` is false while
    // `announced` stays true, and the count of notes remains 3.
    const Json again = kitchen(QStringLiteral("kitchenSoldOut"), changedArgsOf(mark, "sold-000002"));
    EXPECT_EQ(again["data"]["changed"], false);
    EXPECT_EQ(again["data"]["announced"], true);
    EXPECT_EQ(recipientsOf(notice).size(), 3);
    const Json back = kitchen(QStringLiteral("kitchenSoldOut"),
                              {{"soldOut", false}, {"product", "sopa"}, {"operationId", "sold-000003"}});
    EXPECT_EQ(back["data"]["announced"], true);
    EXPECT_EQ(recipientsOf(QStringLiteral("VUELVE A HABER · Sopa")).first(), QStringLiteral("windows"));
}

TEST_F(PdaKitchenMethodsTest, ANoticeThatCannotGoLeavesTheMarkAndSaysSo) {
    startServer();
    // Another note already holds the id of the notice to the terminal.
    ServiceMessages(*terminal).sendServiceMessage(
        QStringLiteral("windows"), QStringLiteral("otra"),
        QStringLiteral("kitchen:kitchen-001:sold-000001:86:windows"), kKitchenScreen);
    // The id of the notice contains the device and this operation id, so sold-000001 has to match
    // the note written above for the two to collide.
    const Json marked = kitchen(QStringLiteral("kitchenSoldOut"),
                                {{"soldOut", true}, {"product", "sopa"}, {"operationId", "sold-000001"}});
    EXPECT_EQ(marked["data"]["changed"], true) << marked.dump();
    EXPECT_EQ(marked["data"]["announced"], false);
    // The mark is kept even though its notice was not sent; the reply tells the two apart through
    // `changed` and `announced`.
    EXPECT_EQ(*sql::integer(db(), "SELECT soldOut FROM products WHERE id = 'sopa'"), 1);
}

TEST_F(PdaKitchenMethodsTest, MalformedArgumentsAreRefusedBeforeAnythingIsWritten) {
    startServer();
    const QString badData = QStringLiteral("Datos no válidos. Recarga la carta.");
    // The first four cases each break one argument, such as `soldOut` given as the text "true"
    // instead of a boolean. The last has nothing wrong in its arguments: the method itself is not
    // open to a kitchen screen, hence the different code.
    const std::vector<PdaCallCase> cases = {
        {"sold out as text",
         "kitchenSoldOut",
         {{"soldOut", "true"}, {"product", "sopa"}, {"operationId", "sold-000009"}},
         "rejected",
         badData},
        {"item without expected",
         "kitchenItemReady",
         {{"ticket", "t"}, {"operationId", "item-000001"}, {"item", "d1"}, {"units", 1}},
         "rejected",
         badData},
        {"note id taking a notice's",
         "kitchenSendMessage",
         {{"recipient", "windows"}, {"text", "x"}, {"operationId", "s-1:86:windows"}},
         "rejected",
         badData},
        {"ready without notify",
         "kitchenReady",
         {{"ticket", "t"}, {"operationId", "ready-00002"}},
         "rejected",
         badData},
        {"a waiter's method", "snapshot", Json::object(), "forbidden",
         "Este enlace solo permite la pantalla de cocina."},
    };
    for (const PdaCallCase& c : cases) {
        // Read again after the reply: an equal value means that the refused call committed nothing
        // to the file.
        const qint64 before = dataVersion();
        const Json reply = kitchen(c.method, c.args);
        EXPECT_EQ(codeOf(reply), c.code) << c.name << reply.dump();
        EXPECT_EQ(messageOf(reply), c.message) << c.name;
        EXPECT_EQ(dataVersion(), before) << c.name;
    }
}

TEST_F(PdaKitchenMethodsTest, TheKitchenFollowsARoundFromAPhoneToTheWaitersAlert) {
    startServer();
    PdaTestClient phone(server->port());
    const std::string order =
        dataOf(act(phone, QStringLiteral("open"), {{"table", "t1"}, {"operationId", "open-000001"}}))["id"]
            .get<std::string>();
    act(phone, QStringLiteral("add"),
        {{"order", order}, {"product", "sopa"}, {"operationId", "add-0000001"}});
    act(phone, QStringLiteral("send"), {{"order", order}, {"operationId", "send-000001"}});

    // An empty `have` says the screen holds nothing yet, so the reply is complete and brings the
    // hashes to send next time.
    const Json snapshot = kitchen(QStringLiteral("kitchenSnapshot"), {{"have", Json::object()}});
    ASSERT_EQ(codeOf(snapshot), QStringLiteral("ok")) << snapshot.dump();
    ASSERT_EQ(snapshot["data"]["tickets"].size(), 1u) << snapshot.dump();
    const Json ticket = snapshot["data"]["tickets"][0];
    const std::string ticketId = ticket["id"].get<std::string>();
    // With those hashes sent back, the unchanged notes are left out of the data and named under
    // `same` instead.
    const Json same = kitchen(QStringLiteral("kitchenSnapshot"), {{"have", snapshot["data"]["hashes"]}});
    EXPECT_FALSE(same["data"].contains("notes"));
    EXPECT_EQ(same["data"]["same"], Json({"notes"}));

    EXPECT_EQ(codeOf(kitchen(QStringLiteral("kitchenPreparing"),
                             {{"ticket", ticketId}, {"operationId", "prep-000001"}})),
              QStringLiteral("ok"));
    // `notify` is what the waiter's alert further down relies on, and the call is refused without
    // it. Marking the ticket ready also takes it off the kitchen's list.
    EXPECT_EQ(codeOf(kitchen(QStringLiteral("kitchenReady"),
                             {{"ticket", ticketId}, {"notify", true}, {"operationId", "ready-00001"}})),
              QStringLiteral("ok"));
    EXPECT_TRUE(kitchen(QStringLiteral("kitchenSnapshot"))["data"]["tickets"].empty());

    const Json alerts = dataOf(act(phone, QStringLiteral("kitchenAlerts")));
    ASSERT_EQ(alerts["alerts"].size(), 1u) << alerts.dump();
    // Acknowledging takes the same ticket id the kitchen used, and empties the phone's list of
    // alerts.
    EXPECT_EQ(codeOf(act(phone, QStringLiteral("kitchenAcknowledge"),
                         {{"ticket", ticketId}, {"operationId", "ack-1"}})),
              QStringLiteral("ok"));
    EXPECT_TRUE(dataOf(act(phone, QStringLiteral("kitchenAlerts")))["alerts"].empty());
}

} // namespace
} // namespace norvan::test
