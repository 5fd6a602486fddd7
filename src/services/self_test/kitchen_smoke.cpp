/*
 * Follows one account from the terminal to a paired kitchen screen and back as an alert, then
 * exchanges service notes with that screen. The ticket found after sending feeds the ready mark
 * and the alert check, and the first note feeds the acknowledgement. A digest of the receipts
 * taken before the ready mark is compared twice, since neither kitchen work nor notes may touch
 * documents. Needs a signed-in person and a catalogue with at least one product.
 */
#include "services/self_test/kitchen_smoke.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/handheld/kitchen_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/notes/service_messages.h"
#include "data/sale/line_operations.h"
#include "data/sale/send_operations.h"
#include "data/self_test/self_test_queries.h"
#include "data/store/pos_store.h"
#include "domain/canonical_json.h"

namespace norvan {

namespace {

// Pairing, snapshot, ready mark and note recipient must all name this same device.
const QString kKitchenDevice = QStringLiteral("cocina-autodiagnostico");

QString receiptsDigest(PosStore& store) {
    return platformDigest(SelfTestQueries(store).tableRows(SelfTestTable::Receipts));
}

} // namespace

QCoro::Task<void> kitchenSmoke(PosStore& store, SelfTestReport& report) {
    PdaOperations(store).pairPda(kKitchenDevice, QStringLiteral("Cocina ficticia"),
                                 QStringLiteral("kitchen"));
    const QList<Product> products = CatalogueOperations(store).products();
    if (products.isEmpty())
        throw SelfTestFailure("the catalogue has no product");
    PosStore::OpenOrderRequest request;
    request.label = QStringLiteral("Cocina ficticia");
    request.operationId = QStringLiteral("kitchen-smoke-open");
    const QString orderId = store.openOrder(request);
    LineOperations(store).addProduct(orderId, products.first().id);
    SendOperations(store).sendOrder(orderId, QStringLiteral("kitchen-smoke-send"));

    KitchenOperations kitchen(store);
    const Json tickets = kitchen.kitchenSnapshot(kKitchenDevice).value("tickets", Json::array());
    report["kitchenReceivesSentOrders"] = tickets.is_array() && !tickets.empty();
    // Later checks need a ticket, so the run ends here with the first result false and the other
    // keys unset.
    if (!tickets.is_array() || tickets.empty())
        co_return;

    const Json id = tickets.back().value("id", Json());
    // The id may be text or a number; a number 12 becomes "12", and text is taken without its JSON
    // quotes.
    const QString ticketId = QString::fromStdString(id.is_string() ? id.get<std::string>() : id.dump());
    const QString receiptsBefore = receiptsDigest(store);
    // Marked twice under one id, so the repeat has to be accepted without an exception.
    for (int repeat = 0; repeat < 2; ++repeat)
        kitchen.markKitchenReady(kKitchenDevice, ticketId, true, QStringLiteral("kitchen-smoke-ready"));
    bool alerted = false;
    // Compared as JSON text, so an alert carrying the ticket as a number would not match.
    for (const Json& alert : kitchen.kitchenAlerts())
        alerted = alerted || (alert.value("ticket", Json()) == Json(ticketId.toStdString()));
    report["kitchenReadyAndWaiterAlert"] = alerted;
    report["kitchenNeverChangesReceipts"] = receiptsDigest(store) == receiptsBefore;

    ServiceMessages messages(store);
    const QString text = QStringLiteral("Nota exclusivamente ficticia del autodiagnóstico");
    const QString recipient = QStringLiteral("kitchen:") + kKitchenDevice;
    const QString first = messages.sendServiceMessage(recipient, text, QStringLiteral("notes-smoke-one"));
    // The repeated id must return the first note's id.
    const QString again = messages.sendServiceMessage(recipient, text, QStringLiteral("notes-smoke-one"));
    report["serviceNotesIdempotent"] = first == again;

    const Json unreadBefore = messages.serviceMessages(kKitchenDevice).value("unread", Json());
    messages.acknowledgeServiceMessage(first, QStringLiteral("notes-smoke-read"), kKitchenDevice);
    const Json unreadAfter = messages.serviceMessages(kKitchenDevice).value("unread", Json());
    // One unread note, although it was sent twice, falls to none once read. The acknowledgement
    // must leave no journal entry under its prefix.
    report["serviceNotesNeverCollectOrCharge"] =
        unreadBefore == Json(1) && unreadAfter == Json(0) &&
        !SelfTestQueries(store).journalHasPrefix(QStringLiteral("kitchen-ack:")) &&
        receiptsDigest(store) == receiptsBefore;

    if (!store.session().actor)
        throw SelfTestFailure("nobody is signed in");
    // Sent from the kitchen to the signed-in employee, so that the push queue has something to
    // hold.
    messages.sendServiceMessage(QStringLiteral("employee:") + store.session().actor->id, text,
                                QStringLiteral("notes-smoke-push"), kKitchenDevice);
    Json pending = Json::array();
    for (const Json& entry : messages.pendingServicePush())
        pending.push_back(entry);
    // An empty queue would pass the text search trivially, so at least one entry is required.
    report["servicePushQueueExcludesText"] =
        !pending.empty() && !QString::fromStdString(pending.dump()).contains(text);
    co_return;
}

} // namespace norvan
