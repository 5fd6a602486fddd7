#include "presentation/main/waiter_grid_page.h"

#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/temp_database.h"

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
    WaiterGridPage page(*store, StaffOperations(*store).employees(), AccessPurpose::login, false, [] {});
    page.resize(1024, 768);
    page.show();
    ASSERT_EVENTUALLY(page.findChild<QWidget*>(QStringLiteral("waiter-pin-panel"))->isVisible());
    auto* key = page.findChild<QPushButton*>(QStringLiteral("waiter-pin-key-5"));
    const QPoint before = key->mapTo(&page, QPoint(0, 0));

    auto* field = page.findChild<QLineEdit*>(QStringLiteral("waiter-pin-field"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("111111"));
    QTest::keyClick(field, Qt::Key_Return);
    auto* error = page.findChild<QLabel*>(QStringLiteral("waiter-pin-error"));
    ASSERT_EVENTUALLY_WITHIN(error->text() == QStringLiteral("PIN incorrecto."), 20000);
    QCoreApplication::processEvents();
    EXPECT_EQ(key->mapTo(&page, QPoint(0, 0)), before);
}
