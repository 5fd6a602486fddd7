#include "data/demo/demo_seed.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/refund_operations.h"
#include "data/sale/split_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "data/training/training_operations.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdlib>
#include <stdexcept>

#ifndef NORVAN_DEMO_OWNER_PIN
#define NORVAN_DEMO_OWNER_PIN "907183"
#endif

namespace norvan {
namespace {

const char* const dateKeys[] = {"2026-10-03", "2026-10-04", "2026-10-05"};

TabOrder account(PosStore& store, const QString& id) {
    std::optional<TabOrder> found = store.order(id);
    if (!found)
        throw std::logic_error("demo account missing");
    return *found;
}

// The business day just opened carries the fictitious date. The seed's own correction of a
// record no operation writes: one plain transaction.
void dateOpenDay(PosStore& store, const QString& dateKey) {
    internal(store).transaction([&](SQLite::Database& db) {
        sql::exec(db, "UPDATE businessDays SET dateKey = ? WHERE closedAt IS NULL", dateKey);
    });
}

// The store's clock runs from the given day's noon (local time), so every row of that day carries
// a time of the day it belongs to.
void runClockFrom(PosStore& store, const QString& dateKey) {
    const QDateTime start(QDate::fromString(dateKey, Qt::ISODate), QTime(12, 0));
    const QDateTime since = QDateTime::currentDateTimeUtc();
    store.setTimeSource([start = start.toUTC(), since] {
        return start.addMSecs(since.msecsTo(QDateTime::currentDateTimeUtc()));
    });
}

// Opens at what the last count left in the drawer, as staff would: a declared float that differs
// records an opening adjustment, which no visitor should meet in a ledger they did not touch.
void openAtLastCount(CashOperations& cash) {
    const Json proposal = cash.cashOpeningProposal();
    const Json& counted = proposal["counted"];
    cash.openShift(counted.is_number_integer() ? counted.get<qint64>() : 10000);
}

QCoro::Task<void> seedDay(PosStore& store, int day, const Employee& owner) {
    const QString index = QString::number(day);
    runClockFrom(store, QString::fromLatin1(dateKeys[day]));
    CashOperations cash(store);
    openAtLastCount(cash);
    dateOpenDay(store, QString::fromLatin1(dateKeys[day]));

    QList<Product> products = CatalogueOperations(store).products();
    if (products.isEmpty())
        throw std::logic_error("demo catalogue empty");
    const QString productId = products.first().id;

    PosStore::OpenOrderRequest first;
    first.label = QStringLiteral("Mesa ficticia día ") + QString::number(day + 1);
    first.firstProductId = productId;
    const QString firstId = store.openOrder(first);
    LineOperations(store).addProduct(firstId, productId);

    const TabOrder opened = account(store, firstId);
    const QString childId = SplitOperations(store).splitUnits(
        firstId, UnitSelection{{opened.lines.first().id, 1}}, QStringLiteral("demo-split-") + index);
    const TabOrder child = account(store, childId);
    PaymentOperations payments(store);
    const std::optional<Receipt> receipt =
        payments.pay(childId, QStringLiteral("demo-child-") + index, child.pending(), 0, child.pending());
    if (!receipt)
        throw std::logic_error("demo split account left open");
    RefundOperations(store).refundUnits(receipt->id, QMap<qint64, qint64>{{0, 1}}, QStringLiteral("cash"),
                                        QStringLiteral("Devolución ficticia"),
                                        QStringLiteral("demo-refund-") + index);

    HandoverRequest handover;
    handover.count = DenominationCount{{1, cash.expectedCash()}};
    handover.operationId = QStringLiteral("demo-shift-") + index;
    handover.incomingId = owner.id;
    handover.incomingPin = demoOwnerPin();
    co_await cash.handoverShift(std::move(handover));

    SplitOperations(store).planEqualParts(firstId, 2);
    for (int part = 0; part < 2; ++part) {
        const TabOrder planned = account(store, firstId);
        const qint64 amount = planned.partAmount.value_or(0);
        payments.pay(firstId, QStringLiteral("demo-part-%1-%2").arg(day).arg(part), amount, 0, amount, 0,
                     planned.partLabel);
    }

    PosStore::OpenOrderRequest unpaid;
    unpaid.label = QStringLiteral("Impago ficticio");
    unpaid.firstProductId = productId;
    const QString unpaidId = store.openOrder(unpaid);
    WriteOffOperations(store).writeOffOrder(unpaidId, QStringLiteral("Ensayo; cliente ficticio"));

    cash.closeDay(DenominationCount{{1, cash.expectedCash()}}, QStringLiteral("demo-z-") + index);
}

} // namespace

QString demoOwnerPin() {
    return QStringLiteral(NORVAN_DEMO_OWNER_PIN);
}

QString demoOwnerName() {
    return QStringLiteral("Lucía");
}

namespace {

const QString kDemoFolderPrefix = QStringLiteral("Norvan-servicio-ficticio-");

} // namespace

QCoro::Task<QString> seedServiceDemo() {
    // Owner-only and kept: the caller opens the file after this returns.
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + kDemoFolderPrefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("demo folder");
    folder.setAutoRemove(false);
    const QString path = folder.filePath(QStringLiteral("pos.sqlite"));

    std::unique_ptr<PosStore> store = PosStore::open(path);
    const auto close = qScopeGuard([&store] { store->close(); });
    co_await store->setup(QStringLiteral("Bar ficticio · DEMO TEMPORAL"), demoOwnerName(), demoOwnerPin(),
                          /*examples=*/true);
    const Employee owner = StaffOperations(*store).employees().first();
    co_await store->login(owner.id, demoOwnerPin());
    store->setSetting(QStringLiteral("autoLockSeconds"), QStringLiteral("0"));
    TrainingOperations(*store).sealPublicDemo();
    for (int day = 0; day < 3; ++day)
        co_await seedDay(*store, day, owner);
    store->setTimeSource(systemClock());
    // There is no printer in a demo: its practice jobs must not greet the visitor as pending.
    PrintJobOperations jobs(*store);
    for (const PrintJob& job : jobs.printJobs()) {
        if (job.status == QStringLiteral("pending"))
            jobs.setPrintStatus(job.id, QStringLiteral("confirmed"), QStringLiteral("Demo sin impresora"));
    }
    // Today's shift is open, so the visitor can sell at once.
    CashOperations today(*store);
    openAtLastCount(today);
    co_return path;
}

bool removeDemoFolder(const QString& databasePath) {
    const QFileInfo folder(QFileInfo(databasePath).absolutePath());
    const QFileInfo temp(QDir::tempPath());
    if (!folder.isDir() || folder.isSymLink() || !folder.fileName().startsWith(kDemoFolderPrefix) ||
        folder.fileName().size() <= kDemoFolderPrefix.size() ||
        QFileInfo(folder.canonicalFilePath()).absolutePath() != temp.canonicalFilePath())
        return false;
    return QDir(folder.canonicalFilePath()).removeRecursively();
}

void removeDemoFolderAtExit(const QString& databasePath) {
    // Kept for the exit handler, which runs after every window and store of the run has gone.
    static QString* pending = nullptr;
    if (pending) {
        *pending = databasePath;
        return;
    }
    pending = new QString(databasePath);
    std::atexit([] { removeDemoFolder(*pending); });
}

} // namespace norvan
