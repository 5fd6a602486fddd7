/*
 * Runs the printing checks of the self-test against a temporary store with no print system
 * reachable, and separately drives the self-test's network printer over a local socket. The
 * fixture saves two environment variables while it is constructed, points them at dead ends in
 * SetUp and restores them in TearDown. Store, report and folder reach the checks through one run
 * object, and the results are read back from the fixture's own members.
 */
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/payment_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "services/self_test/printing_smoke.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fake_printer.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

using namespace norvan;

namespace {

// The probe as the restore group hands it on: the owner signed in, the waiter added, a cash shift
// open, a few paid receipts and N paid with its account note. No print system answers.
class PrintingSmokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(test::closedPort()));
        // No system bus either, so the print library cannot browse the network for printers.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS",
                "unix:path=" + QFile::encodeName(folder.filePath(QStringLiteral("no-bus"))));
        probe = PosStore::open(QDir(folder.path()).filePath(QStringLiteral("probe.sqlite")));
        test::awaitTask(probe->setup(QStringLiteral("Prueba técnica temporal"),
                                     QStringLiteral("Dueña ficticia"), QStringLiteral("473052"), true));
        // Taken before the waiter is added, so first() can only pick someone the set-up itself
        // created.
        run.fixtures.ownerId = StaffOperations(*probe).employees().first().id;
        test::awaitTask(probe->login(run.fixtures.ownerId, QStringLiteral("473052")));
        run.fixtures.waiterId = test::awaitTask(StaffOperations(*probe).addEmployee(
            QStringLiteral("Camarera ficticia"), QStringLiteral("615304"), StaffRole::waiter));
        CashOperations(*probe).openShift(0);
        run.fixtures.familyId = CatalogueOperations(*probe).families().first().id;
        for (const QString& operation : {QStringLiteral("sale-one"), QStringLiteral("sale-two")})
            paidAccount(operation, {});
        run.fixtures.noteReceiptId =
            paidAccount(QStringLiteral("native-v040"), {QStringLiteral("Para llevar")});
    }

    // Runs even when SetUp stopped early, so the store may still be null, or already closed by a
    // test.
    void TearDown() override {
        if (probe && probe->isOpen())
            probe->close();
        // qgetenv gives an empty array for an unset and for an empty variable alike, so the flag
        // decides between restoring and removing.
        if (hadScheduler)
            qputenv("CUPS_SERVER", scheduler);
        else
            qunsetenv("CUPS_SERVER");
        if (hadSystemBus)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemBus);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // The note gets an operation id of its own, so it never shares one with the payment:
    // "native-v040" pays the order and "native-v040-note" sets its notes.
    QString paidAccount(const QString& operationId, const QStringList& notes) {
        PosStore::OpenOrderRequest request;
        request.firstProductId = CatalogueOperations(*probe).products().first().id;
        const QString orderId = probe->openOrder(request);
        if (!notes.isEmpty())
            NoteOperations(*probe).setAccountNotes(orderId, notes, operationId + QStringLiteral("-note"));
        const qint64 total = probe->order(orderId)->total();
        return PaymentOperations(*probe).pay(orderId, operationId, total, 0, total)->id;
    }

    std::vector<std::string> keys() const {
        std::vector<std::string> written;
        for (auto it = report.begin(); it != report.end(); ++it)
            written.push_back(it.key());
        return written;
    }

    // These four are read at construction, before SetUp overwrites the variables; read any later,
    // they would hold the test's own values.
    const bool hadScheduler = qEnvironmentVariableIsSet("CUPS_SERVER");
    const QByteArray scheduler = qgetenv("CUPS_SERVER");
    const bool hadSystemBus = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    const QByteArray systemBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    QTemporaryDir folder;
    std::unique_ptr<PosStore> probe;
    SelfTestReport report = SelfTestReport::object();
    // Has to stay below the report, folder and store it is built from, because members are
    // initialised in declaration order.
    SelfTestRun run{report, folder.path(), probe, {}};
};

} // namespace

TEST_F(PrintingSmokeTest, EveryCheckHoldsInItsOrderWithoutAPrintSystem) {
    test::awaitTask(printingSmoke(run));
    EXPECT_THAT(keys(), ::testing::ElementsAre(
                            "escposNetworkLoopback", "windowsRawMissingPrinter", "trainingSeparate",
                            "designedTicketPdf", "ownerServiceRestricted", "ticketHistory", "reprintLogged",
                            "documentModeFixed", "printerEnumeration", "waiterFinancialPrivacy",
                            "tariffRetirement", "tariffRecovery", "thermalPdfGenerated", "tariffRule",
                            "askPriceProduct", "unexpectedErrorLog", "floorItems", "upgradeBackup"));
    for (auto it = report.begin(); it != report.end(); ++it) {
        if (it.key() != "printerEnumeration") {
            EXPECT_EQ(it.value(), true) << it.key();
        }
    }
    EXPECT_EQ(report["printerEnumeration"], 0);
    // The owner is signed in again for the groups after this one.
    ASSERT_TRUE(probe->session().actor);
    EXPECT_EQ(probe->session().actor->id, run.fixtures.ownerId);
    EXPECT_FALSE(probe->session().service);
    // The training store is closed: nothing holds its log open.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("formacion/pos.sqlite-wal"))));
    // The error log and the pre-update copy lie in the run's folder.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("diagnostico/errores.log"))));
    EXPECT_FALSE(QDir(folder.filePath(QStringLiteral("copias"))).isEmpty());
}

// An id that matches no receipt makes the group throw partway. Three entries are written by then;
// in the order the full run expects, the third is trainingSeparate, so the stop falls before
// designedTicketPdf.
TEST_F(PrintingSmokeTest, AMissingNoteReceiptEndsTheGroupWithTheTrainingStoreClosed) {
    run.fixtures.noteReceiptId = QStringLiteral("missing");
    EXPECT_THROW(test::awaitTask(printingSmoke(run)), SelfTestFailure);
    EXPECT_EQ(report.size(), 3u);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("formacion/pos.sqlite-wal"))));
}

// The request is the three-byte ESC/POS status query DLE EOT 1. The printer has to hold an
// unfinished request between reads, answer it once complete and keep its bytes out of the
// collected data.
TEST(SelfTestPrinterTest, AStatusRequestSplitOverTwoWritesIsAnsweredAndNotCollected) {
    SelfTestPrinter printer;
    ASSERT_TRUE(printer.listen());
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(printer.port()));
    ASSERT_TRUE(sender.waitForConnected(3000));
    sender.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // Split after the DLE and after the EOT, with a pause so that each half is a read of its own.
    const QByteArray request("\x10\x04\x01", 3);
    // With split 1 the two writes are AB DLE and EOT 1; with split 2 they are AB DLE EOT and 1.
    for (const int split : {1, 2}) {
        SCOPED_TRACE(split);
        const qsizetype before = printer.collected().size();
        sender.write(QByteArray("AB") + request.left(split));
        ASSERT_TRUE(sender.waitForBytesWritten(3000));
        // Grows by two, not three or four: AB is collected at once while the started request is
        // held back.
        ASSERT_EVENTUALLY_EQ(printer.collected().size(), before + 2);
        QThread::msleep(50);
        sender.write(request.mid(split));
        ASSERT_TRUE(sender.waitForBytesWritten(3000));
        ASSERT_EVENTUALLY(sender.bytesAvailable() > 0);
        EXPECT_EQ(sender.readAll(), QByteArray(1, 18));
    }
    EXPECT_EQ(printer.collected(), QByteArray("ABAB"));

    // A DLE that starts no request is kept.
    sender.write(QByteArray("\x10"
                            "C",
                            2));
    ASSERT_TRUE(sender.waitForBytesWritten(3000));
    // C is a hexadecimal digit, so the literal is split to keep it out of the \x10 escape. As C is
    // not EOT, the held DLE is released before it: four earlier bytes, DLE and C make 6.
    ASSERT_EVENTUALLY_EQ(printer.collected(), QByteArray("ABAB\x10"
                                                         "C",
                                                         6));
}
