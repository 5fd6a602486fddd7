/*
 * Runs four scenarios one after another, each on its own new store: service at the bar without the
 * kitchen, cash counts between two closings, timed rounds on a ticket, and a sealed demo. Each
 * scenario sets up its store and signs in the only employee before it does anything else. The
 * checks count table rows and compare totals from a known start, which works only because no
 * scenario shares a database with another. Where an operation is repeated under one id, the
 * figures are chosen so that a second effect would show.
 */
#include "services/self_test/local_service_smoke.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/documents/document_operations.h"
#include "data/handheld/pda_operations.h"
#include "data/sale/floor_operations.h"
#include "data/sale/free_item_operations.h"
#include "data/sale/line_operations.h"
#include "data/sale/note_operations.h"
#include "data/sale/payment_operations.h"
#include "data/sale/quantity_operations.h"
#include "data/sale/sale_report_operations.h"
#include "data/sale/send_operations.h"
#include "data/self_test/self_test_queries.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/training/training_operations.h"
#include "domain/date_text.h"
#include "domain/json_fields.h"
#include "domain/labels.h"
#include "domain/ticket_design.h"
#include "services/printing/ticket_layout.h"

#include <QDir>
#include <cstring>
#include <functional>

namespace norvan {

namespace {

const QString kBarName = QStringLiteral("Bar ficticio");
const QString kCountPin = QStringLiteral("907183");
const QString kNote = QStringLiteral("Nota ficticia");
// The handheld that adds to the bar account; its operation ids carry it.
const QString kHandheldDevice = QStringLiteral("comandero-barra-ficticio");

// The owner of a new store, signed in with the PIN.
QCoro::Task<Employee> setUpStore(PosStore& store, QString business, QString owner, QString pin,
                                 bool examples) {
    co_await store.setup(business, owner, pin, examples);
    const QList<Employee> staff = StaffOperations(store).employees();
    // The sign-in below takes the first employee as the owner, which is certain only when there is
    // exactly one.
    if (staff.size() != 1)
        throw SelfTestFailure("the new store does not have exactly one employee");
    co_return co_await store.login(staff.first().id, pin);
}

Product firstProduct(PosStore& store) {
    const QList<Product> products = CatalogueOperations(store).products();
    if (products.isEmpty())
        throw SelfTestFailure("the catalogue has no product");
    return products.first();
}

TabOrder accountOf(PosStore& store, const QString& orderId) {
    // Read anew on each call, so a copy taken earlier keeps the older state for comparison.
    std::optional<TabOrder> account = store.order(orderId);
    if (!account)
        throw SelfTestFailure("the account is missing");
    return std::move(*account);
}

QString onlyLineOf(const TabOrder& account) {
    // Callers count on equal units sharing one line; a second line would make the choice
    // ambiguous, so it ends the run.
    if (account.lines.size() != 1)
        throw SelfTestFailure("the account does not have exactly one line");
    return account.lines.first().id;
}

QString openLocalAccount(PosStore& store, const Product& product, qint64 quantity) {
    PosStore::OpenOrderRequest request;
    request.firstProductId = product.id;
    request.quantity = quantity;
    // Marks the units as served at the bar, which is what keeps them away from the kitchen in the
    // checks below.
    request.servedLocally = true;
    return store.openOrder(request);
}

// Whether the work was refused with a PosException itself; any other failure goes on.
bool refusedPlainly(const std::function<void()>& work) {
    try {
        work();
    } catch (const PosException& refusal) {
        // A derived refusal is caught here too, so its own type name is compared and a different
        // kind is thrown on unchanged.
        if (std::strcmp(refusal.typeName(), "PosException") != 0)
            throw;
        return true;
    }
    return false;
}

qint64 rowsOf(PosStore& store, SelfTestTable table) {
    return SelfTestQueries(store).rowCount(table);
}

// -1 when the key holds no whole number.
qint64 numberIn(const Json& object, const char* key) {
    const Json* value = jsonField(object, key);
    // A missing key, a text or a fraction all give -1, so a check against 0 cannot pass on absent
    // data.
    return value && value->is_number_integer() ? value->get<qint64>() : -1;
}

// Closed on every way out, as the scenario's own store.
QCoro::Task<void> handheldAddition(PosStore& terminal, const Employee& owner, const QString& orderId,
                                   const Product& product, qint64& sentUnits) {
    // Paired before the session is used, because the operation ids below carry this device.
    PdaOperations(terminal).pairPda(kHandheldDevice, QStringLiteral("Comandero ficticio de barra"));
    // For owner id "7" the add is sent as "pda:comandero-barra-ficticio:7:mobile-add".
    const QString prefix =
        QStringLiteral("pda:") + kHandheldDevice + QLatin1Char(':') + owner.id + QLatin1Char(':');
    std::unique_ptr<PosStore> handheld = PdaOperations::pdaSession(terminal);
    std::exception_ptr failure;
    try {
        co_await PdaOperations(*handheld).loginPda(owner.id, selfTestOwnerPin);
        CatalogueOperations(*handheld).addConfiguredProduct(orderId, product.id, {},
                                                            prefix + QStringLiteral("mobile-add"));
        SendOperations send(*handheld);
        // Only the first answer is kept. The repeat under the same id must cause no second print
        // job, which the caller checks by counting rows.
        sentUnits = send.sendOrder(orderId, prefix + QStringLiteral("mobile-send"));
        send.sendOrder(orderId, prefix + QStringLiteral("mobile-send"));
    } catch (...) {
        // Kept so that the handheld is closed before the failure goes on to the caller.
        failure = std::current_exception();
    }
    handheld->close();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> localPreparation(PosStore& store, SelfTestReport& report) {
    const Employee owner =
        co_await setUpStore(store, kBarName, QStringLiteral("Nerea"), selfTestOwnerPin, true);
    CashOperations(store).openShift(0);
    const Product product = firstProduct(store);
    const qint64 price = product.price(Tariff::barra);
    CatalogueOperations catalogue(store);
    ProductChoices local;
    local.servedLocally = true;

    const QString first = openLocalAccount(store, product, 1);
    // One unit from the opening and one from the add make the quantity of 2 expected below; an add
    // applied twice would make 3.
    for (int repeat = 0; repeat < 2; ++repeat)
        catalogue.addConfiguredProduct(first, product.id, local, QStringLiteral("local-add"));
    // Copied before the round is finished and the note is set; its total is also the base for the
    // handheld check.
    const TabOrder seen = accountOf(store, first);
    FloorOperations(store).finishLocalRound(first, QStringLiteral("leave-local"));
    LineOperations(store).changeLineNote(first, onlyLineOf(seen), kNote);
    // Units served locally are neither waiting to be sent nor counted as sent, and no print job
    // may exist even after the round is finished and the note changed.
    report["terminalServedWithoutKitchen"] =
        seen.unsent() == 0 && seen.lines.size() == 1 && seen.lines.first().quantity == 2 &&
        seen.lines.first().kitchenSent() == 0 && rowsOf(store, SelfTestTable::PrintJobs) == 0;

    qint64 sentUnits = 0;
    co_await handheldAddition(store, owner, first, product, sentUnits);
    // The handheld adds one unit without the local mark, so exactly that one is sent: one print
    // job after two sends, and a total higher by one price. The two local units must not follow
    // it.
    report["mobileKitchenStillExplicit"] = sentUnits == 1 && rowsOf(store, SelfTestTable::PrintJobs) == 1 &&
                                           accountOf(store, first).total() == seen.total() + price;

    const QString second = openLocalAccount(store, product, 2);
    const QString linked = onlyLineOf(accountOf(store, second));
    FreeItem extra;
    extra.orderId = second;
    extra.name = QStringLiteral("Extra ficticio");
    extra.cents = 100;
    extra.vat = product.vat;
    extra.operationId = QStringLiteral("quantity-extra");
    // Ties the extra to the product line, so a change in that line's quantity must carry over to
    // it.
    extra.parentLineId = linked;
    extra.quantity = 2;
    extra.servedLocally = true;
    FreeItemOperations(store).addFreeItem(extra);
    QuantityOperations quantities(store);
    // Both lines start at 2. One step down leaves 1 and 1: with a price of 150 the total goes from
    // 500 to 250. A repeat that counted would take the product line below 1.
    for (int repeat = 0; repeat < 2; ++repeat)
        quantities.changeLineQuantity({.orderId = second,
                                       .lineId = linked,
                                       .delta = -1,
                                       .operationId = QStringLiteral("quantity-once")});
    const TabOrder lowered = accountOf(store, second);
    const bool everyLineOne = std::all_of(lowered.lines.cbegin(), lowered.lines.cend(),
                                          [](const OrderLine& line) { return line.quantity == 1; });
    report["linkedQuantityIdempotent"] =
        lowered.lines.size() == 2 && everyLineOne && lowered.total() == price + 100;

    // An advance of one cent is enough to make the next reduction forbidden.
    PaymentOperations(store).pay(second, QStringLiteral("quantity-advance"), 1, 0, 1, 0, {}, false);
    const bool refused = refusedPlainly([&] {
        quantities.changeLineQuantity({.orderId = second,
                                       .lineId = linked,
                                       .delta = -1,
                                       .operationId = QStringLiteral("quantity-reject")});
    });
    const TabOrder afterAdvance = accountOf(store, second);
    // The refusal must leave both lines and the total as they were; a product line lowered without
    // its extra would show here.
    report["linkedQuantityAtomic"] =
        refused && afterAdvance.total() == lowered.total() && afterAdvance.lines.size() == 2;

    const QString third = openLocalAccount(store, product, 2);
    // Sets the quantity to 3 outright, where the earlier calls passed a difference. The added unit
    // must also stay local, so nothing is left unsent and the line is not split.
    SaleReportOperations(store).setLineQuantity(third, onlyLineOf(accountOf(store, third)), 3,
                                                QStringLiteral("quantity-cant"), true);
    const TabOrder set = accountOf(store, third);
    report["localCantWithoutKitchen"] =
        set.unsent() == 0 && set.lines.size() == 1 && set.lines.first().quantity == 3;
}

QCoro::Task<void> cashNotes(PosStore& store, SelfTestReport& report) {
    co_await setUpStore(store, QStringLiteral("Caja ficticia"), QStringLiteral("Olmo"), kCountPin, true);
    CashOperations cash(store);
    cash.openShift(5000, QStringLiteral("initial"));
    const Product product = firstProduct(store);

    const QString orderId = openLocalAccount(store, product, 2);
    UnitNote note;
    note.orderId = orderId;
    note.lineId = onlyLineOf(accountOf(store, orderId));
    // Only one of the two units gets the note, so the check looks for it on any line instead of a
    // fixed one.
    note.units = 1;
    note.note = kNote;
    note.operationId = QStringLiteral("local-note");
    NoteOperations(store).noteUnits(note);
    const TabOrder noted = accountOf(store, orderId);
    const bool noteKept = std::any_of(noted.lines.cbegin(), noted.lines.cend(),
                                      [](const OrderLine& line) { return line.note == kNote; });
    report["quickNoteLocalNoKitchen"] = rowsOf(store, SelfTestTable::PrintJobs) == 0 && noteKept;

    // Taken before the payment, since nothing is pending afterwards, and used below to work out
    // the cash in the drawer.
    const qint64 sale = noted.pending();
    PaymentOperations(store).pay(orderId, QStringLiteral("cash-sale"), sale, 0, sale, 0, {}, false);
    CloseDayOptions deferred;
    // The opening 5000 plus the cash sale is exactly what should be there, so the closing must
    // show a difference of 0.
    deferred.countedTotal = sale + 5000;
    deferred.deferNextOpening = true;
    const Json firstZ = cash.closeDay({}, QStringLiteral("first-z"), deferred);
    // The stored closings as text, taken before the next opening so that any later edit of the
    // first one would show.
    const std::string closures = SelfTestQueries(store).tableRows(SelfTestTable::DayClosures).dump();

    const Json proposal = cash.cashOpeningProposal();
    const QString previous = QString::fromStdString(proposal.value("previousId", std::string()));
    // The first closing left the sale plus 5000, and the new shift opens with 4000, so the sale
    // plus 1000 has gone out. With a sale of 300 that is 1300, and it must be booked as a single
    // cash move although the opening is requested twice.
    for (int repeat = 0; repeat < 2; ++repeat)
        cash.openShift(4000, QStringLiteral("next-opening"), previous);
    const Json x = cash.xReport();
    // No gross sales may appear, because the only sale belongs to the closed day.
    report["openingCashAdjustmentOnce"] =
        cash.expectedCash() == 4000 && rowsOf(store, SelfTestTable::CashMoves) == 1 &&
        numberIn(x, "grossSales") == 0 && numberIn(x, "cashWithdrawals") == sale + 1000;
    report["previousZUnchangedAfterOpening"] =
        SelfTestQueries(store).tableRows(SelfTestTable::DayClosures).dump() == closures &&
        numberIn(firstZ, "difference") == 0;

    // Nothing is sold in the second shift, so its opening amount is also the right count. The
    // other closing options carry over from the first closing.
    deferred.countedTotal = 4000;
    const Json secondZ = cash.closeDay({}, QStringLiteral("next-z"), deferred);
    // The count is stored as text that itself holds JSON, so it is parsed once more before its
    // method is read.
    const Json count = parseJson(jsonTextOrEmpty(secondZ, "denominations"));
    report["simpleCashCountReconciles"] = numberIn(secondZ, "difference") == 0 && count.is_object() &&
                                          count.value("method", Json()) == Json("total");
}

QCoro::Task<void> barRounds(PosStore& store, SelfTestReport& report) {
    const QString ownerName = QStringLiteral("Yago");
    co_await setUpStore(store, kBarName, ownerName, kCountPin, true);
    CashOperations(store).openShift(0);
    const Product product = firstProduct(store);
    const qint64 price = product.price(Tariff::barra);

    // Moves only when the run moves it; local, as the captions and tickets show it.
    const auto now = std::make_shared<QDateTime>(QDate(2026, 10, 11), QTime(13, 20, 5));
    // The store's clock holds its own share of the time value, so it stays valid for as long as
    // the store keeps it, and moving the value here moves the store's time too.
    store.setTimeSource([now] { return *now; });
    const QString orderId = openLocalAccount(store, product, 1);
    *now = now->addSecs(600);
    // The first round opened at 13:20:05 and is finished ten minutes later, at 13:30:05. The unit
    // added next belongs to the second round and takes that time.
    FloorOperations(store).finishLocalRound(orderId, QStringLiteral("first"));
    QuantityOperations(store).changeLineQuantity({.orderId = orderId,
                                                  .lineId = onlyLineOf(accountOf(store, orderId)),
                                                  .delta = 1,
                                                  .operationId = QStringLiteral("add-one"),
                                                  .servedLocally = true});

    const TabOrder account = accountOf(store, orderId);
    // The beginning is compared because more text may follow the time. Without details the caption
    // has to say that no time was recorded, not show an invented one.
    report["ongoingBarRoundVisible"] =
        orderRoundCaption(account.lines.last().details, 2)
            .startsWith(QStringLiteral("2ª ronda · en curso · 13:30:05")) &&
        orderRoundCaption(Json::object(), 2) ==
            QStringLiteral("2ª ronda · en curso · hora del pedido no registrada");

    // Two units at the bar price, one from each round, paid in full so that a receipt is issued.
    const std::optional<Receipt> receipt =
        PaymentOperations(store).pay(orderId, QStringLiteral("pay"), 2 * price, 0, 2 * price, 0, {}, false);
    if (!receipt)
        throw SelfTestFailure("the bar account was paid without a receipt");
    const Json lines = receipt->snapshot.value("lines", Json::array());
    const auto detailsOf = [](const Json& line) {
        const Json* details = jsonField(line, "details");
        // Lines without details give an empty object, from which the round number reads as -1 and
        // so cannot match.
        return details ? *details : Json::object();
    };
    // Stays false unless the receipt holds exactly two lines and a readable time. The first round
    // must keep its opening time of 13:20:05, not the time it was finished.
    bool timed = false;
    if (lines.is_array() && lines.size() == 2) {
        const Json firstRound = detailsOf(lines.front());
        const std::optional<QDateTime> started = parseLocalDateTime(jsonTextOrEmpty(firstRound, "roundAt"));
        timed =
            numberIn(firstRound, "round") == 1 && numberIn(detailsOf(lines.back()), "round") == 2 &&
            started &&
            started->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) == QLatin1String("2026-10-11 13:20:05");
    }
    report["barRoundsTimedWithoutKitchen"] = timed && rowsOf(store, SelfTestTable::PrintJobs) == 0;

    // Lays out the same receipt with the given options, so differences between the texts come from
    // the design alone.
    const auto laidOut = [&](bool roundTimes, bool waiter) {
        const Json design = normalizeTicketDesign(QStringLiteral("ticket"),
                                                  {{"showRoundTimes", roundTimes}, {"showWaiter", waiter}});
        return TicketLayout::plainText(TicketLayout::receipt(*receipt, design, false, *now));
    };
    // The two layouts have opposite settings, so each text shows one option switched on and the
    // other switched off.
    const QString withTimes = laidOut(true, false);
    const QString withWaiter = laidOut(false, true);
    report["ticketRoundTimesOptional"] =
        withTimes.contains(QStringLiteral("13:20:05")) && !withWaiter.contains(QStringLiteral("13:20:05"));
    report["ticketWaiterOptional"] =
        !withTimes.contains(ownerName) && withWaiter.contains(QStringLiteral("Le atendió: ") + ownerName);
}

QCoro::Task<void> sealedDemo(PosStore& store, SelfTestReport& report) {
    co_await setUpStore(store, QStringLiteral("Demo ficticia"), QStringLiteral("Iria"), kCountPin, false);
    TrainingOperations training(store);
    // Sealed before the attempts below, each of which would otherwise take the store out of
    // training or let it act outside.
    training.sealPublicDemo();
    const bool settingRefused =
        refusedPlainly([&] { store.setSetting(QStringLiteral("trainingMode"), QStringLiteral("false")); });
    const bool effectsRefused = refusedPlainly([&] { store.requireExternalEffects(); });
    // This call is not expected to throw. It may be ignored, but the session must still be in
    // training afterwards.
    store.setTrainingMode(false);
    // Besides both refusals, documents must stay in training mode and there must be no path back
    // to a normal store.
    report["publicDemoIsolated"] = settingRefused && effectsRefused && store.session().inTraining() &&
                                   DocumentOperations(store).documentMode() == QLatin1String("formacion") &&
                                   training.trainingReturnPath().isEmpty();
}

} // namespace

QCoro::Task<void> localServiceSmoke(SelfTestRun& run) {
    const QDir folder(run.folder);
    // Each scenario gets its own file name and is awaited before the next begins, so their results
    // reach the shared report in turn.
    co_await onNewSelfTestStore(folder.filePath(QStringLiteral("local-preparation.sqlite")), localPreparation,
                                run.report);
    co_await onNewSelfTestStore(folder.filePath(QStringLiteral("cash-notes.sqlite")), cashNotes, run.report);
    co_await onNewSelfTestStore(folder.filePath(QStringLiteral("bar-rounds.sqlite")), barRounds, run.report);
    co_await onNewSelfTestStore(folder.filePath(QStringLiteral("sealed-demo.sqlite")), sealedDemo,
                                run.report);
}

} // namespace norvan
