/*
 * Checks the report panel against a seeded store with a fixed clock, and with scripted prompts in
 * place of the date and file dialogs. A load reads the range in the background and replaces the
 * report only if it is still the current load; picking a date sets it and loads again; exporting
 * works from the report on show. A refused or cancelled load therefore leaves the earlier report
 * in place. Answers must be scripted before the call that asks for them.
 */
#include "presentation/reports/report_panel_model.h"

#include "data/reports/reporting.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "presentation/prompts/scripted_prompts.h"
#include "services/reports/report_export.h"
#include "support/await_task.h"
#include "support/one_worker.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class ReportPanelModelTest : public StoreTest {
protected:
    void SetUp() override {
        // 1 March 2026, 10:00 in Madrid.
        clock = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        StoreTest::SetUp();
    }

    QByteArray readFile(const QString& path) {
        // A file that cannot be opened reads as empty, so a missing export fails the comparison
        // instead of stopping the test.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ScriptedPrompts prompts;
    QTemporaryDir folder;
};

TEST_F(ReportPanelModelTest, OnTheFirstOfAMonthTheRangeIsThatDayAndAnEmptyRangeReadsZero) {
    ReportPanelModel panel(*store, prompts);
    EXPECT_EQ(panel.fromDate(), QDate(2026, 3, 1));
    EXPECT_EQ(panel.toDate(), QDate(2026, 3, 1));
    awaitTask(panel.load());
    ASSERT_TRUE(panel.report());
    EXPECT_FALSE(panel.panelError());
    EXPECT_TRUE(panel.openDaysText().startsWith(
        QStringLiteral("0 jornadas abiertas: sus cifras son provisionales.\n")));
    // Added behind the panel's back: the count turns from 0 to 1, with singular wording, after the
    // second load.
    seed(internal(*store).database(),
         BusinessDaySeed{.id = QStringLiteral("d1"), .dateKey = QStringLiteral("2026-03-01")});
    awaitTask(panel.load());
    EXPECT_TRUE(panel.openDaysText().startsWith(
        QStringLiteral("1 jornada abierta: sus cifras son provisionales.\n")));
    const QList<ReportLine> summary = panel.summaryLines();
    // Fatal, since entries up to index 10 are read below. With no sales the total is a zero
    // amount, but the averages are given in words.
    ASSERT_EQ(summary.size(), 13);
    EXPECT_EQ(summary[0], (ReportLine{QStringLiteral("Ventas documentadas"), QStringLiteral("0,00 €")}));
    EXPECT_EQ(summary[9],
              (ReportLine{QStringLiteral("Ticket medio por cuenta"), QStringLiteral("No disponible")}));
    EXPECT_EQ(summary[10],
              (ReportLine{QStringLiteral("Ticket medio por comensal"), QStringLiteral("No informado")}));
    EXPECT_EQ(panel.breakdownNames().last(), QStringLiteral("Forma de pago"));
    EXPECT_TRUE(panel.breakdownLines().isEmpty());
}

TEST_F(ReportPanelModelTest, ARefusedRangeKeepsTheEarlierReportWhichStillExports) {
    ReportPanelModel panel(*store, prompts);
    awaitTask(panel.load());
    const Json earlier = *panel.report();
    prompts.script(QDate(2026, 3, 5));
    // True picks the first day and false the last. Starting on 5 March with an end still on 1
    // March gives an inverted range, which is refused, yet the picked date stays visible.
    awaitTask(panel.pick(true));
    EXPECT_EQ(panel.fromDate(), QDate(2026, 3, 5));
    EXPECT_EQ(panel.panelError(), QStringLiteral("La fecha final debe ser posterior a la inicial."));
    EXPECT_EQ(*panel.report(), earlier);
    ASSERT_EQ(prompts.dates().size(), 1);
    EXPECT_EQ(prompts.dates()[0].initial, QDate(2026, 3, 1));
    EXPECT_EQ(prompts.dates()[0].first, QDate(2000, 1, 1));

    const QString path = folder.filePath(QStringLiteral("informe.csv"));
    prompts.script(path);
    // False exports CSV and true PDF, as the suggested names show. The file must match the earlier
    // report, not the refused range.
    awaitTask(panel.exportReport(false));
    EXPECT_EQ(readFile(path), ReportExport::csv(earlier).toUtf8());
    EXPECT_EQ(prompts.files().last().suggestedName, QStringLiteral("Norvan-informe.csv"));
    EXPECT_EQ(panel.savedNotice(),
              QStringLiteral("Informe guardado en ") + QDir::toNativeSeparators(path) + u'.');
    // The sentence stays until the next load.
    EXPECT_EQ(panel.panelError(), QStringLiteral("La fecha final debe ser posterior a la inicial."));
    EXPECT_FALSE(panel.busy());
}

TEST_F(ReportPanelModelTest, ACancelledSaveWritesNothingAndSaysNothing) {
    ReportPanelModel panel(*store, prompts);
    awaitTask(panel.load());
    // An empty variant stands for a dialog closed without a choice.
    prompts.script(QVariant());
    awaitTask(panel.exportReport(true));
    EXPECT_FALSE(panel.panelError());
    EXPECT_FALSE(panel.savedNotice());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_EQ(prompts.files().last().suggestedName, QStringLiteral("Norvan-informe.pdf"));
}

TEST_F(ReportPanelModelTest, TheReportIsReadWhileTheLoopRuns) {
    seed(internal(*store).database(),
         BusinessDaySeed{.id = QStringLiteral("d1"), .dateKey = QStringLiteral("2026-03-01")});
    ReportPanelModel panel(*store, prompts);
    // The task runs up to its first wait inside the call, so busy is already set here while the
    // report has yet to arrive.
    QCoro::Task<void> loading = panel.load();
    EXPECT_TRUE(panel.busy());
    EXPECT_FALSE(panel.report());
    awaitTask(std::move(loading));
    EXPECT_FALSE(panel.busy());
    ASSERT_TRUE(panel.report());
    EXPECT_EQ(*panel.report(), Reporting(*store).serviceReport(QDate(2026, 3, 1), QDate(2026, 3, 1)));
}

TEST_F(ReportPanelModelTest, ACancelledOrSupersededLoadNeverShowsItsResult) {
    ReportPanelModel panel(*store, prompts);
    int shown = 0;
    QObject::connect(&panel, &ReportPanelModel::stateChanged, [&] {
        // Counts only notifications in which a finished report is on show; those sent while busy
        // or without a report do not matter.
        if (!panel.busy() && panel.report())
            ++shown;
    });
    OneWorker pool;
    pool.hold();
    QCoro::Task<void> cancelled = panel.load();
    // Cancelling clears busy at once, while the read is still held; its late result must then be
    // ignored.
    panel.cancel();
    EXPECT_FALSE(panel.busy());
    pool.release();
    awaitTask(std::move(cancelled));
    EXPECT_FALSE(panel.report());
    EXPECT_FALSE(panel.panelError());

    pool.hold();
    QCoro::Task<void> superseded = panel.load();
    // The second load replaces the first without a cancel, and both finish after the release; one
    // showing in total means the cancelled and the superseded results were both dropped.
    QCoro::Task<void> last = panel.load();
    pool.release();
    awaitTask(std::move(superseded));
    awaitTask(std::move(last));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(panel.busy());
}

TEST_F(ReportPanelModelTest, ACancelledPickShowsTheDatesOfTheReportStillShown) {
    ReportPanelModel panel(*store, prompts);
    OneWorker pool;

    // Without a report the picked dates stay, for «Consultar».
    pool.hold();
    prompts.script(QDate(2026, 3, 10));
    QCoro::Task<void> first = panel.pick(false);
    panel.cancel();
    pool.release();
    awaitTask(std::move(first));
    EXPECT_FALSE(panel.report());
    EXPECT_EQ(panel.toDate(), QDate(2026, 3, 10));

    awaitTask(panel.load());
    ASSERT_TRUE(panel.report());
    const Json shown = *panel.report();
    pool.hold();
    prompts.script(QDate(2026, 3, 5));
    QCoro::Task<void> second = panel.pick(true);
    // The picked date is in place before the read ends; cancelling then takes the range back to 1
    // to 10 March, that of the report on show.
    EXPECT_EQ(panel.fromDate(), QDate(2026, 3, 5));
    panel.cancel();
    EXPECT_EQ(panel.fromDate(), QDate(2026, 3, 1));
    EXPECT_EQ(panel.toDate(), QDate(2026, 3, 10));
    pool.release();
    awaitTask(std::move(second));
    EXPECT_EQ(*panel.report(), shown);
    EXPECT_EQ(shown.at("from"), "2026-03-01");
    EXPECT_EQ(shown.at("through"), "2026-03-10");
    EXPECT_FALSE(panel.busy());

    const QString path = folder.filePath(QStringLiteral("informe.csv"));
    prompts.script(path);
    awaitTask(panel.exportReport(false));
    EXPECT_TRUE(readFile(path).contains("01/03/2026 — 10/03/2026"));
}

TEST(ReportBreakdownTest, DaysReadAsDatesAndOtherValuesAsThemselves) {
    // Amounts are in cents, so 1200 reads 12,00 €. Day keys that are not dates and payment methods
    // without a known name pass through unchanged; payment methods come from their own object
    // beside the dimensions.
    const Json report = {{"dimensions",
                          {{"Día", {{"2026-03-01", 1200}, {"Histórico sin atribución (Z)", 300}}},
                           {"Hora", {{"09:00", 1500}}}}},
                         {"methods", {{"cash", 1000}, {"card", 400}, {"vale", 100}}}};
    EXPECT_EQ(
        ReportPanelModel::breakdownLinesOf(report, QStringLiteral("Día")),
        (QList<ReportLine>{{QStringLiteral("01/03/2026"), QStringLiteral("12,00 €")},
                           {QStringLiteral("Histórico sin atribución (Z)"), QStringLiteral("3,00 €")}}));
    EXPECT_EQ(ReportPanelModel::breakdownLinesOf(report, QStringLiteral("Hora")),
              (QList<ReportLine>{{QStringLiteral("09:00"), QStringLiteral("15,00 €")}}));
    EXPECT_EQ(ReportPanelModel::breakdownLinesOf(report, QStringLiteral("Forma de pago")),
              (QList<ReportLine>{{QStringLiteral("Efectivo"), QStringLiteral("10,00 €")},
                                 {QStringLiteral("Tarjeta"), QStringLiteral("4,00 €")},
                                 {QStringLiteral("vale"), QStringLiteral("1,00 €")}}));
}

} // namespace
