#include "data/catalogue/catalogue_operations.h"
#include "data/printing/printer_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "presentation/prompts/payment_input.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/sale_flows.h"
#include "presentation/sale/sale_model.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fake_printer.h"
#include "support/scripted_main_context.h"
#include "support/scripted_sale_host.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;

namespace {

// The sale reaches the main screen only through its context and its host: a scripted pair runs
// the main road of a sale without the main screen's state.
TEST(ScriptedSaleTest, TapsOpenABarAccountThatIsSentAndChargedInCash) {
    // Declared before the store, so it is destroyed after it and the store never outlives its
    // database.
    test::TempDatabase temp;
    const std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    const Employee owner = StaffOperations(*store).employees().first();
    test::signIn(*store, owner.id);
    SQLite::Database& db = internal(*store).database();
    test::seed(db, test::ShiftSeed{.employeeId = owner.id});
    test::seed(db, test::ProductSeed{.id = QStringLiteral("p"), .name = QStringLiteral("Caña")});
    // Two printers, one for each target, so that the preparation ticket and the receipt can be
    // looked for apart.
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    test::FakePrinter till(test::FakePrinter::Mode::ready);
    PrinterOperations printers(*store);
    for (const auto& [target, port] : {std::pair{QStringLiteral("barra"), kitchen.port()},
                                       std::pair{QStringLiteral("ticket"), till.port()}}) {
        const QString id = printers.savePrinterDevice(PrinterDevice(
            QString(), target, QStringLiteral("127.0.0.1"), port, false, PrinterDeviceOptions()));
        printers.savePrinterAssignment(target, id, std::nullopt);
    }
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::irTrasCobrar), "salon");

    ScriptedPrompts prompts;
    test::ScriptedMainContext context(*store, prompts);
    test::ScriptedSaleHost host(context);
    // No main screen loads the catalogue here, so the context gets it by hand, after the product
    // is seeded and before the first tap needs it.
    context.screenData.products = CatalogueOperations(*store).products();
    SaleModel& sale = host.sale();

    // Two taps: the first opens the pending bar account, the second joins the same one.
    test::awaitTask(sale.addProduct(context.screenData.products.first()));
    test::awaitTask(sale.addProduct(context.screenData.products.first()));
    ASSERT_TRUE(host.current());
    const QString orderId = host.current()->id;
    EXPECT_EQ(host.sales, QStringList{orderId});
    EXPECT_EQ(host.current()->label, QStringLiteral("Barra 1"));
    // Units are summed over the lines, so the check holds whether the second tap joins the first
    // one's line or makes its own.
    qint64 units = 0;
    const std::optional<TabOrder> current = host.current();
    for (const OrderLine& line : current->lines)
        units += line.quantity;
    EXPECT_EQ(units, 2);
    EXPECT_TRUE(context.failures.isEmpty()) << context.failures.join(QLatin1Char('\n')).toStdString();

    test::awaitTask(sale.flows().send(orderId));
    // Only the two ASCII letters before the ñ are looked for, so the check does not hang on how
    // the printer's text encodes the ñ.
    ASSERT_EVENTUALLY(kitchen.received().contains("Ca"));
    EXPECT_EQ(context.messages, QStringList{QStringLiteral("2 unidades guardadas en la cola de impresión.")});

    // The two units come to 300 cents and 500 are handed over, which leaves the 200 of change
    // checked below. The answer is set before checkout starts, since the flow asks for it on the
    // way.
    prompts.script(QVariant::fromValue(PaymentInput(300, 0, 500, 0, false, QString(), true)));
    test::awaitTask(sale.flows().checkout(*host.current()));
    EXPECT_EQ(*sql::text(db, "SELECT status FROM orders WHERE id = ?", orderId), QStringLiteral("paid"));
    EXPECT_FALSE(host.current());
    EXPECT_EQ(host.moves, QStringList{QStringLiteral("salon")});
    EXPECT_TRUE(till.received().contains("3,00"));
    EXPECT_EQ(sale.tactil().lastSaleChange, std::optional<qint64>(200));
    EXPECT_TRUE(context.failures.isEmpty()) << context.failures.join(QLatin1Char('\n')).toStdString();
}

} // namespace
