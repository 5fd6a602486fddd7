/*
 * Compares the instant reader and writer with slower or more general ways to the same answer.
 * parseInstant must treat the written form ending in Z like the same text with an offset, and
 * instantText must match Qt's own formatting over chosen edge moments and a random spread.
 */
#include "domain/instant.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <random>

using namespace norvan;

TEST(Instant, TheWrittenFormReadsAsTheSameInstantWithAnOffset) {
    // Each text as instantText writes it, and the same moment with an explicit offset of zero.
    const char* const texts[] = {"2026-01-01T10:00:00.000Z", "2026-12-31T23:59:59.999Z",
                                 "2024-02-29T00:00:00.500Z", "2026-02-29T10:00:00.000Z",
                                 "2026-01-01T24:00:00.000Z", "2026-13-01T10:00:00.000Z",
                                 "2026-01-01T10:60:00.000Z"};
    // Some texts name impossible dates or times, such as 29 February 2026 or month 13. The loop
    // only asks that both spellings give the same answer, so the checks after it fix actual
    // results.
    for (const char* text : texts) {
        const QString written = QString::fromLatin1(text);
        const QString offset = written.chopped(1) + QStringLiteral("+00:00");
        EXPECT_EQ(parseInstant(written), parseInstant(offset)) << text;
    }
    EXPECT_EQ(parseInstant(QStringLiteral("2026-05-15T10:20:30.045Z")),
              QDateTime(QDate(2026, 5, 15), QTime(10, 20, 30, 45), Qt::UTC));
    EXPECT_FALSE(parseInstant(QStringLiteral("2026-02-29T10:00:00.000Z")));
    EXPECT_EQ(parseInstant(QStringLiteral(" 2026-05-15T10:20:30.045Z ")),
              parseInstant(QStringLiteral("2026-05-15T10:20:30.045Z")));
    // 12:20:30 at two hours ahead of UTC is 10:20:30 in UTC.
    EXPECT_EQ(parseInstant(QStringLiteral("2026-05-15T12:20:30.045+02:00")),
              parseInstant(QStringLiteral("2026-05-15T10:20:30.045Z")));
}

// The stamp is Qt's own "yyyy-MM-ddTHH:mm:ss.zzz" in UTC with a Z, for any moment and any zone.
TEST(Instant, TheStampIsQtsFormatInUtc) {
    // An invalid moment formats as an empty string in Qt, so the expected stamp for QDateTime() is
    // just "Z".
    const auto qtWay = [](const QDateTime& moment) -> QString {
        return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    };
    // Includes 02:30 on the night Madrid's clocks skip that hour, and one millisecond either side
    // of the span from year 1 to year 9999.
    QList<QDateTime> moments = {
        QDateTime(),
        QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
        QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(2026, 3, 29), QTime(2, 30), QTimeZone("Europe/Madrid")),
        QDateTime(QDate(2026, 12, 31), QTime(23, 30), QTimeZone("Atlantic/Canary")),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(-1),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).addMSecs(1),
        QDateTime(QDate(1900, 3, 1), QTime(12, 0), Qt::UTC),
    };
    // The fixed seed makes a failing moment come back on the next run.
    std::mt19937_64 random(20261216);
    // The offsets run from about two years before year 1 to around year 16000, so years without
    // four digits are covered too.
    for (int i = 0; i < 2000; ++i)
        moments.append(QDateTime::fromMSecsSinceEpoch(
            qint64(random() % 506000000000000ULL) - 62200000000000LL, Qt::UTC));
    for (const QDateTime& moment : moments)
        EXPECT_EQ(instantText(moment), qtWay(moment)) << moment.toMSecsSinceEpoch();
}
