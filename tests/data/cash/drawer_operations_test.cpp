/*
 * Runs drawer openings and sale pulses against a test store and checks what reaches the database.
 * A test passes openDrawer a pulse callback that only counts its calls and gives a chosen answer,
 * so no printer is needed. The tests then compare that count and answer with the rows in
 * drawerEvents, audit and serviceOperations. Pulses belonging to a sale go through
 * recordSaleDrawer instead, which is told the result afterwards. The operation id ties a repeated
 * request to its first one, so tests reuse an id on purpose or choose a fresh one.
 */
#include "data/cash/cash_operations.h"
#include "data/cash/drawer_operations.h"
#include "data/cash/drawer_operations_internal.h"
#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/authorized_once.h"
#include "support/await_task.h"
#include "support/qt_printers.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Both the answer to the caller and the stored result when the pulse callback throws, so one
// constant serves both checks.
const QString uncertainPulse =
    QStringLiteral("uncertain: No se pudo confirmar el pulso. Comprueba el cajón.");

// The acting employee is m1 until a test signs in another. The owner o1 and the waiter w1, whose
// permissions hold only the drawer right, are there for the tests that switch.
class DrawerTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter, QStringLiteral(R"({"drawer":true})"));
        // Events are filed under the open shift, so its id is kept to compare with the rows and to
        // ask for the summary.
        shiftId = CashOperations(*store).openShift(0);
    }

    // A pulse that counts its calls and answers the given result, or throws without one.
    DrawerPulse pulse(std::optional<QString> result = QStringLiteral("sent")) {
        // The coroutine reads its captures from the closure, not from its own frame, so the
        // DrawerPulse has to stay alive until the task has finished.
        return [this, result]() -> QCoro::Task<QString> {
            // Counting comes before the throw, so a pulse that fails still shows up as one that
            // was attempted.
            ++pulses;
            if (!result)
                throw std::runtime_error("printer gone");
            co_return *result;
        };
    }

    QString open(const QString& reason, DrawerPulse pulse, const QString& operationId,
                 const QString& printerId = QStringLiteral("p1")) {
        return awaitTask(drawer.openDrawer(reason, std::move(pulse), operationId, printerId));
    }

    // Gives the message of a PosException, or a marker when the drawer opened, so an unexpected
    // success fails as a readable mismatch. The pulse it passes is counted, which lets a test
    // prove that a refused request never reached it.
    QString refusal(const QString& reason, const QString& operationId) {
        try {
            open(reason, pulse(), operationId);
        } catch (const PosException& error) {
            return error.message();
        }
        return QStringLiteral("<opened>");
    }

    // The counts; the openings' list is the day report's test.
    Json summary(const QStringList& shifts) {
        // drawerSummary works on the database handed out by a transaction, so the helper opens one
        // for it. Removing the list leaves four counts that can be compared as one JSON text.
        Json counts =
            internal(*store).transaction([&](SQLite::Database& t) { return drawerSummary(t, shifts); });
        counts.erase("drawerOpenings");
        return counts;
    }

    // Initialised while the fixture is being constructed, before SetUp runs, so the base class
    // must already hold the store by then.
    DrawerOperations drawer{*store};
    QString shiftId;
    int pulses = 0;
};

TEST_F(DrawerTest, OneOperationIdPulsesOnceEver) {
    // The spaces around the reason are trimmed before it is stored or compared. That is why the
    // next call, without them, counts as the same request.
    EXPECT_EQ(open(QStringLiteral("  Cambio para la barra "), pulse(), QStringLiteral("op-1")), "sent");
    // This pulse would answer "failed: x". Getting "sent" back shows that the answer comes from
    // the first opening and that the second callback is not run.
    EXPECT_EQ(open(QStringLiteral("Cambio para la barra"), pulse(QStringLiteral("failed: x")),
                   QStringLiteral("op-1")),
              "sent");
    EXPECT_EQ(pulses, 1);

    const auto event = sql::row(db(), "SELECT * FROM drawerEvents");
    ASSERT_TRUE(event);
    EXPECT_EQ(rowText(*event, "operationId"), "op-1");
    EXPECT_EQ(rowText(*event, "kind"), "noSale");
    EXPECT_EQ(rowText(*event, "reason"), "Cambio para la barra");
    EXPECT_EQ(rowText(*event, "shiftId"), shiftId);
    EXPECT_EQ(rowText(*event, "printerId"), "p1");
    EXPECT_EQ(rowText(*event, "employeeId"), "m1");
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM drawerEvents"), 1);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'drawerReserved' AND entity = 'op-1'"),
              1);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'drawerRequested'"),
              "Cambio para la barra · Pulso enviado (no confirma que se abriera)");
    // The reservation's payload holds the trimmed reason, the employee and the printer. Repeating
    // op-1 with another reason no longer agrees with it and is refused.
    EXPECT_EQ(sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = 'drawer:op-1'"),
              R"({"kind":"drawerRequest","reason":"Cambio para la barra","employee":"m1","printer":"p1"})");

    // The same id with other data is another request, and refused.
    EXPECT_EQ(refusal(QStringLiteral("Otro motivo"), QStringLiteral("op-1")),
              "La operación ya tiene otros datos.");
    // A new id pulses even with a similar reason. The total of 2 also shows that the refused "Otro
    // motivo" request sent nothing.
    EXPECT_EQ(open(QStringLiteral("Cambio"), pulse(), QStringLiteral("op-2")), "sent");
    EXPECT_EQ(pulses, 2);
}

TEST_F(DrawerTest, RefusalsComeBeforeAnyPulseOrRecord) {
    EXPECT_EQ(refusal(QStringLiteral(" "), QStringLiteral("a")), "Indica el motivo.");

    // Stored while this store's option cache still allows it.
    setOption(db(), "tpv.cajonSinVenta", "nunca");
    // The two messages come from different moments. Before the reload the cached option still
    // allows the opening and the stored setting blocks it; after the reload the configuration
    // itself refuses, with its own wording.
    EXPECT_EQ(refusal(QStringLiteral("Cambio"), QStringLiteral("b")),
              "Abrir el cajón sin venta está bloqueado.");
    TpvOperations(*store).loadTpvConfig();
    EXPECT_EQ(refusal(QStringLiteral("Cambio"), QStringLiteral("c")),
              "Configuración: abrir el cajón sin venta está bloqueado.");

    // The block has to be removed and the configuration reloaded, or it could answer in place of
    // the demo refusal.
    sql::exec(db(), "DELETE FROM settings WHERE key = 'tpv.cajonSinVenta'");
    TpvOperations(*store).loadTpvConfig();
    store->setPublicDemo(true);
    EXPECT_THAT(refusal(QStringLiteral("Cambio"), QStringLiteral("d")).toStdString(),
                testing::StartsWith("La demo solo usa datos ficticios"));
    store->setPublicDemo(false);

    signIn(*store, QStringLiteral("o1"));
    // Unlike w1, this waiter is created without the drawer right.
    addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    signIn(*store, QStringLiteral("w2"));
    EXPECT_THROW(open(QStringLiteral("Cambio"), pulse(), QStringLiteral("e")), PermissionDenied);

    // These totals cover all five attempts, a to e. A refused request leaves no pulse, no event
    // and no reservation, so its id is not used up.
    EXPECT_EQ(pulses, 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM drawerEvents"), 0);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM serviceOperations WHERE id LIKE 'drawer:%'"), 0);
}

// With "sinMotivo" an empty reason is accepted and a fixed sentence is stored in its place. The
// exception from the callback does not reach the caller: it becomes the uncertain answer, and the
// event is still written.
TEST_F(DrawerTest, WithoutReasonWhereAllowedAndAPulseThatThrows) {
    setOption(db(), "tpv.cajonSinVenta", "sinMotivo");
    TpvOperations(*store).loadTpvConfig();
    EXPECT_EQ(open(QString(), pulse(std::nullopt), QStringLiteral("op-1")), uncertainPulse);
    const auto event = sql::row(db(), "SELECT reason, result FROM drawerEvents");
    ASSERT_TRUE(event);
    EXPECT_EQ(rowText(*event, "reason"), "Apertura directa sin motivo (configuración del local)");
    EXPECT_EQ(rowText(*event, "result"), uncertainPulse);
}

TEST_F(DrawerTest, AReservationNeverRecordedCountsAsUncertainInItsShiftOnly) {
    // A pulse answer the journal cannot take leaves the reservation without its event.
    EXPECT_THROW(open(QStringLiteral("Cambio"), pulse(QStringLiteral("ok")), QStringLiteral("cut")),
                 PosException);
    // The reservation made by the first call outlives its failure. The same id therefore gets an
    // uncertain answer instead of a second pulse, because the drawer may already have opened.
    EXPECT_EQ(open(QStringLiteral("Cambio"), pulse(), QStringLiteral("cut")),
              "uncertain: Apertura ya solicitada. Comprueba el cajón; no se repite automáticamente.");
    EXPECT_EQ(pulses, 1);

    open(QStringLiteral("Cambio"), pulse(QStringLiteral("noDrawer")), QStringLiteral("none"), QString());
    open(QStringLiteral("Cambio"), pulse(QStringLiteral("failed: sin papel")), QStringLiteral("failed"));
    drawer.recordSaleDrawer(QStringLiteral("cashSale"), QStringLiteral("sent"), QStringLiteral("p1"),
                            store->requireActor());
    // Money paid back on a refund is a pulse of its own kind, never an opening without a sale.
    drawer.recordSaleDrawer(QStringLiteral("cashRefund"), QStringLiteral("sent"), QStringLiteral("p1"),
                            store->requireActor());
    EXPECT_EQ(sql::text(db(), "SELECT reason FROM drawerEvents WHERE kind = 'cashRefund'"),
              "Devolución en efectivo");

    // The 3 openings without a sale are "cut", "none" and "failed". The 2 pulses are the cash sale
    // and the refund, the failure is "failed: sin papel", and the uncertain one is "cut", which
    // has a reservation but no event. The "noDrawer" answer adds to the first count alone.
    EXPECT_EQ(summary({shiftId}).dump(),
              R"({"drawerNoSale":3,"drawerPulses":2,"drawerFailed":1,"drawerUncertain":1})");
    // An unknown shift gets zeros, so the unfinished reservation is not counted in every shift.
    EXPECT_EQ(summary({QStringLiteral("other")}).dump(),
              R"({"drawerNoSale":0,"drawerPulses":0,"drawerFailed":0,"drawerUncertain":0})");
    EXPECT_EQ(sql::text(db(), "SELECT printerId FROM drawerEvents WHERE operationId = 'none'"), "");
}

TEST_F(DrawerTest, SalePulsesAreRecordedAtOnceWithTheirAccount) {
    // The pulse below names only receipt r-1 and passes no order. Its event must still carry o-1,
    // which is found through this receipt.
    addOpenOrder(db(), QStringLiteral("o-1"), QStringLiteral("m1"));
    seed(db(), ReceiptSeed{.id = QStringLiteral("r-1"),
                           .orderId = QStringLiteral("o-1"),
                           .number = QStringLiteral("T-1"),
                           .total = 500,
                           .label = QStringLiteral("Mesa 1"),
                           .createdAt = QStringLiteral("2026-03-04T10:00:00.000Z")});
    // The pulse went out before the terminal locked: it is journaled for the waiter all the same.
    const Employee waiter = store->requireActor();
    // With nobody signed in, the employee on the event can only come from the argument.
    store->setActor(std::nullopt);
    drawer.recordSaleDrawer(QStringLiteral("ticketPrint"), QStringLiteral("sent"), QStringLiteral("p1"),
                            waiter, std::nullopt, QStringLiteral("r-1"));
    const auto event = sql::row(db(), "SELECT * FROM drawerEvents");
    ASSERT_TRUE(event);
    EXPECT_EQ(rowText(*event, "orderId"), "o-1");
    EXPECT_EQ(rowText(*event, "reason"), "Al imprimir el ticket");
    EXPECT_EQ(rowText(*event, "shiftId"), shiftId);
    EXPECT_EQ(rowText(*event, "employeeId"), "m1");
    EXPECT_EQ(sql::text(db(), "SELECT entity || ' | ' || detail FROM audit WHERE action = 'drawerPulse'"),
              "o-1 | Al imprimir el ticket · Pulso enviado (no confirma que se abriera)");

    // Hides the fixture's method of the same name, because here the refusals come from
    // recordSaleDrawer.
    const auto refusal = [&](const char* kind, const char* result) {
        try {
            drawer.recordSaleDrawer(QString::fromLatin1(kind), QString::fromLatin1(result),
                                    QStringLiteral("p1"), waiter);
        } catch (const PosException& error) {
            return error.message();
        }
        return QStringLiteral("<recorded>");
    };
    // The kind and the result are each checked against accepted values: "refund" is refused
    // although "cashRefund" is valid. Neither attempt adds a row, so the count below stays at 1.
    EXPECT_EQ(refusal("refund", "sent"), "Tipo de apertura no válido.");
    EXPECT_EQ(refusal("cashSale", "opened: yes"), "Resultado de cajón no válido.");
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM drawerEvents"), 1);
}

TEST_F(DrawerTest, LatestEventsAreTheNewest200AndNeedReports) {
    // Two rows share each minute and the minutes wrap after 120 rows: i = 239 gives 239 / 2 = 119
    // and 119 % 60 = 59, while i = 249 gives 4. The last row inserted is therefore not the latest,
    // which tells ordering by time from ordering by insertion.
    for (int i = 0; i < 250; ++i)
        sql::exec(
            db(),
            "INSERT INTO drawerEvents(id, operationId, kind, orderId, shiftId, printerId, result, reason, "
            "employeeId, at) VALUES (?, ?, 'noSale', NULL, NULL, '', 'sent', '', 'm1', ?)",
            QStringLiteral("e%1").arg(i), QStringLiteral("op%1").arg(i),
            QStringLiteral("2026-03-04T10:%1:00.000Z").arg(i / 2 % 60, 2, 10, QLatin1Char('0')));
    const QList<DrawerEvent> events = drawer.drawerEvents();
    ASSERT_EQ(events.size(), 200);
    // Minute 59 is the latest, shared by e118, e119, e238 and e239: the later inserted rows first.
    EXPECT_EQ(events[0].id, "e239");
    EXPECT_EQ(events[1].id, "e238");

    // w1 may open the drawer, but that right does not extend to reading the list of events.
    signIn(*store, QStringLiteral("w1"));
    EXPECT_THROW(drawer.drawerEvents(), PermissionDenied);
}

TEST_F(DrawerTest, TheDrawerPrinterIsTheTicketsFirstThenAnyActiveOne) {
    signIn(*store, QStringLiteral("o1"));
    PrinterOperations printers(*store);
    const auto save = [&](const char* name, bool drawerFlag, const char* mode = "escpos") {
        PrinterDeviceOptions options;
        options.mode = QString::fromLatin1(mode);
        if (options.mode == QLatin1String("pdf")) {
            options.connection = QStringLiteral("windows");
            options.windowsName = QStringLiteral("Caja PDF");
        }
        return printers.savePrinterDevice(PrinterDevice(
            {}, QString::fromLatin1(name), QStringLiteral("10.0.0.9"), 9100, drawerFlag, options));
    };
    EXPECT_EQ(drawer.drawerPrinter(), std::nullopt);
    const QString pdf = save("A pdf", true, "pdf");
    const QString zeta = save("Zeta", true);
    const QString bar = save("Barra", false);
    const QString back = save("Caja", true);
    // "A pdf" is passed over for its mode and "Barra" for lacking the drawer flag. That leaves
    // "Caja" and "Zeta", and "Caja" wins although it was saved later.
    EXPECT_EQ(drawer.drawerPrinter()->id(), back);
    // The ticket's first printer has no drawer, so its second one is taken, ahead of "Caja", which
    // won without an assignment.
    printers.savePrinterAssignment(QStringLiteral("ticket"), bar, zeta);
    EXPECT_EQ(drawer.drawerPrinter()->id(), zeta);
    // The only ticket printer is now the pdf one, which cannot serve, so the choice falls back to
    // "Caja".
    printers.savePrinterAssignment(QStringLiteral("ticket"), pdf);
    EXPECT_EQ(drawer.drawerPrinter()->id(), back);
}

TEST_F(DrawerTest, AWaiterWithoutTheRightOpensOnceWithAManagersAuthorisation) {
    addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    signIn(*store, QStringLiteral("w2"));
    int attempts = 0;
    // Each attempt builds a fresh operation id, so a later one cannot be answered from the journal
    // of an earlier one. The measured state adds pulses and events, so a change in either shows.
    expectAuthorizedOnce(
        *store, QStringLiteral("m1"), QStringLiteral("drawer"),
        [&](const OneOffAuthorization* authorization) {
            awaitTask(drawer.openDrawer(QStringLiteral("Cambio"), pulse(),
                                        QStringLiteral("auth-%1").arg(++attempts), QStringLiteral("p1"),
                                        authorization));
        },
        [this] { return pulses + countOf(db(), "SELECT COUNT(*) FROM drawerEvents"); },
        QStringLiteral("drawerReserved"));
    EXPECT_EQ(pulses, 1);
    // The event keeps both people: the waiter who acted and the manager who authorised it.
    EXPECT_EQ(*sql::text(db(), "SELECT employeeId || '/' || authorisedBy FROM drawerEvents"),
              QStringLiteral("w2/m1"));
}

} // namespace
