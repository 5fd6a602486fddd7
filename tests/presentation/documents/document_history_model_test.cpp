/*
 * Checks how the history model turns a period, a type, a method, a search text and the signed-in
 * employee into rows, totals and Spanish labels, and how one row becomes the text and colours of a
 * tile. The model tests seed a database, build a model over the fixture's store and reload it; the
 * rows are there when reload returns, while the totals come later from a worker and have to be
 * awaited. Instants are seeded in UTC and the labels read in Madrid time. Clock and timers move
 * when a test moves them. The tile tests fill a row by hand and need no store.
 */
#include "presentation/documents/document_history_model.h"
#include "presentation/prompts/scripted_prompts.h"

#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/money.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/manual_timers.h"
#include "support/one_worker.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// The trailing Z in the texts makes the result a UTC instant, so it compares equal to the bounds
// the model computes from local midnights. A text that does not parse gives an invalid QDateTime,
// not an error.
QDateTime utcAt(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

// Holds what a model depends on besides the store: scripted prompts, manual timers and a list for
// its notices. The models live in local variables of the test bodies, so they are destroyed before
// these members.
class DocumentHistoryModelTest : public StoreTest {
protected:
    void SetUp() override {
        // The clock is set before the base SetUp, so whatever reads it there already sees 11 March
        // 2026, 13:00 in Madrid. Winter time is one hour ahead of UTC, which explains the one-hour
        // shift in most expected labels.
        setNow("2026-03-11T12:00:00.000Z");
        StoreTest::SetUp();
        // Two waiters for the access test: w1 keeps the rights of the role, x1 has the history
        // right taken away by its own override.
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        addEmployee(db(), QStringLiteral("x1"), StaffRole::waiter, QStringLiteral(R"({"history":false})"));
    }

    // Can be called again in the middle of a test to let time pass under a model that already
    // shows rows.
    void setNow(const char* text) { clock = utcAt(text); }

    // Nothing is read here: the caller must call reload before it looks at rows or totals. The
    // notice callback keeps a pointer to the fixture, so the model must not outlive it.
    std::unique_ptr<DocumentHistoryModel> model(HistoryPeriod period,
                                                const QString& type = QStringLiteral("all")) {
        return std::make_unique<DocumentHistoryModel>(
            *store, prompts, period, type, std::nullopt,
            [this](const QString& text, bool) { notices.append(text); }, timers);
    }

    // The open day d2 with shift s2; the day d1 before it closed.
    void seedDays() {
        // The close at 23:00 UTC is midnight in Madrid, so this day is dated 10 March but its
        // label says it closed on 11 March at 00:00.
        seed(db(), BusinessDaySeed{.id = QStringLiteral("d1"),
                                   .dateKey = QStringLiteral("2026-03-10"),
                                   .openedAt = QStringLiteral("2026-03-10T05:00:00.000Z"),
                                   .closedAt = QStringLiteral("2026-03-10T23:00:00.000Z")});
        // No closedAt: that is what makes d2 the open day, the one HistoryPeriod::jornada selects.
        seed(db(), BusinessDaySeed{.id = QStringLiteral("d2"),
                                   .dateKey = QStringLiteral("2026-03-11"),
                                   .openedAt = QStringLiteral("2026-03-11T05:00:00.000Z")});
        seed(db(), ShiftSeed{.id = QStringLiteral("s2"),
                             .employeeId = QStringLiteral("m1"),
                             .openedAt = QStringLiteral("2026-03-11T05:00:00.000Z"),
                             .dayId = QStringLiteral("d2")});
    }

    // Receipts of 10,00 € paid in cash in shift s2, a minute apart from `first`.
    void receipts(int count, const QDateTime& first) {
        for (int i = 0; i < count; ++i) {
            // The serial runs on across calls within a test, so a second batch never repeats an
            // id. Calls with 1, 39 and 55 give r1, then r2 to r40, then r41 to r95.
            const QString id = QStringLiteral("r%1").arg(++serial);
            const QString at = first.addSecs(60 * i).toString(Qt::ISODateWithMs);
            // Each receipt takes three rows tied by the order id: the closed order, the receipt
            // counted as a sale, and the payment counted as collected. Receipt and payment are
            // both 1000 cents, so sales and collected money agree unless a test adds something
            // else.
            seed(db(), OrderSeed{.id = QStringLiteral("o") + id,
                                 .employeeId = QStringLiteral("m1"),
                                 .status = QStringLiteral("closed")});
            seed(db(), ReceiptSeed{.id = id,
                                   .orderId = QStringLiteral("o") + id,
                                   .number = QStringLiteral("T-") + id,
                                   .total = 1000,
                                   .snapshot = QStringLiteral(R"({"employeeId":"m1"})"),
                                   .createdAt = at,
                                   .shiftId = QStringLiteral("s2")});
            seed(db(), PaymentSeed{.id = QStringLiteral("p") + id,
                                   .orderId = QStringLiteral("o") + id,
                                   .shiftId = QStringLiteral("s2"),
                                   .amount = 1000,
                                   .employeeId = QStringLiteral("m1"),
                                   .at = at});
        }
    }

    ScriptedPrompts prompts;
    ManualTimers timers;
    QStringList notices;
    int serial = 0;
};

TEST_F(DocumentHistoryModelTest, DaysThatDoNotExistSelectNothingAndSaySo) {
    auto open = model(HistoryPeriod::jornada);
    open->reload();
    // Reload has already raised the loading flag when it returns, so this wait cannot pass before
    // the totals were even asked for.
    ASSERT_EVENTUALLY(!open->totalsLoading());
    EXPECT_EQ(open->periodLabel(), QStringLiteral("Sin jornada abierta"));
    EXPECT_EQ(open->emptyText(),
              QStringLiteral("La caja está cerrada: no hay jornada abierta. La que se cerró la "
                             "tienes en «Última jornada cerrada»."));
    EXPECT_TRUE(open->rows().isEmpty());
    // A selection without a day still yields totals, with a count of 0. Absent totals mean
    // something else: not read yet, or not allowed.
    ASSERT_TRUE(open->totals());
    EXPECT_EQ(open->totals()->count, 0);

    // The same model is kept for both halves, first without days and then after seeding, so the
    // second reload has to find the closed day anew instead of keeping the earlier answer.
    auto closed = model(HistoryPeriod::ultimaCerrada);
    closed->reload();
    EXPECT_EQ(closed->periodLabel(), QStringLiteral("Sin jornadas cerradas"));
    EXPECT_EQ(closed->emptyText(), QStringLiteral("Aún no se ha cerrado ninguna jornada (cierre Z)."));

    seedDays();
    closed->reload();
    EXPECT_EQ(closed->periodLabel(), QStringLiteral("Jornada del 10/03/2026 · cerrada 11/03/2026 00:00"));
    // Once the day exists the empty text blames the filters, no longer the missing day: d1 is
    // found, but it has no receipts.
    EXPECT_EQ(closed->emptyText(), QStringLiteral("No hay documentos con estos filtros."));
}

TEST_F(DocumentHistoryModelTest, PagesEndWithTheCountAndTotalsReadInTheSingular) {
    seedDays();
    receipts(1, utcAt("2026-03-11T09:00:00.000Z"));
    auto history = model(HistoryPeriod::jornada);
    history->reload();
    ASSERT_EVENTUALLY(!history->totalsLoading());
    EXPECT_EQ(history->periodLabel(), QStringLiteral("Jornada del 11/03/2026 · abierta 11/03/2026 06:00"));
    EXPECT_EQ(history->footerText(), QStringLiteral("Fin del historial con estos filtros · 1 documento"));
    // The flag marks the first piece and the net; the pieces between them leave it at its default.
    // With one document the count reads "1 documento", without the plural s.
    EXPECT_EQ(history->totalsPieces(),
              (QList<TotalsPiece>{
                  {QStringLiteral("Jornada del 11/03/2026 · abierta 11/03/2026 06:00 · 1 documento"), true},
                  {QStringLiteral("Ventas 10,00 €")},
                  {QStringLiteral("Cobrado 10,00 €")},
                  {QStringLiteral("Neto 10,00 €"), true}}));

    // 1 + 39 = 40 fills a page exactly. A full page with nothing behind it must not leave a
    // cursor, or the user would be offered a next page that turns out empty.
    receipts(39, utcAt("2026-03-11T10:00:00.000Z"));
    history->reload();
    EXPECT_EQ(history->rows().size(), 40);
    EXPECT_FALSE(history->cursor());
    EXPECT_EQ(history->footerText(), QStringLiteral("Fin del historial con estos filtros · 40 documentos"));

    // 40 + 55 = 95 rows need three pages: 40 from the reload, 40 from the first loadMore and 15
    // from the second. The cursor goes away with the last, short page.
    receipts(55, utcAt("2026-03-11T11:00:00.000Z"));
    history->reload();
    EXPECT_TRUE(history->cursor());
    EXPECT_TRUE(history->footerText().isEmpty()); // the button "Cargar más documentos"
    history->loadMore();
    history->loadMore();
    EXPECT_EQ(history->rows().size(), 95);
    EXPECT_FALSE(history->cursor());
    // Back from the document page: as many rows as were shown.
    history->reload(true);
    EXPECT_EQ(history->rows().size(), 95);
}

TEST_F(DocumentHistoryModelTest, CalendarPeriodsRunFromLocalMidnightOnTheDaylightSavingDay) {
    setNow("2026-03-29T10:00:00.000Z"); // 12:00 in Madrid, summer time since 02:00
    // Bounds are UTC instants as text. The label is both the expected period label and the message
    // that tells which case failed.
    struct Case {
        HistoryPeriod period;
        const char* from;
        const char* to;
        const char* label;
    };
    // On 29 March the offset goes from one hour to two, so local midnight is 23:00 UTC before the
    // change and 22:00 UTC after it. "Hoy" therefore lasts 23 hours, and adding 24 hours to its
    // start would end it an hour late. The week starts at midnight on 23 March, still in winter
    // time, and ends at the same instant as today.
    const QList<Case> cases{
        {HistoryPeriod::hoy, "2026-03-28T23:00:00.000Z", "2026-03-29T22:00:00.000Z",
         "Hoy 29/03/2026 de 00:00 a 24:00"},
        {HistoryPeriod::semana, "2026-03-22T23:00:00.000Z", "2026-03-29T22:00:00.000Z",
         "Del 23/03/2026 al 29/03/2026"},
    };
    for (const Case& c : cases) {
        auto history = model(c.period);
        const DocumentQuery query = history->query();
        EXPECT_EQ(query.from, utcAt(c.from)) << c.label;
        EXPECT_EQ(query.to, utcAt(c.to)) << c.label;
        // Calendar periods select by time alone. A business day id here would tie them to one
        // day's opening and closing.
        EXPECT_FALSE(query.dayId) << c.label;
        EXPECT_EQ(history->periodLabel(), QString::fromUtf8(c.label));
    }
    // "customer" is a group, not a stored type: the query spreads it into the two types it covers.
    // A type the model does not know goes through unchanged as a list of one.
    auto all = model(HistoryPeriod::todo, QStringLiteral("customer"));
    const DocumentQuery query = all->query();
    EXPECT_FALSE(query.from);
    EXPECT_EQ(query.types, (QStringList{QStringLiteral("factura"), QStringLiteral("albaran")}));
    EXPECT_EQ(model(HistoryPeriod::todo, QStringLiteral("odd"))->query().types,
              QStringList{QStringLiteral("odd")});
}

TEST_F(DocumentHistoryModelTest, DatePickerCancelledChangesNothingAndChosenDatesBecomeThePeriod) {
    auto history = model(HistoryPeriod::todo);
    history->reload();
    const quint64 before = history->sequence();
    // An empty QVariant is the scripted answer for a cancelled dialog. The answer must be queued
    // before pickDates asks for it.
    prompts.script(QVariant()); // cancelled
    awaitTask(history->pickDates());
    EXPECT_EQ(history->period(), HistoryPeriod::todo);
    // The sequence tells whether the list was read again, so an equal value shows that cancelling
    // did not even reload.
    EXPECT_EQ(history->sequence(), before);
    ASSERT_EQ(prompts.dateRanges().size(), 1);
    EXPECT_EQ(prompts.dateRanges()[0].first, QDate(2020, 1, 1));
    EXPECT_EQ(prompts.dateRanges()[0].last, QDate(2027, 1, 1));
    // The picker opens on the seven dates that end today: 5 to 11 March, both included.
    EXPECT_EQ(prompts.dateRanges()[0].initial, (DateRange{QDate(2026, 3, 5), QDate(2026, 3, 11)}));

    prompts.script(QVariant::fromValue(DateRange{QDate(2026, 3, 1), QDate(2026, 3, 2)}));
    awaitTask(history->pickDates());
    EXPECT_EQ(history->period(), HistoryPeriod::fechas);
    EXPECT_EQ(history->periodLabel(), QStringLiteral("Del 01/03/2026 al 02/03/2026"));
    const DocumentQuery query = history->query();
    // Both chosen dates count in full. 1 March begins at 23:00 UTC on 28 February, and the end is
    // the midnight after 2 March, 23:00 UTC on that day.
    EXPECT_EQ(query.from, utcAt("2026-02-28T23:00:00.000Z"));
    EXPECT_EQ(query.to, utcAt("2026-03-02T23:00:00.000Z"));
}

TEST_F(DocumentHistoryModelTest, TypingReloadsOnceAfterTheLastKeystroke) {
    auto history = model(HistoryPeriod::todo);
    history->reload();
    const quint64 before = history->sequence();
    // Every keystroke starts the wait again. 800 ms pass in all, but never more than 200 since the
    // last one, so nothing has been read when the loop ends.
    for (const char* text : {"T", "T-", "T-r", "T-r1"}) {
        history->setSearch(QString::fromLatin1(text));
        timers.advance(200);
    }
    EXPECT_EQ(history->sequence(), before);
    // Now 350 ms have gone by since the last keystroke, and one reload runs with the whole text.
    // The delay thus lies above 200 ms and at most at 350.
    timers.advance(150);
    EXPECT_EQ(history->sequence(), before + 1);
    EXPECT_EQ(history->query().text, QStringLiteral("T-r1"));
}

TEST_F(DocumentHistoryModelTest, NextPageContinuesTheShownRowsAfterMidnightAndAfterTheClose) {
    seedDays();
    // One a minute from 20:00 to 20:44 UTC, which is 21:00 to 21:44 in Madrid: all on 11 March,
    // and five more than a page holds.
    receipts(45, utcAt("2026-03-11T20:00:00.000Z"));
    // Midnight passes under "Hoy"; the day closes under "Jornada actual".
    for (HistoryPeriod period : {HistoryPeriod::hoy, HistoryPeriod::jornada}) {
        // 23:00 in Madrid, still the day of the receipts. It is set in each round because the
        // round before left the clock on the next morning.
        setNow("2026-03-11T22:00:00.000Z");
        auto history = model(period);
        history->reload();
        ASSERT_EQ(history->rows().size(), 40);
        setNow("2026-03-12T08:00:00.000Z");
        if (period == HistoryPeriod::jornada)
            sql::exec(db(), "UPDATE businessDays SET closedAt = '2026-03-12T07:00:00.000Z' WHERE id = 'd2'");
        // Working the period out again here would lose the rest: "Hoy" would mean 12 March, and
        // the current day would no longer be open. The next page has to keep the selection the
        // shown rows came from, and so brings the last 5 of the 45.
        history->loadMore();
        EXPECT_EQ(history->rows().size(), 45);
        EXPECT_EQ(history->footerText(),
                  QStringLiteral("Fin del historial con estos filtros · 45 documentos"));
    }
}

// As the X: the 2,80 € recovered is collected and said apart, and no new sale.
TEST_F(DocumentHistoryModelTest, ARecoveredWriteOffReadsInTheTotalsAsInTheX) {
    seedDays();
    receipts(1, utcAt("2026-03-11T08:00:00.000Z"));
    // An account closed without being paid: the ticket of 2,80 € records the whole amount as
    // written off and 0 paid, and no payment row is seeded for it.
    seed(db(), OrderSeed{.id = QStringLiteral("ow"),
                         .employeeId = QStringLiteral("m1"),
                         .status = QStringLiteral("writtenOff")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("w"),
                           .orderId = QStringLiteral("ow"),
                           .number = QStringLiteral("PR-000005"),
                           .total = 280,
                           .snapshot = QStringLiteral(R"({"employeeId":"m1","writeOff":280,"paid":0})"),
                           .createdAt = QStringLiteral("2026-03-11T09:00:00.000Z"),
                           .shiftId = QStringLiteral("s2")});
    // The later recovery is a money adjustment that points at the ticket through sourceId. It is
    // not a document, so the head still counts 2.
    seed(db(), MoneyAdjustmentSeed{.id = QStringLiteral("rc"),
                                   .kind = QStringLiteral("writeOffRecovery"),
                                   .sourceId = QStringLiteral("w"),
                                   .orderId = QStringLiteral("ow"),
                                   .shiftId = QStringLiteral("s2"),
                                   .amount = 280,
                                   .employeeId = QStringLiteral("m1"),
                                   .at = QStringLiteral("2026-03-11T10:00:00.000Z")});
    auto history = model(HistoryPeriod::jornada);
    history->reload();
    ASSERT_EVENTUALLY(!history->totalsLoading());
    // Sales are 10,00 + 2,80, since the written-off ticket was a sale from the start. Collected is
    // the payment of 10,00 plus the 2,80 recovered. The write-off keeps its own piece after the
    // recovery, and the net equals what came in.
    EXPECT_EQ(history->totalsPieces(),
              (QList<TotalsPiece>{
                  {QStringLiteral("Jornada del 11/03/2026 · abierta 11/03/2026 06:00 · 2 documentos"), true},
                  {QStringLiteral("Ventas 12,80 €")},
                  {QStringLiteral("Cobrado 12,80 €")},
                  {QStringLiteral("Impagos 2,80 €")},
                  {QStringLiteral("Impagos recuperados 2,80 €")},
                  {QStringLiteral("Neto 12,80 €"), true}}));
}

// A sale paid 4,00 € in cash and 6,00 € by card beside one of 10,00 € in cash, and 2,00 € refunded
// in cash: under «Efectivo» each figure is the cash part, said once; Cobrado says it keeps the
// refund taken off, with and without the filter.
TEST_F(DocumentHistoryModelTest, UnderAMethodTheTotalsAreItsShareAndSaySo) {
    seedDays();
    receipts(1, utcAt("2026-03-11T08:00:00.000Z"));
    seed(db(), OrderSeed{.id = QStringLiteral("mixed"),
                         .employeeId = QStringLiteral("m1"),
                         .status = QStringLiteral("closed")});
    seed(db(), ReceiptSeed{.id = QStringLiteral("rm"),
                           .orderId = QStringLiteral("mixed"),
                           .number = QStringLiteral("T-rm"),
                           .total = 1000,
                           .snapshot = QStringLiteral(R"({"employeeId":"m1"})"),
                           .createdAt = QStringLiteral("2026-03-11T09:00:00.000Z"),
                           .shiftId = QStringLiteral("s2")});
    // The two payments, 400 and 600 cents, add up to the ticket of 1000, so a filter by method has
    // a true share to take from it.
    for (const auto& [id, method, amount] : {std::tuple("pm1", "cash", 400), std::tuple("pm2", "card", 600)})
        seed(db(), PaymentSeed{.id = QString::fromLatin1(id),
                               .orderId = QStringLiteral("mixed"),
                               .shiftId = QStringLiteral("s2"),
                               .amount = amount,
                               .method = QString::fromLatin1(method),
                               .employeeId = QStringLiteral("m1"),
                               .at = QStringLiteral("2026-03-11T09:00:00.000Z")});
    // A refund is stored as a document of its own with a negative total. Its snapshot names the
    // method, which lets it count under cash.
    seed(db(), RefundSeed{.id = QStringLiteral("f"),
                          .receiptId = QStringLiteral("rm"),
                          .orderId = QStringLiteral("mixed"),
                          .number = QStringLiteral("DV-1"),
                          .total = -200,
                          .snapshot = QStringLiteral(R"({"method":"cash","employeeId":"m1"})"),
                          .createdAt = QStringLiteral("2026-03-11T10:00:00.000Z")});
    // The money side of the same refund. Both rows say -200, yet the totals must take it off once:
    // 20,00 becomes 18,00, not 16,00.
    seed(db(), MoneyAdjustmentSeed{.id = QStringLiteral("a"),
                                   .sourceId = QStringLiteral("f"),
                                   .orderId = QStringLiteral("mixed"),
                                   .shiftId = QStringLiteral("s2"),
                                   .amount = -200,
                                   .employeeId = QStringLiteral("m1"),
                                   .at = QStringLiteral("2026-03-11T10:00:00.000Z")});
    const QString head = QStringLiteral("Jornada del 11/03/2026 · abierta 11/03/2026 06:00 · 3 documentos");
    auto history = model(HistoryPeriod::jornada);
    history->reload();
    ASSERT_EVENTUALLY(!history->totalsLoading());
    EXPECT_EQ(history->totalsPieces(),
              (QList<TotalsPiece>{{head, true},
                                  {QStringLiteral("Ventas 20,00 €")},
                                  {QStringLiteral("Cobrado tras devoluciones 18,00 €")},
                                  {QStringLiteral("Devoluciones -2,00 €")},
                                  {QStringLiteral("Neto 18,00 €"), true}}));
    history->chooseMethod(QStringLiteral("cash"));
    ASSERT_EVENTUALLY(!history->totalsLoading());
    // Cash sales are 10,00 + 4,00 = 14,00; less the refund of 2,00 that leaves 12,00 collected and
    // net. The head still says 3 documents because each of them has a cash part.
    EXPECT_EQ(history->totalsPieces(),
              (QList<TotalsPiece>{{head, true},
                                  {QStringLiteral("Solo la parte de Efectivo")},
                                  {QStringLiteral("Ventas 14,00 €")},
                                  {QStringLiteral("Cobrado tras devoluciones 12,00 €")},
                                  {QStringLiteral("Devoluciones -2,00 €")},
                                  {QStringLiteral("Neto 12,00 €"), true}}));
    // Each row shows its cash, so the rows add up to Cobrado.
    QStringList amounts;
    for (const DocumentRow& row : history->rows())
        amounts.append(row.number + u' ' + documentTile(row).amount);
    // Newest first: the refund at 10:00, the mixed ticket at 09:00, the first receipt at 08:00.
    // -2,00 + 4,00 + 10,00 gives the 12,00 above. The mixed row shows 4,00, not its full 10,00.
    EXPECT_EQ(amounts, (QStringList{QStringLiteral("DV-1 -2,00 €"), QStringLiteral("T-rm 4,00 €"),
                                    QStringLiteral("T-r1 10,00 €")}));
}

// 3,00 € taken on an account still open: in the day's Cobrado, as in its X, and said apart.
TEST_F(DocumentHistoryModelTest, MoneyOnAnAccountWithoutATicketIsSaidApart) {
    seedDays();
    receipts(1, utcAt("2026-03-11T08:00:00.000Z"));
    // This order gets a payment but no receipt, so it adds nothing to the sales or to the document
    // count.
    seed(db(), OrderSeed{.id = QStringLiteral("open"), .employeeId = QStringLiteral("m1")});
    seed(db(), PaymentSeed{.id = QStringLiteral("part"),
                           .orderId = QStringLiteral("open"),
                           .shiftId = QStringLiteral("s2"),
                           .amount = 300,
                           .employeeId = QStringLiteral("m1"),
                           .at = QStringLiteral("2026-03-11T09:00:00.000Z")});
    auto history = model(HistoryPeriod::jornada);
    history->reload();
    ASSERT_EVENTUALLY(!history->totalsLoading());
    // Collected is 10,00 + 3,00 = 13,00, while sales and net stay at 10,00: the money on account
    // enters the net no more than it enters the sales.
    EXPECT_EQ(history->totalsPieces(),
              (QList<TotalsPiece>{
                  {QStringLiteral("Jornada del 11/03/2026 · abierta 11/03/2026 06:00 · 1 documento"), true},
                  {QStringLiteral("Ventas 10,00 €")},
                  {QStringLiteral("Cobrado 13,00 €")},
                  {QStringLiteral("A cuenta, sin ticket en la jornada 3,00 €")},
                  {QStringLiteral("Neto 10,00 €"), true}}));
}

TEST_F(DocumentHistoryModelTest, ThePageShowsAtOnceAndOnlyTheLatestTotalsFollow) {
    seedDays();
    receipts(3, utcAt("2026-03-11T09:00:00.000Z"));
    auto history = model(HistoryPeriod::todo);
    QList<qint64> shown;
    // Notes the count at every signal, with -1 for a signal sent while there are no totals. The
    // list thus shows both how many results arrived and which ones.
    QObject::connect(history.get(), &DocumentHistoryModel::totalsChanged,
                     [&] { shown.append(history->totals() ? history->totals()->count : -1); });
    // No totals can come before the next query.
    test::OneWorker pool;
    pool.hold();

    history->reload();
    // The worker is still held, so these rows cannot have come through it: the list is read within
    // reload, and the totals alone are left waiting.
    EXPECT_EQ(history->rows().size(), 3);
    EXPECT_FALSE(history->loading());
    EXPECT_TRUE(history->totalsLoading());
    EXPECT_EQ(history->totalsPieces(), QList<TotalsPiece>{{QStringLiteral("Calculando totales…")}});
    // A second query goes out while the totals of the first are still waiting. The new rows
    // replace the old ones at once, and there are no refunds to show.
    history->chooseType(QStringLiteral("refund"));
    EXPECT_TRUE(history->rows().isEmpty());
    pool.release();
    ASSERT_EVENTUALLY(!history->totalsLoading());
    // One signal, with the 0 of the refund query. The 3 of the first query must never appear, or
    // its totals would stand above a list they do not belong to.
    EXPECT_EQ(shown, QList<qint64>{0});
    EXPECT_EQ(history->totalsPieces().first().text, QStringLiteral("Todos los documentos · 0 documentos"));

    // Back to every type: its own totals follow.
    history->chooseType(QStringLiteral("all"));
    ASSERT_EVENTUALLY(!history->totalsLoading());
    EXPECT_EQ(shown, (QList<qint64>{0, 3}));
    EXPECT_EQ(history->totalsPieces().last(), (TotalsPiece{QStringLiteral("Neto 30,00 €"), true}));
}

TEST_F(DocumentHistoryModelTest, TotalsThatFailedAreReadAgainOnRetry) {
    seedDays();
    receipts(3, utcAt("2026-03-11T09:00:00.000Z"));
    auto history = model(HistoryPeriod::todo);
    test::OneWorker pool;
    // The worker has to be held before the reload; otherwise the totals could finish before the
    // employee changes and would not fail.
    pool.hold();
    history->reload();
    // The employee changes while the totals are read: they fail, the rows stay.
    addEmployee(db(), QStringLiteral("m2"), StaffRole::manager);
    signIn(*store, QStringLiteral("m2"));
    pool.release();
    // A failure ends the loading state too, so the same wait serves for both outcomes. The message
    // takes the place of the figures.
    ASSERT_EVENTUALLY(!history->totalsLoading());
    EXPECT_TRUE(history->totalsFailed());
    EXPECT_EQ(
        history->totalsPieces(),
        QList<TotalsPiece>{{QStringLiteral("El empleado ha cambiado. Vuelve a consultar los totales.")}});
    EXPECT_EQ(history->rows().size(), 3);

    const quint64 sequence = history->sequence();
    // The retry runs as m2, a manager, and reads the totals alone: three receipts of 10,00 give
    // the net of 30,00.
    history->retryTotals();
    EXPECT_EQ(history->totalsPieces(), QList<TotalsPiece>{{QStringLiteral("Calculando totales…")}});
    ASSERT_EVENTUALLY(!history->totalsLoading());
    EXPECT_FALSE(history->totalsFailed());
    EXPECT_EQ(history->totalsPieces().last(), (TotalsPiece{QStringLiteral("Neto 30,00 €"), true}));
    EXPECT_EQ(history->sequence(), sequence) << "the rows are not read again";
}

TEST_F(DocumentHistoryModelTest, AccessDecidesTotalsAndTheList) {
    seedDays();
    receipts(2, utcAt("2026-03-11T09:00:00.000Z"));
    auto history = model(HistoryPeriod::jornada);
    history->reload();
    EXPECT_TRUE(history->showsTotals());

    // Signing in does not refresh the model in this test; accessChanged does. A plain waiter keeps
    // the list but loses the totals, including those already read for the previous employee, and
    // the period line falls back to the bare label.
    signIn(*store, QStringLiteral("w1"));
    history->accessChanged();
    EXPECT_EQ(history->rows().size(), 2);
    EXPECT_FALSE(history->showsTotals());
    EXPECT_FALSE(history->totals());
    EXPECT_EQ(history->periodLine(), history->periodLabel());

    signIn(*store, QStringLiteral("x1"));
    history->accessChanged();
    EXPECT_TRUE(history->rows().isEmpty()); // nothing of the previous employee stays
    EXPECT_EQ(history->error(),
              QStringLiteral("Necesitas el permiso «Consultar tickets» para ver el historial."));
    EXPECT_FALSE(history->loading());
}

TEST(DocumentTileTest, TagsColoursAndPaymentsOfARow) {
    DocumentRow sale;
    sale.type = QStringLiteral("sale");
    sale.number = QStringLiteral("T-7");
    sale.label = QStringLiteral("Mesa 4");
    sale.customer = QStringLiteral("José Pérez");
    sale.createdAt = QStringLiteral("2026-03-11T09:30:00.000Z");
    sale.employeeName = QStringLiteral("Ana");
    sale.mode = QStringLiteral("pruebas");
    sale.total = 3000;
    // Amounts per method in cents. They become the last parts of the subtitle, "Efectivo 10,00 €"
    // and "Tarjeta 20,00 €".
    sale.methods = Json{{"cash", 1000}, {"card", 2000}};
    sale.refunded = -500;
    sale.related = {QStringLiteral("DV-1"), QStringLiteral("FT-1"), QStringLiteral("RT-2"),
                    QStringLiteral("AL-3")};
    sale.corrected = true;
    const DocumentTileText tile = documentTile(sale);
    EXPECT_EQ(tile.title, QStringLiteral("T-7 · Mesa 4 · José Pérez"));
    EXPECT_EQ(tile.subtitle, QStringLiteral("11/03/2026 10:30 · Ana · Efectivo 10,00 € · Tarjeta 20,00 €"));
    const QColor blue(0x3B, 0x4F, 0xD8);
    // The order of the tags is part of the check: type, mode, correction, refunded amount, then
    // related documents. Of the four related numbers FT-1 and AL-3 get a tag; DV-1 and RT-2 do
    // not.
    EXPECT_EQ(tile.tags, (QList<DocumentTag>{{QStringLiteral("Venta"), QColor(0x1F, 0x9D, 0x55)},
                                             {QStringLiteral("Control local"), QColor(0x61, 0x61, 0x61)},
                                             {QStringLiteral("Cobro corregido"), QColor(0x7B, 0x4F, 0xB8)},
                                             {QStringLiteral("Devuelto -5,00 €"), QColor(0xC6, 0x2F, 0x3A)},
                                             {QStringLiteral("FT-1"), blue},
                                             {QStringLiteral("AL-3"), blue}}));
    // An invalid colour means the tile sets none of its own for the amount. The refund below does
    // set one.
    EXPECT_FALSE(tile.amountColor.isValid());

    DocumentRow refund;
    refund.type = QStringLiteral("refund");
    refund.number = QStringLiteral("RF-1");
    refund.label = QStringLiteral("Mesa 4");
    refund.mode = QStringLiteral("real");
    refund.total = -500;
    refund.methods = Json{{"cash", -500}};
    const DocumentTileText given = documentTile(refund);
    // The mode "real" adds no tag, unlike "pruebas" above, so the type stands alone.
    EXPECT_EQ(given.tags, (QList<DocumentTag>{{QStringLiteral("Devolución"), QColor(0xC6, 0x2F, 0x3A)}}));
    EXPECT_EQ(given.amount, QStringLiteral("-5,00 €"));
    EXPECT_EQ(given.amountColor, QColor(0xC6, 0x2F, 0x3A));
    // This row has no date and no employee, so just the end of the subtitle is compared.
    EXPECT_TRUE(given.subtitle.endsWith(QStringLiteral(" · Efectivo -5,00 €")));
    DocumentRow odd;
    odd.type = QStringLiteral("odd");
    // A type without a known name shows its raw text as the tag, so the row still says what it is.
    EXPECT_EQ(documentTile(odd).tags.first().text, QStringLiteral("odd"));
}

TEST(DocumentTileTest, AReceiptNamesWhatTheHouseGaveAway) {
    const QColor green(0x1F, 0x9D, 0x55);
    // Total is what was charged and invited what was given away, both in cents. The name goes into
    // the failure message.
    struct Case {
        const char* name;
        const char* type;
        qint64 total;
        qint64 invited;
        QList<DocumentTag> tags;
    };
    // The invitation takes the place of "Venta" when nothing was charged and something was
    // invited: 0 and 3075 give one tag. With 2555 charged and 520 invited both tags appear. A
    // total of 0 alone is not enough, as the third case stays a plain sale, and on a refund the
    // invited amount is left out.
    const QList<Case> cases{
        {"the whole account invited", "sale", 0, 3075, {{QStringLiteral("Invitación · 30,75 €"), green}}},
        {"one line invited, the rest charged",
         "sale",
         2555,
         520,
         {{QStringLiteral("Venta"), green}, {QStringLiteral("Invitación · 5,20 €"), green}}},
        {"nothing invited", "sale", 0, 0, {{QStringLiteral("Venta"), green}}},
        {"a refund never reads as one",
         "refund",
         0,
         520,
         {{QStringLiteral("Devolución"), QColor(0xC6, 0x2F, 0x3A)}}},
    };
    for (const Case& c : cases) {
        DocumentRow row;
        row.type = QString::fromLatin1(c.type);
        row.mode = QStringLiteral("real");
        row.total = c.total;
        row.invited = c.invited;
        const DocumentTileText tile = documentTile(row);
        EXPECT_EQ(tile.tags, c.tags) << c.name;
        // The amount stays the charged total, also when that is 0; what was invited is told by the
        // tag and not added here.
        EXPECT_EQ(tile.amount, money(c.total)) << c.name;
    }
}

} // namespace
