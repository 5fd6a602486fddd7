#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/sale/free_item_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "support/await_task.h"
#include "support/store_fixture.h"

#include <gtest/gtest.h>

using namespace norvan;

// Not a check: prepares a terminal to look at units moved to another table (NORVAN_LOOK_MOVE_DB
// names its file): owner Olga 135790, the example catalogue, the cash open, M2 with 2 Tortilla de
// patata and their «+ Queso» and 2 Caña, every other table free.
TEST(MoveLookAt, ATableWithADishAndItsExtra) {
    const QString path = qEnvironmentVariable("NORVAN_LOOK_MOVE_DB");
    if (path.isEmpty())
        GTEST_SKIP() << "NORVAN_LOOK_MOVE_DB names the file to prepare";
    auto store = PosStore::open(path);
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790"), true));
    test::signIn(*store, StaffOperations(*store).employees().first().id);
    CashOperations(*store).openShift(10000);
    const auto productId = [&store](const QString& name) {
        for (const Product& product : CatalogueOperations(*store).products()) {
            if (product.name == name)
                return product.id;
        }
        return QString();
    };
    std::optional<QString> table;
    for (const DiningTable& t : store->tables()) {
        if (t.name == QStringLiteral("M2"))
            table = t.id;
    }
    ASSERT_TRUE(table);
    PosStore::OpenOrderRequest dish;
    dish.tableId = table;
    dish.firstProductId = productId(QStringLiteral("Tortilla de patata"));
    dish.quantity = 2;
    const QString orderId = store->openOrder(dish);
    PosStore::OpenOrderRequest drink = dish;
    drink.firstProductId = productId(QStringLiteral("Caña"));
    store->openOrder(drink);
    FreeItem cheese;
    cheese.orderId = orderId;
    cheese.name = QStringLiteral("Queso");
    cheese.cents = 100;
    cheese.destination = QStringLiteral("cocina");
    cheese.parentLineId = store->order(orderId)->lines.first().id;
    cheese.quantity = 2;
    cheese.operationId = QStringLiteral("look-cheese");
    FreeItemOperations(*store).addFreeItem(cheese);
}
