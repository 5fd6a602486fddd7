/*
 * Exercises the error log and the wake log, both kept in a diagnostics folder derived from the
 * database path. Tests that write use a fresh TempDatabase, call a recording function and read the
 * files back as text or by size. fill() prepares files of a chosen size, so rotation can be tried
 * on both sides of a limit without recording many entries. The wake calls hand back no path here,
 * so those tests build it with logIn().
 */
#include "services/error_log.h"

#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <gmock/gmock.h>

using namespace norvan;
using norvan::test::TempDatabase;

namespace {

// Gives an empty string when the file cannot be opened, so a log that was never written shows up
// as a failed comparison in the test.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString logIn(const TempDatabase& db, const char* name) {
    return QDir(diagnosticsFolder(db.path())).filePath(QString::fromLatin1(name));
}

// Makes the folder too, since nothing has been recorded yet when the rotation tests call it.
// ASSERT_TRUE needs a void function; when it fails it leaves only this helper, and the calling
// test goes on. The file is flushed and closed as it leaves scope, before the caller reads any
// size.
void fill(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

} // namespace

TEST(ErrorSummary, CutsStatementArgumentsAndLength) {
    // The newline and tab must come out as one space, and the text from "sql" on must go, so the
    // argument 123456 never reaches a summary.
    const ErrorDescription sqlError{
        QStringLiteral("SQLiteException"),
        QStringLiteral("no such table:\n\tfoo sql 'SELECT * FROM foo WHERE pin = ?' args "
                       "['123456']")};
    EXPECT_EQ(unexpectedErrorSummary(sqlError), QStringLiteral("SQLiteException: no such table: foo"));
    const ErrorDescription argsOnly{QStringLiteral("E"), QStringLiteral("bad value args [1, 2]")};
    EXPECT_EQ(unexpectedErrorSummary(argsOnly), QStringLiteral("E: bad value"));

    const ErrorDescription longError{QStringLiteral("E"), QString(700, QLatin1Char('a'))};
    // The limit counts the whole summary: "E: " takes 3 characters, 596 letters follow and the
    // ellipsis is the 600th.
    const QString logged = unexpectedErrorSummary(longError, 600);
    EXPECT_EQ(logged.size(), 600);
    EXPECT_TRUE(logged.endsWith(QStringLiteral("a…")));
    EXPECT_EQ(unexpectedErrorSummary(longError).size(), 220);
    const ErrorDescription exact{QStringLiteral("E"), QString(217, QLatin1Char('b'))};
    EXPECT_FALSE(unexpectedErrorSummary(exact).endsWith(QStringLiteral("…"))); // 220 exactly stays whole
}

TEST(ErrorLog, WritesOneEntryWithLabelSummaryAndSixStackLines) {
    TempDatabase db;
    // The stack has seven lines with text and two blank ones. Blank lines do not count towards the
    // six that are kept, so "#7 g" is the only one with text that is lost.
    const auto path = recordUnexpectedError(
        db.path(), {QStringLiteral("SQLiteException"), QStringLiteral("disk I/O error")},
        QStringLiteral("#1 a\n\n#2 b\n   \n#3 c\n#4 d\n#5 e\n#6 f\n#7 g"), QStringLiteral("0.22.3+101"),
        QStringLiteral("Arranque: abrir base"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, logIn(db, "errores.log"));
    const QString text = readAll(*path);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Guards the indexes used below, the highest being 7.
    ASSERT_GE(lines.size(), 9);
    EXPECT_THAT(
        lines[0].toStdString(),
        testing::MatchesRegex(
            R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} · Norvan 0\.22\.3\+101 · Arranque: abrir base$)"));
    EXPECT_EQ(lines[1], QStringLiteral("  SQLiteException: disk I/O error"));
    EXPECT_EQ(lines[2], QStringLiteral("    #1 a"));
    EXPECT_EQ(lines[7], QStringLiteral("    #6 f"));
    // An empty line closes the entry and separates it from the next.
    EXPECT_TRUE(text.endsWith(QStringLiteral("#6 f\n\n")));

    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(path->toStdString()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(diagnosticsFolder(db.path()).toStdString()).permissions(), fs::perms::owner_all);
}

TEST(ErrorLog, NothingForMemoryOrEmptyPathsNorWhenTheFolderCannotBeMade) {
    EXPECT_FALSE(recordUnexpectedError(QStringLiteral(":memory:"), {QStringLiteral("E"), QStringLiteral("x")},
                                       {}, {}));
    EXPECT_FALSE(recordUnexpectedError(QString(), {QStringLiteral("E"), QStringLiteral("x")}, {}, {}));
    TempDatabase db;
    QFile blocker(db.filePath(QStringLiteral("diagnostico")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(recordUnexpectedError(db.path(), {QStringLiteral("E"), QStringLiteral("x")}, {}, {}));
}

TEST(ErrorLog, RotatesOnlyPastTheLimit) {
    for (const qint64 size : {errorLogLimit, errorLogLimit + 1}) {
        // A fresh folder for each size, so the first round's files cannot affect the second.
        TempDatabase db;
        const QString log = logIn(db, "errores.log");
        const QString previous = logIn(db, "errores-anterior.log");
        fill(log, size);
        fill(previous, 10);
        ASSERT_TRUE(recordUnexpectedError(db.path(), {QStringLiteral("E"), QStringLiteral("x")}, {}, {}));
        if (size == errorLogLimit) {
            EXPECT_GT(QFileInfo(log).size(), errorLogLimit) << "at the limit the entry is appended";
            EXPECT_EQ(QFileInfo(previous).size(), 10);
        } else {
            EXPECT_EQ(QFileInfo(previous).size(), errorLogLimit + 1)
                << "the old log replaced the previous one";
            EXPECT_LT(QFileInfo(log).size(), 200);
        }
    }
}

TEST(WakeLog, LinesInCallOrderWithKnownReasonsAndTimingsOnly) {
    TempDatabase db;
    // 12 comes out as uiFrameMs and 30 as nativeMs. bogusMs is dropped, while stallMs and lockedMs
    // keep the order they were passed in.
    recordTerminalWake(
        db.path(), QStringLiteral("system"), 12, true, false,
        {{QStringLiteral("stallMs"), 5}, {QStringLiteral("bogusMs"), 9}, {QStringLiteral("lockedMs"), 7}},
        30);
    // An unlisted reason does not lose the line: it is written as "unknown".
    recordTerminalWake(db.path(), QStringLiteral("sideways"), 0, false, true);
    recordTerminalWake(db.path(), QStringLiteral("probe"), 0, false, false);
    const QStringList lines =
        readAll(logIn(db, "reactivacion.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // No version is passed to recordTerminalWake, so this pattern must follow the one the service
    // writes by itself.
    EXPECT_THAT(
        lines[0].toStdString(),
        testing::MatchesRegex(
            R"(^\{"at":"[0-9T:.-]+Z","version":"0\.22\.3\+101","reason":"system","uiFrameMs":12,"nativeMs":30,"operationBusy":true,"connectionBusy":false,"stallMs":5,"lockedMs":7\}$)"));
    EXPECT_THAT(lines[1].toStdString(), testing::HasSubstr(R"("reason":"unknown")"));
    EXPECT_THAT(lines[2].toStdString(), testing::HasSubstr(R"("reason":"probe")"));
}

TEST(WakeLog, RotatesPastItsLimit) {
    TempDatabase db;
    const QString log = logIn(db, "reactivacion.log");
    fill(log, wakeLogLimit + 1);
    fill(logIn(db, "reactivacion-anterior.log"), 3);
    recordTerminalWake(db.path(), QStringLiteral("screen"), 1, false, false);
    EXPECT_EQ(QFileInfo(logIn(db, "reactivacion-anterior.log")).size(), wakeLogLimit + 1);
    // The filler has no newline, so a plain append would also count 1 here; the size checked above
    // is what proves the rotation.
    EXPECT_EQ(readAll(log).count(QLatin1Char('\n')), 1);
}
