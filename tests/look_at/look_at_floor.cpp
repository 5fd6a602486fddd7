/*
 * Fills a database with a chosen state of the till, one function per state, so that its screens
 * can be looked at. The functions first get a store with the owner signed in, then set up staff,
 * printers and cash where needed, and then create accounts. Steps whose consequences matter, such
 * as payments, sending, the handover and the Z, go through the operation classes, while accounts
 * that need fixed ids or times are mostly seeded straight into the same database. The order of
 * calls is part of the result: a shift is open before money is taken, and lines exist before they
 * are paid or sent.
 */
#include "look_at.h"

#include "data/cash/cash_operations.h"
#include "data/cash/day_report.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/free_item_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/pre_bill_operations.h"
#include "data/sale/refund_operations.h"
#include "data/sale/send_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/sale/write_off_recoveries.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/instant.h"
#include "support/await_task.h"
#include "support/example_terminal.h"
#include "support/fake_printer.h"
#include "support/seeds.h"
#include "support/store_fixture.h"

#include <stdexcept>

using namespace norvan;

namespace norvan::look {

// A table in every state of the floor's tiles.
void floorWithEveryTileState(const QString& path) {
    Terminal terminal = newTerminal(path, false, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    // Copied out of the session because its id is needed for the orders and the payment seeded
    // below.
    const Employee owner = *store->session().actor;
    CashOperations cash(*store);
    // Amounts are in cents, so the drawer starts with 100,00 €. The shift's id is kept because the
    // seeded payment has to name its shift itself.
    const QString shift = cash.openShift(10000);
    SQLite::Database& db = internal(*store).database();
    test::addProduct(db, QStringLiteral("p"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The ages count back from one fixed moment, so they stay consistent with each other however
    // long the seeding takes: at(6) is 360 seconds before now.
    const auto at = [&now](qint64 minutesAgo) { return instantText(now.addSecs(-60 * minutesAgo)); };
    struct Account {
        const char* table;
        QList<test::LineSeed> lines;
        // Left empty for an account that has sent nothing; its lastSentAt is then not written at
        // all.
        std::optional<qint64> sentMinutesAgo;
        bool billRequested;
        qint64 paid;
    };
    // A line with sent below quantity still has units to send. All lines cost 3,50 €, and the
    // pre-bill sum below relies on that.
    const auto line = [](qint64 quantity, qint64 sent, qint64 course) {
        return test::LineSeed{.quantity = quantity, .sent = sent, .unitCents = 350, .course = course};
    };
    // M2 and T1 have sent nothing, T1 with two courses waiting. M3 has sent everything, 6 minutes
    // ago. M4 sent 4 units 32 minutes ago and has one more unsent. M5 has asked for its bill and
    // has unsent lines. M6 has sent all and paid 5,00 € of its 10,50 €.
    const QList<Account> accounts{
        {"M2", {line(2, 0, 1), line(3, 0, 0)}, std::nullopt, false, 0},
        {"M3", {line(2, 2, 1)}, 6, false, 0},
        {"M4", {line(4, 4, 1), line(1, 0, 0)}, 32, false, 0},
        {"M5", {line(2, 2, 1), line(1, 0, 0), line(1, 0, 2)}, 12, true, 0},
        {"M6", {line(3, 3, 1)}, 15, false, 500},
        {"T1", {line(2, 0, 1), line(2, 0, 2)}, std::nullopt, false, 0},
    };
    int number = 0;
    for (const Account& account : accounts) {
        const QString id = QStringLiteral("look-") + QString::number(++number);
        const QString table = QString::fromLatin1(account.table);
        test::seed(db, test::OrderSeed{.id = id, .employeeId = owner.id, .label = table});
        // The label alone does not seat an order, so the table is looked up by name. A name that
        // is not on the floor would give NULL and leave the order without a table, with no error.
        sql::exec(db, "UPDATE orders SET tableId = (SELECT id FROM diningTables WHERE name = ?) WHERE id = ?",
                  table, id);
        if (account.sentMinutesAgo)
            sql::exec(db, "UPDATE orders SET lastSentAt = ? WHERE id = ?", at(*account.sentMinutesAgo), id);
        // The pre-bill came out before the last Caña was added.
        if (account.billRequested) {
            // Starting at -350 takes one unit off the sum. For M5 that is 2 × 350 + 350 + 350 =
            // 1400 less 350, so 1050 was printed while the account now stands at 1400.
            qint64 printed = -350;
            for (const test::LineSeed& seed : account.lines)
                printed += seed.quantity * seed.unitCents;
            sql::exec(db, "UPDATE orders SET billRequestedAt = ?, billRequestedTotal = ? WHERE id = ?", at(1),
                      printed, id);
        }
        int lineNumber = 0;
        // Taken by value because the id, order and name are filled in here while the list of
        // accounts stays constant. The second line of the fourth account gets the id look-4-2.
        for (test::LineSeed seed : account.lines) {
            seed.id = id + QStringLiteral("-") + QString::number(++lineNumber);
            seed.orderId = id;
            seed.name = lineNumber == 1 ? QStringLiteral("Croquetas") : QStringLiteral("Caña");
            test::seed(db, seed);
        }
        // Reached by M6 alone: 500 of 1050 cents, paid three minutes ago. The row is seeded, which
        // lets its time lie in the past.
        if (account.paid > 0)
            test::seed(db, test::PaymentSeed{.id = id + QStringLiteral("-pay"),
                                             .orderId = id,
                                             .shiftId = shift,
                                             .amount = account.paid,
                                             .employeeId = owner.id,
                                             .at = at(3)});
    }
    // An account at the bar: it gets no table and no lines, so its label is what tells it apart.
    test::seed(db, test::OrderSeed{.id = QStringLiteral("look-bar"),
                                   .employeeId = owner.id,
                                   .label = QStringLiteral("Barra Luis")});
    // A negative amount takes cash out, here 12,50 €.
    cash.cashMove(-1250, QStringLiteral("Cambio"), QStringLiteral("look-move"));
}

// Owner Olga 135790, the example catalogue, the cash open, M2 with 2 Tortilla de patata and their
// «+ Queso» and 2 Caña, every other table free.
void tableWithADishAndItsExtra(const QString& path) {
    Terminal terminal = newTerminal(path, true, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    CashOperations(*store).openShift(10000);
    // Goes by the exact name, accents included, and gives an empty id when nothing matches. The
    // names asked for below must therefore be spelled as in the example catalogue.
    const auto productId = [&store](const QString& name) {
        for (const Product& product : CatalogueOperations(*store).products()) {
            if (product.name == name)
                return product.id;
        }
        return QString();
    };
    // An optional, so that a floor without M2 stops the preparation instead of opening an order
    // that has no table.
    std::optional<QString> table;
    for (const DiningTable& t : store->tables()) {
        if (t.name == QStringLiteral("M2"))
            table = t.id;
    }
    if (!table)
        throw std::runtime_error("the example floor has no M2");
    PosStore::OpenOrderRequest dish;
    dish.tableId = table;
    dish.firstProductId = productId(QStringLiteral("Tortilla de patata"));
    dish.quantity = 2;
    const QString orderId = store->openOrder(dish);
    // Copying the dish keeps the table and the quantity of 2, so just the product changes and the
    // Cañas land on M2 as well.
    PosStore::OpenOrderRequest drink = dish;
    drink.firstProductId = productId(QStringLiteral("Caña"));
    store->openOrder(drink);
    FreeItem cheese;
    cheese.orderId = orderId;
    cheese.name = QStringLiteral("Queso");
    cheese.cents = 100;
    cheese.destination = QStringLiteral("cocina");
    // The extra hangs from the account's first line, which is why the Tortilla is opened before
    // the Caña. Its quantity of 2 matches the two dishes.
    cheese.parentLineId = store->order(orderId)->lines.first().id;
    cheese.quantity = 2;
    cheese.operationId = QStringLiteral("look-cheese");
    FreeItemOperations(*store).addFreeItem(cheese);
}

// Owner Olga 135790; every printer at `port`, where nothing listened when M4's «Patatas bravas»
// were sent: their kitchen ticket failed. M5 («Marisco») has a Caña unsent. Pass the Patatas to M5,
// start the fake printer on `port`, then «Reimprimir pendientes».
void lateKitchenTicket(const QString& path, int port) {
    Terminal terminal = newTerminal(path, true, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    PrinterOperations printers(*store);
    // All three devices share one address and port, so a single fake printer started there
    // receives everything. The boolean is true for the ticket device alone, the one that has the
    // drawer.
    for (const char* target : {"ticket", "cocina", "barra"}) {
        // The empty id asks for a new device. The id that comes back is what the assignment needs,
        // so the device has to be saved first.
        const QString id = printers.savePrinterDevice(
            PrinterDevice(QString(), QString::fromLatin1(target), QStringLiteral("127.0.0.1"), port,
                          QLatin1String(target) == QLatin1String("ticket"), PrinterDeviceOptions()));
        printers.savePrinterAssignment(QString::fromLatin1(target), id, std::nullopt);
    }
    CashOperations(*store).openShift(10000);
    // Throws on an unknown name, as the table lookup below does, so a changed example catalogue is
    // noticed here and not on the screen.
    const auto productId = [&store](const QString& name) {
        for (const Product& product : CatalogueOperations(*store).products()) {
            if (product.name == name)
                return product.id;
        }
        throw std::runtime_error("the example catalogue has no " + name.toStdString());
    };
    const auto table = [&store](const QString& name) {
        for (const DiningTable& t : store->tables()) {
            if (t.name == name)
                return t.id;
        }
        throw std::runtime_error("the example floor has no " + name.toStdString());
    };
    PosStore::OpenOrderRequest patatas;
    patatas.tableId = table(QStringLiteral("M4"));
    patatas.firstProductId = productId(QStringLiteral("Patatas bravas"));
    const QString m4 = store->openOrder(patatas);
    // Sending has to come before the loop below, which works on the print jobs that are pending
    // after it.
    SendOperations(*store).sendOrder(m4);
    PrintJobOperations jobs(*store);
    // Stands in for a failed attempt without opening a connection: each pending job is claimed as
    // for printing and then released with the error text. The port can therefore be free or in use
    // while this runs.
    for (const PrintJob& job : jobs.pendingJobsToPrint()) {
        jobs.claimPrintJob(job.id, false);
        jobs.releaseClaimedJob(job.id, QStringLiteral("No hay conexión con la impresora."));
    }
    // Opened after the jobs were failed and not sent, so M5 adds no print job and its Caña stays
    // unsent.
    PosStore::OpenOrderRequest cana;
    cana.tableId = table(QStringLiteral("M5"));
    cana.firstProductId = productId(QStringLiteral("Caña"));
    const QString m5 = store->openOrder(cana);
    LineAttributeOperations(*store).setGuests(m5, 2, QStringLiteral("Marisco"));
}

// Owner Olga (135790), manager Marta (246802), waiter Pepe (112233, sees Caja's expected cash); the
// tickets' printer, with its drawer, at `port` and the bar's at a closed port, so «Enviar» on M3 (two
// Cañas unsent) fails; two paid receipts in cash and a cash move in the ledger.
void failingBarPrinter(const QString& path, int port) {
    Terminal terminal = newTerminal(path, false, true);
    const std::unique_ptr<PosStore>& store = terminal.store;
    const QString owner = terminal.owner;
    StaffOperations staff(*store);
    // Granted to the waiter role, so it reaches Pepe through his role and not by his name.
    staff.saveStaffPermissions(StaffRole::waiter, Json{{"cashBalance", true}});
    TpvOperations tpv(*store);
    tpv.setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    tpv.setTpvOption(QString::fromLatin1(option::abrirCajonEfectivo), true);
    PrinterOperations printers(*store);
    const QString ticket = printers.savePrinterDevice(PrinterDevice(QString(), QStringLiteral("ticket"),
                                                                    QStringLiteral("127.0.0.1"), port, true,
                                                                    PrinterDeviceOptions()));
    printers.savePrinterAssignment(QStringLiteral("ticket"), ticket, std::nullopt);
    // This device gets a port where nothing listens, while the ticket device above keeps the
    // caller's port. Receipts can print and the bar's tickets cannot.
    const QString bar = printers.savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("barra"), QStringLiteral("127.0.0.1"), test::closedPort(),
                      false, PrinterDeviceOptions()));
    printers.savePrinterAssignment(QStringLiteral("barra"), bar, std::nullopt);
    CashOperations(*store).openShift(10000);
    CashOperations(*store).cashMove(-2000, QStringLiteral("Compra de hielo"), QStringLiteral("look-move"));
    SQLite::Database& db = internal(*store).database();
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Caña")});
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The ids give the labels: a1 and a2 become Barra 1 and Barra 2, and a3 becomes M3. Each
    // account holds 2 × 250 = 500 cents, the sum that the payments below settle.
    for (const char* id : {"a1", "a2", "a3"}) {
        const QString order = QString::fromLatin1(id);
        const QString label =
            order == QStringLiteral("a3") ? QStringLiteral("M3") : QStringLiteral("Barra ") + order.mid(1);
        test::seed(db, test::OrderSeed{.id = order, .employeeId = owner, .label = label, .createdAt = now});
        test::seed(db, test::LineSeed{.id = order + QStringLiteral("-l"),
                                      .orderId = order,
                                      .name = QStringLiteral("Caña"),
                                      .quantity = 2,
                                      .unitCents = 250});
    }
    // Needed after the loop because the seeded label does not link the order to a table. Just a3
    // is seated, and it moves to the salon tariff with it.
    sql::exec(db,
              "UPDATE orders SET tableId = (SELECT id FROM diningTables WHERE name = 'M3'), tariff = 'salon' "
              "WHERE id = 'a3'");
    // Both accounts are paid in full in cash. The fifth argument is what the customer handed over,
    // so the second gets 1000 - 500 = 500 cents back. With the cash move the drawer should hold
    // 10000 - 2000 + 500 + 500 = 9000.
    PaymentOperations(*store).pay(QStringLiteral("a1"), QStringLiteral("paid-1"), 500, 0, 500, 0);
    PaymentOperations(*store).pay(QStringLiteral("a2"), QStringLiteral("paid-2"), 500, 0, 1000, 0);
}

// Owner Olga 135790, Ana 112233 and Marta 246802 (managers), the tickets' printer with its drawer at
// `port`. Ana opened with 100,00 €, sold 26,44 € in cash and handed over counting 126,40 € (0,04 €
// short); Marta sold 19,30 € and 12,50 € in cash, put 20,00 € in and took 30,00 € out. The X and the
// Z are left to the screen: the drawer should hold 148,20 €, and «Barra 9» (9,00 €) is still open.
void handoverDayBeforeTheZ(const QString& path, int port) {
    // The staff flag stays false because the standard staff would bring another Marta and a waiter
    // with the PIN that Ana gets here.
    Terminal terminal = newTerminal(path, false, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    StaffOperations staff(*store);
    // Adding an employee is a task that finishes later, so it is awaited; the ids are needed for
    // signing in and for the handover.
    const QString ana = test::awaitTask(
        staff.addEmployee(QStringLiteral("Ana"), QStringLiteral("112233"), StaffRole::manager));
    const QString marta = test::awaitTask(
        staff.addEmployee(QStringLiteral("Marta"), QStringLiteral("246802"), StaffRole::manager));
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::abrirCajonEfectivo), true);
    PrinterOperations printers(*store);
    const QString ticket = printers.savePrinterDevice(PrinterDevice(QString(), QStringLiteral("ticket"),
                                                                    QStringLiteral("127.0.0.1"), port, true,
                                                                    PrinterDeviceOptions()));
    printers.savePrinterAssignment(QStringLiteral("ticket"), ticket, std::nullopt);
    SQLite::Database& db = internal(*store).database();
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Menú")});
    int serial = 0;
    // Makes one account with a single line, already sent, and pays it at once in cash with the
    // exact amount. The payment call is given no employee, so sell() is used with the person who
    // is signed in at that moment.
    const auto sell = [&](const QString& by, qint64 cents) {
        const QString order = QStringLiteral("look-") + QString::number(++serial);
        test::seed(db, test::OrderSeed{.id = order,
                                       .employeeId = by,
                                       .label = QStringLiteral("Barra ") + QString::number(serial),
                                       .createdAt = store->now()});
        test::seed(db, test::LineSeed{.id = order + QStringLiteral("-l"),
                                      .orderId = order,
                                      .name = QStringLiteral("Menú"),
                                      .sent = 1,
                                      .unitCents = cents});
        PaymentOperations(*store).pay(order, order + QStringLiteral("-paid"), cents, 0, cents);
    };

    test::signIn(*store, ana);
    CashOperations(*store).openShift(10000);
    sell(ana, 2644);
    // The drawer should hold 10000 + 2644 = 12644 and 12640 is counted, which leaves the 4 cents
    // missing. The PIN must be the one Marta was added with above.
    test::awaitTask(CashOperations(*store).handoverShift(
        {{}, QStringLiteral("look-handover"), marta, QStringLiteral("246802"), 12640}));
    // Her sales and cash moves follow this sign-in, so that they are made in her session and not
    // in Ana's.
    test::signIn(*store, marta);
    sell(marta, 1930);
    CashOperations(*store).cashMove(2000, QStringLiteral("Cambio del banco"), QStringLiteral("look-in"));
    CashOperations(*store).cashMove(-3000, QStringLiteral("Proveedor de pan"), QStringLiteral("look-out"));
    sell(marta, 1250);
    // Still open at the close: the Z asks to carry it over.
    test::seed(db, test::OrderSeed{.id = QStringLiteral("look-open"),
                                   .employeeId = marta,
                                   .label = QStringLiteral("Barra 9"),
                                   .createdAt = store->now()});
    // Sent but not paid, so its 900 cents are no part of the expected cash checked next.
    test::seed(db, test::LineSeed{.id = QStringLiteral("look-open-l"),
                                  .orderId = QStringLiteral("look-open"),
                                  .name = QStringLiteral("Menú"),
                                  .sent = 1,
                                  .unitCents = 900});
    // Counts on from what was counted at the handover, not from what was expected: 12640 + 1930 +
    // 2000 - 3000 + 1250 = 14820. Starting from 12644 would give 14824. The check stops the
    // preparation if an amount above is changed without the others.
    if (CashOperations(*store).expectedCash() != 14820)
        throw std::runtime_error("the drawer should hold 148,20 €");
}

// Tickets of two days: «Mesa 4» paid 4,00 € in cash before the Z and 6,00 € after it, «Mesa 6» left
// unpaid (8,60 €); on the second day a card sale, a sale half cash half Bizum and 2,00 € of it
// refunded in cash, and «Mesa 6» recovered in cash.
void ticketsByMethod(const QString& path) {
    Terminal terminal = newTerminal(path, false, false);
    const std::unique_ptr<PosStore>& store = terminal.store;
    SQLite::Database& db = internal(*store).database();
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Menú")});
    CashOperations(*store).openShift(10000);
    // Seeds an account whose lines count as sent. Line ids are the account's id with a running
    // number, so look-b2 gets look-b21 and look-b22.
    const auto account = [&](const QString& id, const QString& label,
                             QList<std::pair<QString, qint64>> lines) {
        test::seed(db,
                   test::OrderSeed{
                       .id = id, .employeeId = terminal.owner, .label = label, .createdAt = store->now()});
        int n = 0;
        for (const auto& [name, cents] : lines)
            test::seed(db, test::LineSeed{.id = id + QString::number(++n),
                                          .orderId = id,
                                          .name = name,
                                          .sent = 1,
                                          .unitCents = cents});
    };
    PaymentOperations payments(*store);
    account(QStringLiteral("look-m4"), QStringLiteral("Mesa 4"), {{QStringLiteral("Menú"), 1000}});
    // Pays 400 of 1000 cents, so 600 are still owed when the day is closed.
    payments.pay(QStringLiteral("look-m4"), QStringLiteral("look-m4-a"), 400, 0, 400);
    account(QStringLiteral("look-m6"), QStringLiteral("Mesa 6"), {{QStringLiteral("Menú"), 860}});
    // The receipt is kept because the recovery on the second day refers to the write-off by its
    // id.
    const Receipt unpaid =
        WriteOffOperations(*store).writeOffOrder(QStringLiteral("look-m6"), QStringLiteral("Se marchó"));
    // Mesa 4 is still open at this point, so the close is told to carry it over and is given a
    // reason.
    CloseDayOptions carry;
    carry.carryOpen = true;
    carry.reason = QStringLiteral("Mesa 4 sigue comiendo");
    CashOperations(*store).closeDay({}, QStringLiteral("look-z"), carry);

    // From here on everything belongs to the second day, so these calls must stay below the close.
    // This payment settles the other 600 cents, with 1000 handed over and 400 given back, under
    // its own operation id.
    payments.pay(QStringLiteral("look-m4"), QStringLiteral("look-m4-b"), 600, 0, 1000);
    account(QStringLiteral("look-b1"), QStringLiteral("Barra 1"), {{QStringLiteral("Menú"), 850}});
    // The fourth argument is the card amount; with no cash in the sale the amount handed over is
    // 0.
    payments.pay(QStringLiteral("look-b1"), QStringLiteral("look-b1-a"), 0, 850, 0);
    account(QStringLiteral("look-b2"), QStringLiteral("Barra 2"),
            {{QStringLiteral("Menú"), 800}, {QStringLiteral("Caña"), 200}});
    // 500 in cash and 500 by Bizum, the last argument, make up the 800 + 200 of the two lines. The
    // 500 between them is the cash handed over and covers the cash share alone.
    const std::optional<Receipt> mixed =
        payments.pay(QStringLiteral("look-b2"), QStringLiteral("look-b2-a"), 500, 0, 500, 500);
    if (!mixed)
        throw std::runtime_error("Barra 2 should be paid");
    // The pair takes one unit of the second line, the Caña at 200 cents, and gives it back in cash
    // although half the sale was paid by Bizum.
    RefundOperations(*store).refundUnits(mixed->id, {{1, 1}}, QStringLiteral("cash"),
                                         QStringLiteral("Caña caliente"), QStringLiteral("look-refund"));
    // Collects the whole 860 cents written off the day before; with 1000 handed over, 140 go back.
    WriteOffRecoveries(*store).collectWriteOff({.receiptId = unpaid.id,
                                                .cash = 860,
                                                .tendered = 1000,
                                                .operationId = QStringLiteral("look-recovery")});
}

// The example terminal (its printers at `port`) with «Postres», a destination made on screen that no
// printer takes: M2 sent a Caña and a Tarta de queso and asked for the bill, and M4 has a Flan to
// send; the Caña's ticket waits to print.
void dessertWithoutAPrinter(const QString& path, int port) {
    // Opened directly and not through newTerminal, since the example terminal brings its own
    // set-up. The owner's id is read from the session further down for that reason.
    const std::unique_ptr<PosStore> store = PosStore::open(path);
    test::prepareExampleTerminal(*store, port);
    // The id returned is what products and lines store as their destination. No printer is
    // assigned to it here, which is the state to be shown.
    const QString postres = CatalogueOperations(*store).saveConfiguration(
        QStringLiteral("destination"), QStringLiteral("Postres"), Json::object());
    SQLite::Database& db = internal(*store).database();
    test::seed(db, test::ProductSeed{.id = QStringLiteral("cana"), .name = QStringLiteral("Caña")});
    test::seed(db, test::ProductSeed{.id = QStringLiteral("tarta"),
                                     .name = QStringLiteral("Tarta de queso"),
                                     .destination = postres});
    const QString owner = store->session().actor->id;
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (const char* table : {"M2", "M4"}) {
        const QString order = QString::fromLatin1(table).toLower();
        test::seed(
            db, test::OrderSeed{
                    .id = order, .employeeId = owner, .label = QString::fromLatin1(table), .createdAt = now});
        // The order's id is the table's name in lower case, so M2 is seated through the order m2.
        sql::exec(
            db,
            "UPDATE orders SET tableId = (SELECT id FROM diningTables WHERE name = ?), tariff = 'salon' "
            "WHERE id = ?",
            QString::fromLatin1(table), order);
    }
    test::seed(db, test::LineSeed{.id = QStringLiteral("m2-cana"),
                                  .orderId = QStringLiteral("m2"),
                                  .productId = QStringLiteral("cana"),
                                  .name = QStringLiteral("Caña"),
                                  .unitCents = 250});
    test::seed(db, test::LineSeed{.id = QStringLiteral("m2-tarta"),
                                  .orderId = QStringLiteral("m2"),
                                  .productId = QStringLiteral("tarta"),
                                  .name = QStringLiteral("Tarta de queso"),
                                  .unitCents = 550,
                                  .destination = postres,
                                  .course = 1});
    // Reuses the product of the Tarta with a name and price of its own, because a line carries
    // both itself. That saves seeding a third product.
    test::seed(db, test::LineSeed{.id = QStringLiteral("m4-flan"),
                                  .orderId = QStringLiteral("m4"),
                                  .productId = QStringLiteral("tarta"),
                                  .name = QStringLiteral("Flan"),
                                  .unitCents = 450,
                                  .destination = postres,
                                  .course = 1});
    // Just m2 is sent, which leaves the Flan on M4 waiting. Sending comes before the bill is asked
    // for, so the Caña's ticket already exists by then.
    SendOperations(*store).sendOrder(QStringLiteral("m2"), QStringLiteral("look-send"));
    PreBillOperations(*store).requestBill(QStringLiteral("m2"));
}

} // namespace norvan::look
