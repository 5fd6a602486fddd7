/*
 * Gives a benchmark a store with a fixed number of closed days behind it. A request for a store
 * copies a cached database file into the caller's folder, and the cached file is seeded first if
 * it is missing. Seeding creates the tables at an older schema version, writes each day as a
 * time-ordered list of account events, then opens the file once through PosStore so that it is
 * upgraded. The finished file gets its cached name by a rename at the very end, so processes
 * running side by side never see a half-written one. Benchmarks change their copy, never the
 * cached file.
 */
#pragma once

// Closed days of a busy bar in the shapes the write path leaves behind: accounts with their lines,
// payments, numbered receipts with their outbox copy and online event, two preparation tickets per
// account with their print jobs, links and journal rows, the journal records of the operations, the
// audit and a Z a day. Ids are random as the till's are, and a day's rows come in the order of its
// events, a dozen accounts' at once. Written by SQL (a year through the public API takes half an
// hour) once per seed version, schema version and number of days, into a cache folder, and copied
// for each benchmark.
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/schema_upgrade.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "domain/instant.h"
#include "domain/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace norvan::bench {

// Raise it whenever what a day holds changes: the cached files of older versions are then ignored.
constexpr int kServiceYearSeed = 4;
// The version the history is written at; the benchmark opens it as the current version.
constexpr int kServiceYearWrittenAt = 22;
// With five lines of 500 cents each, a day comes to 250 x 2,500 = 625,000 cents. At one account
// every three minutes the last opens 12 h 28 min after the day does and pays 40 minutes later,
// ahead of the close at 14 hours; a higher count must still fit.
constexpr int kServiceAccountsPerDay = 250;
// The receipt's tax split is written as fixed numbers that fit this count: 5 x 500 = 2,500 cents
// at 10% is 2,273 net and 227 VAT. Another count needs another split.
constexpr int kServiceLinesPerAccount = 5;
// Keep it even: the kitchen or bar choice goes by whether a product's number is odd, and the
// lines' numbers are taken modulo this count.
constexpr int kServiceProducts = 60;
// The history ends the day before, whatever the date the benchmark runs on, so one file serves.
inline const QDate kServiceYearEnd(2026, 1, 1);

namespace service_year_detail {

// One statement prepared once and run for each row.
struct Insert {
    SQLite::Statement statement;
    Insert(SQLite::Database& db, const char* text) : statement(db, text) {}
    template <typename... Args> void operator()(const Args&... args) {
        // The fold over the comma operator runs from left to right, so the first argument goes to
        // the first placeholder. Pass as many arguments as the statement has placeholders: a reset
        // keeps old bindings, and a missing one would repeat the last row's value.
        int index = 0;
        (bindOne(++index, args), ...);
        statement.exec();
        // Needed before the statement can be bound and run again for the next row.
        statement.reset();
    }
    // The UTF-8 string is a temporary, which works because this bind copies the text before the
    // call returns.
    void bindOne(int index, const QString& value) { statement.bind(index, value.toStdString()); }
    void bindOne(int index, const char* value) { statement.bind(index, value); }
    // The cast names the 64-bit overload on platforms where qint64 and int64_t are different
    // types, such as 64-bit Linux.
    void bindOne(int index, qint64 value) { statement.bind(index, static_cast<int64_t>(value)); }
    void bindOne(int index, int value) { statement.bind(index, value); }
};

// Pads to six digits: "PR-" with 1 gives PR-000001. A longer number is written in full, not cut.
inline QString counted(const char* prefix, qint64 n) {
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

// One account of a day: opened with its lines, sent (a ticket per destination), paid.
struct SeededAccount {
    // Open fills the ids, names and lines that the later steps read, and Send adds the tickets
    // that Ready reads, so an account's steps must run in that order.
    QString id;
    QString label;
    QDateTime created;
    QStringList lineIds;
    QStringList kitchen, bar;           // "2 x Plato 7"
    QStringList kitchenLines, barLines; // their line ids
    QStringList tickets;                // the print jobs sent
    Json lines = Json::array();         // as the receipt's snapshot has them
};

// Writes the whole history into a database whose tables already exist. The fixed ids such as 'y-w'
// and 'y-day-0' mean it is meant to run once per file.
inline void seed(SQLite::Database& db, int days) {
    // A single transaction for all the days, since a commit for each row would take far longer
    // than the inserts.
    sql::Transaction transaction(db, sql::Transaction::Kind::Immediate);
    db.exec("INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
            "VALUES ('y-w', 'Lola', 'waiter', '', '', 1, 0, 0)");
    db.exec("INSERT INTO families(id, name, destination) VALUES ('y-f', 'Carta de la casa', 'barra')");
    for (int p = 0; p < kServiceProducts; ++p)
        sql::exec(db,
                  "INSERT INTO products(id, name, family, destination, vat, prices, active, details) "
                  "VALUES (?, ?, 'y-f', ?, 10, '{\"barra\":250}', 1, '{}')",
                  QStringLiteral("y-p%1").arg(p), QStringLiteral("Plato %1").arg(p),
                  QString::fromLatin1(p % 2 ? "cocina" : "barra"));
    // Each statement is prepared once here and reused for all the days. Columns with the same
    // value in every row are written into the text, so only those that vary are bound.
    Insert day(db, "INSERT INTO businessDays(id, dateKey, openedAt, closedAt) VALUES (?, ?, ?, NULL)");
    Insert shift(db, "INSERT INTO shifts(id, openedAt, opening, employeeId, closedAt, counted, expected, "
                     "dayId) VALUES (?, ?, 10000, 'y-w', NULL, NULL, NULL, ?)");
    Insert order(db, "INSERT INTO orders(id, label, tariff, employeeId, status, createdAt) "
                     "VALUES (?, ?, 'salon', 'y-w', 'open', ?)");
    // Lines start with nothing sent; the update below sets both units as sent when the account
    // reaches its Send step.
    Insert line(db, "INSERT INTO lines(id, orderId, productId, name, quantity, sent, unitCents, vat, "
                    "destination, note, voided, details) VALUES (?, ?, ?, ?, 2, 0, 250, 10, ?, '', 0, ?)");
    Insert sent(db, "UPDATE lines SET sent = 2 WHERE id = ?");
    Insert paid(db, "UPDATE orders SET status = 'paid' WHERE id = ?");
    Insert payment(db, "INSERT INTO payments(id, operationId, orderId, shiftId, amount, method, employeeId, "
                       "at) VALUES (?, ?, ?, ?, ?, ?, 'y-w', ?)");
    Insert receipt(db, "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt, "
                       "shiftId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Insert outbox(db, "INSERT INTO outbox(id, kind, payload, status, createdAt) "
                      "VALUES (?, 'trainingSale', ?, 'localOnly', ?)");
    Insert queued(db, "INSERT INTO platformQueue(id, establishmentId, kind, payload, status, attempts) "
                      "VALUES (?, 'y-est', 'receipt', ?, 'confirmed', 1)");
    Insert job(db, "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, "
                   "createdAt) VALUES (?, ?, ?, ?, ?, 1, '', ?)");
    Insert link(db, "INSERT INTO printJobLines(jobId, lineId, units) VALUES (?, ?, 2)");
    Insert journal(db, "INSERT INTO serviceOperations(id, payload, result, at) VALUES (?, ?, ?, ?)");
    Insert audit(db,
                 "INSERT INTO audit(id, actor, action, entity, detail, at) VALUES (?, 'y-w', ?, ?, ?, ?)");
    Insert closeShift(db, "UPDATE shifts SET closedAt = ?, counted = ?, expected = ? WHERE id = ?");
    Insert closure(db, "INSERT INTO dayClosures(id, operationId, dayId, number, snapshot, employeeId, at) "
                       "VALUES (?, ?, ?, ?, ?, 'y-w', ?)");
    Insert closeDay(db, "UPDATE businessDays SET closedAt = ? WHERE id = ?");

    // Ten in the morning, local time, `days` days before the end date. For 30 days that is 2
    // December 2025, and the last day, d = 29, is 31 December, the day before the end date.
    const QDateTime first = QDateTime(kServiceYearEnd.addDays(-days), QTime(10, 0)).toUTC();
    // Runs on across the days, so the second day begins at PR-000251.
    qint64 receiptNumber = 0;
    for (int d = 0; d < days; ++d) {
        const QDateTime opened = first.addDays(d);
        const QString dayId = QStringLiteral("y-day-%1").arg(d);
        const QString shiftId = QStringLiteral("y-shift-%1").arg(d);
        // The date key is the local date, while the stored moments come from the UTC value.
        day(dayId, opened.toLocalTime().date().toString(Qt::ISODate), instantText(opened));
        shift(shiftId, instantText(opened), dayId);
        journal(newId(), compactJson({{"kind", "openShift"}, {"employee", "y-w"}, {"opening", 10000}}),
                compactJson({{"shiftId", shiftId}, {"declaredOpening", 10000}}), instantText(opened));
        // Both are sums of cents for this day alone. The Pay steps fill them, and the shift's
        // close and the Z read them after the last event.
        qint64 cash = 0;
        qint64 gross = 0;
        // Articles are summed when an account opens and hours when it pays. Every account is paid
        // by the end of the day, so both maps add up to the same 625,000 cents.
        QMap<QString, qint64> articles, hours;

        // A day as the till writes it: accounts open every three minutes and stay about forty, so
        // the rows of a dozen accounts (lines, tickets, payments) come between one's own.
        enum Step { Open, Send, Ready, Pay };
        // `account` is an index into the day's list, and also the number from which table,
        // products and payment method are derived.
        struct Event {
            QDateTime at;
            Step step;
            int account;
        };
        QList<SeededAccount> accounts(kServiceAccountsPerDay);
        QList<Event> events;
        for (int a = 0; a < kServiceAccountsPerDay; ++a) {
            // Account 0 opens one minute after the day does, account 1 three minutes later. Each
            // is sent after 2 minutes, ready after 15 and paid after 40.
            const QDateTime created = opened.addSecs(60 + a * 180);
            events.append({created, Open, a});
            events.append({created.addSecs(120), Send, a});
            events.append({created.addSecs(900), Ready, a});
            events.append({created.addSecs(2400), Pay, a});
        }
        // Times can be equal: account 0 is ready at second 960, when account 5 opens. The stable
        // sort keeps the order in which the events were added, so the file's row order is the same
        // at every seeding, and an account's own steps stay in sequence.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& x, const Event& y) { return x.at < y.at; });

        for (const Event& event : events) {
            // A reference, not a copy: what one step stores here has to be there for the account's
            // next event.
            SeededAccount& account = accounts[event.account];
            const int a = event.account;
            const QString at = instantText(event.at);
            switch (event.step) {
            case Open: {
                account.id = newId();
                // Table numbers go from 1 to 30 and start again. Account 30 reuses Mesa 1 ninety
                // minutes after account 0 opened, fifty minutes after that one was paid, so a
                // table never has two open accounts.
                account.label = QStringLiteral("Mesa %1").arg(a % 30 + 1);
                account.created = event.at;
                order(account.id, account.label, at);
                // The moment of the account's Send event, needed now because the line's details
                // are written once, here. It must keep the same 120 seconds as that event.
                const QString sentAt = instantText(event.at.addSecs(120));
                for (int l = 0; l < kServiceLinesPerAccount; ++l) {
                    // Account 1 gets products 7, 20, 33, 46 and 59. The steps of 13 keep an
                    // account's five products different, and because 13 is odd they alternate
                    // between odd and even.
                    const int p = (a * 7 + l * 13) % kServiceProducts;
                    const QString name = QStringLiteral("Plato %1").arg(p);
                    // The same rule as for the products above, so a line's destination agrees with
                    // its product's: 7, 33 and 59 go to the kitchen, 20 and 46 to the bar.
                    const bool kitchen = p % 2;
                    const char* destination = kitchen ? "cocina" : "barra";
                    const QString lineId = newId();
                    const std::string product = QStringLiteral("y-p%1").arg(p).toStdString();
                    line(lineId, account.id, QStringLiteral("y-p%1").arg(p), name, destination,
                         compactJson({{"round", 1},
                                      {"roundAt", sentAt.toStdString()},
                                      {"roundBy", "Lola"},
                                      {"destinations", {destination}}}));
                    account.lineIds.append(lineId);
                    (kitchen ? account.kitchen : account.bar).append(QStringLiteral("2 x ") + name);
                    (kitchen ? account.kitchenLines : account.barLines).append(lineId);
                    // Dishes with their recipe and a third of them with options, as a carta has them.
                    const Json options = p % 3 == 0 ? Json::array({{{"group", "Punto"},
                                                                    {"id", "y-o1"},
                                                                    {"name", "Al punto"},
                                                                    {"supplement", 0}},
                                                                   {{"group", "Guarnición"},
                                                                    {"id", "y-o4"},
                                                                    {"name", "Patatas fritas"},
                                                                    {"supplement", 50}}})
                                                    : Json::array();
                    const Json recipe = kitchen ? Json::array({{{"product", "y-i1"}, {"milli", 150000}},
                                                               {{"product", "y-i2"}, {"milli", 30000}},
                                                               {{"product", "y-i3"}, {"milli", 5000}}})
                                                : Json::array();
                    // Two units at 250 cents, the same 500 that the receipt line below has as its
                    // total.
                    articles[name] += 500;
                    // A receipt line as the charge writes it: the line's details come whole.
                    account.lines.push_back({{"name", name.toStdString()},
                                             {"quantity", 2},
                                             {"unitCents", 250},
                                             {"total", 500},
                                             {"vat", 10},
                                             {"note", ""},
                                             {"details",
                                              {{"productId", product},
                                               {"tariffId", "barra"},
                                               {"tariffName", "Barra"},
                                               {"family", "y-family"},
                                               {"familyName", "Carta de la casa"},
                                               {"formatId", nullptr},
                                               {"stockRecipe", recipe},
                                               {"options", options},
                                               {"allergens", {"gluten", "lactosa"}},
                                               {"destinations", {destination}},
                                               {"round", 1},
                                               {"roundAt", sentAt.toStdString()},
                                               {"roundBy", "Lola"}}},
                                             {"course", 0},
                                             {"seat", 0},
                                             {"discount", 0},
                                             {"family", "y-family"},
                                             {"productId", product}});
                }
                break;
            }
            case Send: {
                // The round sent to the kitchen and the bar: a print job each with the units it
                // carries, their journal rows, printed.
                for (const QString& lineId : account.lineIds)
                    sent(lineId);
                // The kitchen's job is written before the bar's, both at the moment of the event.
                for (const bool kitchen : {true, false}) {
                    const QStringList& items = kitchen ? account.kitchen : account.bar;
                    // With the present constants each account has two or three lines for each
                    // destination. Should one have none, it gets no job, ticket or link.
                    if (items.isEmpty())
                        continue;
                    const char* destination = kitchen ? "cocina" : "barra";
                    const QString jobId = newId();
                    const QString text = QStringLiteral("%1\nMesa: %2 · Lola\n%3\n")
                                             .arg(QString::fromLatin1(destination).toUpper(), account.label,
                                                  items.join(QLatin1Char('\n')));
                    // Accounts 0, 4, 8 and so on have their jobs confirmed; the other three in
                    // four stay at submitted.
                    job(jobId, destination, text, account.id, a % 4 ? "submitted" : "confirmed", at);
                    for (const QString& lineId : kitchen ? account.kitchenLines : account.barLines)
                        link(jobId, lineId);
                    // The job's id behind a prefix is the key of its journal rows, and the
                    // account's id goes in the result column, so the rows can be found from either
                    // side.
                    journal(QStringLiteral("print-origin:") + jobId,
                            compactJson({{"kind", "printOrigin"}, {"comandero", false}}), account.id, at);
                    Json kitchenItems = Json::array();
                    for (const QString& item : items)
                        kitchenItems.push_back(
                            {{"name", item.toStdString()}, {"quantity", 2}, {"done", false}});
                    journal(QStringLiteral("kitchen-ticket:") + jobId,
                            compactJson({{"kind", "kitchenTicket"},
                                         {"id", jobId.toStdString()},
                                         {"order", account.id.toStdString()},
                                         {"destination", destination},
                                         {"text", text.toStdString()},
                                         {"items", kitchenItems},
                                         {"employee", "y-w"},
                                         {"employeeName", "Lola"},
                                         {"createdAt", at.toStdString()},
                                         {"notice", false}}),
                            account.id, at);
                    // Kept for the Ready step, which writes one record for each of these jobs.
                    account.tickets.append(jobId);
                }
                journal(newId(), compactJson({{"kind", "sendOrder"}, {"orderId", account.id.toStdString()}}),
                        QStringLiteral("ok"), at);
                audit(newId(), "orderSent", account.id, QStringLiteral("Ronda"), at);
                break;
            }
            // Comes 13 minutes after the round was sent, by when rows of other accounts have been
            // written in between.
            case Ready:
                for (const QString& ticket : account.tickets)
                    journal(QStringLiteral("kitchen-ready:") + ticket,
                            compactJson({{"kind", "kitchenReady"}, {"employee", "y-w"}, {"notify", false}}),
                            account.id, at);
                break;
            case Pay: {
                paid(account.id);
                const qint64 total = 500 * kServiceLinesPerAccount;
                gross += total;
                // Keyed by the local hour in which the account was opened, not paid: one opened at
                // 10:58 and paid at 11:38 counts under 10:00.
                hours[QStringLiteral("%1:00").arg(account.created.toLocalTime().time().hour(), 2, 10,
                                                  QLatin1Char('0'))] += total;
                // Every third account pays by card. From 0 to 249 that is 84 by card and 166 in
                // cash, so a day takes 415,000 cents in cash and 210,000 by card.
                const bool inCash = a % 3 != 0;
                if (inCash)
                    cash += total;
                // One id for the payment's operation and for the journal row below, which ties the
                // two together.
                const QString operation = newId();
                const QString paymentId = newId();
                payment(paymentId, operation, account.id, shiftId, total, inCash ? "cash" : "card", at);
                const QString number = counted("PR-", ++receiptNumber);
                const Json snapshot = {
                    {"number", number.toStdString()},
                    {"label", account.label.toStdString()},
                    {"total", total},
                    {"paid", total},
                    {"employeeId", "y-w"},
                    {"employee", "Lola"},
                    {"documentMode", "pruebas"},
                    {"legend", "FISCAL NO CONECTADO · CONTROL INTERNO"},
                    {"createdAt", at.toStdString()},
                    {"payments", {{{"method", inCash ? "cash" : "card"}, {"amount", total}}}},
                    {"taxGroups", {{"10", {{"gross", total}, {"net", 2273}, {"vat", 227}}}}},
                    {"business", "Bar de la plaza"},
                    {"businessTaxId", "FICTICIO"},
                    {"businessAddress", "Plaza Mayor 1"},
                    {"businessFooter", "Gracias por su visita"},
                    {"businessPhone", "600000000"},
                    {"designId", "y-design"},
                    {"documentType", "ticket"},
                    {"itemCount", 2 * kServiceLinesPerAccount},
                    {"notes", Json::array()},
                    {"writeOff", 0},
                    {"writeOffReason", ""},
                    {"groupLines", true},
                    {"orderId", account.id.toStdString()},
                    {"tariff", "Barra"},
                    {"zone", "Salón"},
                    {"guests", 2},
                    {"allergy", ""},
                    {"tariffId", "barra"},
                    {"tariffLabel", "Barra"},
                    {"discounts", 0},
                    {"invitations", 0},
                    {"paymentCorrections", Json::array()},
                    {"effectivePayments", {{inCash ? "cash" : "card", total}}},
                    {"lines", account.lines}};
                // Serialised once, so that the receipt, its outbox copy and its online event hold
                // exactly the same text.
                const QString snapshotText = compactJson(snapshot);
                const QString receiptId = newId();
                receipt(receiptId, account.id, number, account.label, total, snapshotText, at, shiftId);
                // The outbox row takes the receipt's own id, and the queued event the same id
                // behind a prefix, so both can be found from the receipt.
                outbox(receiptId, snapshotText, at);
                queued(QStringLiteral("receipt_") + receiptId, snapshotText);
                journal(
                    operation,
                    compactJson({{"kind", "pay"}, {"orderId", account.id.toStdString()}, {"amount", total}}),
                    compactJson({{"receiptId", receiptId.toStdString()}, {"number", number.toStdString()}}),
                    at);
                audit(newId(), "orderPaid", account.id, number, at);
                // The lines are in the snapshot by now. Dropping them here keeps the day's list
                // from holding the JSON of all 250 accounts until the day ends.
                account.lines = Json();
                break;
            }
            }
        }
        // Fourteen hours after opening, later than the last payment, so no event of the day falls
        // after its close.
        const QString closedAt = instantText(opened.addSecs(14 * 3600));
        // Counted equals expected, which is why the Z shows a difference of 0: the opening 10,000
        // plus 415,000 in cash makes 425,000 for both.
        closeShift(closedAt, 10000 + cash, 10000 + cash, shiftId);
        // One Z for each day without gaps: day 0 is Z-000001.
        const QString zNumber = counted("Z-", d + 1);
        Json z = {{"kind", "Z"},
                  {"number", zNumber.toStdString()},
                  {"date", opened.toLocalTime().date().toString(Qt::ISODate).toStdString()},
                  {"grossSales", gross},
                  {"expected", 10000 + cash},
                  {"counted", 10000 + cash},
                  {"difference", 0},
                  {"methods", {{"cash", cash}, {"card", gross - cash}}}};
        // The breakdown a Z keeps, as the close writes it.
        const QString date = opened.toLocalTime().date().toString(Qt::ISODate);
        // Made as objects from the start, so that a day without sales would still write {} and not
        // null.
        Json articleSums = Json::object(), hourSums = Json::object();
        for (auto it = articles.cbegin(); it != articles.cend(); ++it)
            articleSums[it.key().toStdString()] = it.value();
        for (auto it = hours.cbegin(); it != hours.cend(); ++it)
            hourSums[it.key().toStdString()] = it.value();
        // Each dimension splits the same gross amount. Those with a single key hold all of it, as
        // the seed has one family, employee, zone and tariff.
        z["dimensions"] = {{"Día", {{date.toStdString(), gross}}},
                           {"Hora", hourSums},
                           {"Familia", {{"Carta de la casa", gross}}},
                           {"Artículo", articleSums},
                           {"Empleado", {{"Lola", gross}}},
                           {"Zona", {{"Salón", gross}}},
                           {"Tarifa", {{"Barra", gross}}}};
        closure(QStringLiteral("y-z-%1").arg(d), newId(), dayId, zNumber, compactJson(z), closedAt);
        // The day is closed last, after its shift and its Z are written.
        closeDay(closedAt, dayId);
    }
    transaction.commit();
}

} // namespace service_year_detail

// The cached file of `days` closed days, written when missing. The folder is NORVAN_BENCH_CACHE,
// else the user's cache folder.
inline QString serviceYearFile(int days) {
    QString folder = qEnvironmentVariable("NORVAN_BENCH_CACHE");
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.cache/norvan-bench");
    QDir().mkpath(folder);
    // Seed version, current schema version and number of days are all in the name, so a change in
    // any of them leads to a new file. Older files stay in the folder unread.
    const QString path = folder + QStringLiteral("/service-s%1-v%2-%3d.sqlite")
                                      .arg(kServiceYearSeed)
                                      .arg(schema::currentVersion)
                                      .arg(days);
    // A file under this name is complete, because it gets the name only through the rename below.
    if (QFile::exists(path))
        return path;
    // Benchmarks started together on an empty cache each seed a file of their own; the first to
    // finish puts its file in place, and the others take that one.
    const QString partial = path + QStringLiteral(".parcial-%1").arg(QCoreApplication::applicationPid());
    // SQLite in WAL mode keeps two companion files beside the database. All three go together,
    // since a log left behind must not meet a new database of the same name.
    const auto removePartial = [&partial] {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(partial + QLatin1String(suffix));
    };
    // Clears what an interrupted run with the same process id may have left.
    removePartial();
    {
        // Written by the version that kept every printed job's links, then opened by this one, as
        // a bar's file is: the upgrade leaves it as it leaves theirs.
        {
            // This connection lives in a block of its own, so it is closed before PosStore opens
            // the file.
            SQLite::Database db(partial.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // Set before any transaction begins: SQLite ignores a change of foreign_keys inside
            // one, and cannot switch to WAL there either.
            db.exec("PRAGMA foreign_keys = ON");
            db.exec("PRAGMA journal_mode = WAL");
            db.exec("PRAGMA recursive_triggers = ON");
            {
                // Tables, upgrade and version number are committed together, so the file never has
                // the tables of one version and the number of another.
                sql::Transaction transaction(db, sql::Transaction::Kind::Exclusive);
                schema::createVersion1(db);
                schema::upgrade(db, 1, kServiceYearWrittenAt, systemClock());
                db.exec("PRAGMA user_version = " + std::to_string(kServiceYearWrittenAt));
                db.exec("INSERT INTO settings(key, value) VALUES ('businessName', 'Mi establecimiento')");
                transaction.commit();
            }
            // Runs once the schema is committed, as it begins a transaction of its own.
            service_year_detail::seed(db, days);
        }
        auto store = PosStore::open(partial);
        // Moves every committed page from the log into the main file. Only the main file is
        // renamed and the log is deleted below, so rows still in the log would be lost.
        internal(*store).database().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Removes the files that carry this partial file's name and the .antes- ending. The process id
    // in the name keeps those of other running processes out of the match.
    for (const QString& copy :
         QDir(folder).entryList({QFileInfo(partial).fileName() + QStringLiteral(".antes-*")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + copy);
    // Qt's rename never replaces a file: one that another process renamed first stays.
    const bool kept = QFile::rename(partial, path);
    // After a successful rename this clears leftover companions; if another process was first, it
    // removes the whole file seeded here.
    removePartial();
    // Losing the race is fine, as the other file holds the same kind of history. It is an error
    // only when no file stands at the path.
    if (!kept && !QFile::exists(path))
        throw std::runtime_error("the seeded history could not be kept");
    return path;
}

// A copy of that file at `path`, for a benchmark to open and add its own evening to.
inline void copyServiceYear(int days, const QString& path) {
    // QFile::copy refuses to overwrite, so an earlier file has to go first. With 0 days nothing is
    // copied and the path is left empty for the caller to start a new database.
    QFile::remove(path);
    if (days > 0 && !QFile::copy(serviceYearFile(days), path))
        throw std::runtime_error("the seeded history could not be copied");
}

// The history of `days` days copied into `dir` and opened, with one manager, "m1", not signed in
// yet: the benchmarks of the reports and the history add their open day to it.
inline std::unique_ptr<PosStore> serviceYearStore(int days, const QTemporaryDir& dir) {
    // The file lies in the caller's folder, so `dir` must outlive the returned store.
    const QString path = dir.filePath(QStringLiteral("pos.sqlite"));
    copyServiceYear(days, path);
    auto store = PosStore::open(path);
    // Added to the copy and not to the seed, so the cached file stays the same for every
    // benchmark.
    internal(*store).database().exec(
        "INSERT INTO employees(id, name, role, salt, pinHash, active, failed, lockedUntil) "
        "VALUES ('m1', 'Marta', 'manager', '', '', 1, 0, 0)");
    return store;
}

} // namespace norvan::bench
