/*
 * Runs the sale's model over a seeded database with scripted prompts, for two odd kinds of
 * article: one priced at 0 and one that stock keeps off sale. Each test seeds its products, opens
 * an account with one line of 2,50 €, reads the articles back through the state and hands them to
 * the sale. The outcome is read from the tile's text, the account's unit prices, the prompts asked
 * and the notices shown.
 */
#include "presentation/sale/catalogue_panel.h"
#include "presentation/sale/sale_flows_fixture.h"

using namespace norvan;

namespace {

class SaleModelTest : public test::SaleFlowsFixture {
protected:
    // Reloads first, so that rows the test has just written are seen. An unknown id marks the test
    // as failed but still returns an empty Product, and the test runs on.
    Product product(const QString& id) {
        reload();
        for (const Product& each : state->data().products)
            if (each.id == id)
                return each;
        ADD_FAILURE() << id.toStdString();
        return {};
    }
    // Needs a current account, because the optional is read without a check. The prices come in
    // the order of the lines, which the tests compare.
    QList<qint64> unitPrices() {
        QList<qint64> prices;
        // The account is a copy: keep it while its lines are read.
        const std::optional<TabOrder> current = state->current();
        for (const OrderLine& line : current->lines)
            prices.append(line.unitCents);
        return prices;
    }
};

// A price left at 0 is asked at the sale as for an article without one; a price meant as free is not.
TEST_F(SaleModelTest, APriceLeftAtZeroIsAskedAndOneMeantAsFreeIsNot) {
    const QString zero = QStringLiteral(R"({"barra":0,"salon":0,"terraza":0})");
    seed(db(),
         test::ProductSeed{.id = QStringLiteral("agua"), .name = QStringLiteral("Agua"), .prices = zero});
    // Free in barra only: the same 0 in salon is still a price to ask, as the tile texts below
    // show.
    seed(db(), test::ProductSeed{.id = QStringLiteral("pan"),
                                 .name = QStringLiteral("Pan"),
                                 .prices = zero,
                                 .details = QStringLiteral(R"({"freePrices":["barra"]})")});
    account(250);
    const Product agua = product(QStringLiteral("agua"));
    const Product pan = product(QStringLiteral("pan"));
    const auto none = [](const Product&) { return qint64(0); };
    EXPECT_EQ(tilePriceText(agua, QStringLiteral("barra"), none), QStringLiteral("Pide precio"));
    EXPECT_EQ(tilePriceText(pan, QStringLiteral("barra"), none), QStringLiteral("0,00 €"));
    EXPECT_EQ(tilePriceText(pan, QStringLiteral("salon"), none), QStringLiteral("Pide precio"));

    // One answer serves both adds: pan is free in barra and asks nothing, which the single
    // askPrice below confirms. The leading 250 is the line the account was opened with.
    prompts.script(QVariant(qint64(120)));
    test::awaitTask(state->sale().addToCurrent(agua));
    ASSERT_EVENTUALLY_EQ(unitPrices(), (QList<qint64>{250, 120}));
    test::awaitTask(state->sale().addToCurrent(pan));
    ASSERT_EVENTUALLY_EQ(unitPrices(), (QList<qint64>{250, 120, 0}));
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("askPrice")});

    // Cancelled: nothing is added.
    prompts.script(QVariant());
    test::awaitTask(state->sale().addToCurrent(agua));
    EXPECT_EQ(state->current()->lines.size(), 3);
}

// An article that stock keeps off sale says why on its tile and when tapped.
TEST_F(SaleModelTest, AnArticleOffSaleByStockSaysWhy) {
    seed(db(), test::ProductSeed{.id = QStringLiteral("limon"), .name = QStringLiteral("Limón")});
    // The recipe takes limon, which was given no stock, so it is the ingredient and not the mojito
    // itself that closes the sale.
    seed(db(), test::ProductSeed{
                   .id = QStringLiteral("mojito"),
                   .name = QStringLiteral("Mojito"),
                   .details = QStringLiteral(R"({"stockRecipe":[{"product":"limon","milli":1000}]})")});
    account(250);
    const QString reason = QStringLiteral("Falta asignar stock de un ingrediente");
    Product mojito = product(QStringLiteral("mojito"));
    ASSERT_TRUE(state->sale().saleUnavailable(mojito));
    EXPECT_EQ(state->sale().unavailableReason(mojito), reason);
    prompts.script(QVariant());
    test::awaitTask(state->sale().showSaleAlternatives(mojito));
    ASSERT_EQ(askedKinds(), QStringList{QStringLiteral("choose")});
    EXPECT_THAT(prompts.asked().last().text.toStdString(), testing::StartsWith(reason.toStdString()));

    // Alone in its family: no empty choice, the reason in one sentence.
    db().exec("INSERT INTO families(id, name, destination) VALUES ('cocteles', 'Cócteles', 'barra')");
    db().exec("UPDATE products SET family = 'cocteles' WHERE id = 'mojito'");
    // Read again for its new family: the copy held so far still carries the old one.
    mojito = product(QStringLiteral("mojito"));
    test::awaitTask(state->sale().showSaleAlternatives(mojito));
    // The prompts add up over the whole test, so a count still at 1 means this second call asked
    // nothing.
    EXPECT_EQ(prompts.asked().size(), 1);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("Mojito · agotado: Falta asignar stock de un ingrediente. No hay "
                                            "alternativas disponibles de esta familia."));
}

} // namespace
