/*
 * Exercises the two ways of closing an account without full payment: writing off the unpaid rest,
 * which keeps the payments and issues a numbered document, and cancelling, which is refused once
 * there are payments. The fixture prepares an open order, a shift and two waiters with opposite
 * rights; the tests add lines, call the operation and then read the tables directly. Refused calls
 * are also checked for leaving the order as it was.
 */
#include "data/sale/payment_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QTimeZone>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Starts each test signed in as w1, who holds both rights, with an open shift and an order that
// has no lines yet. w2 holds neither right and has to be signed in explicitly.
class WriteOffTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter, R"({"writeOff": true, "voidSent": true})");
        addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter,
                    R"({"writeOff": false, "voidSent": false})");
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        addProduct(db(), QStringLiteral("p"));
        signIn(*store, QStringLiteral("w1"));
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("w1"),
                             .openedAt = QStringLiteral("2026-05-15T08:00:00.000Z")});
    }

    // Each line costs 250 a unit, so amounts follow from the quantities alone. The quantity
    // ordered and the units sent are separate, because cancelling charges the first but announces
    // only the second.
    void line(const char* id, const char* name, qint64 quantity, qint64 sent, const char* destination,
              const char* details = "{}", bool voided = false) {
        seed(db(), LineSeed{.id = QString::fromLatin1(id),
                            .orderId = kOrder,
                            .name = QString::fromUtf8(name),
                            .quantity = quantity,
                            .sent = sent,
                            .unitCents = 250,
                            .destination = QString::fromLatin1(destination),
                            .voided = voided,
                            .details = QString::fromUtf8(details)});
    }
    // The query names 'A' literally, so it follows kOrder only while that constant is "A". The
    // result is dereferenced unchecked, so the order must exist.
    QString status() { return *sql::text(db(), "SELECT status FROM orders WHERE id = 'A'"); }
    qint64 count(const char* query) { return countOf(db(), query); }
    // The option is written straight into the database, so the configuration is loaded again
    // afterwards for the store to pick up the change.
    void allowCancelling(bool allowed) {
        setOption(db(), "tpv.permitirCancelarTicket", allowed ? "true" : "false");
        TpvOperations(*store).loadTpvConfig();
    }

    // Initialised while the fixture is constructed, before SetUp runs, so the base must already
    // have created the store by then.
    WriteOffOperations writeOffs{*store};
};

TEST_F(WriteOffTest, AWriteOffKeepsThePaymentsAndNumbersTheUnpaidRest) {
    line("l1", "Caña", 4, 4, "barra");
    const QString sentence = QStringLiteral("Indica el motivo y comprueba el importe pendiente.");
    EXPECT_EQ(refusalOf([&] { writeOffs.writeOffOrder(kOrder, QStringLiteral("   ")); }), sentence);
    // Four units at 250 make 1000, and paying 999 leaves a single cent, the smallest rest that can
    // still be written off.
    PaymentOperations(*store).pay(kOrder, QStringLiteral("op1"), 999, 0, 999);

    // The padded reason must come out trimmed in the snapshot and the audit, while the blank one
    // above counts as no reason.
    const Receipt document = writeOffs.writeOffOrder(kOrder, QStringLiteral("  Se marchó  "));
    EXPECT_EQ(document.number, "PR-000001");
    EXPECT_EQ(document.snapshot["documentType"], "writeOff");
    EXPECT_EQ(document.snapshot["writeOff"], 1);
    EXPECT_EQ(document.snapshot["writeOffReason"], "Se marchó");
    EXPECT_EQ(document.snapshot["paid"], 999);
    EXPECT_EQ(status(), "writtenOff");
    // The helper returns the first column of the result, here the amount itself: 1000 - 999 = 1.
    EXPECT_EQ(count("SELECT amount FROM writeOffs WHERE paid = 999 AND total = 1000"), 1);
    EXPECT_EQ(count("SELECT amount FROM serviceEvents WHERE kind = 'writeOff' AND shiftId = 's1'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payments"), 1);
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'orderWrittenOff'"),
              "0,01 € · Se marchó");
    EXPECT_EQ(*sql::text(db(), "SELECT kind FROM outbox"), "trainingWriteOff");

    EXPECT_EQ(refusalOf([&] { writeOffs.writeOffOrder(kOrder, QStringLiteral("otra vez")); }),
              "La cuenta ya está cerrada.");
}

TEST_F(WriteOffTest, NothingPendingOrNoOpenShiftLeavesTheAccountOpen) {
    line("l1", "Caña", 1, 1, "barra");
    // The line leaves 250 pending and the reason is valid, so the closed shift is the only
    // obstacle left.
    db().exec("UPDATE shifts SET closedAt = '2026-05-15T09:00:00.000Z'");
    EXPECT_EQ(refusalOf([&] { writeOffs.writeOffOrder(kOrder, QStringLiteral("Se marchó")); }),
              "Abre caja para registrar la operación.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM writeOffs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit WHERE action = 'orderWrittenOff'"), 0);
    EXPECT_EQ(status(), "open");

    // The shift is still closed, yet w2 gets PermissionDenied instead of the shift sentence, so
    // the right is checked before the shift.
    signIn(*store, QStringLiteral("w2"));
    EXPECT_THROW(writeOffs.writeOffOrder(kOrder, QStringLiteral("Se marchó")), PermissionDenied);
    EXPECT_THROW(writeOffs.cancelOrder(kOrder, QStringLiteral("Error")), PermissionDenied);
}

TEST_F(WriteOffTest, CancellingTellsEachDestinationOnlyAboutTheUnitsItReceived) {
    // Each line covers one rule. Of l1 only the 2 sent units are announced, l3 is left out as
    // served locally, l4 as voided, and l5 because nothing was sent. That leaves one ticket for
    // cocina and one for barra.
    line("l1", "Croquetas", 3, 2, "cocina");
    line("l2", "Caña", 2, 2, "barra");
    line("l3", "Vino", 1, 1, "barra", R"({"servedLocally": true})");
    line("l4", "Tarta", 1, 1, "cocina", "{}", /*voided=*/true);
    line("l5", "Café", 1, 0, "barra");

    allowCancelling(false);
    EXPECT_EQ(refusalOf([&] { writeOffs.cancelOrder(kOrder, QStringLiteral("Error")); }),
              "Configuración: cancelar cuentas está desactivado. Cóbrala o ciérrala por impago.");
    allowCancelling(true);
    EXPECT_EQ(refusalOf([&] { writeOffs.cancelOrder(kOrder, QStringLiteral("  ")); }), "Indica el motivo.");

    // Unlike the write-off document, the tickets carry the reason with its trailing space, so the
    // expected strings below end in one.
    writeOffs.cancelOrder(kOrder, QStringLiteral("Error de mesa "));
    QStringList tickets;
    for (const Row& job : sql::rows(db(), "SELECT destination, content FROM printJobs ORDER BY rowid"))
        tickets.append(rowText(job, "destination") + QStringLiteral(" | ") + rowText(job, "content"));
    EXPECT_EQ(tickets, (QStringList{"cocina | CANCELADA · Barra\n2 x Croquetas\nError de mesa ",
                                    "barra | CANCELADA · Barra\n2 x Caña\nError de mesa "}));
    EXPECT_EQ(status(), "cancelled");
    // The amount counts ordered units, sent or not, and skips the voided line: (3 + 2 + 1 + 1) x
    // 250 = 1750.
    EXPECT_EQ(count("SELECT amount FROM serviceEvents WHERE kind = 'cancel'"), 1750);
    EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 0);
}

TEST_F(WriteOffTest, AnAccountWithPaymentsCannotBeCancelled) {
    line("l1", "Caña", 2, 0, "barra");
    // Paying 100 of 500 is enough to block cancelling. With queueUnsent off, the payment queues no
    // ticket for the unsent line, so the empty printJobs table below speaks for the refused
    // cancellation.
    PaymentOperations(*store).pay(kOrder, QStringLiteral("op1"), 0, 100, 0, 0, {}, /*queueUnsent=*/false);
    EXPECT_EQ(refusalOf([&] { writeOffs.cancelOrder(kOrder, QStringLiteral("Error")); }),
              "Esta cuenta tiene cobros. Usa Cerrar por impago para conservarlos.");
    EXPECT_EQ(status(), "open");
    EXPECT_EQ(count("SELECT COUNT(*) FROM printJobs"), 0);
}

} // namespace
