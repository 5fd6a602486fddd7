/*
 * Checks the digest that stands for the state of an account as the handheld sees it. One test pins
 * a fixed result, one rebuilds the expected JSON by hand and hashes it through platformDigest(),
 * and the last changes one field at a time and compares with an untouched account. Together they
 * fix which fields enter the digest and which, such as the label, stay out.
 */
#include "domain/pda_order_revision.h"

#include "domain/canonical_json.h"

#include <gtest/gtest.h>

namespace norvan {
namespace {

// Returns a new account on each call, so changes made by one case cannot reach another.
TabOrder account() {
    TabOrder order;
    order.id = QStringLiteral("o1");
    order.tariff = Tariff::barra;
    OrderLine line;
    line.id = QStringLiteral("l1");
    line.quantity = 1;
    line.unitCents = 350;
    order.lines.append(line);
    return order;
}

TEST(PdaOrderRevision, MatchesTheGoldenDigest) {
    // The literal holds the format still: renaming a member or writing a number differently
    // changes the digest even if both sides of the next test moved together.
    EXPECT_EQ(pdaOrderRevision(account()),
              QStringLiteral("6e62db4cd3d8cebccf2d674fd6a2ec1492066ec471193275a25b8060570c7f9b"));
    TabOrder named = account();
    named.tariffId = QStringLiteral("barra");
    EXPECT_EQ(pdaOrderRevision(named), pdaOrderRevision(account())) << "the built-in tariff's name stands in";
}

TEST(PdaOrderRevision, IsTheDigestOfTheAccountsCanonicalForm) {
    TabOrder order = account();
    order.id = QStringLiteral("mesa \"4\"");
    order.paid = 100;
    order.tariffId = QStringLiteral("terraza·€");
    // The text ends in half of a surrogate pair, which has no valid UTF-8 form. Both sides pass it
    // through jsonText(), so the expected JSON gets the same treatment as the real one.
    order.lines[0].note = QStringLiteral("sin\thielo ") + QChar(0xD800);
    order.lines[0].details = Json::parse(R"({"é":1,"z":[{"b\\":null,"a":2.5}],"productId":"p"})");
    order.lines[0].discount = 20;
    order.lines[0].sent = 1;
    Json lines = Json::array();
    lines.push_back(Json{{"id", "l1"},
                         {"quantity", 1},
                         {"sent", 1},
                         {"price", 350},
                         {"discount", 20},
                         {"note", jsonText(order.lines[0].note)},
                         {"details", order.lines[0].details}});
    // The total is 350 - 20 = 330, and 330 - 100 paid leaves 230 pending.
    EXPECT_EQ(pdaOrderRevision(order), platformDigest(Json{{"id", jsonText(order.id)},
                                                           {"total", 330},
                                                           {"pending", 230},
                                                           {"tariff", jsonText(order.tariffId)},
                                                           {"lines", lines}}));
}

TEST(PdaOrderRevision, ChangesWithWhatTheHandheldSees) {
    const QString base = pdaOrderRevision(account());
    const auto changed = [&](auto&& change) {
        TabOrder order = account();
        change(order);
        return pdaOrderRevision(order);
    };
    // Captured by reference in the cases below and voided later on, so the table must be filled
    // before that change; otherwise the case of another line would equal the base.
    OrderLine extra;
    extra.id = QStringLiteral("l2");
    extra.unitCents = 100;
    const struct {
        const char* name;
        QString revision;
    } cases[] = {
        {"voided", changed([](TabOrder& o) { o.lines[0].voided = true; })},
        {"note", changed([](TabOrder& o) { o.lines[0].note = QStringLiteral("sin hielo"); })},
        {"sent", changed([](TabOrder& o) { o.lines[0].sent = 1; })},
        {"discount", changed([](TabOrder& o) { o.lines[0].discount = 50; })},
        {"paid", changed([](TabOrder& o) { o.paid = 100; })},
        {"tariff", changed([](TabOrder& o) { o.tariffId = QStringLiteral("terraza"); })},
        {"another line", changed([&](TabOrder& o) { o.lines.append(extra); })},
    };
    for (const auto& c : cases)
        EXPECT_NE(c.revision, base) << c.name;

    // A voided line leaves the list; the order of members in the details does not count.
    EXPECT_EQ(changed([&](TabOrder& o) {
                  extra.voided = true;
                  o.lines.append(extra);
              }),
              base);
    // Both texts hold the same values with members swapped at two levels, so sorting the outer
    // object alone would not be enough.
    const auto withDetails = [&](const char* details) {
        return changed([&](TabOrder& o) { o.lines[0].details = Json::parse(details); });
    };
    EXPECT_EQ(withDetails(R"({"a":1,"b":{"c":2,"d":3}})"), withDetails(R"({"b":{"d":3,"c":2},"a":1})"));
    EXPECT_EQ(changed([](TabOrder& o) { o.label = QStringLiteral("Mesa 9"); }), base)
        << "the label is not seen";
}

} // namespace
} // namespace norvan
