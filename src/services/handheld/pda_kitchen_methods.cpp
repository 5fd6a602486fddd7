// A kitchen screen's methods: its tickets, its notes and the sold-out marks of its dishes. They act
// on the terminal's store for the device; nobody signs in.
#include "data/catalogue/personal_service.h"
#include "data/handheld/kitchen_operations.h"
#include "data/handheld/kitchen_sold_out.h"
#include "data/notes/service_messages.h"
#include "services/handheld/handheld_projection.h"
#include "services/handheld/pda_device_session.h"
#include "services/handheld/pda_server.h"

namespace norvan {

namespace {

// The screen's first call: the business name comes from the store's settings, while the kind and
// the feature names are fixed here. A feature added to the methods below has to be listed here for
// the screen to learn of it.
QCoro::Task<Json> kitchenHello(PdaCall call) {
    co_return Json{{"business", call.server->store().setting(QStringLiteral("businessName")).toStdString()},
                   {"kind", "kitchen"},
                   {"features",
                    {"serviceMessages", "quickMessages", "kitchenProgress", "kitchenSoldOut", "notesSince"}}};
}

QCoro::Task<Json> kitchenSnapshot(PdaCall call) {
    PosStore& terminal = call.server->store();
    // The notes are joined to the snapshot before the comparison with `have`, which is null when
    // the call carries none; "notes" is the one part named to onlyChanged.
    Json data = KitchenOperations(terminal).kitchenSnapshot(call.device);
    data["notes"] = ServiceMessages(terminal).serviceMessages(call.device);
    co_return HandheldProjection::onlyChanged(std::move(data), call.args.value("have", Json()), {"notes"});
}

// Every note method ends alike, "kitchenMessages" too: the terminal hears of it and the screen
// gets its inbox.
QCoro::Task<Json> kitchenNotes(PdaCall call, QString method) {
    PosStore& terminal = call.server->store();
    // The operation is passed as a function, so it is worked out only if writeServiceNote asks for
    // it. Capturing `call` by reference holds because the parameter lives in this coroutine's
    // frame.
    writeServiceNote(
        terminal, method, call.args, [&call] { return pda_operation::kitchenNote(call, call.args); },
        call.device);
    notifyPdaChanged(call);
    co_return ServiceMessages(terminal).serviceMessages(call.device);
}

// Turns a table name into the note method it stands for: "kitchenSendMessage" runs kitchenNotes
// with "sendMessage". The handler keeps only the pointer, so `method` must outlive it, as a string
// literal does.
PdaHandler kitchenNoteMethod(const char* method) {
    return [method](PdaCall call) { return kitchenNotes(std::move(call), QString::fromLatin1(method)); };
}

QCoro::Task<Json> kitchenProducts(PdaCall call) {
    const QString destination = pda_args::text(call.args, "destination", 80, QString());
    co_return KitchenSoldOut(call.server->store()).kitchenProducts(call.device, destination);
}

QCoro::Task<Json> kitchenSoldOut(PdaCall call) {
    // The arguments are all read before the store is touched, so a call with a malformed one fails
    // without marking anything.
    const bool soldOut = pda_args::flag(call.args, "soldOut");
    const QString operation = pda_operation::kitchenMark(call.args);
    const QString destination = pda_args::text(call.args, "destination", 80, QString());
    const QString product = pda_args::text(call.args, "product", 80);
    KitchenSoldOut marks(call.server->store());
    const KitchenSoldOutChange change =
        marks.kitchenSetSoldOut(call.device, product, destination, operation, soldOut);
    notifyPdaChanged(call);
    // Repeating a mark that already stands gives `changed` false, and the short circuit then sends
    // no notices and reports `announced` as true. It is false only when the mark changed and a
    // notice failed.
    const bool announced =
        !change.changed ||
        announceSoldOut(call, (soldOut ? QStringLiteral("AGOTADO · ") : QStringLiteral("VUELVE A HABER · ")) +
                                  change.name);
    // Read after the change, so the screen gets the list with its own mark in it.
    Json data = marks.kitchenProducts(call.device, destination);
    data["changed"] = change.changed;
    data["announced"] = announced;
    co_return data;
}

QCoro::Task<Json> kitchenReady(PdaCall call) {
    const bool notify = pda_args::flag(call.args, "notify");
    const QString ticket = pda_args::text(call.args, "ticket", 80);
    const QString operation = pda_operation::kitchenMark(call.args);
    KitchenOperations(call.server->store()).markKitchenReady(call.device, ticket, notify, operation);
    notifyPdaChanged(call);
    co_return Json{{"saved", true}};
}

// Uses the same store call as kitchenItemReady, with nothing in the places of expected count, item
// and units, so the mark concerns the ticket and no single item.
QCoro::Task<Json> kitchenPreparing(PdaCall call) {
    const QString ticket = pda_args::text(call.args, "ticket", 80);
    const QString operation = pda_operation::kitchenMark(call.args);
    KitchenOperations(call.server->store())
        .markKitchenProgress(call.device, ticket, std::nullopt, std::nullopt, operation, std::nullopt);
    notifyPdaChanged(call);
    co_return Json{{"saved", true}};
}

QCoro::Task<Json> kitchenItemReady(PdaCall call) {
    const QString ticket = pda_args::text(call.args, "ticket", 80);
    const QString operation = pda_operation::kitchenMark(call.args);
    const QString item = pda_args::text(call.args, "item", 80);
    // At least one unit must be named, while `expected` may be 0. Both are plain integers, and the
    // store call takes `expected` before the item and `units` last: swapping them would still
    // compile.
    const qint64 units = pda_args::integer(call.args, "units", 1, 9999);
    const qint64 expected = pda_args::integer(call.args, "expected", 0, 9999);
    KitchenOperations(call.server->store())
        .markKitchenProgress(call.device, ticket, expected, item, operation, units);
    notifyPdaChanged(call);
    co_return Json{{"saved", true}};
}

} // namespace

// Sends one note to "windows" and one to each signed-in employee: with two employees signed in
// that makes three. Each recipient gets an operation of its own, and the result is true only if
// none of the sends threw.
bool announceSoldOut(const PdaCall& call, const QString& text) {
    QStringList recipients = {QStringLiteral("windows")};
    for (const QString& employee : call.server->signedInEmployees())
        recipients.append(QStringLiteral("employee:") + employee);
    ServiceMessages notes(call.server->store());
    bool sent = true;
    for (const QString& recipient : recipients) {
        try {
            notes.sendServiceMessage(recipient, text,
                                     pda_operation::soldOutNotice(call, call.args, recipient), call.device);
        } catch (...) {
            // A note that could not go does not stop the others; the screen hears it as `announced`.
            sent = false;
        }
    }
    // Told even after a failure, since other notes may have been stored.
    notifyPdaChanged(call);
    return sent;
}

// The names are what a device sends as `method`; the server's dispatch() looks in this table, and
// in no other, when the device's record is of kind "kitchen".
void addPdaKitchenMethods(PdaMethods& methods) {
    addPdaMethods(methods.kitchen, {{"kitchenHello", kitchenHello},
                                    {"kitchenSnapshot", kitchenSnapshot},
                                    {"kitchenMessages", kitchenNoteMethod("messages")},
                                    {"kitchenSendMessage", kitchenNoteMethod("sendMessage")},
                                    {"kitchenReadMessage", kitchenNoteMethod("readMessage")},
                                    {"kitchenMessageTemplates", kitchenNoteMethod("messageTemplates")},
                                    {"kitchenHideMessages", kitchenNoteMethod("hideMessages")},
                                    {"kitchenProducts", kitchenProducts},
                                    {"kitchenSoldOut", kitchenSoldOut},
                                    {"kitchenReady", kitchenReady},
                                    {"kitchenPreparing", kitchenPreparing},
                                    {"kitchenItemReady", kitchenItemReady}});
}

} // namespace norvan
