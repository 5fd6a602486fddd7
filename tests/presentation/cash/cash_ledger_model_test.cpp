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

namespace {

CashLedgerEntry ledgerRow(const char* id, const char* at) {
    return CashLedgerEntry{QString::fromLatin1(id),  QStringLiteral("payment"), QStringLiteral("cash"), 500,
                           QStringLiteral("Mesa 1"), QStringLiteral("e1"),      QString::fromLatin1(at)};
}

QStringList ids(const CashLedgerModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.entry(row).id);
    return shown;
}

} // namespace

TEST(CashLedgerModel, TheOpenShiftsFloatIsARowInItsPlaceWithoutAVoucher) {
    CashShift shift;
    shift.id = QStringLiteral("s1");
    shift.employeeId = QStringLiteral("e1");
    shift.openedAt = QStringLiteral("2026-10-03T09:00:00.000Z");
    shift.opening = 15000;
    CashLedgerModel model;
    model.setEntries(
        {ledgerRow("late", "2026-10-03T12:00:00.000Z"), ledgerRow("early", "2026-10-03T08:00:00.000Z")},
        {{QStringLiteral("e1"), QStringLiteral("Lola")}});
    model.setOpening(shift);
    ASSERT_EQ(ids(model),
              (QStringList{QStringLiteral("late"), QStringLiteral("opening-s1"), QStringLiteral("early")}));
    EXPECT_EQ(model.title(1), QStringLiteral("Efectivo · 150,00 €"));
    EXPECT_TRUE(model.subtitle(1).startsWith(QStringLiteral("Fondo inicial · Apertura de caja\n")));
    EXPECT_TRUE(model.subtitle(1).endsWith(QStringLiteral(" · Lola")));
    EXPECT_FALSE(model.index(1).data(CashLedgerModel::printableRole).toBool()) << "no voucher to print";
    EXPECT_TRUE(model.index(0).data(CashLedgerModel::printableRole).toBool());

    // The ledger read again keeps it; a closed drawer has none.
    model.setEntries({ledgerRow("late", "2026-10-03T12:00:00.000Z")}, {});
    EXPECT_EQ(ids(model), (QStringList{QStringLiteral("late"), QStringLiteral("opening-s1")}));
    shift.closedAt = QStringLiteral("2026-10-03T13:00:00.000Z");
    model.setOpening(shift);
    EXPECT_EQ(ids(model), QStringList{QStringLiteral("late")});

    // Paged: it waits until the pages read reach back to its time.
    shift.closedAt.reset();
    int fetched = 0;
    model.setEntries(
        {ledgerRow("late", "2026-10-03T12:00:00.000Z")}, {},
        [&fetched](const CashLedgerEntry& last) {
            ++fetched;
            EXPECT_EQ(last.id, QStringLiteral("late")) << "the next page follows a ledger row";
            return QList<CashLedgerEntry>{ledgerRow("early", "2026-10-03T08:00:00.000Z")};
        },
        1);
    model.setOpening(shift);
    EXPECT_EQ(ids(model), QStringList{QStringLiteral("late")});
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(ids(model),
              (QStringList{QStringLiteral("late"), QStringLiteral("opening-s1"), QStringLiteral("early")}));
}

TEST(CashLedgerModel, AnAuthorisedRowNamesBothPeople) {
    CashLedgerEntry corrected = ledgerRow("c1", "2026-10-03T12:00:00.000Z");
    corrected.kind = QStringLiteral("methodCorrection");
    corrected.authorisedBy = QStringLiteral("e2");
    CashLedgerModel model;
    model.setEntries(
        {corrected, ledgerRow("p1", "2026-10-03T11:00:00.000Z")},
        {{QStringLiteral("e1"), QStringLiteral("Lola")}, {QStringLiteral("e2"), QStringLiteral("Marta")}});
    EXPECT_TRUE(model.subtitle(0).startsWith(QStringLiteral("Corrección de forma de pago · Mesa 1\n")));
    EXPECT_TRUE(model.subtitle(0).endsWith(QStringLiteral(" · Lola · autorizado por Marta")));
    EXPECT_TRUE(model.subtitle(1).endsWith(QStringLiteral(" · Lola")));
}
