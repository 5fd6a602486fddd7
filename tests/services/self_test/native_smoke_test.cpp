/*
 * Drives nativeSmoke with a scripted window host and steps made for each test, then checks its
 * status and the one JSON line it prints. The fixture's run() puts a step in front that records
 * the working folder, hands over the options and parses the output into an Outcome. Results travel
 * through the run's report: a test's own step writes a key first, fillTrue completes the rest
 * without touching it, and "ok" follows the checks, with "notCounted", "failed" or "errorType"
 * after it where they apply. The last test swaps the made-up steps for the real groups.
 */
#include "data/store/pos_store.h"
#include "domain/pos_exception.h"
#include "services/self_test/native_smoke.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// A host whose window behaves: every flag true, closes blocked and recoveries counted; a method
// named in `failing` fails, one in `silent` answers nothing.
class ScriptedHost : public SelfTestHost {
public:
    QSet<QString> failing;
    QSet<QString> silent;
    // Flags of the window's state that read false, as on a machine without a system bus.
    QSet<QString> off;
    // The methods asked for, in order, including those that then fail or stay silent.
    QStringList calls;

    std::optional<QVariantMap> call(const QString& channel, const QString& method) override {
        // Recorded before anything can throw or return, so a failing call still shows in the list.
        calls.append(method);
        if (failing.contains(method))
            throw HostChannelError("not implemented");
        if (silent.contains(method))
            return std::nullopt;
        // The keyboard is recognised by its channel, whatever the method; the answers below go by
        // method name alone.
        if (channel == QStringLiteral("norvan/terminal_keyboard"))
            return QVariantMap{{QStringLiteral("active"), true}, {QStringLiteral("systemCaret"), false}};
        if (method == QStringLiteral("toggleFullscreen")) {
            // The answer carries the state after the switch: from the initial true, a first call
            // answers false and a second one true again.
            m_fullscreen = !m_fullscreen;
            return state();
        }
        // A close request and a redraw only raise their counter and fall through to the empty
        // answer at the end. Their effect is seen in the next getState, as blockedCloses or
        // recoveryRequests one higher.
        if (method == QStringLiteral("requestClose"))
            ++m_blocked;
        if (method == QStringLiteral("redraw"))
            ++m_recoveries;
        if (method == QStringLiteral("getState"))
            return state();
        return std::nullopt;
    }

private:
    QVariantMap state() const {
        QVariantMap map;
        // These flags read true unless named in `off`; the three values added below come from what
        // the host has been asked to do so far.
        for (const char* key : {"coversMonitor", "borderless", "closeGuard", "alive", "displayNotification",
                                "sessionNotification", "powerThrottlingOff"})
            map.insert(QString::fromLatin1(key), !off.contains(QString::fromLatin1(key)));
        map.insert(QStringLiteral("fullscreen"), m_fullscreen);
        map.insert(QStringLiteral("blockedCloses"), m_blocked);
        map.insert(QStringLiteral("recoveryRequests"), m_recoveries);
        return map;
    }
    bool m_fullscreen = true;
    int m_blocked = 0;
    int m_recoveries = 0;
};

// What one run leaves behind: its status (0 for a passed verdict, 1 otherwise), the parsed line
// and the working folder as seen from inside the run. The list of folders stays empty when the run
// ends before its first step.
struct Outcome {
    int status = -1;
    SelfTestReport line;
    QStringList folders;
};

class NativeSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // m_temp was created with the fixture, before this point, so it lies in the usual
        // temporary directory. From here on TMPDIR points into it, and the run's own folder is
        // made where smokeFolders can find it.
        m_previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toUtf8());
    }
    void TearDown() override { qputenv("TMPDIR", m_previousTemp); }

    // Writes every key of both lists true that the run has not written yet, except `skip`.
    static SelfTestStep fillTrue(QStringList skip = {}) {
        // The list is captured by value because the step outlives this call. A coroutine lambda
        // reads its captures from the closure, not from its own frame, so the step must stay alive
        // while it runs; with no co_await inside, it never stops halfway.
        return [skip](SelfTestRun& run) -> QCoro::Task<void> {
            for (const auto* list : {&selfTestFirstList(), &selfTestSecondList()})
                for (const char* key : *list)
                    if (!run.report.contains(key) && !skip.contains(QString::fromLatin1(key)))
                        run.report[key] = true;
            co_return;
        };
    }

    // Runs nativeSmoke on the fixture's host with the given steps and, when a path is passed, a
    // report file. The steps are taken by value since one is added and the whole list is then
    // moved into the options.
    Outcome run(std::vector<SelfTestStep> steps, std::optional<QString> path = std::nullopt) {
        Outcome outcome;
        QString text;
        QTextStream output(&text);
        // Holds a reference to the local outcome, which is sound because awaitTask returns only
        // when the run has ended.
        auto seeFolder = [&outcome](SelfTestRun& run) -> QCoro::Task<void> {
            outcome.folders.append(run.folder);
            EXPECT_TRUE(run.probe && run.probe->isOpen());
            const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            // The folder must be closed to group and others: a single one of these six bits makes
            // the result non-zero and the check fail.
            EXPECT_FALSE(QFile::permissions(run.folder) & others);
            co_return;
        };
        // Goes in front so that the folder is recorded even when a later step throws.
        steps.insert(steps.begin(), seeFolder);
        // One 32-byte key under the id "vantela-1" is what the trust check accepts, so tests going
        // through run() start from a trusted build and need not plant that result themselves.
        NativeSmokeOptions options{
            {{QStringLiteral("vantela-1"), QByteArray(32, 'k')}}, std::move(steps), &output};
        outcome.status = test::awaitTask(nativeSmoke(path, host, std::move(options)));
        // The output must be a single line: one newline, at the very end. The whole text can then
        // be parsed as one JSON object.
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')) && text.count(QLatin1Char('\n')) == 1)
            << text.toStdString();
        outcome.line = SelfTestReport::parse(text.toStdString());
        return outcome;
    }

    QStringList smokeFolders() const {
        // Lists the run folders still on disk; an empty list after a run means that it deleted its
        // own.
        return QDir(m_temp.path()).entryList({QStringLiteral("norvan-native-smoke-*")}, QDir::Dirs);
    }

    ScriptedHost host;
    QTemporaryDir m_temp;
    QByteArray m_previousTemp;
};

} // namespace

TEST_F(NativeSmokeTest, TheVerdictReadsBothListsAndIgnoresTheSevenOthers) {
    struct Case {
        const char* name;
        std::function<void(SelfTestReport&)> change;
        QStringList missing;
        bool ok;
    };
    // Each case changes the report in a step of its own. The host checks have already written
    // windowModeToggle and powerThrottlingOff by then, so those cases overwrite a value, and the
    // verdict has to read the report as it stands at the end. A missing key fails like a false
    // one, and so does the number 1, since JSON does not hold it equal to true.
    const Case cases[] = {
        {"all true", [](SelfTestReport&) {}, {}, true},
        {"one false of the first list", [](SelfTestReport& r) { r["heldCourse"] = false; }, {}, false},
        {"host key of the first list", [](SelfTestReport& r) { r["windowModeToggle"] = false; }, {}, false},
        {"false outside the verdict",
         [](SelfTestReport& r) {
             r["printerEnumeration"] = 0;
             r["guidedUpdateRejectsChangedFile"] = false;
             r["powerThrottlingOff"] = false;
         },
         {},
         true},
        {"missing of the second list",
         [](SelfTestReport&) {},
         {QStringLiteral("kitchenReadyAndWaiterAlert")},
         false},
        {"second list not boolean", [](SelfTestReport& r) { r["remoteTimeAppendOnly"] = 1; }, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto change = [&c](SelfTestRun& run) -> QCoro::Task<void> {
            c.change(run.report);
            co_return;
        };
        // The change must come before fillTrue. With the two swapped, the verdict would be the
        // same, but a changed key would no longer show that fillTrue leaves written values alone.
        const Outcome outcome = run({change, fillTrue(c.missing)});
        EXPECT_EQ(outcome.line["ok"], c.ok);
        EXPECT_EQ(outcome.status, c.ok ? 0 : 1);
        EXPECT_FALSE(outcome.line.contains("errorType"));
        // A key written again keeps its first place; "ok" comes after every check, and after it
        // those that failed the verdict.
        EXPECT_EQ(outcome.line.begin().key(), "publicDemoEdition");
        // "failed" is present only when the verdict is false, so it takes the last place from "ok"
        // in just those cases.
        EXPECT_EQ(std::prev(outcome.line.end()).key(), c.ok ? "ok" : "failed");
        EXPECT_EQ(outcome.line.contains("failed"), !c.ok);
    }
}

TEST_F(NativeSmokeTest, HostChecksFollowTheWindowsAnswers) {
    Outcome outcome = run({fillTrue()});
    const std::vector<std::string> hostKeys{
        "publicDemoEdition",  "platformTrustConfigured", "touchKeyboardGuard", "fullscreenWindow",
        "windowModeToggle",   "windowCloseProtected",    "windowWakeRecovery", "sessionUnlockRecovery",
        "powerThrottlingOff", "windowsStoragePlugin"};
    std::vector<std::string> written;
    // Stops after the first ten keys; what fillTrue adds behind them is of no interest here.
    for (auto it = outcome.line.begin(); it != outcome.line.end() && written.size() < hostKeys.size(); ++it)
        written.push_back(it.key());
    EXPECT_EQ(written, hostKeys);
    EXPECT_EQ(outcome.line["publicDemoEdition"], false);
    EXPECT_EQ(outcome.line["windowWakeRecovery"], true);
    // The second toggle undoes the first, leaving the window full screen as it was found. The
    // getState after requestClose then shows blockedCloses at 1 with recoveryRequests still 0, and
    // the one after redraw shows recoveryRequests at 1. Changing this order changes which count
    // each reading can prove.
    EXPECT_THAT(host.calls,
                ::testing::ElementsAre("keyboardGuard", "getState", "toggleFullscreen", "toggleFullscreen",
                                       "requestClose", "getState", "redraw", "getState"));

    // A window that answers nothing to the switch fails that check alone; the run goes on.
    host = ScriptedHost();
    // The host was replaced by a new one just above, so counters and recorded calls start again
    // from zero.
    host.silent = {QStringLiteral("toggleFullscreen")};
    outcome = run({fillTrue()});
    EXPECT_EQ(outcome.line["windowModeToggle"], false);
    EXPECT_EQ(outcome.line["fullscreenWindow"], true);
    EXPECT_FALSE(outcome.line.contains("errorType"));
    // "failed" is an object keyed by check name, so its size is the number of checks that failed
    // the verdict.
    EXPECT_EQ(outcome.line["failed"].size(), 1u);
    EXPECT_TRUE(outcome.line["failed"].contains("windowModeToggle"));

    // Without a system bus the window hears of neither the screen's wake nor the session's unlock:
    // both checks fail the verdict, each saying so.
    host = ScriptedHost();
    // The window still answers getState, only with these two flags false, so the run continues to
    // the end and no "errorType" is involved.
    host.off = {QStringLiteral("displayNotification"), QStringLiteral("sessionNotification")};
    outcome = run({fillTrue()});
    EXPECT_EQ(outcome.status, 1);
    const SelfTestReport& failed = outcome.line["failed"];
    // Exactly two: the other window checks do not depend on these flags and must not be dragged
    // down with them.
    ASSERT_EQ(failed.size(), 2u);
    for (const char* key : {"windowWakeRecovery", "sessionUnlockRecovery"})
        EXPECT_THAT(failed.value(key, std::string()), ::testing::HasSubstr("bus del sistema")) << key;
}

TEST_F(NativeSmokeTest, UntrustedBuildsFailTheTrustCheck) {
    // The key has to be there, be 32 bytes long and carry the expected id. Each table breaks one
    // of these: no entry, one byte short, or a good length under another id.
    const std::pair<const char*, PlatformKeys> tables[] = {
        {"none", {}},
        {"31 bytes", {{QStringLiteral("vantela-1"), QByteArray(31, 'k')}}},
        {"another id", {{QStringLiteral("otra"), QByteArray(32, 'k')}}},
    };
    for (const auto& [name, keys] : tables) {
        SCOPED_TRACE(name);
        QString text;
        QTextStream output(&text);
        // Built by hand instead of through run(), which would put in a key that passes.
        NativeSmokeOptions options{keys, {fillTrue()}, &output};
        // Without this the empty table would be a build with no online link at all, whose trust
        // check is left out of the verdict, and the first case would end with status 0.
        options.webHost = QStringLiteral("web.vantela.test"); // a build with an online link
        EXPECT_EQ(test::awaitTask(nativeSmoke(std::nullopt, host, std::move(options))), 1);
        const SelfTestReport line = SelfTestReport::parse(text.toStdString());
        EXPECT_EQ(line["platformTrustConfigured"], false);
        EXPECT_EQ(line["ok"], false);
    }
}

// As `./run` builds it (no endpoint, web host nor keys) the two online-link checks cannot pass:
// written, named after "ok", and left out of the verdict; any one of the three counts them again.
TEST_F(NativeSmokeTest, OnlyABuildWithoutAnyOnlineLinkLeavesTheLinkChecksOutOfTheVerdict) {
    const PlatformKeys key{{QStringLiteral("vantela-1"), QByteArray(32, 'k')}};
    const QUrl endpoint(QStringLiteral("https://127.0.0.1:1/norvanTerminal"));
    const QString webHost = QStringLiteral("web.vantela.test");
    // Keys, endpoint and web host describe the build; `falseKeys` are the checks planted as false.
    // `counted` tells whether the two link checks take part in the verdict, and `ok` is the
    // verdict expected.
    struct Case {
        const char* name;
        PlatformKeys keys;
        QUrl endpoint;
        QString webHost;
        QStringList falseKeys;
        bool counted;
        bool ok;
    };
    // In the first case both link checks are false and the run still passes, as neither counts.
    // The second adds heldCourse, which fails it alone. In the last three, a single web host, key
    // table or endpoint is enough to make a false platformQrPinned fail the run.
    const Case cases[] = {
        {"as ./run builds it", {}, {}, {}, {QStringLiteral("platformQrPinned")}, false, true},
        {"no link and another check false",
         {},
         {},
         {},
         {QStringLiteral("platformQrPinned"), QStringLiteral("heldCourse")},
         false,
         false},
        {"as ./test builds it", key, {}, webHost, {QStringLiteral("platformQrPinned")}, true, false},
        {"as ./test builds it, all true", key, {}, webHost, {}, true, true},
        {"web host alone", {}, {}, webHost, {QStringLiteral("platformQrPinned")}, true, false},
        {"keys alone", key, {}, {}, {QStringLiteral("platformQrPinned")}, true, false},
        {"endpoint alone", {}, endpoint, {}, {QStringLiteral("platformQrPinned")}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList falseKeys = c.falseKeys;
        auto fail = [falseKeys](SelfTestRun& run) -> QCoro::Task<void> {
            for (const QString& key : falseKeys)
                run.report[key.toStdString()] = false;
            co_return;
        };
        QString text;
        QTextStream output(&text);
        // The planted values go first, since fillTrue only writes keys that are still absent.
        NativeSmokeOptions options{c.keys, {fail, fillTrue()}, &output};
        options.endpoint = c.endpoint;
        options.webHost = c.webHost;
        const int status = test::awaitTask(nativeSmoke(std::nullopt, host, std::move(options)));
        const SelfTestReport line = SelfTestReport::parse(text.toStdString());
        EXPECT_EQ(line["ok"], c.ok);
        EXPECT_EQ(status, c.ok ? 0 : 1);
        // This check follows the key table alone: an endpoint or a web host does not make it true,
        // even though either one makes it count.
        EXPECT_EQ(line["platformTrustConfigured"], !c.keys.isEmpty());
        EXPECT_FALSE(line.contains("errorType"));
        // A failed verdict ends with the checks that failed it, the uncounted ones not among them.
        if (!c.ok) {
            ASSERT_EQ(std::prev(line.end()).key(), "failed");
            // In the uncounted case that fails, only heldCourse belongs in this list, although
            // platformQrPinned is false there too.
            EXPECT_EQ(line["failed"].contains("platformQrPinned"), c.counted);
        }
        // Steps back over "failed" when it is there, so the checks below see the same tail in both
        // outcomes. The line can end in "ok"; in "ok", "notCounted"; in "ok", "failed"; or in
        // "ok", "notCounted", "failed".
        const auto end = c.ok ? line.end() : std::prev(line.end());
        if (c.counted) {
            EXPECT_EQ(std::prev(end).key(), "ok");
            continue;
        }
        // Right after "ok", where a failure's "errorType" would go, each key with its reason.
        ASSERT_EQ(std::prev(end).key(), "notCounted");
        EXPECT_EQ(std::prev(end, 2).key(), "ok");
        const SelfTestReport& notCounted = line["notCounted"];
        std::vector<std::string> keys;
        for (auto it = notCounted.begin(); it != notCounted.end(); ++it) {
            keys.push_back(it.key());
            // The value is the reason in words, so it has to be a string with something in it.
            EXPECT_TRUE(it->is_string() && !it->get<std::string>().empty());
        }
        EXPECT_THAT(keys, ::testing::ElementsAre("platformTrustConfigured", "platformQrPinned"));
    }
}

TEST_F(NativeSmokeTest, AStoreRefusalEndsTheRunWithTheKeysSoFarAndNoFolder) {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself, instead of being kept in the task and raised
    // again where the task is awaited.
    auto refuse = [](SelfTestRun& run) -> QCoro::Task<void> {
        run.report["transactionalCheckout"] = true;
        throw PosException(QStringLiteral("No hay turno abierto."));
        co_return;
    };
    const QString path = m_temp.filePath(QStringLiteral("informe.json"));
    // fillTrue stands behind the refusal and never runs, so heldCourse is absent while
    // transactionalCheckout, written before the throw, is kept.
    const Outcome outcome = run({refuse, fillTrue()}, path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.line["transactionalCheckout"], true);
    EXPECT_FALSE(outcome.line.contains("heldCourse"));
    EXPECT_EQ(outcome.line["ok"], false);
    EXPECT_EQ(outcome.line["errorType"], "PosException");
    // A run ended by an exception closes with the error's type and carries no "failed" list after
    // it.
    EXPECT_EQ(std::prev(outcome.line.end()).key(), "errorType");
    EXPECT_TRUE(smokeFolders().isEmpty());
    // The file holds what the line says.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared once parsed, so spacing and line breaks in the file make no difference.
    EXPECT_EQ(SelfTestReport::parse(file.readAll().toStdString()), outcome.line);
}

TEST_F(NativeSmokeTest, AFailingHostEndsTheRunBeforeAnyFolder) {
    // These are the first two calls the run makes to its host. An error from either ends the whole
    // run, unlike an empty answer to toggleFullscreen, which costs just that check.
    for (const char* method : {"keyboardGuard", "getState"}) {
        SCOPED_TRACE(method);
        host = ScriptedHost();
        host.failing = {QString::fromLatin1(method)};
        const Outcome outcome = run({fillTrue()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.line["errorType"], "HostChannelError");
        // No folder was recorded, so not even the step that run() puts in front was reached.
        EXPECT_TRUE(outcome.folders.isEmpty());
        EXPECT_TRUE(smokeFolders().isEmpty());
    }
}

TEST_F(NativeSmokeTest, AReportThatCannotBeWrittenStillPrintsTheLine) {
    // The directory "no-existe" is never created, so the file cannot be opened for writing. Every
    // check is true here, and the failed write alone turns the verdict false and the status to 1.
    const QString path = m_temp.filePath(QStringLiteral("no-existe/informe.json"));
    const Outcome outcome = run({fillTrue()}, path);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.line["ok"], false);
    EXPECT_EQ(outcome.line["errorType"], "SelfTestFailure");
    EXPECT_FALSE(QFile::exists(path));

    // An older report is replaced whole by a sound run.
    const QString kept = m_temp.filePath(QStringLiteral("informe.json"));
    QFile older(kept);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    // Made far longer than a new report. If the run wrote over the start of the file without
    // cutting it, the rest of the x's would remain after the new JSON and the parse below would
    // fail.
    older.write("{\"ok\": false, \"viejo\": true, \"relleno\": \"" + QByteArray(20000, 'x') + "\"}");
    older.close();
    const Outcome sound = run({fillTrue()}, kept);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(SelfTestReport::parse(older.readAll().toStdString()), sound.line);
    EXPECT_EQ(sound.status, 0);
}

TEST_F(NativeSmokeTest, EachRunWorksInAFolderOfItsOwnAndDeletesIt) {
    const Outcome first = run({fillTrue()});
    const Outcome second = run({fillTrue()});
    // Asserted before the folders are read by index, which needs one entry in each list.
    ASSERT_EQ(first.folders.size(), 1);
    ASSERT_EQ(second.folders.size(), 1);
    // Both runs share the same TMPDIR, so the difference has to come from the name chosen for
    // each.
    EXPECT_NE(first.folders[0], second.folders[0]);
    EXPECT_TRUE(QFileInfo(first.folders[0]).fileName().startsWith(QStringLiteral("norvan-native-smoke-")));
    EXPECT_TRUE(smokeFolders().isEmpty());
}

// The real groups on throw-away stores, as `--self-test` runs them; only the host is scripted and no
// print system answers.
TEST_F(NativeSmokeTest, AWholeRunPassesEveryCheckInTheReportsOrder) {
    const QByteArray previousCups = qgetenv("CUPS_SERVER");
    // Unset and empty are different states for this variable, so its absence is kept as nullopt
    // and put back with qunsetenv.
    const std::optional<QByteArray> previousBus = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")
                                                      ? std::optional(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
                                                      : std::nullopt;
    // Points the print library at a loopback port where no print server is expected, so that the
    // printer count does not depend on the machine running the test.
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    // No system bus either, so the print library cannot browse the network for printers.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS",
            "unix:path=" + QFile::encodeName(m_temp.filePath(QStringLiteral("no-bus"))));
    // The variables must be in place before this call, since the groups run inside it.
    const Outcome outcome = run(nativeSmokeSteps(QStringLiteral("web.vantela.test")));
    qputenv("CUPS_SERVER", previousCups);
    // Put back before the first ASSERT, which would leave the test at once and let the changed
    // address reach the tests that follow.
    if (previousBus)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", *previousBus);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");

    // The first ten are the host checks, in the order the host test also expects. "ok" closes the
    // list, so a stray "failed", "notCounted" or "errorType" makes the comparison fail as well.
    const std::vector<std::string> order{"publicDemoEdition",
                                         "platformTrustConfigured",
                                         "touchKeyboardGuard",
                                         "fullscreenWindow",
                                         "windowModeToggle",
                                         "windowCloseProtected",
                                         "windowWakeRecovery",
                                         "sessionUnlockRecovery",
                                         "powerThrottlingOff",
                                         "windowsStoragePlugin",
                                         "remoteCatalogueAtomic",
                                         "remoteCatalogueIdempotent",
                                         "remoteCataloguePreservesHistory",
                                         "remoteStaffPinStaysLocal",
                                         "remoteTimeAppendOnly",
                                         "remoteDesignsPreserveDocuments",
                                         "webProvisionalMatchesX",
                                         "guidedUpdateWithVerifiedBackup",
                                         "guidedUpdatePreservesDocuments",
                                         "guidedUpdateRejectsChangedFile",
                                         "kitchenReceivesSentOrders",
                                         "kitchenReadyAndWaiterAlert",
                                         "kitchenNeverChangesReceipts",
                                         "serviceNotesIdempotent",
                                         "serviceNotesNeverCollectOrCharge",
                                         "servicePushQueueExcludesText",
                                         "serverAutomaticStartupWithoutLogin",
                                         "platformAdditiveSchema",
                                         "protectedPlatformIdentity",
                                         "platformQrPinned",
                                         "transactionalCheckout",
                                         "compensatingRefund",
                                         "unitDivision",
                                         "shiftHandover",
                                         "stockReservedOnOrder",
                                         "stockCancellationReturnsUnsent",
                                         "modifierIncluded",
                                         "heldCourse",
                                         "marchCourse",
                                         "invitationDocument",
                                         "timeClock",
                                         "cashReports",
                                         "closedRecordsImmutable",
                                         "sqliteIntegrity",
                                         "verifiedBackup",
                                         "reportMatchesZ",
                                         "initialRestoreRequiresPin",
                                         "initialRestoreKeepsDocuments",
                                         "restoredWithoutLoss",
                                         "serviceAccessRestricted",
                                         "discountAfterRemoval",
                                         "linkedSupplementCount",
                                         "accountNotesFrozen",
                                         "reportAfterImport",
                                         "catalogueImportIdempotent",
                                         "catalogueVariants",
                                         "importBackupVerified",
                                         "designerAtomicRollback",
                                         "designerAtomicSave",
                                         "floorLayoutAtomic",
                                         "tableDefaultTariff",
                                         "waiterSaleTariff",
                                         "escposNetworkLoopback",
                                         "windowsRawMissingPrinter",
                                         "trainingSeparate",
                                         "designedTicketPdf",
                                         "ownerServiceRestricted",
                                         "ticketHistory",
                                         "reprintLogged",
                                         "documentModeFixed",
                                         "printerEnumeration",
                                         "waiterFinancialPrivacy",
                                         "tariffRetirement",
                                         "tariffRecovery",
                                         "thermalPdfGenerated",
                                         "tariffRule",
                                         "askPriceProduct",
                                         "unexpectedErrorLog",
                                         "floorItems",
                                         "upgradeBackup",
                                         "pdaIndependentIdempotent",
                                         "pdaNotesAndCheckout",
                                         "pdaIdempotentRemoval",
                                         "optionalTicketNotice",
                                         "directDrawerSimulated",
                                         "writeOffRecoveredOnce",
                                         "writeOffDocumentUnchanged",
                                         "localManagerPinlessOptIn",
                                         "localManagerPinlessRevoked",
                                         "ownerWorksAsManager",
                                         "ownerAdministrationWithPin",
                                         "optionalRoleLabels",
                                         "pdaPinRequiredByDefault",
                                         "pdaPinlessExplicitOptIn",
                                         "pdaOwnerPinlessIsManager",
                                         "pdaPinlessSessionRevoked",
                                         "terminalServedWithoutKitchen",
                                         "mobileKitchenStillExplicit",
                                         "linkedQuantityIdempotent",
                                         "linkedQuantityAtomic",
                                         "localCantWithoutKitchen",
                                         "quickNoteLocalNoKitchen",
                                         "openingCashAdjustmentOnce",
                                         "previousZUnchangedAfterOpening",
                                         "simpleCashCountReconciles",
                                         "ongoingBarRoundVisible",
                                         "barRoundsTimedWithoutKitchen",
                                         "ticketRoundTimesOptional",
                                         "ticketWaiterOptional",
                                         "publicDemoIsolated",
                                         "ok"};
    // Guards the list itself: 110 checks and "ok". A key added or dropped by mistake is caught
    // here, before the longer comparison.
    ASSERT_EQ(order.size(), 111u);
    std::vector<std::string> written;
    for (auto it = outcome.line.begin(); it != outcome.line.end(); ++it) {
        written.push_back(it.key());
        // These three need not be true: the first is a number, and none of them weighs on the
        // verdict. The loop holds all the other keys to true, "ok" among them.
        const bool outsideBooleans = it.key() == "printerEnumeration" || it.key() == "powerThrottlingOff" ||
                                     it.key() == "publicDemoEdition";
        if (!outsideBooleans) {
            EXPECT_EQ(it.value(), true) << it.key();
        }
    }
    // The whole report is printed on a mismatch, as the keys alone would not tell why a group
    // stopped early.
    EXPECT_EQ(written, order) << outcome.line.dump(2);
    EXPECT_EQ(outcome.line["printerEnumeration"], 0);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(smokeFolders().isEmpty());
}
