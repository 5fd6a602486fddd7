/*
 * Runs the sale keypad's function keys from the typed number to the stored account. A test seeds
 * an account, queues the answers, sets the buffer and presses a key, then looks at the prompts
 * asked, the notices, the buffer and the database. Some tests add a waiter who needs a supervisor,
 * or a fake printer that records what the kitchen receives. Rows written directly to the database
 * need a reload before the sale sees them.
 */
#include "data/settings/tpv_options.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "support/fake_printer.h"

using namespace norvan;

namespace {

class SaleKeysTest : public test::SaleFlowsFixture {
protected:
    // Sets the number directly instead of typing it key by key, then waits until the key's flow
    // has ended. Answers must be scripted before this call, because nothing can be queued while it
    // waits.
    void press(const QString& buffer, const QString& key) {
        state->sale().tactil().buffer = buffer;
        test::awaitTask(flows().function(key));
    }
    // Adds a row tied to the line "l1" through "modifierOf". Call it after account(), which
    // creates that line, and reload afterwards.
    void extra(const QString& id, qint64 quantity) {
        test::seed(db(), test::LineSeed{.id = id,
                                        .orderId = QStringLiteral("a1"),
                                        .name = QStringLiteral("Extra ") + id,
                                        .quantity = quantity,
                                        .details = QStringLiteral(R"({"modifierOf":"l1"})")});
    }
};

TEST_F(SaleKeysTest, AKeyRefusedByItsOwnCheckKeepsTheNumber) {
    struct Case {
        const char* buffer;
        const char* key;
        bool stored;
        const char* notice;
    };
    // The discount rows sit just outside the accepted range, at 0 and 101. The rows with stored
    // set to false carry input that gets past the number check, or need no number, so that the
    // missing line is what stops them.
    const Case cases[] = {
        {"2,5", "CANT", true, "Escribe la cantidad y pulsa CANT."},
        {"", "CANT", true, "Escribe la cantidad y pulsa CANT."},
        {"", "PREC", true, "Escribe el precio (por ejemplo 1,50) y pulsa PREC."},
        {"0", "DTO", true, "Escribe el porcentaje (1 a 100) y pulsa DTO."},
        {"101", "DTO", true, "Escribe el porcentaje (1 a 100) y pulsa DTO."},
        {"2", "CANT", false, "Selecciona primero una línea del ticket."},
        {"", "NOTAS", false, "Selecciona primero una línea del ticket."},
    };
    account(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.buffer);
        if (c.stored) {
            state->openSale(QStringLiteral("a1"));
        } else {
            // Replaces the open account with a fresh bar sale that has no line to select.
            state->sale().dropCurrent();
            state->sale().ensureBar();
        }
        snacks.clear();
        press(QString::fromUtf8(c.buffer), QString::fromUtf8(c.key));
        EXPECT_EQ(snacks, QStringList{QString::fromUtf8(c.notice)});
        // The number stays in the buffer after a refusal, so the user can correct it or select a
        // line and press the key again.
        EXPECT_EQ(state->sale().tactil().buffer, QString::fromUtf8(c.buffer));
    }
    EXPECT_TRUE(prompts.asked().isEmpty());
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
}

TEST_F(SaleKeysTest, TheDiscountKeysReasonSheetNamesWhatItReduces) {
    struct Case {
        const char* applies;
        QVariant target; // the answer to «Solo … / Toda la cuenta», when asked
        bool whole;
    };
    // "linea" reduces the line and "total" the whole account, both without a question. "preguntar"
    // asks first, and answer 1 picks the whole account.
    const Case cases[] = {{"linea", QVariant(), false}, {"total", QVariant(), true}, {"preguntar", 1, true}};
    account(200, QStringLiteral("{}"), 0, 2);
    const QString line = QStringLiteral("2 × ") + state->current()->lines.first().name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applies);
        option(option::descuentoAplicado, Json(c.applies));
        // An invalid QVariant in the table means no target question is expected. Scripting one
        // anyway would hand it to the reason sheet and shift the answers.
        if (c.target.isValid())
            prompts.script(c.target);
        prompts.script(QVariant()); // the reason given up: nothing is written
        press(QStringLiteral("10"), QStringLiteral("DTO"));
        EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Descuento del 10 % · ") +
                                                    (c.whole ? QStringLiteral("toda la cuenta") : line));
    }
    // Two units at 200 cents make 400, so no discount was stored in any of the three cases.
    EXPECT_EQ(state->current()->total(), 400);
}

// A waiter's keypad change that needs a supervisor names what is done, not only the right.
TEST_F(SaleKeysTest, AWaitersKeypadChangeNamesItToTheSupervisor) {
    option(option::permitirModificarPrecio, true);
    option(option::pinBorrarLineas, true);
    option(option::descuentoAplicado, Json("linea"));
    const QString name = account(200, QStringLiteral("{}"), 0, 2).lines.first().name;
    signInAs(waiterId);
    // The discount and the removal name both units, and the removal gives their full value, 2 ×
    // 2,00 = 4,00 €. The price change names the new price of one unit.
    const struct {
        const char* key; // a keypad key with its number, or "remove" for «Eliminar línea»
        const char* buffer;
        QString action;
    } cases[] = {
        {"DTO", "10", QStringLiteral("Descuento del 10 % · 2 × ") + name},
        {"PREC", "1,50", QStringLiteral("Cambiar precio de ") + name + QStringLiteral(" a 1,50 €")},
        {"remove", "", QStringLiteral("Eliminar 2 × ") + name + QStringLiteral(" · 4,00 €")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        state->openSale(QStringLiteral("a1"));
        const bool keypad = QByteArray(c.key) != "remove";
        // The two keypad changes ask for a reason before the supervisor, while the removal goes
        // straight to the supervisor. An extra answer here would be taken by the chooser.
        if (keypad)
            prompts.script(QVariant(0)); // «Cliente habitual»
        prompts.script(QVariant());      // the supervisor chooser, closed
        if (keypad) {
            press(QString::fromLatin1(c.buffer), QString::fromLatin1(c.key));
        } else {
            // The copy keeps the order and its first line alive until the flow has ended.
            const TabOrder order = *state->current();
            test::awaitTask(flows().removeLine(order, order.lines.first()));
        }
        EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Autorizar: ") + c.action);
    }
    EXPECT_EQ(state->current()->total(), 400) << "nothing changed without the supervisor";
}

TEST_F(SaleKeysTest, NotesGoToTheAccountWithoutALiveLineAndRefuseAnExtra) {
    account(200);
    extra(QStringLiteral("e1"), 1);
    reload();
    // The extra is selected by hand so that the key acts on it and not on the article it belongs
    // to.
    state->sale().selectLine(QStringLiteral("e1"));
    press(QString(), QStringLiteral("NOTAS"));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Selecciona el artículo, no su suplemento.")});

    // Voids the article and its extra together. With no live line left, the same key turns to the
    // notes of the account.
    sql::exec(db(), "UPDATE lines SET voided = 1");
    reload();
    prompts.script(QStringList{QStringLiteral("Para llevar")});
    press(QString(), QStringLiteral("NOTAS"));
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("accountNotes")});
    EXPECT_EQ(state->current()->notes, QStringList{QStringLiteral("Para llevar")});
}

TEST_F(SaleKeysTest, TheStoreRefusesANinthAccountNote) {
    const TabOrder order = account(200);
    QStringList notes;
    // The scripted prompt returns nine notes whatever a real sheet would allow, so the limit has
    // to be enforced when they are saved. The whole list is refused; the first eight are not kept.
    for (int n = 1; n <= 9; ++n)
        notes.append(QStringLiteral("Nota %1").arg(n));
    prompts.script(notes);
    test::awaitTask(flows().accountNotes(order));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Máximo 8 notas por cuenta.")});
    EXPECT_TRUE(state->current()->notes.isEmpty());
}

TEST_F(SaleKeysTest, LoweringAQuantityAsksOnlyAboutExtrasThatCannotLeaveInProportion) {
    account(200, QStringLiteral("{}"), 0, 3);
    extra(QStringLiteral("e1"), 1);
    extra(QStringLiteral("e3"), 3);
    reload();
    state->sale().selectLine(QStringLiteral("l1"));
    // Going from 3 units to 1 removes two thirds. For "e3" that is 2 of 3 units, taken without
    // asking; for "e1" it is no whole number, so the answer says to remove its one unit.
    prompts.script(QVariant::fromValue(UnitsByLine{{QStringLiteral("e1"), 1}}));
    press(QStringLiteral("1"), QStringLiteral("CANT"));
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("linkedExtras")});
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
    EXPECT_EQ(quantityOf(QStringLiteral("e3")), 1);
    EXPECT_EQ(quantityOf(QStringLiteral("e1")), 0);
    // A key that did its work uses up the number, unlike one refused by its own check.
    EXPECT_TRUE(state->sale().tactil().buffer.isEmpty());
}

// A key that brings the account down to what was paid closes it as a payment does: its unsent
// units reach the kitchen's paper and the receipt's step follows.
struct ClosingKey {
    const char* key;
    const char* buffer;
};

// Joins the keypad helpers with a test parameter, so that one body runs for each closing key.
class ClosingKeyTest : public SaleKeysTest, public testing::WithParamInterface<ClosingKey> {};

TEST_P(ClosingKeyTest, AKeyThatBringsTheAccountToWhatWasPaidClosesItIntoItsReceipt) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    // The printer must be assigned before the key is pressed, because closing the account is what
    // sends the unsent units to it.
    printerFor(QStringLiteral("barra"), kitchen.port(), false);
    option(option::imprimirTicket, "nunca");
    option(option::comandasOrdenador, true);
    option(option::permitirModificarPrecio, true);
    openAccount(QStringLiteral("a1"), QStringLiteral("Barra 1"));
    // Seeded by hand because account() takes no name, and this name is what the test looks for in
    // the printed bytes. Both units are unsent, so they are still owed to the kitchen.
    test::seed(db(), test::LineSeed{.id = QStringLiteral("l1"),
                                    .orderId = QStringLiteral("a1"),
                                    .name = QStringLiteral("Croquetas"),
                                    .quantity = 2});
    // The payment of 200 cents is the target: a price of 1,00 on two units gives 2 × 100 = 200,
    // which leaves nothing to pay.
    paidIn(200);
    reload();
    state->openSale(QStringLiteral("a1"));
    // Only the price key asks for a reason; the quantity key runs without a prompt.
    if (QByteArray(GetParam().key) == "PREC")
        prompts.script(2); // «Error de precio»
    press(QString::fromLatin1(GetParam().buffer), QString::fromLatin1(GetParam().key));
    EXPECT_EQ(orderStatus(), QStringLiteral("paid"));
    EXPECT_TRUE(kitchen.received().contains("Croquetas"));
    EXPECT_THAT(state->feedback().text.value_or(QString()).toStdString(), testing::StartsWith("Cobro "));
}

// The key becomes part of the test's name, so keys listed here must be unique and made of
// characters GoogleTest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Keys, ClosingKeyTest,
                         testing::Values(ClosingKey{"CANT", "1"}, ClosingKey{"PREC", "1,00"}),
                         [](const testing::TestParamInfo<ClosingKey>& info) { return info.param.key; });

TEST_F(SaleKeysTest, PlusAddsOneOrTheTypedUnitsAndMinusRemovesAnUnsentOne) {
    account(200);
    // Reads the current order afresh on each call, so it counts what the last key left.
    const auto units = [this] { return state->current()->itemCount(); };
    // An empty buffer counts as one unit: 1 + 1 = 2, then 3 typed units make 5, and the minus key
    // brings it to 4.
    press(QString(), QStringLiteral("+1"));
    EXPECT_EQ(units(), 2);
    press(QStringLiteral("3"), QStringLiteral("+1"));
    EXPECT_EQ(units(), 5);
    EXPECT_TRUE(state->sale().tactil().buffer.isEmpty());
    press(QString(), QStringLiteral("−1"));
    EXPECT_EQ(units(), 4);
    EXPECT_TRUE(prompts.asked().isEmpty());
    EXPECT_TRUE(snacks.isEmpty());
}

// The single unit is already sent, so there is no unsent one to take away. The key goes on to the
// void, which asks for its reason, and cancelling that keeps the unit.
TEST_F(SaleKeysTest, MinusOnALineWhollySentOpensTheVoid) {
    option(option::comandasOrdenador, true);
    account(200, QStringLiteral("{}"), 1);
    prompts.script(QVariant()); // the reason, cancelled
    press(QString(), QStringLiteral("−1"));
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("text")});
    EXPECT_EQ(prompts.asked().first().title, QStringLiteral("Anular Línea"));
    EXPECT_EQ(quantityOf(QStringLiteral("l1")), 1);
}

TEST_F(SaleKeysTest, ANewDescriptionOfASentLineIsAnnouncedToItsKitchen) {
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("barra"), kitchen.port(), false);
    option(option::comandasOrdenador, true);
    account(200, QStringLiteral("{}"), 1);
    prompts.script(QStringLiteral("Caña grande"));
    press(QString(), QStringLiteral("DESC"));
    EXPECT_EQ(state->feedback().text,
              QStringLiteral("Descripción cambiada. Se avisa del cambio en preparación."));
    // The search stops before the accented letter of the word, so it does not depend on how the
    // printer encodes accents.
    EXPECT_TRUE(kitchen.received().contains("MODIFICACI"));
    EXPECT_EQ(state->current()->lines.first().name, QStringLiteral("Caña grande"));
}

TEST_F(SaleKeysTest, AFreeItemOnAPendingTableOpensOneAccountOnlyWhenAuthorised) {
    FreeItemInput item;
    item.name = QStringLiteral("Tapa");
    item.destination = QStringLiteral("barra");
    item.cents = 250;
    // The refused turn comes first: it must leave no order behind, which makes the single order
    // after the second turn the work of the authorised one.
    for (const bool authorised : {false, true}) {
        SCOPED_TRACE(authorised);
        signInAs(waiterId);
        test::awaitTask(state->floor().tapTable(tableId(QStringLiteral("M2"))));
        // Tapping a free table gives an order with an empty id, one that is on screen but not yet
        // stored.
        ASSERT_TRUE(state->current() && state->current()->id.isEmpty());
        prompts.script(QVariant::fromValue(item));
        // The chooser is answered by position. Counting the employees before the manager who are
        // not waiters gives that position: with one such employee ahead, the answer is 1.
        int supervisor = 0;
        for (const Employee& employee : state->data().employees) {
            if (employee.id == managerId)
                break;
            if (employee.role != StaffRole::waiter)
                ++supervisor;
        }
        prompts.script(QVariant(supervisor));
        // An empty answer closes the PIN prompt, which refuses the authorisation.
        prompts.script(authorised ? QVariant(QStringLiteral("246802")) : QVariant());
        press(QString(), QStringLiteral("VARIOS"));
        QStringList titles;
        for (const auto& asked : prompts.asked())
            titles.append(asked.title);
        // The PIN prompt follows the chooser, so the title is searched for among all the prompts
        // instead of being read from the last one.
        EXPECT_THAT(titles, testing::Contains(QStringLiteral("Autorizar: Artículo libre · Tapa · 2,50 €")))
            << "the supervisor sees the name and the price";
        const qint64 accounts = test::countOf(db(), "SELECT COUNT(*) FROM orders");
        EXPECT_EQ(accounts, authorised ? 1 : 0);
    }
    EXPECT_EQ(
        test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE tableId = ?", tableId(QStringLiteral("M2"))),
        1);
    ASSERT_TRUE(state->current());
    ASSERT_EQ(state->current()->lines.size(), 1);
    EXPECT_THAT(state->current()->lines.first().name.toStdString(), testing::HasSubstr("Tapa"));
    EXPECT_EQ(state->current()->lines.first().unitCents, 250);
}

TEST_F(SaleKeysTest, ANegativeTapSubtractsFromTheStoredAccountOnly) {
    reload();
    Product cana;
    for (const Product& product : state->data().products) {
        if (product.id == QStringLiteral("p"))
            cana = product;
    }
    // If the product were missing, the loop would leave an empty one and the later checks would
    // fail for the wrong reason.
    ASSERT_EQ(cana.name, QStringLiteral("Caña"));
    state->sale().tactil().buffer = QStringLiteral("2");
    // No account is stored yet, so there is nothing to subtract from. This refusal also clears the
    // number, where a key refused by its own check keeps it.
    test::awaitTask(flows().negative(cana));
    EXPECT_EQ(snacks, QStringList{QStringLiteral(
                          "Primero apunta lo que se cobra; el negativo se resta de esa cuenta.")});
    EXPECT_TRUE(state->sale().tactil().buffer.isEmpty());

    account(500, QStringLiteral("{}"), 0, 3);
    state->sale().tactil().buffer = QStringLiteral("2");
    // With the mode on, an ordinary product tap is turned into a subtraction. The mode lasts for
    // one tap and is off again afterwards.
    state->sale().tactil().negativeMode = true;
    prompts.script(QVariant(1)); // "Promoción"
    test::awaitTask(state->sale().addProduct(cana));
    EXPECT_EQ(askedKinds(), QStringList{QStringLiteral("choose")});
    EXPECT_FALSE(state->sale().tactil().negativeMode);
    EXPECT_EQ(state->feedback().text, QStringLiteral("-2 Caña restado de la cuenta."));
    // The subtraction becomes a second line and the first one stays. Its quantity is a plain 2,
    // and negative() tells that it is taken off.
    ASSERT_EQ(state->current()->lines.size(), 2);
    EXPECT_TRUE(state->current()->lines.last().negative());
    EXPECT_EQ(state->current()->lines.last().quantity, 2);
}

} // namespace
