/*
 * Checks how a tariff rule is written to and read from JSON, changes a price, words itself in
 * Spanish and hashes. Money is in whole cents and percentages are in basis points, 100 to 1 %, so
 * 1000 means 10 %. The two helpers build rules on the same base that differ in which of the two
 * amounts is set, and most expectations start from them.
 */
#include "domain/tariff_rule.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

TariffRule percent(qint64 basisPoints) {
    return TariffRule{QStringLiteral("barra"), 0, basisPoints, true};
}

TariffRule cents(qint64 amount) {
    return TariffRule{QStringLiteral("barra"), amount, std::nullopt, true};
}

} // namespace

TEST(TariffRuleValue, JsonFormHoldsEitherCentsOrBasisPoints) {
    EXPECT_EQ(cents(20).toJson().dump(), R"({"base":"barra","cents":20,"formats":true})");
    TariffRule both = percent(1000);
    both.cents = 20; // ignored while basis points are set
    both.formats = false;
    EXPECT_EQ(both.toJson().dump(), R"({"base":"barra","basisPoints":1000,"formats":false})");
    EXPECT_EQ(TariffRule::fromJson(percent(-250).toJson()), percent(-250));
}

TEST(TariffRuleValue, ReadingDefaultsAndNonRules) {
    EXPECT_EQ(TariffRule::fromJson(Json::parse(R"({"base":"salon"})")),
              (TariffRule{QStringLiteral("salon"), 0, std::nullopt, true}));
    // A missing base and a base that is not text give nullopt just like JSON that is no object;
    // none of them may throw.
    for (const char* text : {"null", "[]", "\"barra\"", R"({"cents":20})", R"({"base":3})"})
        EXPECT_EQ(TariffRule::fromJson(Json::parse(text)), std::nullopt) << text;
}

TEST(TariffRuleValue, ApplyRoundsHalfUpAndNeverGoesBelowZero) {
    // 105 plus 10 % is 115.5, which rounds up to 116. 100 less 99.99 % leaves 0.01 and rounds to
    // 0, while 50 - 100 = -50 is raised to 0.
    EXPECT_EQ(percent(1000).apply(105), 116);
    EXPECT_EQ(percent(-9999).apply(100), 0);
    EXPECT_EQ(cents(-100).apply(50), 0);
    EXPECT_EQ(cents(20).apply(150), 170);
}

TEST(TariffRuleValue, Describe) {
    const QString base = QStringLiteral("Barra");
    EXPECT_EQ(cents(20).describe(base), QStringLiteral("Barra + 0,20 €"));
    EXPECT_EQ(cents(-150).describe(base), QStringLiteral("Barra - 1,50 €"));
    EXPECT_EQ(percent(-250).describe(base), QStringLiteral("Barra - 2,5 %"));
    // Trailing zeros go but leading ones stay: 1050 gives 10,5 and 5 gives 0,05.
    const std::pair<qint64, const char*> percents[] = {
        {1000, "10 %"}, {1050, "10,5 %"}, {5, "0,05 %"}, {10, "0,1 %"}, {1234, "12,34 %"}};
    for (const auto& [basisPoints, text] : percents)
        EXPECT_EQ(percent(basisPoints).describe(base), QStringLiteral("Barra + ") + QString::fromUtf8(text));
}

TEST(TariffRuleValue, HashCoversEveryField) {
    const TariffRule rule = cents(20);
    TariffRule formatsOff = rule;
    formatsOff.formats = false;
    TariffRule otherBase = rule;
    otherBase.base = QStringLiteral("salon");
    // percent(20) holds the same number as the rule but in the other field, so hashing the bare
    // amount would not be enough.
    for (const TariffRule& other : {formatsOff, otherBase, cents(21), percent(20)})
        EXPECT_NE(qHash(rule), qHash(other));
    EXPECT_EQ(qHash(rule), qHash(cents(20)));
}
