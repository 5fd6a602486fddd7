/*
 * Follows a failed ticket from its print job to the texts shown on the sale panel and the floor
 * tile. The sale flow sends the account to fake printers, and both texts are then read from the
 * app state. Changes made directly in the database or through the print service need a reload
 * before the state shows them.
 */
#include "presentation/sale/ticket_panel.h"

#include "data/printing/print_job_operations.h"
#include "presentation/floor/floor_tiles.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/sale/sale_flows_fixture.h"
#include "presentation/shell/theme.h"
#include "support/await_task.h"
#include "support/fake_printer.h"
#include "support/seeds.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

using TicketPanelTest = test::SaleFlowsFixture;

} // namespace

// The bar's printer is a closed port, the kitchen's answers: after «Enviar» the drink's row and the
// account's tile say its ticket did not print, in the notice's red, while the dish's row reads
// «Enviado». Once the bar's ticket prints they read as sent.
TEST_F(TicketPanelTest, ALineWhoseTicketFailedSaysSoUntilItPrints) {
    option(option::comandasOrdenador, true);
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    printerFor(QStringLiteral("cocina"), kitchen.port(), false);
    PrinterOperations printers(*store);
    // The returned id is kept because the assignment points to it: saving a device under the same
    // id later changes its port without a new assignment.
    const QString bar = printers.savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("barra"), QStringLiteral("127.0.0.1"), test::closedPort(),
                      false, PrinterDeviceOptions()));
    printers.savePrinterAssignment(QStringLiteral("barra"), bar, std::nullopt);
    const TabOrder order = account(200); // the drink "l1", for the bar
    test::seed(db(), test::LineSeed{.id = QStringLiteral("dish"),
                                    .orderId = order.id,
                                    .name = QStringLiteral("Bravas"),
                                    .destination = QStringLiteral("cocina"),
                                    .course = 1});
    // The dish went straight into the database, so the app state has to read it before the send.
    reload();
    test::awaitTask(flows().send(order.id));

    TicketPanel panel(state->sale());
    // Redraws before each reading so that the model follows the current state. Rows without a line
    // are left out, which leaves one text per order line.
    const auto rows = [&panel] {
        panel.redraw();
        QStringList shown;
        for (int i = 0; i < panel.model().rowCount(); ++i) {
            const TicketRowView& view = panel.model().at(i);
            if (view.row.line)
                shown.append(view.row.line->id + QStringLiteral(": ") + view.status +
                             (view.statusInk ? QStringLiteral(" (red)") : QString()));
        }
        return shown;
    };
    const auto tile = [this] {
        const QList<TabOrder>& orders = state->data().orders;
        return accountChipState(*std::find_if(orders.begin(), orders.end(), [](const TabOrder& each) {
            return each.id == QStringLiteral("a1");
        }));
    };
    EXPECT_THAT(rows(), testing::UnorderedElementsAre("dish: Enviado", "l1: Sin imprimir (red)"));
    // Both lines count as sent although one ticket failed, so the tile says 0 and adds the failure
    // as a separate part.
    EXPECT_EQ(tile(), QStringLiteral("0 por enviar · Comanda sin imprimir"));
    // An assertion that stops the test, because first() below needs a list that is not empty.
    ASSERT_EQ(state->unprintedJobs().size(), 1);

    test::FakePrinter back(test::FakePrinter::Mode::ready);
    printers.savePrinterDevice(PrinterDevice(bar, QStringLiteral("barra"), QStringLiteral("127.0.0.1"),
                                             back.port(), false, PrinterDeviceOptions()));
    // Submits the stored job again instead of sending the account a second time, so only the bar's
    // ticket is repeated. The reload after it brings the job's new result into the state.
    test::awaitTask(state->printService().submitJob(
        *store, *PrintJobOperations(*store).printJob(state->unprintedJobs().first())));
    reload();
    EXPECT_THAT(rows(), testing::UnorderedElementsAre("dish: Enviado", "l1: Enviado"));
    EXPECT_EQ(tile(), QStringLiteral("0 por enviar"));
}
