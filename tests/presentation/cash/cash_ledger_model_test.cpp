#include "presentation/cash/cash_ledger_model.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(CashLedgerModel, AMoveSaysWhichWayTheMoneyWent) {
    struct Case {
        const char* kind;
        qint64 amount;
        const char* start;
    };
    const QList<Case> cases{{"cashMove", -1250, "Retirada · Compra de pan\n"},
                            {"cashMove", 5000, "Entrada · Compra de pan\n"},
                            {"payment", 1250, "Cobro · Compra de pan\n"}};
    for (const Case& c : cases) {
        CashLedgerModel model;
        model.setEntries({CashLedgerEntry{QStringLiteral("m1"), QString::fromLatin1(c.kind),
                                          QStringLiteral("cash"), c.amount, QStringLiteral("Compra de pan"),
                                          QStringLiteral("e1"), QStringLiteral("2026-10-03T10:00:00.000Z")}},
                         {});
        EXPECT_TRUE(model.subtitle(0).startsWith(QString::fromUtf8(c.start)))
            << model.subtitle(0).toStdString();
    }
}
