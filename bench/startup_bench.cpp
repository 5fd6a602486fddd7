#include "app/boot_attempts.h"
#include "data/store/pos_store_internal.h"

#include "data/store/sql.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

namespace {

// A year of a busy bar: 365 days of 120 paid accounts with three lines each.
QString yearOfSales(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    auto store = norvan::PosStore::open(path);
    auto& db = internal(*store).database();
    db.exec("PRAGMA foreign_keys = OFF"); // rows go in directly, without their staff and products
    {
        SQLite::Transaction transaction(db);
        SQLite::Statement order(db, "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                                    "VALUES (?, 'Barra', 'barra', 'e1', 'open', ?)");
        // A closed account takes no line: each closes once its lines are in.
        SQLite::Statement close(db, "UPDATE orders SET status = 'paid' WHERE id = ?");
        SQLite::Statement line(
            db, "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                "destination, note, voided, details) VALUES (?, ?, 'p1', 'Caña', 1, 1, 200, 10, "
                "'barra', '', 0, '{}')");
        const QDateTime start(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
        for (int day = 0; day < 365; ++day) {
            for (int n = 0; n < 120; ++n) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                norvan::sql::bindAll(order, id,
                                     start.addDays(day).addSecs(n * 300).toString(Qt::ISODateWithMs));
                order.exec();
                order.reset();
                for (int l = 0; l < 3; ++l) {
                    norvan::sql::bindAll(line, QUuid::createUuid().toString(QUuid::WithoutBraces), id);
                    line.exec();
                    line.reset();
                }
                norvan::sql::bindAll(close, id);
                close.exec();
                close.reset();
            }
        }
        transaction.commit();
    } // the statements end before the connection
    store->close();
    return path;
}

// From the boot page's first attempt to the opened store in the hands of the event loop: lock,
// open, repairs and the version check, as a start of an existing terminal runs them.
void BM_StartUntilStoreDelivered(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = yearOfSales(dir);
    for (auto _ : state) {
        norvan::BootAttempts attempts(norvan::BootAttempts::lockedStoreOpener(path, {}));
        QSignalSpy delivered(&attempts, &norvan::BootAttempts::delivered);
        attempts.request();
        if (!delivered.wait(30000)) {
            state.SkipWithError("the store was not delivered");
            break;
        }
        norvan::LockedStore opened = attempts.take();
        state.PauseTiming();
        opened.store->close();
        opened.lock.release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUntilStoreDelivered)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
