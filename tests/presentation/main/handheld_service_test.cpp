/*
 * Tests what the terminal does on behalf of handhelds: reloading its own data after their changes,
 * printing the receipts they charge and printing their preparation tickets. The tests call the
 * HandheldService hooks directly, without starting its server, against a real store seeded with
 * accounts and printers. Outcomes come back in three ways: as accounts in the state's loaded data,
 * as the sentence a hook returns, or as the refusal it throws. Time runs on manual timers, and
 * printers are either a fake one that receives bytes or a closed port.
 */
#include "signed_in_state.h"

#include "data/cash/cash_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/send_operations.h"
#include "presentation/main/handheld_service.h"
#include "presentation/main/terminal_services.h"
#include "presentation/shell/pos_app_notifiers.h"
#include "services/handheld/pda_server.h"
#include "services/printing/print_service.h"
#include "support/fake_printer.h"
#include "support/manual_timers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"

namespace norvan::test {
namespace {

const QString kOnPaper = QStringLiteral(". Comprueba el papel; el móvil no confirma salida física.");

class HandheldHooksTest : public SignedInState {
protected:
    void SetUp() override {
        SignedInState::SetUp();
        state->wiring().timers = &timers;
        PrintServiceOptions options;
        options.chooser = [this](QByteArray, PrintPageFormat) -> QCoro::Task<bool> {
            // Counts requests for a print dialog and answers that nothing was chosen. The receipt
            // test expects zero throughout, since a handheld's print must not open a dialog on the
            // terminal.
            ++dialogs;
            co_return false;
        };
        state->wiring().printService = std::make_shared<PosPrintService>(options);
    }
    // Looks in the data the state has loaded, not in the database, so an account written straight
    // to the file is found here after a reload and not before.
    bool shown(const QString& orderId) const {
        const QList<TabOrder>& orders = state->data().orders;
        return std::any_of(orders.begin(), orders.end(), [&](const TabOrder& o) { return o.id == orderId; });
    }
    // A bar account of 2,00 € charged in cash: its receipt.
    Receipt charged() {
        CashOperations(*store).openShift(0);
        seed(db(), ProductSeed{.id = QStringLiteral("p")});
        openAccount(QStringLiteral("R"), QStringLiteral("Barra"));
        seed(db(), LineSeed{.id = QStringLiteral("r1"), .orderId = QStringLiteral("R"), .sent = 1});
        return *PaymentOperations(*store).pay(QStringLiteral("R"), QStringLiteral("pay-r"), 200, 0, 200);
    }
    // Saves a new device and points `target` at it. Calling it again for the same target replaces
    // the printer used from then on, which the receipt test relies on.
    void assignPrinter(const QString& target, const QString& name, int port) {
        PrinterOperations printers(*store);
        const QString id = printers.savePrinterDevice(
            PrinterDevice(QString(), name, QStringLiteral("127.0.0.1"), port, false, {}));
        printers.savePrinterAssignment(target, id, std::nullopt);
    }

    ManualTimers timers;
    int dialogs = 0;
};

TEST_F(HandheldHooksTest, ABurstOfHandheldChangesReloadsOnce_AfterTheLastAndNeverWhileBusy) {
    openAccount(QStringLiteral("X"), QStringLiteral("Barra PDA"));
    for (int i = 0; i < 10; ++i) {
        state->services().handheld().changed();
        timers.advance(10);
    }
    EXPECT_FALSE(PosAppNotifiers::instance().serverRunning());
    // The last change came 10 ms before the loop ended, so this reaches 190 ms after it and the
    // next step 210 ms. The reload falls between the two, counted from the last change and not
    // from the first.
    timers.advance(180);
    EXPECT_FALSE(shown(QStringLiteral("X")));
    timers.advance(20);
    EXPECT_TRUE(shown(QStringLiteral("X")));
    EXPECT_EQ(timers.armed(), 0);

    // While the terminal runs an action of its own, the change waits for that action's reload.
    openAccount(QStringLiteral("Y"), QStringLiteral("Barra PDA"));
    PdaCompletion hold;
    ActOptions quiet;
    quiet.reloadAfter = false;
    PosAppState::Operation held = [hold](const OneOffAuthorization*) -> QCoro::Task<void> {
        // The copy lives in the coroutine's own frame, so the wait does not depend on the closure
        // still existing when it resumes. It shares its state with `hold`, which is how
        // hold.complete() below wakes it.
        const PdaCompletion wait = hold;
        co_await wait;
    };
    auto running = state->act(std::move(held), std::move(quiet));
    ASSERT_TRUE(state->busy());
    state->services().handheld().changed();
    timers.advance(300);
    EXPECT_FALSE(shown(QStringLiteral("Y")));
    hold.complete();
    awaitTask(std::move(running));

    state->terminalExit().setExiting(true);
    state->services().handheld().changed();
    // While exiting, a change arms no timer at all, so no reload can fall due as the terminal goes
    // down.
    EXPECT_EQ(timers.armed(), 0);
    state->terminalExit().setExiting(false);
}

TEST_F(HandheldHooksTest, AReceiptPaidOnAHandheldTellsWhatBecameOfItsPaper) {
    const Receipt receipt = charged();
    EXPECT_EQ(awaitTask(state->services().handheld().receipt(*store, receipt)),
              QStringLiteral("Sin impresora de tickets asignada. Imprime desde Tickets en el TPV."));
    EXPECT_EQ(dialogs, 0);

    FakePrinter printer(FakePrinter::Mode::ready);
    assignPrinter(QStringLiteral("ticket"), QStringLiteral("Caja"), printer.port());
    const QString delivered = awaitTask(state->services().handheld().receipt(*store, receipt));
    EXPECT_TRUE(delivered.endsWith(kOnPaper)) << delivered.toStdString();
    // The suffix alone is not enough: something must come before it to tell what happened to the
    // receipt.
    EXPECT_GT(delivered.size(), kOnPaper.size());
    EXPECT_FALSE(printer.received().isEmpty());

    // A printer that cannot be reached: the payment's own sentence says paper is unconfirmed.
    assignPrinter(QStringLiteral("ticket"), QStringLiteral("Apagada"), closedPort());
    EXPECT_NE(refusalOf([&] { awaitTask(state->services().handheld().receipt(*store, receipt)); }), kPassed);

    // The old ticket setting names a printer this computer does not have: a failure, which the
    // payment's answer turns into its own unconfirmed-paper sentence.
    PrinterOperations(*store).savePrinterAssignment(QStringLiteral("ticket"), std::nullopt, std::nullopt);
    setOption(db(), "printer_ticket", "Desaparecida");
    EXPECT_NE(refusalOf([&] { awaitTask(state->services().handheld().receipt(*store, receipt)); }), kPassed);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(HandheldHooksTest, APreparationPrintLeftPendingIsARefusal) {
    assignPrinter(QStringLiteral("barra"), QStringLiteral("Barra"), closedPort());
    seed(db(), ProductSeed{.id = QStringLiteral("p")});
    openAccount(QStringLiteral("C"), QStringLiteral("Barra"));
    seed(db(), LineSeed{.id = QStringLiteral("c1"), .orderId = QStringLiteral("C")});
    SendOperations(*store).sendOrder(QStringLiteral("C"));
    // The callback the server would run for a handheld's order, taken from its options and called
    // here without any network.
    const auto& prepare = state->services().handheld().server().options().onPreparation;
    ASSERT_TRUE(prepare);
    // The handheld's answer says which ticket stayed, as the terminal's own notice does.
    EXPECT_EQ(refusalOf([&] { awaitTask(prepare(*store, QStringLiteral("C"))); }),
              QStringLiteral("No se pudo imprimir la comanda de Barra. Sigue pendiente en Impresión: revisa "
                             "la impresora y vuelve a enviarla."));
}

} // namespace
} // namespace norvan::test
