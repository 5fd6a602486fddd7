/*
 * Builds one store whose orders differ in what can still be done with them, signs in a waiter with
 * the tested rights switched off, and runs a table of operations against it. Each row compares the
 * text of its refusal with an expected string: a sentence about the data where the data forbids
 * the operation, or the name of the missing right where the data allows it. Since each row expects
 * a refusal, the rows can share the same seeds.
 */
#include "data/documents/customer_document_operations.h"
#include "data/sale/payment_correction_operations.h"
#include "data/sale/split_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
#include "data/store/pos_store.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"

#include <functional>

using namespace norvan;
using namespace norvan::test;

namespace {

// An operation the data makes impossible is refused with its own sentence before anyone is asked to
// authorise it: the waiter lacks every right here, yet no refusal names one. The same operations
// on data that allows them still ask for the right.
TEST_F(StoreTest, WhatCannotBeDoneIsRefusedBeforeTheRightIsAsked) {
    addEmployee(db(), QStringLiteral("w"), StaffRole::waiter,
                R"({"voidSent": false, "writeOff": false, "correctPayment": false, "recoverWriteOff": false,
                    "invoice": false})");
    seed(db(), ShiftSeed{.employeeId = QStringLiteral("w")});
    addProduct(db(), QStringLiteral("p"));
    // A: a paid line, no plan. B: empty, nothing pending. C: a line unpaid.
    addOpenOrder(db(), QStringLiteral("A"), QStringLiteral("w"));
    seed(db(), LineSeed{.id = QStringLiteral("a1"), .orderId = QStringLiteral("A"), .unitCents = 500});
    // The amount equals the 500 of line a1, so A has a payment to protect. No method is given
    // here, and the row that corrects "pay" to "cash" relies on the seed being a cash payment.
    seed(db(), PaymentSeed{.id = QStringLiteral("pay"),
                           .orderId = QStringLiteral("A"),
                           .shiftId = QStringLiteral("s1"),
                           .amount = 500,
                           .employeeId = QStringLiteral("w")});
    addOpenOrder(db(), QStringLiteral("B"), QStringLiteral("w"));
    addOpenOrder(db(), QStringLiteral("C"), QStringLiteral("w"));
    seed(db(), LineSeed{.id = QStringLiteral("c1"), .orderId = QStringLiteral("C"), .unitCents = 300});
    // Y and Z are closed as paid so that each can carry a receipt. Only Z's receipt r1 gets an
    // invoice below, which makes r1 the refused case and r2 the case that reaches the right.
    for (const char* closed : {"Y", "Z"})
        seed(db(), OrderSeed{.id = QString::fromLatin1(closed),
                             .employeeId = QStringLiteral("w"),
                             .status = QStringLiteral("paid")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("r1"),
                           .orderId = QStringLiteral("Z"),
                           .number = QStringLiteral("T-1")});
    seed(db(), CustomerDocumentSeed{.id = QStringLiteral("f1"),
                                    .number = QStringLiteral("F-1"),
                                    .receiptId = QStringLiteral("r1"),
                                    .employeeId = QStringLiteral("w")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("r2"),
                           .orderId = QStringLiteral("Y"),
                           .number = QStringLiteral("T-2")});
    signIn(*store, QStringLiteral("w"));

    const QString reason = QStringLiteral("Motivo");
    // The positional values are cash 100, card 0, tendered 100 and bizum 0, amounts that agree
    // with each other. Receipt r1 belongs to a paid order with no write-off, so even 100 is more
    // than is pending.
    const auto collect = [&](const char* receipt) {
        WriteOffRecoveries(*store).collectWriteOff({QString::fromLatin1(receipt), 100, 0, 100, 0,
                                                    QStringLiteral("rec-") + QString::fromLatin1(receipt)});
    };
    const auto invoice = [&](const char* receipt) {
        CustomerDocumentOperations(*store).convertToInvoice(
            QString::fromLatin1(receipt), {{QStringLiteral("name"), QStringLiteral("Bar")}},
            QStringLiteral("factura"), QStringLiteral("inv-") + QString::fromLatin1(receipt));
    };
    // std::function lets lambdas of different types sit in one array. They capture by reference,
    // so reason, collect and invoice must outlive the loop that calls them.
    struct Case {
        const char* operation;
        std::function<void()> call;
        QString refusal;
    };
    // C appears both in the write-off row and in the cancel row; the first refusal must leave it
    // open and unpaid for the second to mean anything. "gone" is a payment id that no seed
    // creates.
    const Case cases[] = {
        {"cancel a plan that does not exist", [&] { SplitOperations(*store).cancelEqualPlan("A", reason); },
         QStringLiteral("Esta cuenta no tiene reparto.")},
        {"correct to the method it has",
         [&] { PaymentCorrectionOperations(*store).correctPaymentMethod("pay", "cash", reason, "corr-1"); },
         QStringLiteral("El cobro ya tiene esta forma de pago.")},
        {"correct a payment of no open shift",
         [&] { PaymentCorrectionOperations(*store).correctPaymentMethod("gone", "card", reason, "corr-2"); },
         QStringLiteral("Solo puedes corregir cobros del turno abierto.")},
        {"write off nothing pending", [&] { WriteOffOperations(*store).writeOffOrder("B", reason); },
         QStringLiteral("Indica el motivo y comprueba el importe pendiente.")},
        {"cancel an account with payments", [&] { WriteOffOperations(*store).cancelOrder("A", reason); },
         QStringLiteral("Esta cuenta tiene cobros. Usa Cerrar por impago para conservarlos.")},
        {"collect where nothing is left", [&] { collect("r1"); },
         QStringLiteral("No puedes cobrar más que el impago pendiente.")},
        {"invoice a receipt invoiced already", [&] { invoice("r1"); },
         QStringLiteral("Este ticket ya tiene la factura F-1. Reimprímela desde su ficha.")},
        // The data allows these: the right is asked.
        {"write off what is pending", [&] { WriteOffOperations(*store).writeOffOrder("C", reason); },
         QStringLiteral("PermissionDenied writeOff")},
        {"cancel an account without payments", [&] { WriteOffOperations(*store).cancelOrder("C", reason); },
         QStringLiteral("PermissionDenied voidSent")},
        {"invoice a receipt", [&] { invoice("r2"); }, QStringLiteral("PermissionDenied invoice")},
    };
    // A business refusal and a missing right both come back as text, the latter as
    // "PermissionDenied" plus the right, so one comparison shows which check came first. The
    // operation text identifies the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(refusalOrDenial(c.call), c.refusal) << c.operation;
}

} // namespace
