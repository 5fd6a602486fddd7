#pragma once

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
#include <gtest/gtest.h>

namespace norvan::test {

// An open account "A" (label "Mesa 4", tariff barra) of the waiter w1, the product "p" at 150 in
// every built-in tariff, an open shift and the manager m1 signed in. The store clock can switch the
// actor to w1 halfway through an operation, as a sign-in on another screen would.
class AccountFixture : public StoreTest {
protected:
    static inline const QString kOrder = QStringLiteral("A");

    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addOpenOrder(db(), kOrder, QStringLiteral("w1"));
        db().exec("UPDATE orders SET label = 'Mesa 4' WHERE id = 'A'");
        seed(db(), ProductSeed{.id = QStringLiteral("p")});
        store->setTimeSource([this] {
            if (switchActorOnClock)
                signIn(*store, QStringLiteral("w1"));
            return clock;
        });
        seed(db(), ShiftSeed{.employeeId = QStringLiteral("m1")});
    }

    void line(LineSeed seedLine) {
        if (seedLine.orderId.isEmpty())
            seedLine.orderId = kOrder;
        seed(db(), seedLine);
    }
    void paid(qint64 amount) {
        static int next = 0;
        seed(db(), PaymentSeed{.id = QStringLiteral("pay") + QString::number(++next),
                               .orderId = kOrder,
                               .shiftId = QStringLiteral("s1"),
                               .amount = amount,
                               .employeeId = QStringLiteral("m1")});
    }
    void option(const char* key, const char* value) {
        setOption(db(), QStringLiteral("tpv.") + QString::fromLatin1(key), value);
        TpvOperations(*store).loadTpvConfig();
    }
    TabOrder account() { return *store->order(kOrder); }
    // The account's live lines as "id:quantity/sent".
    QStringList liveLines() {
        QStringList shown;
        const TabOrder loaded = account();
        for (const OrderLine& l : loaded.lines) {
            if (!l.voided)
                shown.append(l.id.left(8) + QLatin1Char(':') + QString::number(l.quantity) +
                             QLatin1Char('/') + QString::number(l.sent));
        }
        return shown;
    }
    qint64 count(const char* query) { return countOf(db(), query); }
    QString status() { return *sql::text(db(), "SELECT status FROM orders WHERE id = 'A'"); }
    QStringList jobTexts() {
        QStringList texts;
        for (const Row& job : sql::rows(db(), "SELECT destination, content FROM printJobs ORDER BY rowid"))
            texts.append(rowText(job, "destination") + QLatin1Char('|') + rowText(job, "content"));
        return texts;
    }

    bool switchActorOnClock = false;
};

} // namespace norvan::test
