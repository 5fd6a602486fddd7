/*
 * Shows the waiter grid page at real window sizes and checks that its controls keep their place
 * while its state changes. A test notes positions relative to the page, causes the change (a
 * refused PIN or an opened pad), lets pending events run and compares. Widgets are found by id
 * through a WindowProbe, and the store lives in a temporary database.
 */
#include "presentation/main/waiter_grid_page.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/sale/payment_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using namespace norvan;

// A refused PIN shows its sentence in a line kept for it: the pad stays where the fingers are.
TEST(WaiterGridPage, AWrongPinMovesNoKey) {
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    // Olga is the one employee, so her PIN panel opens without a card being tapped.
    WaiterGridPage page(*store, StaffOperations(*store).employees(), AccessPurpose::login, false, [] {});
    page.resize(1024, 768);
    page.show();
    test::WindowProbe ui{page};
    ASSERT_EVENTUALLY(ui.find(QStringLiteral("waiter-pin-panel"))->isVisible());
    // One key is enough as a witness: a line added above the pad would push it down.
    auto* key = ui.find<QPushButton>(QStringLiteral("waiter-pin-key-5"));
    const QPoint before = key->mapTo(&page, QPoint(0, 0));

    auto* field = ui.find<QLineEdit>(QStringLiteral("waiter-pin-field"));
    field->setFocus();
    ui.typeInto(QStringLiteral("waiter-pin-field"), QStringLiteral("111111"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* error = ui.find<QLabel>(QStringLiteral("waiter-pin-error"));
    ASSERT_EVENTUALLY_WITHIN(error->text() == QStringLiteral("PIN incorrecto."), 20000);
    // Layout changes wait as posted events; measured before they run, the key would still be in
    // its old place and the check would pass for nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(key->mapTo(&page, QPoint(0, 0)), before);
}

// Choosing a card opens the PIN pad beside the cards: none of them moves from under the next tap.
TEST(WaiterGridPage, ChoosingACardMovesNoOtherCard) {
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store = PosStore::open(temp.path());
    test::awaitTask(
        store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
    QList<Employee> employees = StaffOperations(*store).employees();
    for (int i = 1; i <= 6; ++i) {
        // The six waiters are copies of Olga that exist in this list and not in the store, which
        // is enough to lay out cards. Their ids, e1 to e6, give the tiles their names.
        Employee waiter = employees.first();
        waiter.id = QStringLiteral("e%1").arg(i);
        waiter.name = QStringLiteral("Camarero %1").arg(i);
        employees.append(waiter);
    }
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        WaiterGridPage page(*store, employees, AccessPurpose::login, false, [] {});
        page.resize(size);
        page.show();
        test::WindowProbe ui{page};
        ASSERT_EVENTUALLY(ui.find(QStringLiteral("waiter-tile-e6")) &&
                          ui.find(QStringLiteral("waiter-tile-e6"))->isVisible());
        // With seven people nobody is selected at the start, so the panel must be closed before
        // the tap for its opening to be tested.
        ASSERT_FALSE(ui.find(QStringLiteral("waiter-pin-panel"))->isVisible());
        // Returns the places in the order of the employees, so one comparison covers all seven
        // cards, the tapped one too.
        const auto places = [&ui, &employees, &page] {
            QList<QPoint> points;
            for (const Employee& employee : employees)
                points.append(
                    ui.find(QStringLiteral("waiter-tile-") + employee.id)->mapTo(&page, QPoint(0, 0)));
            return points;
        };
        const QList<QPoint> before = places();
        ui.tap(QStringLiteral("waiter-tile-e3"));
        ASSERT_EVENTUALLY(ui.find(QStringLiteral("waiter-pin-panel"))->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(places(), before);
    }
}
