#include "app/self_test_entry.h"
#include "runner/terminal_host_window.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Every key of the verdict true, whatever this machine's host window reported.
QCoro::Task<void> allTrue(SelfTestRun& run) {
    for (const auto* list : {&selfTestFirstList(), &selfTestSecondList()})
        for (const char* key : *list)
            run.report[key] = true;
    co_return;
}

QCoro::Task<void> refuses(SelfTestRun&) {
    throw SelfTestFailure("no receipt");
    co_return;
}

// The run on the real host window, the event loop ending with its status as the program's does.
TEST(SelfTestEntry, RunsOnceTheHostAnswersAndEndsTheLoopWithTheRunsStatus) {
    struct Case {
        const char* name;
        SelfTestStep step;
        int status;
    };
    const Case cases[] = {{"every check true", allTrue, 0}, {"a step that refuses", refuses, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.json"));
        QString text;
        QTextStream output(&text);
        TerminalHostWindow host(false);
        QPointer<QWidget> page;
        ASSERT_TRUE(host.open([&](HostChannels& channels, QWidget* parent) {
            NativeSmokeOptions options{
                {{QStringLiteral("vantela-1"), QByteArray(32, 'k')}}, {c.step}, &output};
            page = startSelfTest(path, channels, parent, std::move(options));
            return page.data();
        }));
        // Nothing runs before the host has taken the page and answers.
        EXPECT_TRUE(text.isEmpty());

        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(60000);
        EXPECT_EQ(QCoreApplication::exec(), c.status);

        const SelfTestReport line = SelfTestReport::parse(text.toStdString());
        EXPECT_EQ(line["ok"], c.status == 0);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(SelfTestReport::parse(file.readAll().toStdString()), line);
        // The close request of the host checks was blocked and nobody answered it; the page stays empty.
        const QVariantMap state = host.host().stateMap();
        EXPECT_EQ(state["blockedCloses"].toInt(), 1);
        EXPECT_FALSE(state["closeReady"].toBool());
        EXPECT_FALSE(state["closePending"].toBool());
        EXPECT_FALSE(host.isClosed());
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->children().isEmpty());
    }
}

} // namespace
