/*
 * Exercises commands sent to the till as JSON, on a newly made store, and writes named true or
 * false results into the report. remoteChecks sets the store up, sells one product and takes
 * digests of the receipt and line tables; later commands are judged against those digests.
 * Commands are built by remoteCommand on the configuration of that moment and go through
 * PlatformOperations. The order matters, because the row counts and digests are exact. A missing
 * precondition throws SelfTestFailure, while an unmet expectation only writes false.
 */
#include "services/self_test/remote_smoke.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/platform/platform_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/sale/payment_operations.h"
#include "data/self_test/self_test_queries.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/canonical_json.h"
#include "services/self_test/guided_update_smoke.h"
#include "services/self_test/kitchen_smoke.h"

#include <QTimeZone>

namespace norvan {

namespace {

// The link, the commands and their application all take these two ids, so they agree with each
// other.
const QString kEstablishment = QStringLiteral("bar-smoke");
const QString kTerminal = QStringLiteral("tpv-smoke");

std::string utf8(const QString& text) {
    return text.toStdString();
}

// One remote command built on a freshly read configuration.
Json remoteCommand(PosStore& store, const char* kind, Json patch, const char* id) {
    PlatformOperations platform(store);
    Json command = Json::object();
    command["id"] = id;
    command["kind"] = kind;
    command["establishmentId"] = utf8(kEstablishment);
    command["terminalId"] = utf8(kTerminal);
    // The hash ties the command to the configuration as it stands now. Build each command after
    // the previous one was applied, or it carries the hash of an older configuration.
    command["expectedHash"] = utf8(platformDigest(platform.platformConfiguration(kEstablishment)));
    command["requestedBy"] = "web-ficticio";
    command["reason"] = "Autodiagnóstico FICTICIO";
    command["patch"] = std::move(patch);
    return command;
}

// Applied as the online link does.
Json applyCommand(PosStore& store, const Json& command) {
    return PlatformOperations(store).applyPlatformCommand(command, kEstablishment, kTerminal);
}

// Builds and applies in one step, so the hash is read right before use. The catalogue check keeps
// its command instead, because it applies the same one twice.
Json applyRemote(PosStore& store, const char* kind, Json patch, const char* id) {
    return applyCommand(store, remoteCommand(store, kind, std::move(patch), id));
}

QCoro::Task<void> remoteChecks(PosStore& store, SelfTestReport& report) {
    co_await store.setup(QStringLiteral("Bar FICTICIO remoto"), QStringLiteral("Dueña Ficticia"),
                         selfTestOwnerPin, true);
    const QList<Employee> staff = StaffOperations(store).employees();
    // With exactly one employee, the first in the list must be the owner that setup created.
    if (staff.size() != 1)
        throw SelfTestFailure("the new store does not have exactly one employee");
    const QString owner = staff.first().id;
    co_await store.login(owner, selfTestOwnerPin);
    CashOperations(store).openShift(1000);

    const QList<Product> products = CatalogueOperations(store).products();
    if (products.isEmpty())
        throw SelfTestFailure("the catalogue has no product");
    // The same product is sold here and redefined by the catalogue command below, so that command
    // meets a product that already has history.
    const Product& product = products.first();
    PosStore::OpenOrderRequest request;
    request.label = QStringLiteral("Mesa FICTICIA");
    request.firstProductId = product.id;
    const QString orderId = store.openOrder(request);
    const std::optional<TabOrder> order = store.order(orderId);
    if (!order)
        throw SelfTestFailure("the account is missing");
    const qint64 total = order->total();
    PaymentOperations(store).pay(orderId, QStringLiteral("remote-smoke-pay"), total, 0, total);

    SelfTestQueries queries(store);
    // The baseline is taken after the sale and before the first command. Another sale before the
    // last comparison with it would change the digests and fail the history checks.
    const QString receipts = platformDigest(queries.tableRows(SelfTestTable::Receipts));
    const QString lines = platformDigest(queries.tableRows(SelfTestTable::Lines));
    PlatformOperations platform(store);
    platform.connectPlatform(kEstablishment, kTerminal, false);

    Json prices = Json::object();
    Json formatPrices = Json::object();
    // Gives every tariff the same new prices, 325 for the product and 450 for its format. value()
    // returns its own copy of the list, which the loop keeps alive after the configuration is
    // gone; without a "tariffs" key both price maps stay empty.
    for (const Json& tariff :
         platform.platformConfiguration(kEstablishment).value("tariffs", Json::array())) {
        const std::string tariffId = tariff.value("id", std::string());
        prices[tariffId] = 325;
        formatPrices[tariffId] = 450;
    }
    Json record = Json::object();
    record["id"] = utf8(product.id);
    record["name"] = utf8(product.name);
    record["code"] = utf8(product.code);
    record["family"] = utf8(product.family);
    record["vat"] = product.vat;
    record["active"] = 1;
    record["prices"] = prices;
    // The extra pair of braces around the format makes "formats" a list with one entry; without it
    // the pairs would form a single object.
    record["details"] = {{"allergens", {"Leche"}},
                         {"course", 2},
                         {"formats", {{{"id", "doble"}, {"name", "Doble"}, {"prices", formatPrices}}}}};
    const Json patch = {{"entity", "product"}, {"record", record}};
    // Kept in a variable so that the second application repeats the same id and the same
    // expectedHash.
    const Json catalogue = remoteCommand(store, "catalogueDefinitionV2", patch, "remote-smoke");
    const Json first = applyCommand(store, catalogue);
    // The digest is computed again from the returned configuration and compared with the hash
    // returned beside it. contains() has to come before the index, since reading a missing key of
    // a const object is not allowed.
    report["remoteCatalogueAtomic"] =
        first.value("state", Json()) == "applied" && first.contains("configuration") &&
        Json(utf8(platformDigest(first["configuration"]))) == first.value("configurationHash", Json());
    const Json second = applyCommand(store, catalogue);
    // The repeat must give the same answer and leave one stored command. The count of 1 holds only
    // while no other command has been applied to this store.
    report["remoteCatalogueIdempotent"] = platformDigest(second) == platformDigest(first) &&
                                          queries.rowCount(SelfTestTable::PlatformCommands) == 1;
    report["remoteCataloguePreservesHistory"] =
        platformDigest(queries.tableRows(SelfTestTable::Receipts)) == receipts &&
        platformDigest(queries.tableRows(SelfTestTable::Lines)) == lines;

    const QString waiter = QStringLiteral("lucia-ficticia");
    // The patch carries no PIN and leaves the waiter inactive. The colour exceeds 2147483647, so
    // it needs a 64-bit integer.
    const Json staffPatch = {{"id", utf8(waiter)},
                             {"name", "Lucía Ficticia"},
                             {"alias", "Lucía"},
                             {"color", 4281558693LL},
                             {"role", "waiter"},
                             {"active", 0},
                             {"permissions", {{"historyTotals", false}}}};
    const Json staffResult = applyRemote(store, "staffDefinitionV1", staffPatch, "staff-smoke");
    bool waiterActive = false;
    // Being listed by employees() is what counts as active here; the check below expects the new
    // waiter to be absent from the list.
    for (const Employee& employee : StaffOperations(store).employees())
        waiterActive = waiterActive || employee.id == waiter;
    report["remoteStaffPinStaysLocal"] = staffResult.value("state", Json()) == "applied" &&
                                         !platformCanonical(platform.platformConfiguration(kEstablishment))
                                              .contains(QStringLiteral("pinHash")) &&
                                         !waiterActive;

    // The time clock takes its moments from the store's clock.
    const Clock storeClock = store.timeSource();
    // Fixed UTC moments keep the result independent of the day of the run. The correction below
    // moves the entry from 08:00 to 08:30, still before the exit at 16:00.
    const QDateTime in(QDate(2026, 10, 14), QTime(8, 0), QTimeZone::utc());
    const QDateTime out(QDate(2026, 10, 14), QTime(16, 0), QTimeZone::utc());
    // A failure is held back until the store has its own clock again, then thrown on.
    std::exception_ptr clockFailure;
    try {
        store.setTimeSource([in] { return in; });
        co_await StaffOperations(store).clock(owner, selfTestOwnerPin, QStringLiteral("in"),
                                              QStringLiteral("smoke-in"), in);
        store.setTimeSource([out] { return out; });
        co_await StaffOperations(store).clock(owner, selfTestOwnerPin, QStringLiteral("out"),
                                              QStringLiteral("smoke-out"), out);
    } catch (...) {
        clockFailure = std::current_exception();
    }
    store.setTimeSource(storeClock);
    if (clockFailure)
        std::rethrow_exception(clockFailure);
    const Json timeResult = applyRemote(store, "timeCorrectionV1",
                                        {{"originalId", "smoke-in"},
                                         {"expectedEventId", "smoke-in"},
                                         {"kind", "in"},
                                         {"effectiveAt", "2026-10-14T08:30:00.000Z"}},
                                        "time-smoke");
    // One entry, one exit and one correction make 3 rows. A correction that overwrote the entry
    // would leave 2.
    report["remoteTimeAppendOnly"] =
        timeResult.value("state", Json()) == "applied" && queries.rowCount(SelfTestTable::TimeEvents) == 3;

    const Json designResult =
        applyRemote(store, "ticketDesignsV1",
                    {{"designs", {{"ticket", {{"width", 58}, {"showRoundTimes", true}}}}}}, "design-smoke");
    report["remoteDesignsPreserveDocuments"] =
        designResult.value("state", Json()) == "applied" &&
        TicketDesigns(store).ticketDesign(QStringLiteral("ticket")).value("width", Json()) == Json(58) &&
        platformDigest(queries.tableRows(SelfTestTable::Receipts)) == receipts;

    platform.queuePlatformLiveReport(kEstablishment);
    std::optional<Json> dayReport;
    for (const PlatformEvent& event : platform.pendingPlatformEvents(kEstablishment)) {
        if (event.kind == QLatin1String("dayReport")) {
            // Parsing without exceptions turns bad text into a discarded value, which is not an
            // object and so ends in the failure below.
            dayReport = Json::parse(event.payload.toStdString(), nullptr, false);
            break;
        }
    }
    if (!dayReport || !dayReport->is_object())
        throw SelfTestFailure("no provisional day report was queued");
    const Json x = CashOperations(store).xReport();
    // contains() is needed because both lookups fall back to null: a field missing from both
    // reports would otherwise compare as equal.
    report["webProvisionalMatchesX"] =
        dayReport->contains("salesAfterRefunds") &&
        dayReport->value("salesAfterRefunds", Json()) == x.value("salesAfterRefunds", Json(nullptr));

    // These run last on the same store, after the exact row counts above have been read.
    co_await guidedUpdateSmoke(store, report);
    co_await kitchenSmoke(store, report);
}

} // namespace

// The report is held by reference, so the caller must keep it alive until the task has finished.
QCoro::Task<void> remoteCatalogueSmoke(QString databasePath, SelfTestReport& report) {
    co_await onNewSelfTestStore(std::move(databasePath), remoteChecks, report);
}

} // namespace norvan
