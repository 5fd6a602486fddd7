/*
 * Table-driven checks of two display helpers: auditLabel, which turns an action word into a
 * Spanish label, and localTime, which shortens a timestamp to day, month and minute. Neither
 * rejects odd input: each has a fallback that the tables pin.
 */
#include "domain/audit_text.h"

#include <gtest/gtest.h>

using namespace norvan;

TEST(AuditTextTest, LabelsKnownWordsExactly) {
    // Matching is case-sensitive, so "Login" gets the same generic label as an unlisted or empty
    // word.
    const QList<std::pair<const char*, const char*>> cases{{"login", "Acceso de empleado"},
                                                           {"settingChanged", "Configuración cambiada"},
                                                           {"printAttempt", "Intento de impresión"},
                                                           {"Login", "Acción registrada"},
                                                           {"tpvOptionChanged", "Acción registrada"},
                                                           {"backupRestored", "Acción registrada"},
                                                           {"", "Acción registrada"}};
    for (const auto& [action, label] : cases)
        EXPECT_EQ(auditLabel(QString::fromLatin1(action)), QString::fromUtf8(label)) << action;
}

// The tests run in Europe/Madrid: one hour ahead of UTC in winter, two in summer.
TEST(AuditTextTest, LocalTimeIsTheLocalDayAndMinute) {
    // 23:30 UTC on 31 December is 00:30 on 1 January, so the day comes from the converted time.
    // Text without Z is taken as already local, and unreadable text comes back unchanged.
    const QList<std::pair<const char*, const char*>> cases{{"2025-03-01T08:05:00Z", "01/03 09:05"},
                                                           {"2025-03-01T08:05:00.000Z", "01/03 09:05"},
                                                           {"2025-12-31T23:30:00.000Z", "01/01 00:30"},
                                                           {"2025-07-09T22:01:00.000Z", "10/07 00:01"},
                                                           {"2025-07-09T07:01:00", "09/07 07:01"},
                                                           {"", ""},
                                                           {"ayer", "ayer"}};
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(localTime(QString::fromLatin1(text)), QString::fromLatin1(shown)) << text;
}
