/*
 * Checks operations that add or alter single lines: negative units that lower an account, new
 * names and notes, quick products and plain sales. Negative units are added as lines of their own
 * and go through only if the account still covers what was paid; reaching that amount exactly
 * closes it. Text changes on units already sent queue one notice per destination. The internal
 * header is needed for the last test, which calls the shared guard against changing negative lines
 * within a transaction.
 */
#include "data/sale/line_operations_internal.h"

#include "account_fixture.h"
#include "domain/json_fields.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Used both when the total would drop below what was paid and when it would drop below zero with
// nothing paid.
const QString kSettledNegative =
    QStringLiteral("La cuenta quedaría en negativo. Para devolver dinero de un ticket "
                   "cobrado usa «Devolver unidades» en su ficha (Tickets).");

class LineTest : public AccountFixture {
protected:
    // The id is the same by default, so calling this twice in a test repeats one operation.
    // Refusals are not caught here; a caller that expects one wraps the call in refusalOf.
    void negative(qint64 units, const QString& id = QStringLiteral("neg"),
                  const QString& reason = QStringLiteral("Devuelta")) {
        LineOperations(*store).addNegativeUnits(kOrder, QStringLiteral("p"), reason, id, std::nullopt, units);
    }
    // Three units of a dish for the kitchen and the bar, two of them sent.
    void sentDish() {
        // Two destinations mean two notices per change, and the two sent units of three show which
        // quantity the notices quote.
        line({.id = QStringLiteral("l"),
              .name = QStringLiteral("Croquetas"),
              .quantity = 3,
              .sent = 2,
              .details = QStringLiteral(R"({"destinations":["cocina","barra"]})"),
              .note = QStringLiteral("sin sal")});
    }
};

// Product p costs 150. Two units take 1000 to 700; one unit would take a paid 300 to 150, or an
// unpaid 100 to −50, and both are refused. 99 units are the most in one call: 100'000 − 14'850 =
// 85'150.
TEST_F(LineTest, NegativeUnitsLowerTheAccountWithinWhatWasPaid) {
    struct Case {
        // Serves as trace label and as the id of the order, its line, its payment and the
        // operation, which keeps the cases from touching one another.
        const char* order;
        qint64 lineCents, paid, units;
        QString refusal;
        // The account total after the call; for a refusal it is the starting total.
        qint64 total;
    };
    const Case cases[] = {
        {"unpaid", 1000, 0, 2, kPassed, 700},
        {"below what was paid", 300, 300, 1, kSettledNegative, 300},
        {"below zero", 100, 0, 1, kSettledNegative, 100},
        {"too many units", 100'000, 0, 100, QStringLiteral("Indica cuántas unidades y el motivo."), 100'000},
        {"the most units", 100'000, 0, 99, kPassed, 100'000 - 99 * 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const QString order = QString::fromLatin1(c.order);
        addOpenOrder(db(), order, QStringLiteral("w1"));
        line({.id = order, .orderId = order, .quantity = 1, .sent = 1, .unitCents = c.lineCents});
        if (c.paid > 0)
            seed(db(), PaymentSeed{.id = order,
                                   .orderId = order,
                                   .shiftId = QStringLiteral("s1"),
                                   .amount = c.paid,
                                   .employeeId = QStringLiteral("m1")});
        EXPECT_EQ(refusalOf([&] {
                      LineOperations(*store).addNegativeUnits(order, QStringLiteral("p"),
                                                              QStringLiteral(" Devuelta "), order,
                                                              std::nullopt, c.units);
                  }),
                  c.refusal);
        EXPECT_EQ(store->order(order)->total(), c.total);
        // Success adds a second line and leaves the original one in place.
        EXPECT_EQ(store->order(order)->lines.size(), c.refusal == kPassed ? 2 : 1);
    }
    // Quantity and price are stored as positive numbers; the negative flag in the details is what
    // makes the line subtract. The units count as sent from the start, and the reason is stored
    // trimmed.
    const OrderLine returned = store->order(QStringLiteral("unpaid"))->lines.at(1);
    EXPECT_EQ(returned.quantity, 2);
    EXPECT_EQ(returned.sent, 2);
    EXPECT_EQ(returned.course, 0);
    EXPECT_EQ(returned.unitCents, 150);
    EXPECT_EQ(returned.name, "Producto");
    EXPECT_EQ(returned.details.dump(),
              R"({"productId":"p","tariffId":"barra","family":"f","familyName":"Bebidas","formatId":null,)"
              R"("negative":true,"reason":"Devuelta","by":"Empleado m1"})");
    // Two cases succeed, so the order by rowid picks the first of them, the unpaid account: 2 ×
    // 150 = 3,00 €.
    EXPECT_EQ(
        *sql::text(db(), "SELECT detail FROM audit WHERE action = 'negativeLine' ORDER BY rowid LIMIT 1"),
        "−2 Producto · 3,00 € · Devuelta");
}

TEST_F(LineTest, NegativeUnitsThatSettleTheAccountCloseItInTheSameCall) {
    // One unsent unit at 150, so a single negative unit brings the account to exactly zero.
    line({.id = QStringLiteral("l"), .quantity = 1, .sent = 0, .unitCents = 150});
    db().exec("DELETE FROM shifts");
    EXPECT_EQ(refusalOf([&] { negative(1); }), "Abre caja antes de cerrar la cuenta.");
    // Closing needs an open shift, and the negative line belongs to the same transaction as the
    // close: when the close is refused, the line and the journal entry go too. That is why the
    // same id can succeed below.
    EXPECT_EQ(account().lines.size(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations"), 0);

    seed(db(), ShiftSeed{.id = QStringLiteral("s2"), .employeeId = QStringLiteral("m1")});
    negative(1);
    EXPECT_EQ(status(), "paid");
    EXPECT_EQ(count("SELECT COUNT(*) FROM receipts WHERE orderId = 'A'"), 1);
    // The unit still to send went to preparation before the account closed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 1);
    // A repeat finds the journal, not the closed account.
    EXPECT_EQ(refusalOf([&] { negative(1); }), kPassed);
}

TEST_F(LineTest, NegativeUnitsRefuseWhatCannotBeValuedOrWasAskedWithOtherData) {
    line({.id = QStringLiteral("l"), .quantity = 1, .sent = 1, .unitCents = 1000});
    seed(db(), ProductSeed{.id = QStringLiteral("asked"), .details = QStringLiteral(R"({"askPrice":true})")});
    // Each call uses the same operation id, which works because a refused call leaves nothing
    // under it. refusalOrDenial is used so that the missing right also comes back as text.
    const auto refusal = [&](const char* product, const char* reason = "Rota") {
        return refusalOrDenial([&] {
            LineOperations(*store).addNegativeUnits(kOrder, QString::fromLatin1(product),
                                                    QString::fromLatin1(reason), QStringLiteral("op"),
                                                    std::nullopt, 1);
        });
    };
    EXPECT_EQ(refusal("p", "  "), "Indica cuántas unidades y el motivo.");
    EXPECT_EQ(refusal("missing"), "Artículo no disponible.");
    // A product that asks for its price at the time of sale has no value to subtract.
    EXPECT_THAT(refusal("asked").toStdString(), testing::StartsWith("Este artículo pide precio"));
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal("p"), "PermissionDenied refund");
    signIn(*store, QStringLiteral("m1"));
    switchActorOnClock = true;
    EXPECT_EQ(refusal("p"), "El empleado ha cambiado. Vuelve a intentarlo.");
    // Clears the flag and signs m1 in again, because the call above left another employee in the
    // session.
    switchActorOnClock = false;
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(account().total(), 1000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'negativeLine'"), 0);
}

TEST_F(LineTest, NegativeLinesTakeNoStock) {
    line({.id = QStringLiteral("l"), .quantity = 1, .sent = 1, .unitCents = 1000});
    addBucket(db(), QStringLiteral("p"), 0, 10'000);
    negative(2);
    EXPECT_EQ(
        countOf(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = ?", QStringLiteral("p")), 0);
    // The price still counts although stock does not move: 1000 − 2 × 150 = 700.
    EXPECT_EQ(account().total(), 700);
}

// Follows a name and a note through notices, audit and journal. The rename comes first, so its
// notices quote the old name and those of the note already carry the new one.
TEST_F(LineTest, RenamingAndRenotingSentUnitsTellEachDestination) {
    sentDish();
    LineOperations lines(*store);
    lines.changeLineName(kOrder, QStringLiteral("l"), QStringLiteral("  Croquetas caseras "));
    lines.changeLineNote(kOrder, QStringLiteral("l"), QStringLiteral("   "), QStringLiteral("note-1"));
    EXPECT_THAT(jobTexts(),
                testing::ElementsAre("cocina|MODIFICACIÓN · Mesa 4\n2 x Croquetas\nAHORA: Croquetas caseras",
                                     "barra|MODIFICACIÓN · Mesa 4\n2 x Croquetas\nAHORA: Croquetas caseras",
                                     "cocina|MODIFICACIÓN · Mesa 4\n2 x Croquetas caseras\nNota anterior: "
                                     "sin sal\nNOTA NUEVA: Sin nota",
                                     "barra|MODIFICACIÓN · Mesa 4\n2 x Croquetas caseras\nNota anterior: sin "
                                     "sal\nNOTA NUEVA: Sin nota"));

    // The same texts again change nothing and queue nothing; the note's id is still journaled.
    lines.changeLineName(kOrder, QStringLiteral("l"), QStringLiteral("Croquetas caseras"));
    // A null string equals the note already cleared by the blank text above, so nothing changes,
    // yet the id is recorded as used.
    lines.changeLineNote(kOrder, QStringLiteral("l"), QString(), QStringLiteral("note-2"));
    // Two changes for two destinations. It is counted before the next rename, which would change
    // the number.
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM serviceOperations WHERE id IN ('note-1', 'note-2')"), 2);

    lines.changeLineName(kOrder, QStringLiteral("l"), QStringLiteral("Croquetas de jamón"));
    const OrderLine renamed = account().lines.at(0);
    EXPECT_EQ(renamed.name, "Croquetas de jamón");
    // originalName keeps the very first name and is not replaced by the one in between, Croquetas
    // caseras.
    EXPECT_EQ(renamed.details["originalName"], "Croquetas");
    EXPECT_EQ(renamed.note, "");
    // Two renames and one note; the calls that repeated the same text left no audit entry.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action IN ('lineNameChanged', 'lineNoteChanged')"), 3);
}

// Notices exist to correct what a preparer has already received. The first line has no sent units,
// and the second was served where it was sold, so neither change queues one.
TEST_F(LineTest, UnitsNotSentOrServedAtTheBarNeedNoNotice) {
    line({.id = QStringLiteral("unsent"), .quantity = 2});
    line({.id = QStringLiteral("bar"),
          .quantity = 2,
          .sent = 2,
          .details = QStringLiteral(R"({"servedLocally":true})")});
    LineOperations lines(*store);
    for (const char* id : {"unsent", "bar"}) {
        lines.changeLineName(kOrder, QString::fromLatin1(id), QStringLiteral("Otra"));
        lines.changeLineNote(kOrder, QString::fromLatin1(id), QStringLiteral("fría"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 0);
}

TEST_F(LineTest, TextChangesRefuseBadInputAndLinesThatAreGone) {
    line({.id = QStringLiteral("l")});
    line({.id = QStringLiteral("v"), .voided = true});
    LineOperations lines(*store);
    const auto rename = [&](const char* id, const QString& name) {
        return refusalOf([&] { lines.changeLineName(kOrder, QString::fromLatin1(id), name); });
    };
    const auto renote = [&](const char* id, const QString& note) {
        return refusalOf([&] { lines.changeLineNote(kOrder, QString::fromLatin1(id), note); });
    };
    EXPECT_EQ(rename("l", QStringLiteral("   ")), "Escribe una descripción de 1 a 80 letras.");
    EXPECT_EQ(rename("l", QString(81, QLatin1Char('x'))), "Escribe una descripción de 1 a 80 letras.");
    // The name is accepted at exactly 80 characters, and it is the text the last checks expect to
    // find untouched.
    EXPECT_EQ(rename("l", QString(80, QLatin1Char('x'))), kPassed);
    EXPECT_EQ(rename("v", QStringLiteral("Otra")), "La línea no está disponible.");
    EXPECT_EQ(rename("x", QStringLiteral("Otra")), "La línea no está disponible.");
    // Refused although trimming would leave it empty, so the length is taken before the spaces are
    // removed.
    EXPECT_EQ(renote("l", QString(251, QLatin1Char(' '))), "La nota admite 250 caracteres.");
    // A note tells a voided line from a missing one; a rename gives both the same refusal.
    EXPECT_EQ(renote("v", QStringLiteral("fría")), "La línea está anulada.");
    EXPECT_EQ(renote("x", QStringLiteral("fría")), "La línea no está disponible.");
    switchActorOnClock = true;
    EXPECT_EQ(rename("l", QStringLiteral("Otra")),
              "La sesión cambió. No se ha modificado la cuenta; revísala y vuelve a intentarlo.");
    // The flag stays set while m1 signs in again, so the session changes during the next call too.
    signIn(*store, QStringLiteral("m1"));
    EXPECT_THAT(renote("l", QStringLiteral("fría")).toStdString(), testing::StartsWith("La sesión cambió"));
    switchActorOnClock = false;
    EXPECT_EQ(account().lines.at(0).name, QString(80, QLatin1Char('x')));
    EXPECT_EQ(account().lines.at(0).note, "");
}

TEST_F(LineTest, AQuickProductGetsThreeTariffPricesInAnActiveFamily) {
    const QHash<QString, qint64> prices{
        {QStringLiteral("barra"), 200}, {QStringLiteral("salon"), 250}, {QStringLiteral("terraza"), 300}};
    // Takes the family as text because saveProduct accepts either its id or its name.
    const auto save = [&](const char* family, const QString& name, const QHash<QString, qint64>& with,
                          qint64 vat) {
        return refusalOrDenial(
            [&] { LineOperations(*store).saveProduct(QString::fromLatin1(family), name, with, vat); });
    };
    QHash<QString, qint64> missing = prices;
    missing.remove(QStringLiteral("terraza"));
    QHash<QString, qint64> tooDear = prices;
    // Only one tariff is out of range, which is enough to refuse the whole product.
    tooDear[QStringLiteral("salon")] = 10'000'001;
    const QString bad = QStringLiteral("Revisa el artículo y sus tres tarifas.");
    EXPECT_EQ(save("f", QStringLiteral("Tarta"), prices, 7), bad);
    EXPECT_EQ(save("f", QStringLiteral("  "), prices, 10), bad);
    EXPECT_EQ(save("f", QStringLiteral("Tarta"), missing, 10), bad);
    EXPECT_EQ(save("f", QStringLiteral("Tarta"), tooDear, 10), bad);
    EXPECT_EQ(save("Postres", QStringLiteral("Tarta"), prices, 10), "Selecciona una familia existente.");
    // Only the product that was there from the start: none of the refusals above stored one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);

    // Gives the family by name; the row must hold its id, f, as checked below.
    EXPECT_EQ(save("Bebidas", QStringLiteral(" Tarta "), prices, 21), kPassed);
    const auto saved = sql::row(db(), "SELECT * FROM products WHERE name = 'Tarta'");
    ASSERT_TRUE(saved);
    EXPECT_EQ(rowText(*saved, "family"), "f");
    EXPECT_EQ(rowText(*saved, "destination"), "barra");
    EXPECT_EQ(rowInteger(*saved, "vat"), 21);
    // A QHash has no fixed order, so the tariffs must be put in order when written for this text
    // to be stable.
    EXPECT_EQ(rowText(*saved, "prices"), R"({"barra":200,"salon":250,"terraza":300})");

    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(save("f", QStringLiteral("Flan"), prices, 10), "PermissionDenied editCatalogue");
}

TEST_F(LineTest, APlainProductIsOneUnitAtItsPrice) {
    LineOperations(*store).addProduct(kOrder, QStringLiteral("p"));
    const TabOrder added = account();
    ASSERT_EQ(added.lines.size(), 1);
    EXPECT_EQ(added.lines.at(0).quantity, 1);
    EXPECT_EQ(added.total(), 150);
}

// The guard looks at the whole list of ids: one negative line refuses the call even next to
// ordinary ones, while an id with no line is let through, so callers have to check for missing
// lines themselves.
TEST_F(LineTest, NegativeLinesAreRefusedToEveryChangeButRemoval) {
    line({.id = QStringLiteral("plain")});
    line({.id = QStringLiteral("neg"), .details = QStringLiteral(R"({"negative":true})")});
    const auto reject = [&](const QStringList& ids) {
        return refusalOf([&] {
            internal(*store).transaction(
                [&](SQLite::Database& db) { LineOperationsInternal::rejectNegativeLines(db, ids); });
        });
    };
    EXPECT_EQ(reject({QStringLiteral("plain"), QStringLiteral("gone")}), kPassed);
    EXPECT_EQ(reject({QStringLiteral("plain"), QStringLiteral("neg")}),
              "Una línea en negativo solo se puede quitar. Si te equivocaste, quítala y vuelve a ponerla.");
}

} // namespace
