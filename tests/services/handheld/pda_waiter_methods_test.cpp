/*
 * Checks what a handheld gets back from the waiter methods: the snapshot, the kitchen alerts, the
 * notes and the favourites. The tests start the server first, because the client needs its port,
 * and then send named actions through act and take replies apart with codeOf, dataOf and
 * messageOf. Database rows, service messages and the fixture's token table are changed directly
 * between calls, so a later reply shows whether the running server picked the change up.
 */
#include "pda_methods_fixture.h"

#include "data/notes/service_messages.h"
#include "support/store_fixture.h"

namespace norvan::test {
namespace {

using PdaWaiterMethodsTest = PdaMethodsTest;

// Keeps the order in which the object iterates. QStringList compares by position, so the
// expectations below fix the order of the keys as well as their presence.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

TEST_F(PdaWaiterMethodsTest, TheSnapshotOffersWhatThePaymentTakesAndNullWhereNoPriceIs) {
    startServer();
    PdaTestClient client(server->port());
    struct Case {
        const char* name;
        std::optional<QString> stored;
        Json offered;
    };
    // A missing row offers cash, card and bizum, while an empty value offers nothing. In
    // "card,cash,voucher" the unknown voucher is dropped and the stored order of the other two is
    // kept.
    const std::vector<Case> cases = {
        {"no row", std::nullopt, {"cash", "card", "bizum"}},
        {"empty", QString(), Json::array()},
        {"with an unknown method", QStringLiteral("card,cash,voucher"), {"card", "cash"}},
    };
    for (const Case& c : cases) {
        // Clears the previous case's value, and for the "no row" case leaves the key absent. The
        // server keeps running meanwhile, so the snapshot has to reflect the setting as it stands
        // at the call.
        db().exec("DELETE FROM settings WHERE key = 'paymentMethods'");
        if (c.stored)
            setOption(db(), "paymentMethods", *c.stored);
        const Json reply = act(client, QStringLiteral("snapshot"));
        ASSERT_EQ(codeOf(reply), QStringLiteral("ok")) << reply.dump();
        EXPECT_EQ(dataOf(reply)["paymentMethods"], c.offered) << c.name;
    }

    const Json snapshot = dataOf(act(client, QStringLiteral("snapshot")));
    EXPECT_EQ(keysOf(snapshot),
              QStringList({"features", "canVoidSent", "canPay", "personal", "paymentMethods", "legend",
                           "rooms", "tables", "families", "orders", "products", "modifiers"}));
    EXPECT_EQ(snapshot["canPay"], true);
    EXPECT_EQ(snapshot["canVoidSent"], false);
    EXPECT_EQ(snapshot["legend"], "Fiscal no conectado");
    EXPECT_EQ(snapshot["tables"][0]["id"], "t1");
    const auto cafe = std::find_if(snapshot["products"].begin(), snapshot["products"].end(),
                                   [](const Json& p) { return p["id"] == "cafe"; });
    // Stops the test here, since the lines below dereference the iterator.
    ASSERT_NE(cafe, snapshot["products"].end());
    EXPECT_EQ((*cafe)["prices"]["barra"], 1625);
    // A default Json is null, so a zone without a price must not arrive as 0.
    EXPECT_EQ((*cafe)["prices"]["terraza"], Json()) << cafe->dump();
}

TEST_F(PdaWaiterMethodsTest, AlertsSkipThePartsTheHandheldAlreadyHolds) {
    startServer();
    PdaTestClient client(server->port());
    // Without "have" the reply carries its parts in full, and neither "hashes" nor "same".
    const Json first = dataOf(act(client, QStringLiteral("kitchenAlerts")));
    EXPECT_EQ(keysOf(first),
              QStringList({"alerts", "notes", "push", "availability", "personal", "onlineLinked"}));

    // An empty "have" is enough to get hashes, although it matches no part.
    const Json hashed = dataOf(act(client, QStringLiteral("kitchenAlerts"), {{"have", Json::object()}}));
    ASSERT_TRUE(hashed.contains("hashes")) << hashed.dump();
    // Sending those hashes back replaces the three matching parts with their names in "same". The
    // alerts, push and onlineLinked still come in full.
    const Json unchanged = dataOf(act(client, QStringLiteral("kitchenAlerts"), {{"have", hashed["hashes"]}}));
    EXPECT_EQ(keysOf(unchanged), QStringList({"alerts", "push", "onlineLinked", "hashes", "same"}));
    EXPECT_EQ(unchanged["same"], Json({"notes", "availability", "personal"}));

    // A new note changes the inbox alone.
    ServiceMessages(*terminal).sendServiceMessage(QStringLiteral("employee:w1"),
                                                  QStringLiteral("Mesa 4 pide"), QStringLiteral("note-1"));
    // Uses the hashes taken before the note, so only the one for notes is out of date.
    const Json noted = dataOf(act(client, QStringLiteral("kitchenAlerts"), {{"have", hashed["hashes"]}}));
    EXPECT_TRUE(noted.contains("notes"));
    EXPECT_EQ(noted["same"], Json({"availability", "personal"}));
}

TEST_F(PdaWaiterMethodsTest, NotesAndFavouritesGoThroughTheHandheldsSession) {
    int changes = 0;
    PdaServerOptions made = options();
    // Has to be set before the options are moved into startServer.
    made.onChanged = [&changes] { ++changes; };
    startServer(std::move(made));
    PdaTestClient client(server->port());
    const Json sent = act(client, QStringLiteral("sendMessage"),
                          {{"recipient", "windows"}, {"text", "Falta hielo"}, {"operationId", "msg-1"}});
    ASSERT_EQ(codeOf(sent), QStringLiteral("ok")) << sent.dump();
    EXPECT_EQ(changes, 1);
    const Json inbox = dataOf(sent)["messages"];
    EXPECT_TRUE(std::any_of(inbox.begin(), inbox.end(), [](const Json& m) {
        return m["text"] == "Falta hielo";
    })) << inbox.dump();
    EXPECT_EQ(dataOf(act(client, QStringLiteral("messages")))["messages"], dataOf(sent)["messages"]);

    const Json favourite = act(client, QStringLiteral("personalFavorite"),
                               {{"product", "cafe"}, {"favorite", true}, {"operationId", "fav-1"}});
    EXPECT_EQ(dataOf(favourite), Json({{"favorites", {"cafe"}}, {"recent", Json::array()}}));
    // The string "true" is refused rather than read as a boolean.
    EXPECT_EQ(messageOf(act(client, QStringLiteral("personalFavorite"),
                            {{"product", "cafe"}, {"favorite", "true"}, {"operationId", "fav-2"}})),
              QStringLiteral("Datos no válidos. Recarga la carta."));

    // Read before the logout, so that the last call can present the same token and show that it no
    // longer identifies anyone.
    const QString token = tokens.value(kPhone);
    EXPECT_EQ(codeOf(act(client, QStringLiteral("logout"))), QStringLiteral("ok"));
    EXPECT_EQ(messageOf(call(client, kPhone, QStringLiteral("messages"), {{"token", token.toStdString()}})),
              QStringLiteral("Identifícate de nuevo en el comandero."));
}

} // namespace
} // namespace norvan::test
