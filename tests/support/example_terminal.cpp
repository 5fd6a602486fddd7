/*
 * Brings a store to a working state through the same operations classes the program offers, and
 * adds one product directly to the database. The order matters: setup runs first, then the sign-in
 * takes the first employee on the list, and the options, printers and shift follow under that
 * session.
 */
#include "support/example_terminal.h"

#include "data/cash/cash_operations.h"
#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store_internal.h"
#include "support/await_task.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

namespace norvan::test {

void prepareExampleTerminal(PosStore& store, int port) {
    awaitTask(
        store.setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790"), true));
    signIn(store, StaffOperations(store).employees().first().id);
    TpvOperations(store).setTpvOption(QStringLiteral("comandasOrdenador"), true);
    PrinterOperations printers(store);
    // One device is saved for each target, all at the same port, so one listener receives
    // everything printed. Only "ticket" gets true for the flag after the port.
    for (const char* target : {"ticket", "cocina", "barra"}) {
        const QString id = printers.savePrinterDevice(
            PrinterDevice(QString(), QString::fromLatin1(target), QStringLiteral("127.0.0.1"), port,
                          QLatin1String(target) == QLatin1String("ticket"), PrinterDeviceOptions()));
        // The id comes from the save just above, since the device was handed over with an empty
        // one.
        printers.savePrinterAssignment(QString::fromLatin1(target), id, std::nullopt);
    }
    CashOperations(store).openShift(10000);
    // The two formats differ in price, 450 for "copa" and 300 for "vaso", so a test can tell which
    // was sold.
    seed(internal(store).database(),
         ProductSeed{.id = QStringLiteral("vermut"),
                     .name = QStringLiteral("Vermut de grifo"),
                     .details = QStringLiteral(
                         R"({"formats":[{"id":"copa","name":"Copa","prices":{"barra":450,"salon":450}},)"
                         R"({"id":"vaso","name":"Vaso","prices":{"barra":300,"salon":300}}]})")});
}

} // namespace norvan::test
