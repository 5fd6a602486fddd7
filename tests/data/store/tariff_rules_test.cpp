/*
 * Pins down how a tariff rule is read from JSON, how it turns a base price into a ruled one, and
 * when ruledPrice uses the rule rather than the price stored for the tariff. Amounts are whole
 * cents.
 */
#include "data/store/tariff_rules.h"
#include "domain/tariff_rule.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(TariffRule, ReadsOnlyObjectsWithATextBase) {
    EXPECT_FALSE(TariffRule::fromJson(Json::parse(R"([1])")));
    EXPECT_FALSE(TariffRule::fromJson(Json::parse(R"({"base": 3})")));
    EXPECT_FALSE(TariffRule::fromJson(Json::parse(R"({"cents": 3})")));
    const auto rule = TariffRule::fromJson(Json::parse(R"({"base": "barra"})"));
    ASSERT_TRUE(rule);
    // With only a base given, the rest takes defaults: no cents, no basis points and a last flag
    // of true.
    EXPECT_EQ(*rule, (TariffRule{QStringLiteral("barra"), 0, std::nullopt, true}));
}

TEST(TariffRule, AppliesCentsOrBasisPointsAndNeverGoesBelowZero) {
    struct Case {
        TariffRule rule;
        qint64 base;
        qint64 expected;
    };
    // Basis points are ten-thousandths of the base: 195 at 1000 gains 19.5, and 200 at -20000
    // would reach -200 but stops at 0.
    const Case cases[] = {
        {{"barra", 50, std::nullopt, true}, 200, 250}, {{"barra", -500, std::nullopt, true}, 200, 0},
        {{"barra", 0, 1000, true}, 195, 215},    // 214.5 rounds half up
        {{"barra", 999, -1000, true}, 200, 180}, // basis points win over cents
        {{"barra", 0, -20000, true}, 200, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule.apply(c.base), c.expected) << c.base;
}

TEST(TariffRule, RuledPriceFollowsTheRuleUnlessTheProductKeepsItsOwn) {
    // The rule derives happy from barra less 50, so 200 gives 150, while the stored 999 shows when
    // the rule was passed over.
    const TariffRuleMap rules = {{QStringLiteral("happy"), {"barra", -50, std::nullopt, false}}};
    const Json prices = Json::parse(R"({"barra": 200, "happy": 999, "salon": 250})");
    EXPECT_EQ(TariffRules::ruledPrice(prices, "happy", {}, false, rules), 150);
    EXPECT_EQ(TariffRules::ruledPrice(prices, "happy", {"happy"}, false, rules), 999);
    EXPECT_EQ(TariffRules::ruledPrice(prices, "happy", {}, true, rules), 999)
        << "the rule does not price formats";
    EXPECT_EQ(TariffRules::ruledPrice(prices, "salon", {}, false, rules), 250);
    EXPECT_EQ(TariffRules::ruledPrice(prices, "terraza", {}, false, rules), std::nullopt);
    EXPECT_EQ(TariffRules::ruledPrice(Json::parse(R"({"salon": 250})"), "happy", {}, false, rules),
              std::nullopt)
        << "no price for the base";
}
