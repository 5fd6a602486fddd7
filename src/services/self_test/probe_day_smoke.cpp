/*
 * Plays one working day on the probe store, from first set-up to the closed day, and records the
 * outcome of each stage in the report. probeDaySmoke bundles the store, report, fixtures and
 * folder in a ProbeDay and hands it to each group in turn. The order is part of the test: set-up
 * fills the ids that later groups sell with, the sale check expects the first receipt of the
 * store, and the closing check counts the documents the earlier groups left. Steps that change the
 * session or the clock put it back even when they fail.
 */
#include "services/self_test/probe_day_smoke.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/printing/print_job_operations.h"
#include "data/reports/reporting.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/refund_operations.h"
#include "data/sale/send_operations.h"
#include "data/sale/split_operations.h"
#include "data/sale/write_off_operations.h"
#include "data/self_test/self_test_queries.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/schema_sql.h"
#include "os/data_protection.h"
#include "services/handheld/pda_server.h"
#include "services/platform/platform_controller.h"
#include "services/platform/platform_gateway.h"
#include "services/platform/platform_identity.h"
#include "services/platform/platform_secret_store.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <array>

namespace norvan {

namespace {

// Holds references to the run's objects, so it must not outlive the run. It stays in the frame of
// probeDaySmoke, which awaits each group before it goes on.
struct ProbeDay {
    PosStore& store;
    SelfTestReport& report;
    SelfTestProbeFixtures& fixtures;
    QString folder;
};

// A snapshot of the account at the time of the call. Callers ask again after each change, because
// an earlier copy does not follow the store.
TabOrder probeAccount(PosStore& store, const QString& orderId) {
    std::optional<TabOrder> order = store.order(orderId);
    if (!order)
        throw SelfTestFailure("an account of the probe is missing");
    // The value sits inside the optional, so the move has to be written out to avoid a copy.
    return std::move(*order);
}

// Pays what the account still owes, all in cash.
std::optional<Receipt> payPending(PosStore& store, const QString& orderId, const QString& operationId) {
    // The amount is read just before paying, so it follows whatever was added or split off. After
    // the split in saleChecks, for instance, the source account pays for its one remaining unit.
    const qint64 pending = probeAccount(store, orderId).pending();
    return PaymentOperations(store).pay(orderId, operationId, pending, 0, pending);
}

QString openProbeAccount(PosStore& store, const std::optional<QString>& firstProductId, QString label = {}) {
    PosStore::OpenOrderRequest request;
    request.firstProductId = firstProductId;
    // An empty label leaves the request's own default in place.
    if (!label.isEmpty())
        request.label = std::move(label);
    return store.openOrder(request);
}

// Goes through kTariffs, so a product gets a price under every tariff listed there:
// samePrices(200) sets each to 200 cents.
Json samePrices(qint64 cents) {
    Json prices = Json::object();
    for (const Tariff tariff : kTariffs)
        prices[tariffName(tariff).toStdString()] = cents;
    return prices;
}

CatalogueProductSave withDetails(Json details) {
    CatalogueProductSave save;
    save.details = std::move(details);
    return save;
}

// Present in the first and equal in both.
bool sameMember(const Json& first, const Json& second, const char* key) {
    return first.contains(key) && first[key] == second.value(key, Json());
}

// A missing or non-integer member gives -1, so a test for an amount above zero fails without an
// exception.
qint64 centsOf(const Json& report, const char* key) {
    const Json value = report.value(key, Json());
    return value.is_number_integer() ? value.get<qint64>() : -1;
}

// Set-up with the example catalogue, the owner signed in, and what later groups reuse.
QCoro::Task<void> setUpProbe(ProbeDay& day) {
    co_await day.store.setup(QStringLiteral("Prueba técnica temporal"), QStringLiteral("Titular Ficticia"),
                             selfTestOwnerPin, true);
    // Read straight after set-up, when the owner must be the one employee. That is what makes
    // first() below the owner.
    const QList<Employee> staff = StaffOperations(day.store).employees();
    if (staff.size() != 1)
        throw SelfTestFailure("the probe does not have exactly one employee");
    day.fixtures.ownerId = staff.first().id;
    co_await day.store.login(day.fixtures.ownerId, selfTestOwnerPin);

    CatalogueOperations catalogue(day.store);
    const QList<Product> products = catalogue.products();
    const QList<Family> families = catalogue.families();
    if (products.isEmpty() || families.isEmpty())
        throw SelfTestFailure("the example catalogue is empty");
    // Kept for the later groups, which sell this product and create new ones in this family.
    day.fixtures.productId = products.first().id;
    day.fixtures.productBarraCents = products.first().price(Tariff::barra);
    day.fixtures.productVat = products.first().vat;
    day.fixtures.familyId = families.first().id;
}

// The saved address is only kept: the server binds the loopback, on any free port.
QCoro::Task<std::unique_ptr<QTcpServer>> bindProbeLoopback(QString, int) {
    // The caller takes ownership of a server that is already listening; a failed bind throws
    // instead of returning null.
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw SelfTestFailure("the loopback address could not be bound");
    co_return server;
}

QCoro::Task<void> automaticStartCheck(ProbeDay& day) {
    // Saved while the owner is still signed in and before the server exists, so the start below
    // finds it enabled.
    PdaOperations(day.store).savePdaStartup(QStringLiteral("192.168.50.10"), true, 8787);
    const std::optional<Employee> signedIn = day.store.session().actor;
    PdaServerOptions options;
    // Replaces the real binding, so the check does not depend on this machine having the saved
    // address.
    options.bindServer = bindProbeLoopback;
    PdaServer server(day.store, std::move(options));
    std::exception_ptr failure;
    try {
        // Removes the signed-in employee, which is the situation under test: a start with nobody
        // at the till.
        day.store.setActor(std::nullopt);
        co_await server.tryAutomaticStartup();
        // The server must run, nobody must have been signed in by the start, and the audit must
        // show exactly one start under the name of the system.
        day.report["serverAutomaticStartupWithoutLogin"] =
            server.running() && !day.store.session().actor &&
            SelfTestQueries(day.store).auditCount(QStringLiteral("pdaServerAutoStarted"),
                                                  QStringLiteral("system")) == 1;
    } catch (...) {
        // C++ does not allow co_await inside a handler. The exception is kept so that the server
        // can be drained below before it is thrown again.
        failure = std::current_exception();
    }
    co_await server.stopAndDrain();
    // The employee comes back before the next line saves the setting again, this time disabled.
    day.store.setActor(signedIn);
    PdaOperations(day.store).savePdaStartup(QString(), false, 8787);
    if (failure)
        std::rethrow_exception(failure);
}

// Both owner bits must be present and none of the others: 0600 passes, while 0640 and 0700 fail. A
// file that does not exist reports no permissions and fails too.
bool ownerOnly(const QString& path) {
    constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions kOthers =
        QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    return (permissions & kOwnerReadWrite) == kOwnerReadWrite && !(permissions & kOthers);
}

QCoro::Task<void> identityCheck(ProbeDay& day) {
    const QString file = QDir(day.folder).filePath(QStringLiteral("fictitious-identity.bin"));
    // The key stays in the run's folder: nothing lands in the user's own.
    FilePlatformSecretStore secrets(file, userDataProtection(day.folder));
    // A newly made identity, so no real one is written or read in this check.
    const Json written = PlatformIdentity::newSecret();
    co_await secrets.write(written);
    const std::optional<Json> read = co_await secrets.read();
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        throw SelfTestFailure("the identity file cannot be read back");
    const QString bytes = QString::fromUtf8(raw.readAll());
    // A secret without a seed gives an empty string, which the check below rejects: there would be
    // nothing to look for in the file.
    const QString seed = QString::fromStdString(written.value("seed", std::string()));
    const QString keyFile = userDataProtectionKeyFile(day.folder);
    // What is read must carry the written terminal id, and the seed must not appear as plain text
    // in the file. The key file is tested for permissions when there is one; an empty path means
    // there is none.
    day.report["protectedPlatformIdentity"] = read && sameMember(written, *read, "terminalId") &&
                                              !seed.isEmpty() && !bytes.contains(seed) && ownerOnly(file) &&
                                              (keyFile.isEmpty() || ownerOnly(keyFile));
}

bool pairingLinkPinned(const QString& webHost) {
    // 32 random bytes become 43 characters in Base64 without padding, in the alphabet that needs
    // no escaping in a link.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::global()->generate(random.begin(), random.end());
    const QString code =
        QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Read once and used both to build and to judge the offers, so the expiry lies exactly five
    // minutes ahead in both calls.
    const qint64 now = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch();
    const auto offer = [&](const QString& host) {
        const QString url = QStringLiteral("https://") + host + QStringLiteral("/app/vantela#pair=") + code;
        return Json{{"code", code.toStdString()}, {"url", url.toStdString()}, {"expiresAt", now + 300'000}};
    };
    // The two offers differ in nothing but the host, so the refusal of the second can come from
    // the host alone.
    return validPlatformPair(offer(webHost), now, webHost) &&
           !validPlatformPair(offer(QStringLiteral("emparejamiento-ajeno.invalid")), now, webHost);
}

// Steps 6 to 9: sale, refund, split and handover.
QCoro::Task<void> saleChecks(ProbeDay& day) {
    PosStore& store = day.store;
    CashOperations cash(store);
    // The shift starts with 1000 cents, the figure that the cash has to return to after the
    // refund.
    cash.openShift(1000);
    const QString saleId = openProbeAccount(store, std::nullopt);
    LineOperations(store).addProduct(saleId, day.fixtures.productId);
    const std::optional<Receipt> sale = payPending(store, saleId, QStringLiteral("native-smoke"));
    // Exactly one receipt, so no other sale may come before this group. The result is recorded
    // before the throw below, and a failed sale therefore shows as false.
    day.report["transactionalCheckout"] = sale.has_value() && store.receipts().size() == 1;
    if (!sale)
        throw SelfTestFailure("the sale answered no receipt");

    // Returns the single unit sold, in cash as it was paid.
    const Receipt refund = RefundOperations(store).refundUnits(
        sale->id, {{0, 1}}, QStringLiteral("cash"), QStringLiteral("Devolución ficticia de prueba nativa"),
        QStringLiteral("native-refund"));
    // The refund carries the negative of the sale. A sale of 150 gives 150 and -150, and the
    // expected cash goes from 1000 to 1150 and back.
    day.report["compensatingRefund"] = refund.total + sale->total == 0 && cash.expectedCash() == 1000;

    const QString sourceId = openProbeAccount(store, day.fixtures.productId);
    // The same product a second time must join the existing line as quantity 2. The split below
    // needs that one line to take a unit from.
    LineOperations(store).addProduct(sourceId, day.fixtures.productId);
    const TabOrder source = probeAccount(store, sourceId);
    if (source.lines.size() != 1)
        throw SelfTestFailure("the account to split does not have exactly one line");
    const QString childId = SplitOperations(store).splitUnits(sourceId, {{source.lines.first().id, 1}},
                                                              QStringLiteral("native-split"));
    payPending(store, childId, QStringLiteral("native-child"));
    const TabOrder left = probeAccount(store, sourceId);
    // Counts receipts above zero, so the negative refund stays out. The first sale and the
    // split-off account make 2.
    qsizetype charged = 0;
    for (const Receipt& receipt : store.receipts())
        charged += receipt.total > 0 ? 1 : 0;
    day.report["unitDivision"] = left.lines.size() == 1 && left.lines.first().quantity == 1 && charged == 2;

    const qint64 expected = cash.expectedCash();
    HandoverRequest handover;
    // Declares exactly the expected cash, so the handover has no difference and the next shift
    // must start from the same amount.
    handover.count = {{1, expected}};
    handover.operationId = QStringLiteral("native-handover");
    co_await cash.handoverShift(std::move(handover));
    bool sourceOpen = false;
    for (const TabOrder& order : store.openOrders())
        sourceOpen = sourceOpen || order.id == sourceId;
    // An unpaid account must survive the change of shift. This is why the source account is paid
    // after this check and not before.
    day.report["shiftHandover"] = sourceOpen && cash.expectedCash() == expected;
    payPending(store, sourceId, QStringLiteral("native-source"));
}

// Steps 10 and 11: the last unit reserved on an open account, all of them back on cancelling it.
void stockChecks(ProbeDay& day) {
    PosStore& store = day.store;
    const QString productId = CatalogueOperations(store).saveCatalogueProduct(
        day.fixtures.familyId, QStringLiteral("Botella FICTICIA stock"), samePrices(200), 10);
    SelfTestQueries queries(store);
    // Stock is held in thousandths of a unit, so 10'000 is 10 units.
    queries.insertBucket(productId, 10'000, 10'000);
    const QString orderId = openProbeAccount(store, std::nullopt, QStringLiteral("Comanda stock FICTICIA"));
    ProductChoices ten;
    ten.quantity = 10;
    CatalogueOperations(store).addConfiguredProduct(orderId, productId, ten,
                                                    QStringLiteral("stock-ten-native"));
    bool refused = false;
    // The ten units already take all the stock, so an eleventh must be refused although nothing
    // has been paid or sent yet.
    try {
        LineOperations(store).addProduct(orderId, productId);
    } catch (const PosException&) {
        refused = true;
    }
    // Besides the refusal, the account must still hold 10 units: the failed attempt may not leave
    // a trace.
    day.report["stockReservedOnOrder"] = refused && queries.bucketAvailableMilli(productId) == 0 &&
                                         probeAccount(store, orderId).itemCount() == 10;
    // Nothing of this order was sent, so cancelling must give back all 10 units and not just a
    // part.
    WriteOffOperations(store).cancelOrder(orderId, QStringLiteral("Error FICTICIO no enviado"));
    day.report["stockCancellationReturnsUnsent"] = queries.bucketAvailableMilli(productId) == 10'000;
}

// The reference points into the order passed in. Callers pass a temporary and read a field within
// the same expression; keeping the reference any longer would leave it dangling. Modifier lines
// are skipped because the dish itself is wanted.
const OrderLine& secondCourseLine(const TabOrder& order) {
    for (const OrderLine& line : order.lines)
        if (line.course == 2 && !line.isModifier())
            return line;
    throw SelfTestFailure("the account has no second-course line");
}

// Steps 12 to 14: a main course priced with its modifier, held back until it is marched.
void courseChecks(ProbeDay& day) {
    PosStore& store = day.store;
    CatalogueOperations catalogue(store);
    const Json cheese = {{"id", "queso"},
                         {"name", "Queso"},
                         {"prices", samePrices(75)},
                         {"allergens", Json::array({"Leche"})}};
    const QString groupId =
        catalogue.saveConfiguration(QStringLiteral("modifier"), QStringLiteral("Extra ficticio"),
                                    {{"min", 1}, {"max", 1}, {"options", Json::array({cheese})}});
    const QString starterId = catalogue.saveCatalogueProduct(
        day.fixtures.familyId, QStringLiteral("Entrante ficticio"), samePrices(500), 10,
        withDetails({{"course", 1}, {"destinations", Json::array({"cocina"})}}));
    const QString mainId = catalogue.saveCatalogueProduct(
        day.fixtures.familyId, QStringLiteral("Principal ficticio"), samePrices(1000), 10,
        withDetails({{"course", 2},
                     {"destinations", Json::array({"cocina"})},
                     {"groups", Json::array({groupId.toStdString()})}}));

    PosStore::OpenOrderRequest table;
    table.label = QStringLiteral("Mesa 4");
    table.guests = 2;
    const QString orderId = store.openOrder(table);
    catalogue.addConfiguredProduct(orderId, starterId, {}, QStringLiteral("native-starter"));
    ProductChoices withCheese;
    // Choices are keyed by the id of the group and list option ids, hence the id from the
    // definition above and not its name.
    withCheese.selections[groupId.toStdString()] = Json::array({"queso"});
    catalogue.addConfiguredProduct(orderId, mainId, withCheese, QStringLiteral("native-main"));
    // 500 for the starter, 1000 for the main course and 75 for the cheese make 1575.
    day.report["modifierIncluded"] = probeAccount(store, orderId).total() == 1575;

    SendOperations send(store);
    // Sends the order as a whole, yet the second course must stay at 0 sent until marchCourse
    // releases it.
    send.sendOrder(orderId);
    day.report["heldCourse"] = secondCourseLine(probeAccount(store, orderId)).sent == 0;
    send.marchCourse(orderId, 2, QStringLiteral("native-march"));
    bool marchPrinted = false;
    // Other tickets may be in the list as well, so the march is recognised by how its text begins,
    // not by its position.
    for (const PrintJob& job : PrintJobOperations(store).printJobs())
        marchPrinted = marchPrinted || job.content.startsWith(QStringLiteral("MARCHAR PASE 2"));
    day.report["marchCourse"] = secondCourseLine(probeAccount(store, orderId)).sent == 1 && marchPrinted;
    // Paid so that this meal is among the day's documents when the closing check counts them.
    payPending(store, orderId, QStringLiteral("native-meal"));
}

void invitationCheck(ProbeDay& day) {
    PriceReduction invitation;
    invitation.orderId = openProbeAccount(day.store, day.fixtures.productId);
    invitation.reason = QStringLiteral("Invitación ficticia");
    invitation.operationId = QStringLiteral("native-invite");
    // No payment follows. The document has to come from reducePrice itself, with a total of zero
    // and the amount given away in its snapshot.
    invitation.invitation = true;
    LineAttributeOperations(day.store).reducePrice(invitation);
    bool invited = false;
    for (const Receipt& receipt : day.store.receipts())
        invited = invited || (receipt.total == 0 && centsOf(receipt.snapshot, "invitations") > 0);
    day.report["invitationDocument"] = invited;
}

// The time clock takes its moment from the store's clock, so each clocking sets it first.
QCoro::Task<void> timeClockCheck(ProbeDay& day) {
    struct Clocking {
        const char* kind;
        const char* eventId;
        QDateTime at;
    };
    const QDate workday(2026, 10, 6);
    const std::array<Clocking, 2> clockings{{{"in", "native-clock-in", QDateTime(workday, QTime(9, 0))},
                                             {"out", "native-clock-out", QDateTime(workday, QTime(15, 0))}}};
    // Kept so that the store gets its own clock back, also when a clocking fails. Otherwise the
    // later closing would run at the fixed time of the last clocking.
    const Clock storeClock = day.store.timeSource();
    std::exception_ptr failure;
    try {
        for (const Clocking& clocking : clockings) {
            // Copied and captured by value, because the store holds on to the function after this
            // pass of the loop is over.
            const QDateTime at = clocking.at;
            day.store.setTimeSource([at] { return at; });
            co_await StaffOperations(day.store).clock(day.fixtures.ownerId, selfTestOwnerPin,
                                                      QString::fromLatin1(clocking.kind),
                                                      QString::fromLatin1(clocking.eventId), at);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    day.store.setTimeSource(storeClock);
    if (failure)
        std::rethrow_exception(failure);
    // Covers the whole month around the workday, so both events fall inside it and there must be
    // no others.
    const QList<TimeEvent> records = StaffOperations(day.store).timeRecords(
        QDateTime(QDate(2026, 10, 1), QTime(0, 0)), QDateTime(QDate(2026, 11, 1), QTime(0, 0)));
    day.report["timeClock"] = records.size() == 2;
}

// Steps 17 to 21: X and Z, the closed day, the file's integrity, the copy and the period report.
void closingChecks(ProbeDay& day) {
    PosStore& store = day.store;
    CashOperations cash(store);
    // Taken before the day is closed, while the documents are still in the open day.
    const Json x = cash.xReport();
    const qint64 expected = cash.expectedCash();
    // The counted cash equals the expected cash, so the Z must show a difference of 0.
    const Json z = cash.closeDay({{1, expected}}, QStringLiteral("native-z"));
    // The 5 depends on what the earlier groups sold, so another sale there changes it. The number
    // is the first of its series, which means that no day may have been closed in this store
    // before.
    day.report["cashReports"] =
        x.value("documents", Json()) == Json(5) && z.value("number", Json()) == Json("Z-000001") &&
        z.value("difference", Json()) == Json(0) && z.value("expected", Json()) == Json(expected);

    SelfTestQueries queries(store);
    // Tried after the Z exists, since there must be a closure to renumber. The change has to be
    // refused, and false stands unless it is.
    day.report["closedRecordsImmutable"] = false;
    if (!queries.tryRenumberDayClosures(QStringLiteral("invalid")))
        day.report["closedRecordsImmutable"] = true;
    day.report["sqliteIntegrity"] = queries.integrityCheck() == QStringList{QStringLiteral("ok")};

    store.backup(QDir(day.folder).filePath(QStringLiteral("backup.sqlite")));
    // Reached when backup() returns without an exception; after a failed copy this entry is
    // absent, not false.
    day.report["verifiedBackup"] = true;

    // The report is asked for the day printed on the Z, not for today, so a run across midnight
    // still compares the same day.
    const Json dateText = z.value("date", Json());
    const QDate date =
        dateText.is_string()
            ? QDate::fromString(QString::fromStdString(dateText.get<std::string>()), Qt::ISODate)
            : QDate();
    if (!date.isValid())
        throw SelfTestFailure("the Z report has no readable date");
    const Json period = Reporting(store).serviceReport(date, date);
    const Json totals = period.value("totals", Json::object());
    // Sales after refunds and invitations must exist in the Z and equal the period totals, and
    // nothing may be left unattributed.
    day.report["reportMatchesZ"] = sameMember(z, totals, "salesAfterRefunds") &&
                                   sameMember(z, totals, "invitations") &&
                                   period.value("unattributed", Json()) == Json(0);
}

} // namespace

// The host is taken by value, so the coroutine has its own copy while it is suspended.
QCoro::Task<void> probeDaySmoke(SelfTestRun& run, QString webHost) {
    if (!run.probe)
        throw SelfTestFailure("the probe store is not open");
    ProbeDay day{*run.probe, run.report, run.fixtures, run.folder};
    // Comes first because it signs in the owner and fills the fixtures that the sales, stock and
    // course groups read.
    co_await setUpProbe(day);
    co_await automaticStartCheck(day);

    SelfTestQueries queries(day.store);
    // Either sign counts as linked: the flag of the session or a stored establishment. A store
    // that has just been set up must show neither.
    const bool linked = day.store.session().onlineLinked ||
                        !day.store.setting(QStringLiteral("platform.establishmentId")).isEmpty();
    // Checked after set-up and the server start, so it also proves that neither of them put
    // anything in the platform queue.
    day.report["platformAdditiveSchema"] = queries.schemaVersion() == schema::currentVersion &&
                                           queries.rowCount(SelfTestTable::PlatformQueue) == 0 && !linked;
    co_await identityCheck(day);
    day.report["platformQrPinned"] = pairingLinkPinned(webHost);

    co_await saleChecks(day);
    stockChecks(day);
    courseChecks(day);
    invitationCheck(day);
    co_await timeClockCheck(day);
    // Has to stay last: it closes the day on which all the groups above have sold.
    closingChecks(day);
}

} // namespace norvan
