/*
 * Checks the +1 and −1 corrections that a handheld makes through adjustPdaQuantity(). A call
 * carries the revision of the account that the device last saw and an operation id: the first
 * stops a correction based on an old view, the second lets a repeat be answered without acting
 * again. The fixture marks the store as a handheld and gives it a main line with one extra per
 * unit, which move together. Outcomes are compared as text, either kPassed or the refusal, and the
 * lines through shown().
 */
#include "data/catalogue/personal_service_internal.h"
#include "data/sale/quantity_operations.h"

#include "account_fixture.h"
#include "domain/json_fields.h"
#include "domain/pda_order_revision.h"
#include "support/handheld_session.h"

#include <functional>

using namespace norvan;
using namespace norvan::test;

namespace {

// A handheld's store (the counting checks let the device through) with "main", 2 × 3,00 €, and its
// extra "extra", one per unit at 0,50 €; nothing sent, nothing paid.
class HandheldQuantityTest : public AccountFixture {
protected:
    // The store is marked after the base class has set it up. Without the mark adjustPdaQuantity()
    // refuses the device before looking at anything else.
    void SetUp() override {
        AccountFixture::SetUp();
        store->markHandheld(std::make_unique<CountingHandheldChecks>(checks));
        line({.id = QStringLiteral("main"), .quantity = 2, .unitCents = 300});
        line({.id = QStringLiteral("extra"),
              .quantity = 2,
              .unitCents = 50,
              .details = QStringLiteral(R"({"modifierOf":"main"})")});
    }
    QString revision() { return pdaOrderRevision(account()); }
    // Takes the revision just before the call, so it is never stale here. The operation id has a
    // default: a second adjustment in the same test needs another one, or it is answered as a
    // repeat of the first.
    QString adjust(const QString& lineId, qint64 delta, const QString& operationId = QStringLiteral("op-1")) {
        const QString seen = revision();
        return refusalOrDenial(
            [&] { QuantityOperations(*store).adjustPdaQuantity(kOrder, lineId, delta, seen, operationId); });
    }
    qint64 audited() { return count("SELECT COUNT(*) FROM audit WHERE action = 'pdaQuantityChanged'"); }
    // The account's live lines as "id:quantity/sent/discount>parent", the ids of new lines as "new".
    QStringList shown() {
        // A fresh main line with its extra reads "main:2/0/0", "extra:2/0/0>main". Ids of added
        // lines are not known in advance, hence "new", but the parent after ">" keeps its real id
        // so that a test can check the link.
        QStringList lines;
        for (const OrderLine& l : account().lines) {
            const Json* parent = jsonField(l.details, "modifierOf");
            const QString id = l.id == QLatin1String("main") || l.id == QLatin1String("extra")
                                   ? l.id
                                   : QStringLiteral("new");
            lines.append(id + QLatin1Char(':') + QString::number(l.quantity) + QLatin1Char('/') +
                         QString::number(l.sent) + QLatin1Char('/') + QString::number(l.discount) +
                         (parent ? QStringLiteral(">") + toQString(parent->get<std::string>()) : QString()));
        }
        return lines;
    }

    // Raised by the checks object given to the store, which works on this variable and not on a
    // copy.
    int checks = 0;
};

TEST_F(HandheldQuantityTest, RefusalsComeInTheirOrderAndWriteNothing) {
    const QString mainOnly = QStringLiteral("Corrige el artículo principal o usa Quitar.");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* lineId;
        qint64 delta;
        bool staleRevision;
        QString refusal;
    };
    // Each case also breaks a rule checked after the one it expects (the payment stays for the
    // increases, which it does not concern); first of all, the store.
    auto terminal = PosStore::open(temp.path());
    // A second store on the same database, not marked as a handheld. The call below also has a
    // wrong difference, a stale revision and an unknown line, and must still be refused for the
    // device.
    signIn(*terminal, QStringLiteral("m1"));
    EXPECT_EQ(refusalOf([&] {
                  QuantityOperations(*terminal).adjustPdaQuantity(
                      kOrder, QStringLiteral("gone"), 2, QStringLiteral("stale"), QStringLiteral("op-1"));
              }),
              "Acceso exclusivo del comandero.");
    const Case cases[] = {
        {"a difference of 2", [] {}, "gone", 2, true, QStringLiteral("Usa +1 o −1.")},
        {"a stale revision", [] {}, "gone", -1, true,
         QStringLiteral("La cuenta ha cambiado. Actualízala antes de corregir.")},
        {"no such line", [] {}, "gone", -1, false, mainOnly},
        {"an extra", [] {}, "extra", -1, false, mainOnly},
        {"a voided line", [&] { db().exec("UPDATE lines SET voided = 1 WHERE id = 'main'"); }, "main", -1,
         false, mainOnly},
        {"a negative line",
         [&] { db().exec(R"(UPDATE lines SET details = '{"negative":true}' WHERE id = 'main')"); }, "main",
         -1, false, mainOnly},
        {"an extra on some units",
         [&] { db().exec("UPDATE lines SET quantity = 1, sent = 1 WHERE id = 'extra'"); }, "main", -1, false,
         QStringLiteral("Hay extras en algunas unidades. Usa Quitar para elegirlos, o añade desde Carta.")},
        {"a removal without the right",
         [&] {
             // The option and the employee "w1" together take away the right to remove. The sent
             // extras would be refused as well, so this case shows that the right is checked
             // before them.
             option("pinBorrarLineas", "true");
             signIn(*store, QStringLiteral("w1"));
             db().exec("UPDATE lines SET sent = 2 WHERE id = 'extra'");
         },
         "main", -1, false, QStringLiteral("PermissionDenied deleteLines")},
        {"an extra's units sent", [&] { db().exec("UPDATE lines SET sent = 2 WHERE id = 'extra'"); }, "main",
         -1, false, QStringLiteral("Estas unidades están enviadas. Usa Anular con motivo.")},
        {"below what was paid", [&] { paid(400); }, "main", -1, false,
         QStringLiteral("La cuenta no puede quedar por debajo de lo cobrado.")},
        {"a sold-out article",
         [&] {
             // Both lines go to 999, which keeps one extra per unit and also breaks the limit on
             // units. The article has to be refused first.
             db().exec("UPDATE products SET soldOut = 1");
             db().exec("UPDATE lines SET quantity = 999");
         },
         "main", 1, false, QStringLiteral("El artículo está agotado o retirado.")},
        {"a retired article", [&] { db().exec("UPDATE products SET active = 0"); }, "main", 1, false,
         QStringLiteral("El artículo está agotado o retirado.")},
        {"an extra past 999",
         [&] { db().exec("UPDATE lines SET quantity = CASE id WHEN 'main' THEN 1 ELSE 999 END"); }, "main", 1,
         false, QStringLiteral("Máximo 999 unidades por línea.")},
        {"another employee before commit", [&] { switchActorOnClock = true; }, "main", 1, false,
         QStringLiteral("La sesión cambió.")},
    };
    // The cases share one account, so each round puts the employee, options, products and both
    // lines back before arranging its own state. The payment of 400 is not undone: the account
    // comes to 700 and one unit less leaves 350, so later removals would be refused for it. New
    // removal cases belong before that one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn(*store, QStringLiteral("m1"));
        option("pinBorrarLineas", "false");
        switchActorOnClock = false;
        db().exec("UPDATE products SET soldOut = 0, active = 1");
        db().exec("UPDATE lines SET quantity = 2, sent = 0, voided = 0, details = '{}' WHERE id = 'main'");
        db().exec(
            R"(UPDATE lines SET quantity = 2, sent = 0, details = '{"modifierOf":"main"}' WHERE id = 'extra')");
        c.arrange();
        // Taken after the arrangement, so that the comparison below sees what the refused call
        // changed and not the set-up.
        const QStringList before = shown();
        const QString seen = c.staleRevision ? QStringLiteral("stale") : revision();
        EXPECT_EQ(refusalOrDenial([&] {
                      QuantityOperations(*store).adjustPdaQuantity(kOrder, QString::fromLatin1(c.lineId),
                                                                   c.delta, seen, QStringLiteral("op-1"));
                  }),
                  c.refusal);
        // Switched off before the account is read again, so that the checks below do not run with
        // the switch still armed.
        switchActorOnClock = false;
        EXPECT_EQ(shown(), before);
        // A refusal leaves no journal entry, which is what lets each case use "op-1" again.
        EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);
        EXPECT_EQ(audited(), 0);
    }
}

TEST_F(HandheldQuantityTest, APairedPhoneActsOnlyUnderItsOwnOperationIds) {
    auto phone = pinlessHandheld(*store, QStringLiteral("w1"));
    QuantityOperations quantities(*phone);
    const QString seen = revision();
    // A plain id is refused for the paired phone, while one built by handheldId() from its
    // employee passes. The refusal wrote nothing, so the same revision is still good for the
    // second call.
    EXPECT_EQ(refusalOf([&] {
                  quantities.adjustPdaQuantity(kOrder, QStringLiteral("main"), 1, seen,
                                               QStringLiteral("op-1"));
              }),
              "Cobro remoto no válido.");
    quantities.adjustPdaQuantity(kOrder, QStringLiteral("main"), 1, seen,
                                 handheldId(QStringLiteral("w1"), QStringLiteral("plus-1")));
    EXPECT_EQ(shown(), QStringList({"main:3/0/0", "extra:3/0/0>main"}));
}

// A plain line grows in place and takes its extra along. A discounted one must keep its units, so
// the new unit starts a group of its own.
TEST_F(HandheldQuantityTest, PlusOneGrowsAPlainLineAndStartsAGroupBesideADiscountedOne) {
    EXPECT_EQ(adjust(QStringLiteral("main"), 1), kPassed);
    EXPECT_EQ(shown(), QStringList({"main:3/0/0", "extra:3/0/0>main"}));
    EXPECT_GT(checks, 0);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'pdaQuantityChanged'"),
              "+1 Línea; extras conjuntos; sin modificar enviados");
    // The correction also puts the article among the employee's recent ones.
    EXPECT_EQ(
        jsonTextList(PersonalServiceInternal::personalData(db(), QStringLiteral("employee:m1")), "recent"),
        QStringList{QStringLiteral("p")});

    // Set directly in the table, which changes the account; adjust() reads the revision afresh, so
    // the next call is not stale.
    db().exec(R"(UPDATE lines SET discount = 60, details = '{"discount":60,"round":1}' WHERE id = 'main')");
    EXPECT_EQ(adjust(QStringLiteral("main"), 1, QStringLiteral("op-2")), kPassed);
    const TabOrder grown = account();
    ASSERT_EQ(grown.lines.size(), 4);
    const OrderLine& copy = grown.lines.at(2);
    // The discounted line keeps its 3 units and its 60. The added extra points to the added main
    // line, not to the old one.
    EXPECT_EQ(shown(), QStringList({"main:3/0/60", "extra:3/0/0>main", "new:1/0/0", "new:1/0/0>" + copy.id}));
    // Neither the discount nor the round is carried over to the copy.
    EXPECT_EQ(copy.details, Json::object());
    // Four units at 300 and four extras at 50, less the discount counted once: 1340.
    EXPECT_EQ(grown.total(), 4 * 300 + 4 * 50 - 60);
}

TEST_F(HandheldQuantityTest, MinusOneToWhatWasPaidClosesTheAccountIntoItsReceipt) {
    // One unit with its extra is 300 + 50 = 350, just what was paid, so after the removal nothing
    // is left to pay.
    paid(350);
    EXPECT_EQ(adjust(QStringLiteral("main"), -1), kPassed);
    EXPECT_EQ(status(), "paid");
    EXPECT_EQ(count("SELECT COUNT(*) FROM receipts WHERE orderId = 'A' AND total = 350"), 1);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'pdaQuantityChanged'"),
              "−1 Línea; extras conjuntos; sin modificar enviados");
}

TEST_F(HandheldQuantityTest, ARepeatedOperationAddsNothing) {
    QuantityOperations quantities(*store);
    // With a discount the first call adds a group, going from two lines to four. Acting on the
    // repeat would therefore change the lines or the audit count.
    db().exec("UPDATE lines SET discount = 60 WHERE id = 'main'");
    const QString discounted = revision();
    quantities.adjustPdaQuantity(kOrder, QStringLiteral("main"), 1, discounted, QStringLiteral("op-1"));
    const QStringList once = shown();
    ASSERT_EQ(once.size(), 4);
    // The repeat is answered from the journal, though the account has moved on since.
    EXPECT_EQ(refusalOf([&] {
                  quantities.adjustPdaQuantity(kOrder, QStringLiteral("main"), 1, discounted,
                                               QStringLiteral("op-1"));
              }),
              kPassed);
    EXPECT_EQ(shown(), once);
    EXPECT_EQ(audited(), 1);
    // The journal keeps the id of the order as the result of the operation.
    EXPECT_EQ(*sql::text(db(), "SELECT result FROM serviceOperations WHERE id = 'op-1'"), kOrder);
}

} // namespace
