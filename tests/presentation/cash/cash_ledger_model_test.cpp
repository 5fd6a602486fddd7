/*
 * Checks the words the ledger list gives to each cash row and whether that row offers a voucher. A
 * model is filled with setEntries(), which takes the rows and a map from employee ids to names,
 * and is then read by row number. The subtitle starts with what happened, chosen by the kind of
 * row, and ends with the people involved.
 */
#include "presentation/cash/cash_ledger_model.h"

#include <gmock/gmock.h>

using namespace norvan;

TEST(CashLedgerModel, AMoveSaysWhichWayTheMoneyWent) {
    struct Case {
        const char* kind;
        qint64 amount;
        const char* start;
    };
    // The sign matters only for cashMove: -1250 is a withdrawal and 5000 an entry. An opening
    // adjustment keeps its own wording although it is negative too.
    const QList<Case> cases{{"cashMove", -1250, "Retirada · Compra de pan\n"},
                            {"openingAdjustment", -1250, "Ajuste de apertura · Compra de pan\n"},
                            {"cashMove", 5000, "Entrada · Compra de pan\n"},
                            {"payment", 1250, "Cobro · Compra de pan\n"}};
    for (const Case& c : cases) {
        CashLedgerModel model;
        model.setEntries({CashLedgerEntry{QStringLiteral("m1"), QString::fromLatin1(c.kind),
                                          QStringLiteral("cash"), c.amount, QStringLiteral("Compra de pan"),
                                          QStringLiteral("e1"), QStringLiteral("2026-10-03T10:00:00.000Z")}},
                         {});
        // Only the first line is compared, up to its line break; the rest is left open, and no
        // names were passed in.
        EXPECT_TRUE(model.subtitle(0).startsWith(QString::fromUtf8(c.start)))
            << model.subtitle(0).toStdString();
    }
}

namespace {

// A plain payment of 5,00 € by e1. Tests overwrite the fields their case is about, so changing
// these values affects several of them.
CashLedgerEntry ledgerRow(const char* id, const char* at) {
    return CashLedgerEntry{QString::fromLatin1(id),  QStringLiteral("payment"), QStringLiteral("cash"), 500,
                           QStringLiteral("Mesa 1"), QStringLiteral("e1"),      QString::fromLatin1(at)};
}

} // namespace

// A shift's opening says whether it opened the day or took the drawer at a handover; neither moved
// money, so neither prints a voucher.
TEST(CashLedgerModel, AnOpeningSaysHowTheShiftBeganWithoutAVoucher) {
    struct Case {
        const char* kind;
        const char* start;
    };
    const QList<Case> cases{{"shiftOpening", "Fondo inicial · Apertura de caja\n"},
                            {"shiftHandover", "Relevo de caja · efectivo contado que recibe\n"}};
    for (const Case& c : cases) {
        CashLedgerEntry opening = ledgerRow("s1", "2026-10-03T09:00:00.000Z");
        opening.kind = QString::fromLatin1(c.kind);
        opening.amount = 12640;
        CashLedgerModel model;
        // The payment is row 0 and the opening row 1, so every case compares a row that prints a
        // voucher with one that does not.
        model.setEntries({ledgerRow("p1", "2026-10-03T12:00:00.000Z"), opening},
                         {{QStringLiteral("e1"), QStringLiteral("Lola")}});
        EXPECT_EQ(model.title(1), QStringLiteral("Efectivo · 126,40 €"));
        EXPECT_TRUE(model.subtitle(1).startsWith(QString::fromUtf8(c.start)))
            << model.subtitle(1).toStdString();
        EXPECT_TRUE(model.subtitle(1).endsWith(QStringLiteral(" · Lola")));
        EXPECT_FALSE(model.index(1).data(CashLedgerModel::printableRole).toBool()) << c.kind;
        EXPECT_TRUE(model.index(0).data(CashLedgerModel::printableRole).toBool());
    }
}

TEST(CashLedgerModel, AnAuthorisedRowNamesBothPeople) {
    CashLedgerEntry corrected = ledgerRow("c1", "2026-10-03T12:00:00.000Z");
    corrected.kind = QStringLiteral("methodCorrection");
    // The one field that adds the second name. The other row leaves it unset and must end with
    // Lola alone.
    corrected.authorisedBy = QStringLiteral("e2");
    CashLedgerModel model;
    model.setEntries(
        {corrected, ledgerRow("p1", "2026-10-03T11:00:00.000Z")},
        {{QStringLiteral("e1"), QStringLiteral("Lola")}, {QStringLiteral("e2"), QStringLiteral("Marta")}});
    EXPECT_TRUE(model.subtitle(0).startsWith(QStringLiteral("Corrección de forma de pago · Mesa 1\n")));
    EXPECT_TRUE(model.subtitle(0).endsWith(QStringLiteral(" · Lola · autorizado por Marta")));
    EXPECT_TRUE(model.subtitle(1).endsWith(QStringLiteral(" · Lola")));
}
