/*
 * Checks refunds of units from an issued receipt: the amounts and taxes they give, the refusals,
 * and the money adjustment written with each. SetUp stores receipt "R" directly with a fixed
 * snapshot, and refund() gives back units of whichever receipt receiptId names. A selection maps
 * the index of a line in that snapshot to a number of units. Tests read the result from the
 * returned Receipt, whose amounts are negative, and from the refunds and moneyAdjustments tables.
 * The operation id decides whether a call is a new refund or a repeat of an earlier one.
 */
#include "data/sale/refund_operations.h"

#include "data/documents/document_operations.h"

#include "account_fixture.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

using Selection = QMap<qint64, qint64>;

// A receipt of three 1,00 € beers with 10 cents off (290) at 21 %, and a returned item.
const char* const kSnapshot =
    R"({"orderId":"A","zone":"Barra","tariff":"barra","employee":"Empleado w1","documentMode":"pruebas",)"
    R"("createdAt":"2026-05-15T09:00:00.000Z","paid":290,"total":290,"lines":[)"
    R"({"name":"Caña","quantity":3,"unitCents":100,"total":290,"vat":21,"note":"","details":{"discount":10},)"
    R"("course":0,"seat":0,"discount":10,"family":"f","productId":"p"},)"
    R"({"name":"Devuelta","quantity":-1,"unitCents":100,"total":-100,"vat":21,"note":"",)"
    R"("details":{"negative":true},"course":0,"seat":0,"discount":0,"family":"f","productId":"p"}]})";

class RefundTest : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        seed(db(), ReceiptSeed{.id = QStringLiteral("R"),
                               .orderId = kOrder,
                               .number = QStringLiteral("T-000001"),
                               .total = 290,
                               .snapshot = QString::fromUtf8(kSnapshot)});
    }
    // The spaces around the reason are deliberate: the stored reason is expected without them.
    Receipt refund(const Selection& selection, const QString& id,
                   const QString& method = QStringLiteral("cash")) {
        return RefundOperations(*store).refundUnits(receiptId, selection, method,
                                                    QStringLiteral(" Estaba caliente "), id);
    }
    // Uses one fixed operation id, so a refused refund must leave that id free for the next
    // attempt. When nothing is refused the refund is really stored and the result is kPassed.
    QString refusal(const Selection& selection, const QString& method = QStringLiteral("cash")) {
        return refusalOrDenial([&] { refund(selection, QStringLiteral("refused"), method); });
    }

    // Tests point this at another receipt to make refund() and refusal() work on it.
    QString receiptId = QStringLiteral("R");
};

TEST_F(RefundTest, PiecesAddUpToTheLineAndTheirTaxesToThoseOfOneRefund) {
    struct Piece {
        qint64 total, net, vat, discount;
    };
    // Each piece is the difference between running totals. Of 290 for three units, one comes to 96
    // and two to 193, so the pieces are 96, 97 and 97. The net follows the same way: 79, 160 and
    // 240 give 79, 81 and 80. Rounding each piece by itself would give 79, 80 and 80, one cent
    // short of the single refund.
    const Piece pieces[] = {{-96, -79, -17, 4}, {-97, -81, -16, 3}, {-97, -80, -17, 3}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A separate id for each piece; a repeated one would return the first refund instead of
        // making another.
        const Receipt done = refund({{0, 1}}, QStringLiteral("piece") + QString::number(i));
        EXPECT_EQ(done.total, pieces[i].total);
        EXPECT_EQ(done.snapshot["taxGroups"]["21"]["net"], pieces[i].net);
        EXPECT_EQ(done.snapshot["taxGroups"]["21"]["vat"], pieces[i].vat);
        const Json& line = done.snapshot["lines"][0];
        EXPECT_EQ(line["unitCents"], -100);
        EXPECT_EQ(line["total"], pieces[i].total);
        // What the unit lacks to reach its price of 100: for the first piece 100 - 96 = 4. The
        // three pieces add up to the 10 cents of the original line.
        EXPECT_EQ(line["discount"], 100 + pieces[i].total);
        EXPECT_EQ(line["details"]["discount"], pieces[i].discount);
        EXPECT_EQ(line["details"]["invitation"], 0);
        EXPECT_EQ(line["originalIndex"], 0);
    }
    // All three units are back by now, so a fourth is refused.
    EXPECT_EQ(refusal({{0, 1}}), "No puedes devolver más unidades de las vendidas.");
    EXPECT_EQ(count("SELECT -SUM(amount) FROM moneyAdjustments WHERE kind = 'refund'"), 290);
}

TEST_F(RefundTest, AllUnitsAtOnceGiveTheLineTotal) {
    const Receipt done = refund({{0, 3}}, QStringLiteral("all"));
    EXPECT_EQ(done.total, -290);
    EXPECT_EQ(done.label, "Devolución · T-000001");
    // At 21 % a gross of 290 has a net of 240 and 50 of tax, the same sums the three pieces reach.
    EXPECT_EQ(done.snapshot["taxGroups"].dump(), R"({"21":{"gross":-290,"net":-240,"vat":-50}})");
    // The selection is kept as JSON text, with the line index as a string key.
    EXPECT_EQ(done.snapshot["selection"], R"({"0":3})");
    EXPECT_EQ(done.snapshot["reason"], "Estaba caliente");
    EXPECT_EQ(done.snapshot["originalDocument"], "T-000001");
    EXPECT_EQ(done.snapshot["originalCreatedAt"], "2026-05-15T09:00:00.000Z");
    EXPECT_EQ(done.snapshot["itemCount"], 3);
    EXPECT_EQ(done.snapshot["discounts"], 10);
    EXPECT_EQ(done.snapshot["invitations"], 0);
    EXPECT_EQ(done.snapshot["effectivePayments"].dump(), R"({"cash":-290})");
    const auto adjustment = sql::row(db(), "SELECT * FROM moneyAdjustments");
    ASSERT_TRUE(adjustment);
    EXPECT_EQ(rowText(*adjustment, "kind"), "refund");
    // The adjustment points to the refund's own receipt, not to the original one.
    EXPECT_EQ(rowText(*adjustment, "sourceId"), done.id);
    EXPECT_EQ(rowInteger(*adjustment, "amount"), -290);
    EXPECT_EQ(rowText(*adjustment, "reason"), "Estaba caliente");
}

TEST_F(RefundTest, WhatWasNotSoldCannotBeRefunded) {
    const QString tooMany = QStringLiteral("No puedes devolver más unidades de las vendidas.");
    EXPECT_EQ(refusal({{0, 4}}), tooMany);
    EXPECT_EQ(refusal({{1, 1}}), tooMany); // the returned item
    EXPECT_EQ(refusal({{2, 1}}), tooMany);
    EXPECT_EQ(refusal({{-1, 1}}), tooMany);
    // Zero units count as nothing selected, the same as an empty selection.
    EXPECT_EQ(refusal({{0, 0}}), "Selecciona unidades e indica el motivo.");
    EXPECT_EQ(refusal({}), "Selecciona unidades e indica el motivo.");
    EXPECT_EQ(refusal({{0, 1}}, QStringLiteral("cheque")), "Forma de devolución o importe inválido.");
    EXPECT_EQ(refusalOf([&] {
                  RefundOperations(*store).refundUnits(QStringLiteral("nope"), {{0, 1}},
                                                       QStringLiteral("cash"), QStringLiteral("x"),
                                                       QStringLiteral("id"));
              }),
              "No existe el documento original.");
    // Left for the end because the waiter stays signed in. refusalOrDenial() turns the missing
    // permission into this text.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_EQ(refusal({{0, 1}}), "PermissionDenied refund");
    EXPECT_EQ(count("SELECT COUNT(*) FROM refunds"), 0);
}

TEST_F(RefundTest, AWrittenOffReceiptGivesBackNoMoreThanWasPaid) {
    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w1"));
    // Same sale, but only 150 of the 290 were paid and the rest was written off.
    seed(db(), ReceiptSeed{.id = QStringLiteral("W"),
                           .orderId = QStringLiteral("B"),
                           .number = QStringLiteral("T-000002"),
                           .total = 290,
                           .snapshot = QString::fromUtf8(kSnapshot).replace(
                               QStringLiteral(R"("paid":290)"), QStringLiteral(R"("paid":150)"))});
    receiptId = QStringLiteral("W");
    // Two units are worth 193, more than the 150 paid. One unit, 96, fits; a second would bring
    // the sum to 193 again and is refused although units are left.
    EXPECT_EQ(refusal({{0, 2}}), "No puedes devolver más dinero del cobrado.");
    EXPECT_EQ(refund({{0, 1}}, QStringLiteral("first")).total, -96);
    EXPECT_EQ(refusal({{0, 1}}), "No puedes devolver más dinero del cobrado.");
}

TEST_F(RefundTest, ARefundIsNumberedOnceWithAnOpenShift) {
    db().exec("UPDATE shifts SET closedAt = '2026-05-15T09:30:00.000Z'");
    // refundRefusal() gives the reason before any units are chosen, in the same words the refund
    // itself uses.
    EXPECT_EQ(RefundOperations(*store).refundRefusal(receiptId),
              QStringLiteral("Abre caja para registrar la salida de dinero."));
    EXPECT_EQ(refusal({{0, 1}}), "Abre caja para registrar la salida de dinero.");
    seed(db(), ShiftSeed{.id = QStringLiteral("s2"), .employeeId = QStringLiteral("m1")});
    // Bizum gives money back even where it no longer takes payments.
    setOption(db(), "paymentMethods", "cash,card");
    const Receipt first = refund({{0, 1}}, QStringLiteral("once"), QStringLiteral("bizum"));
    EXPECT_THAT(first.number.toStdString(), testing::EndsWith("000001"));
    // Repeating the same id with the same data returns the refund already made, with its number
    // and id, and writes nothing more.
    const Receipt again = refund({{0, 1}}, QStringLiteral("once"), QStringLiteral("bizum"));
    EXPECT_EQ(again.number, first.number);
    EXPECT_EQ(again.id, first.id);
    // The same id with two units instead of one is a different refund, so it is refused rather
    // than answered with the first.
    EXPECT_EQ(refusalOf([&] {
                  refund({{0, 2}}, QStringLiteral("once"), QStringLiteral("bizum"));
              }),
              "La devolución ya está registrada con otros datos.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM refunds"), 1);
    // The money leaves from the shift that is open now, not from the closed one of the sale.
    EXPECT_EQ(*sql::text(db(), "SELECT shiftId FROM moneyAdjustments"), "s2");
}

// An invoice or delivery note keeps standing for what was charged: money given back would not
// match it, so the refund is refused and nothing is written.
TEST_F(RefundTest, AReceiptWithAnInvoiceOrDeliveryNoteIsNotRefunded) {
    // Builds the expected sentence; the pronoun has to agree in Spanish with the document, "ella"
    // for factura and "él" for albarán.
    const auto sentence = [](const char* document, const char* pronoun) -> QString {
        return QStringLiteral("Este ticket tiene ") + QString::fromUtf8(document) +
               QStringLiteral(": la devolución no coincidiría con ") + QString::fromUtf8(pronoun) +
               QStringLiteral(". Consulta con el gestor cómo documentarla.");
    };
    struct Document {
        const char* kind;
        const char* number;
        bool older = false; // the read-only table of earlier versions
    };
    struct Case {
        QList<Document> documents;
        QString refusal;
    };
    // When a receipt has both documents, the sentence names the invoice, even though the delivery
    // note comes first in the list.
    const Case cases[] = {
        {{{"factura", "FP-000001"}}, sentence("la factura FP-000001", "ella")},
        {{{"albaran", "AP-000002"}}, sentence("el albarán AP-000002", "él")},
        {{{"albaran", "AP-000003"}, {"factura", "FP-000004"}}, sentence("la factura FP-000004", "ella")},
        {{{"factura", "FP-000005", true}}, sentence("la factura FP-000005", "ella")},
    };
    int serial = 0;
    for (const Case& c : cases) {
        // A new receipt and order for each case, so the documents of one case cannot affect the
        // next.
        receiptId = QStringLiteral("R%1").arg(++serial);
        SCOPED_TRACE(receiptId.toStdString());
        const QString order = QStringLiteral("O%1").arg(serial);
        addOpenOrder(db(), order, QStringLiteral("m1"));
        seed(db(), ReceiptSeed{.id = receiptId,
                               .orderId = order,
                               .number = QStringLiteral("T-00010%1").arg(serial),
                               .total = 290,
                               .snapshot = QString::fromUtf8(kSnapshot)});
        for (const Document& document : c.documents)
            seed(db(), CustomerDocumentSeed{.id = QString::fromLatin1(document.number),
                                            .number = QString::fromLatin1(document.number),
                                            .kind = QString::fromLatin1(document.kind),
                                            .receiptId = receiptId,
                                            .employeeId = QStringLiteral("m1"),
                                            .testInvoice = document.older});
        // Read before any units are chosen, as the write refuses them.
        EXPECT_EQ(RefundOperations(*store).refundRefusal(receiptId), c.refusal);
        EXPECT_EQ(refusal({{0, 1}}), c.refusal);
    }
    // Counted before the last refund below, which does write rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM refunds"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM moneyAdjustments"), 0);
    receiptId = QStringLiteral("R");
    // Receipt "R" has no document, so it can be refunded; this shows that the refusals above come
    // from the documents.
    EXPECT_EQ(RefundOperations(*store).refundRefusal(receiptId), std::nullopt);
    EXPECT_EQ(refusal({{0, 1}}), kPassed);
}

// Another store on the file (a handheld's) may have switched to real mode after this one opened.
TEST_F(RefundTest, TheRefundTakesTheModeOfTheFile) {
    // Written to the database behind the back of the store that is already open.
    setOption(db(), "operatingMode", "real");
    const Receipt done = refund({{0, 1}}, QStringLiteral("real"));
    EXPECT_TRUE(done.number.startsWith(
        DocumentOperations::documentSeries(QStringLiteral("refund"), QStringLiteral("real"), clock)))
        << done.number.toStdString();
    // The original snapshot says "pruebas", so the mode is not copied from the receipt being
    // refunded.
    EXPECT_EQ(done.snapshot["documentMode"], "real");
}

} // namespace
