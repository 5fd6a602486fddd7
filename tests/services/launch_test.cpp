/*
 * Covers how the program reads its command line, starts itself again after a restore, and brings
 * the handheld server back when an exit does not go through. Command lines are tables of arguments
 * and expected results, run through the four parsers in turn. The restart takes a function that
 * launches the program, so nothing is really started. ExitRestore works against FakeServer: it
 * captures the running server first, the server is then stopped, and restoreServer starts it again
 * from what was captured.
 */
#include "services/exit_restore.h"
#include "services/launch.h"

#include "support/await_task.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

QStringList args(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

} // namespace

TEST(Launch, ModesPathsAndSwitchesFromTheCommandLine) {
    // A report of none means that the switch was not given, while an empty QString means that it
    // was given without a path. The two must stay apart, so the field is an optional.
    struct Case {
        QStringList arguments;
        TerminalLaunch mode;
        std::optional<QString> report;
        std::optional<QString> data;
        bool restart;
    };
    const std::optional<QString> none;
    // Switches match exactly: capitals, a value such as =1, extra letters or a leading space leave
    // the normal service mode. The self-test wins over the demo, and the demo over seeding,
    // whatever their order. Of repeated paths the first counts, even when it is empty: "--report="
    // followed by "--report=/b" gives an empty report path. A bare "--report" is passed over.
    const QList<Case> cases{
        {{}, TerminalLaunch::service, none, none, false},
        {args({"--demo", "--self-test"}), TerminalLaunch::selfTest, none, none, false},
        {args({"--seed-demo", "--demo"}), TerminalLaunch::demo, none, none, false},
        {args({"--seed-demo"}), TerminalLaunch::seedDemo, none, none, false},
        {args({"--Self-Test", "--self-test=1", "--demo2", " --demo"}), TerminalLaunch::service, none, none,
         false},
        {args({"--report=", "--report=/b"}), TerminalLaunch::service, QString(), none, false},
        {args({"--report", "--report=/a", "--report=/b"}), TerminalLaunch::service, QStringLiteral("/a"),
         none, false},
        {args({"--data=/x/pos.sqlite", "--data=/y/pos.sqlite"}), TerminalLaunch::service, none,
         QStringLiteral("/x/pos.sqlite"), false},
        {args({"--data="}), TerminalLaunch::service, none, none,
         false}, // never an unnamed throw-away database
        {args({"--teclado-windows-automatico", "--restore-restart", "--data=/r.sqlite"}),
         TerminalLaunch::service, none, QStringLiteral("/r.sqlite"), true},
        {args({"--restore-restart=1", "--RESTORE-RESTART"}), TerminalLaunch::service, none, none, false},
    };
    // All four functions get the whole list, so each one also has to ignore the arguments meant
    // for the others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(terminalLaunch(c.arguments), c.mode);
        EXPECT_EQ(diagnosticReportPath(c.arguments), c.report);
        EXPECT_EQ(databasePathArgument(c.arguments), c.data);
        EXPECT_EQ(restoreRestartRequested(c.arguments), c.restart);
    }
}

TEST(Launch, RestartStartsItselfWithTheRestoreArgumentsOrLogsTheFailure) {
    norvan::test::TempDatabase db;
    // The path is one list element and never goes through a shell, so its apostrophe needs no
    // quoting. These are the same two switches that restoreRestartRequested and
    // databasePathArgument read in the new process.
    EXPECT_EQ(restartArguments(QStringLiteral("/d/it's.sqlite")),
              args({"--restore-restart", "--data=/d/it's.sqlite"}));

    QString program;
    QStringList given;
    EXPECT_TRUE(startRestart(db.path(), [&](const QString& p, const QStringList& a) {
        program = p;
        given = a;
        return true;
    }));
    EXPECT_EQ(program, QCoreApplication::applicationFilePath());
    EXPECT_EQ(given, restartArguments(db.path()));
    // The order matters: the failing start below writes this log, so its absence has to be checked
    // first. The folder is the one that holds the database.
    EXPECT_FALSE(QFile::exists(QDir(db.dir()).filePath(QStringLiteral("diagnostico/errores.log"))));

    EXPECT_FALSE(startRestart(db.path(), [](const QString&, const QStringList&) { return false; }));
    EXPECT_TRUE(QFile::exists(QDir(db.dir()).filePath(QStringLiteral("diagnostico/errores.log"))));
}

namespace {

// Stands in for the handheld server and keeps what start() was given. While it is not bound it
// reports an empty host and port 8787, whatever boundHost and boundPort hold, so details asked for
// after a stop are of no use.
class FakeServer : public HandheldServerControl {
public:
    bool bound = false;
    QString boundHost;
    int boundPort = 8787;
    bool refuse = false;
    bool automatic = false;
    std::optional<bool> startedLoopback;

    bool isBound() const override { return bound; }
    QString host() const override { return bound ? boundHost : QString(); }
    int port() const override { return bound ? boundPort : 8787; }
    QCoro::Task<void> start(QString host, int port, bool loopback) override {
        // Recorded before the refusal, so a test can tell a start that failed from one that was
        // never tried.
        startedLoopback = loopback;
        if (refuse)
            throw std::runtime_error("port taken");
        bound = true;
        boundHost = host;
        boundPort = port;
        co_return;
    }
    void enableAutomaticStartup() override { automatic = true; }
    QCoro::Task<void> stop() override {
        bound = false;
        co_return;
    }
    QCoro::Task<void> stopAndDrain() override { return stop(); }
};

} // namespace

TEST(ExitRestore, BringsTheServerBackOnlyWhenItRanAndTheDatabaseIsOpen) {
    struct Case {
        const char* name;
        bool running;
        QString host;
        bool databaseOpen;
        bool refuse;
        bool result;
        std::optional<bool> loopback;
        bool automatic;
    };
    const QList<Case> cases{
        {"private address", true, QStringLiteral("192.168.1.20"), true, false, true, false, false},
        {"loopback", true, QStringLiteral("127.0.0.1"), true, false, true, true, false},
        {"refused", true, QStringLiteral("192.168.1.20"), true, true, false, false, true},
        {"store closed", true, QStringLiteral("192.168.1.20"), false, false, false, std::nullopt, false},
        {"was not running", false, QString(), true, false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        server.bound = c.running;
        server.boundHost = c.host;
        // Differs from the 8787 that an unbound server reports. If the port were read at the time
        // of the restore and not at the capture, the check for 9001 at the end would fail.
        server.boundPort = 9001;
        ExitRestore restore;
        restore.capture(&server);
        server.bound = false; // the exit preparation stopped it
        server.refuse = c.refuse;
        EXPECT_EQ(norvan::test::awaitTask(restore.restoreServer(c.databaseOpen)), c.result);
        EXPECT_EQ(server.startedLoopback, c.loopback);
        EXPECT_EQ(server.automatic, c.automatic);
        if (c.result) {
            EXPECT_EQ(server.boundPort, 9001);
        }
    }
}
