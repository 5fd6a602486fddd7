#include "domain/instant.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(Instant, TheWrittenFormReadsAsTheSameInstantWithAnOffset) {
    // Each text as instantText writes it, and the same moment with an explicit offset of zero.
    const char* const texts[] = {"2026-01-01T10:00:00.000Z", "2026-12-31T23:59:59.999Z",
                                 "2024-02-29T00:00:00.500Z", "2026-02-29T10:00:00.000Z",
                                 "2026-01-01T24:00:00.000Z", "2026-13-01T10:00:00.000Z",
                                 "2026-01-01T10:60:00.000Z"};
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
    EXPECT_EQ(parseInstant(QStringLiteral("2026-05-15T12:20:30.045+02:00")),
              parseInstant(QStringLiteral("2026-05-15T10:20:30.045Z")));
}
