/*
 * Tests the simple reports from their date range to the page: range limits in Madrid time, cell
 * text, the model's states and the page's message. The model gets its loader and clock as
 * functions, so a test decides what time it is, and when and in which order answers arrive. A
 * change of range starts a load at once, and only the answer to the latest one may reach the
 * screen. Errors end in a failed state with a sentence to show.
 */
#include "presentation/reports/simple_report_model.h"
#include "presentation/reports/simple_report_page.h"

#include "domain/pos_exception.h"
#include "support/await_task.h"
#include "support/fixed_shown.h"
#include "support/gate.h"
#include "support/window_probe.h"

#include <QCoro/QCoroSignal>
#include <QTableWidget>
#include <QTimeZone>
#include <gmock/gmock.h>
#include <memory>

using namespace norvan;

namespace {

const QTimeZone kMadrid("Europe/Madrid");

QDateTime madrid(const char* text) {
    // Text without an offset is read as local time; keeping just its date and clock time and
    // attaching the Madrid zone makes 12:00 mean noon there.
    QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    return QDateTime(at.date(), at.time(), kMadrid);
}

// A loader whose answers wait until the test lets each one through.
struct GatedLoader {
    struct Call {
        QDateTime from;
        QDateTime to;
        std::unique_ptr<test::Gate> gate = std::make_unique<test::Gate>();
        QList<ReportRow> rows;
    };
    std::vector<std::shared_ptr<Call>> calls;

    ReportLoader loader() {
        return [this](QDateTime from, QDateTime to) -> QCoro::Task<QList<ReportRow>> {
            // Shared by the list and the suspended coroutine, so the call stays valid while the
            // list grows.
            auto call = std::make_shared<Call>();
            call->from = from;
            call->to = to;
            calls.push_back(call);
            co_await qCoro(call->gate.get(), &test::Gate::opened);
            co_return call->rows;
        };
    }
    void answer(std::size_t index, QList<ReportRow> rows) {
        // Rows go in before the gate opens, since the resumed coroutine returns them; the events
        // are then processed so that the model has taken the answer before the caller checks it.
        calls.at(index)->rows = std::move(rows);
        calls.at(index)->gate->open();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(SimpleReportRangeTest, RangesRunFromMidnightOfTheirFirstDayToMidnightOfTomorrow) {
    ASSERT_TRUE(kMadrid.isValid());
    struct Case {
        const char* name;
        const char* now;
        int days;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"today at 23:59", "2026-06-10T23:59:00", 1, "2026-06-10T00:00:00+02:00",
         "2026-06-11T00:00:00+02:00"},
        // The autumn change day has 25 hours and the spring one 23: both start at their midnight.
        {"autumn change", "2026-10-25T23:59:00", 1, "2026-10-25T00:00:00+02:00", "2026-10-26T00:00:00+01:00"},
        {"spring change", "2026-03-29T10:00:00", 1, "2026-03-29T00:00:00+01:00", "2026-03-30T00:00:00+02:00"},
        {"7 días", "2026-06-10T08:00:00", 7, "2026-06-04T00:00:00+02:00", "2026-06-11T00:00:00+02:00"},
        {"31 días over a change", "2026-11-10T08:00:00", 31, "2026-10-11T00:00:00+02:00",
         "2026-11-11T00:00:00+01:00"},
    };
    for (const Case& c : cases) {
        // Today counts as one of the days: 7 from 10 June goes back six, to 4 June, and 31 from 10
        // November goes back thirty, to 11 October.
        const ReportRange range = reportRange(madrid(c.now), c.days);
        // QDateTime compares instants, so the offsets in the expected text matter: 25 October runs
        // from +02:00 to +01:00 and lasts 25 hours.
        EXPECT_EQ(range.from, QDateTime::fromString(QString::fromLatin1(c.from), Qt::ISODate)) << c.name;
        EXPECT_EQ(range.to, QDateTime::fromString(QString::fromLatin1(c.to), Qt::ISODate)) << c.name;
    }
}

TEST(SimpleReportRangeTest, CellsFormatTheirKnownKeys) {
    struct Case {
        const char* key;
        QVariant value;
        const char* text;
    };
    // Amounts are in cents, and a missing one reads as zero. A missing date is blank but an
    // unreadable one says so; an unknown action shows its raw value.
    const Case cases[] = {
        {"amount", QVariant(), "0,00 €"},
        {"amount", QVariant(qint64(1250)), "12,50 €"},
        {"action", QStringLiteral("lineVoided"), "Anulada (enviada)"},
        {"action", QStringLiteral("orderCancelled"), "Cuenta cancelada"},
        {"action", QStringLiteral("quantityChanged"), "Quitada sin enviar"},
        {"action", QStringLiteral("priceChanged"), "priceChanged"},
        {"at", QVariant(), ""},
        {"at", QStringLiteral("no es una fecha"), "Fecha no disponible"},
        {"accounts", QVariant(qint64(3)), "3"},
        {"account", QVariant(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reportCell(QString::fromLatin1(c.key), c.value), QString::fromUtf8(c.text)) << c.key;
}

TEST(SimpleReportModelTest, OnlyTheAnswerForTheSelectedRangeShows) {
    GatedLoader gated;
    SimpleReportModel model(gated.loader(), [] { return madrid("2026-06-10T12:00:00"); });
    auto first = model.refresh();
    EXPECT_EQ(model.status(), SimpleReportModel::Status::loading);
    gated.answer(0, {});
    EXPECT_EQ(model.status(), SimpleReportModel::Status::empty);

    // Both loads are now open, with the week at index 1 and today at index 2. Answering today
    // first and the week last is the order in which a model that took every arrival would end up
    // showing Marta.
    auto week = model.setDays(7);
    auto today = model.setDays(1);
    ASSERT_EQ(gated.calls.size(), 3u);
    EXPECT_EQ(gated.calls.at(1)->from, madrid("2026-06-04T00:00:00"));
    // The body keeps what it showed until the answer for "Hoy" arrives; the week's is dropped.
    gated.answer(2, {{{QStringLiteral("employee"), QStringLiteral("Pepe")}}});
    gated.answer(1, {{{QStringLiteral("employee"), QStringLiteral("Marta")}}});
    ASSERT_EQ(model.status(), SimpleReportModel::Status::rows);
    EXPECT_EQ(model.rows().value(0).value(QStringLiteral("employee")), QStringLiteral("Pepe"));
    // Choosing the range already selected asks nothing.
    auto again = model.setDays(1);
    EXPECT_EQ(gated.calls.size(), 3u);
}

TEST(SimpleReportModelTest, RefusalsShowInTheirOwnWordsAndAnEmptyAnswerHasNoTable) {
    const auto failing = [](bool refusal) -> ReportLoader {
        return [refusal](QDateTime, QDateTime) -> QCoro::Task<QList<ReportRow>> {
            if (refusal)
                throw PosException(QStringLiteral("Esta acción necesita autorización."));
            throw std::runtime_error("disk");
            // Never reached, but it makes the lambda a coroutine: the exception is then stored in
            // the task and thrown at the await, not at the call.
            co_return QList<ReportRow>();
        };
    };
    SimpleReportModel refused(failing(true));
    test::awaitTask(refused.refresh());
    EXPECT_EQ(refused.status(), SimpleReportModel::Status::failed);
    EXPECT_EQ(refused.failure(), QStringLiteral("Esta acción necesita autorización."));
    SimpleReportModel broken(failing(false));
    test::awaitTask(broken.refresh());
    // Only the message of a PosException is shown; "disk" is replaced by a general sentence.
    EXPECT_EQ(broken.failure(), QStringLiteral("No se pudo leer el informe."));

    ReportLoader nothing = [](QDateTime, QDateTime) -> QCoro::Task<QList<ReportRow>> { co_return {}; };
    SimpleReportPage page(QStringLiteral("Consumo de personal"), nothing,
                          {{QStringLiteral("employee"), QStringLiteral("Empleado")}}, {});
    page.resize(1024, 600);
    page.show();
    test::WindowProbe ui(page);
    // No refresh is called here; the page loads by itself, hence the wait.
    ASSERT_EVENTUALLY(ui.text(QStringLiteral("report-message")) == QStringLiteral("Nada en este periodo."));
    EXPECT_FALSE(ui.shown(QStringLiteral("report-table")));
}

// The range chips sit below the bar: beside the fixed buttons they left the title "Hist…" at 1024.
TEST(SimpleReportPageTest, TheTitleShowsWholeAt1024) {
    ReportLoader nothing = [](QDateTime, QDateTime) -> QCoro::Task<QList<ReportRow>> { co_return {}; };
    const test::FixedShown shown(10);
    const QString title = QStringLiteral("Histórico de líneas eliminadas");
    SimpleReportPage page(title, nothing, {{QStringLiteral("employee"), QStringLiteral("Empleado")}}, {});
    page.resize(1024, 600);
    page.show();
    test::WindowProbe ui(page);
    ASSERT_EVENTUALLY(ui.text(QStringLiteral("report-message")) == QStringLiteral("Nada en este periodo."));
    EXPECT_EQ(ui.text(QStringLiteral("report-title")), title);
}
