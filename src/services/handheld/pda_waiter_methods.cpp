// A signed-in waiter handheld's reads and its notes, favourites and push registration.
#include "data/catalogue/catalogue_arrangement.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/personal_service.h"
#include "data/catalogue/stock_recipes.h"
#include "data/handheld/kitchen_operations.h"
#include "data/notes/service_messages.h"
#include "data/sale/payment_operations.h"
#include "data/store/tariff_rules.h"
#include "services/handheld/handheld_projection.h"
#include "services/handheld/pda_device_session.h"
#include "services/handheld/pda_server.h"

namespace norvan {

namespace {

// Starts from an explicit array, so an empty list is written as `[]` and not as null.
Json jsonList(const QList<Json>& items) {
    Json list = Json::array();
    for (const Json& item : items)
        list.push_back(item);
    return list;
}

// Missing row: every method; an empty value: none; then only the methods a handheld can take.
Json handheldPaymentMethods(PosStore& store) {
    static const QStringList known = {QStringLiteral("cash"), QStringLiteral("card"),
                                      QStringLiteral("bizum")};
    Json methods = Json::array();
    // Keeps the order of the enabled methods and drops the unknown ones: cash, voucher, bizum
    // becomes `["cash","bizum"]`.
    for (const QString& method : PaymentOperations(store).enabledMethods())
        if (known.contains(method))
            methods.push_back(method.toStdString());
    return methods;
}

// Appends `"name":value` to the text of an object under way ("{" so far for the first member).
void addMember(std::string& object, const char* name, const std::string& value) {
    // An object with no member yet is just "{", of size 1, so the first member gets no comma and
    // every later one does.
    if (object.size() > 1)
        object += ',';
    // Nothing is escaped here: the name must be plain text without quotes or backslashes, and the
    // value must already be valid JSON.
    object += '"';
    object += name;
    object += "\":";
    object += value;
}

// Written as text around the kept projections: the catalogue is most of the answer.
QCoro::Task<std::string> waiterSnapshot(PdaCall call) {
    // Nothing in this method awaits, so the revision, products, orders and rights are read in one
    // stretch. A `co_await` among these reads would let other work change the store between them,
    // and the answer could mix two states.
    PosStore& store = call.session->store();
    CatalogueOperations catalogue(store);
    const qint64 catalogueRevision = catalogue.catalogueRevision();
    const AvailabilityMap availability = StockRecipes(store).saleAvailability();
    const QHash<QString, qint64> best = catalogue.bestSellers();
    QList<Product> products = catalogue.products();
    const CatalogueArrangement arrangement(store);
    // These projections are shared with the other handhelds, so whatever depends on the employee
    // or device has to be written outside them, as `canPay` is below.
    HandheldProjectionCache& kept = call.server->projections();
    // The callback does the real ordering. The sort mode and best sellers are handed over beside
    // the revision because the order depends on them too, not on the catalogue alone.
    kept.sortProducts(products, catalogueRevision, arrangement.saleSortMode(), best,
                      [&](QList<Product>& read) { arrangement.sortSaleProducts(read, best); });
    QStringList tariffIds;
    for (const Json& tariff : catalogue.configurations(QStringLiteral("tariff")))
        tariffIds.append(toQString(tariff.value("id", std::string())));
    const Json paymentMethods = handheldPaymentMethods(store);

    Json rooms = Json::array();
    for (const Room& room : store.rooms())
        rooms.push_back(room.toLayoutJson());
    Json tables = Json::array();
    for (const DiningTable& table : store.tables())
        tables.push_back(table.toLayoutJson());
    Json families = Json::array();
    for (const Family& family : catalogue.families())
        families.push_back(
            {{"id", family.id.toStdString()}, {"name", family.name.toStdString()}, {"color", family.color}});
    // One list serves both the projection and `keepOnly` below, so the accounts kept are exactly
    // those of the orders in this answer.
    const QList<TabOrder> openOrders = store.openOrders();
    // `account` gives finished JSON text, so the array is joined by hand with the same size test
    // as in `addMember`: no orders gives `[]`, two give `[a,b]`.
    std::string orders = "[";
    for (const TabOrder& order : openOrders) {
        if (orders.size() > 1)
            orders += ',';
        orders += kept.account(order);
    }
    orders += ']';
    // Holds `catalogue` by reference, so it may be called only while this method runs and must not
    // be stored by whoever receives it.
    const HandheldProjection::PriceOf price = [&catalogue](const Product& product, const QString& tariff,
                                                           const std::optional<QString>& format) {
        return catalogue.cataloguePrice(product, tariff, format);
    };
    const TariffRuleMap& rules = TariffRules(store).loadedTariffRules();
    const std::string projected =
        kept.products(products, catalogueRevision, tariffIds, rules, availability, price);
    kept.keepOnly(openOrders);

    const Json features =
        Json::array({"accounts", "notes", "pay", "remove", "lineQuantity", "personalService"});
    std::string data = "{";
    // Room for the two large parts plus 4096 bytes for the rest, to spare repeated copying as the
    // text grows. It is an estimate and not a limit: a longer answer still fits.
    data.reserve(projected.size() + orders.size() + 4096);
    addMember(data, "features", features.dump());
    // Rights are asked of the session's store for each answer, so they follow whoever is signed in
    // on this handheld.
    addMember(data, "canVoidSent", Json(store.can(QString::fromLatin1(permission::voidSent))).dump());
    addMember(data, "canPay", Json(store.can(QString::fromLatin1(permission::pdaPay))).dump());
    addMember(data, "personal",
              HandheldProjection::personal(PersonalService(store).personalService()).dump());
    addMember(data, "paymentMethods", paymentMethods.dump());
    addMember(
        data, "legend",
        Json(store.session().inTraining() ? "FORMACIÓN · DATOS FICTICIOS" : "Fiscal no conectado").dump());
    addMember(data, "rooms", rooms.dump());
    addMember(data, "tables", tables.dump());
    addMember(data, "families", families.dump());
    addMember(data, "orders", orders);
    addMember(data, "products", projected);
    addMember(data, "modifiers", jsonList(catalogue.configurations(QStringLiteral("modifier"))).dump());
    data += '}';
    co_return data;
}

// Answers a handheld that asks repeatedly: everything is gathered afresh each time, then cut down
// by what the handheld says it already has.
QCoro::Task<Json> waiterKitchenAlerts(PdaCall call) {
    PosStore& store = call.session->store();
    Json result = {{"alerts", jsonList(KitchenOperations(store).kitchenAlerts())},
                   {"notes", ServiceMessages(store).serviceMessages(std::nullopt, call.device)},
                   {"push", ServiceMessages(store).servicePushStatus(call.device)},
                   {"availability", HandheldProjection::availability(StockRecipes(store).saleAvailability())},
                   {"personal", HandheldProjection::personal(PersonalService(store).personalService())},
                   {"onlineLinked", store.session().onlineLinked}};
    // Only the three parts named here may be left out against `have`; alerts, push status and
    // `onlineLinked` are not on the list. A request without `have` passes null.
    co_return HandheldProjection::onlyChanged(std::move(result), call.args.value("have", Json()),
                                              {"notes", "availability", "personal"});
}

QCoro::Task<Json> waiterRegisterPush(PdaCall call) {
    const bool enabled = pda_args::flag(call.args, "enabled");
    // The binding and token default to empty, so a request that turns push off can omit both.
    const QString binding = pda_args::text(call.args, "binding", 80, QString());
    const QString token = pda_args::text(call.args, "fcmToken", 4096, QString());
    const QString operation = pda_operation::waiter(call, call.args);
    ServiceMessages(call.session->store())
        .registerServicePush(call.device, binding, enabled, operation, token);
    co_return Json{{"saved", true}};
}

QCoro::Task<Json> waiterPersonalFavorite(PdaCall call) {
    const QString product = pda_args::text(call.args, "product", 80);
    const bool favorite = pda_args::flag(call.args, "favorite");
    const QString operation = pda_operation::waiter(call, call.args);
    PersonalService personal(call.session->store());
    personal.setPersonalFavorite(product, favorite, operation);
    // Read again after the write, so the handheld gets the resulting state and needs no second
    // request.
    co_return HandheldProjection::personal(personal.personalService());
}

// Every note method ends alike, "messages" too: the terminal hears of it and the handheld gets its
// inbox.
QCoro::Task<Json> waiterNotes(PdaCall call, QString method) {
    PosStore& store = call.session->store();
    // The operation id is passed as a function, so it is worked out only if the note method calls
    // for it. The lambda borrows `call`, which lives in this coroutine until it ends.
    writeServiceNote(
        store, method, call.args, [&call] { return pda_operation::waiter(call, call.args); }, std::nullopt);
    // Runs only after the note call has returned; if that throws, the terminal is not notified.
    notifyPdaChanged(call);
    co_return ServiceMessages(store).serviceMessages(std::nullopt, call.device);
}

// Keeps the bare pointer, not a copy of the name, and reads it at each call: pass only string
// literals, which outlive the handler.
PdaHandler waiterNoteMethod(const char* method) {
    return [method](PdaCall call) { return waiterNotes(std::move(call), QString::fromLatin1(method)); };
}

// `saved` is sent only when the acknowledgement returned without throwing; a failure leaves as an
// exception instead.
QCoro::Task<Json> waiterKitchenAcknowledge(PdaCall call) {
    const QString ticket = pda_args::text(call.args, "ticket", 80);
    const QString operation = pda_operation::waiter(call, call.args);
    KitchenOperations(call.session->store()).acknowledgeKitchenAlert(ticket, operation);
    co_return Json{{"saved", true}};
}

} // namespace

void addPdaWaiterMethods(PdaMethods& methods) {
    // The snapshot goes in its own table because it yields finished text, while the handlers below
    // yield a JSON tree. A handler that changes its return type has to change table too.
    methods.waiterText.insert(QStringLiteral("snapshot"), waiterSnapshot);
    addPdaMethods(methods.waiter, {{"kitchenAlerts", waiterKitchenAlerts},
                                   {"registerPush", waiterRegisterPush},
                                   {"personalFavorite", waiterPersonalFavorite},
                                   {"messages", waiterNoteMethod("messages")},
                                   {"sendMessage", waiterNoteMethod("sendMessage")},
                                   {"readMessage", waiterNoteMethod("readMessage")},
                                   {"messageTemplates", waiterNoteMethod("messageTemplates")},
                                   {"hideMessages", waiterNoteMethod("hideMessages")},
                                   {"kitchenAcknowledge", waiterKitchenAcknowledge}});
}

} // namespace norvan
