/*
 * Runs a fixed series of checks on the probe store and puts a named entry in the report for each.
 * printingSmoke calls them in turn through small helpers that answer a bool, while a missing
 * precondition raises SelfTestFailure and ends the series. Helpers that sign in as somebody else
 * bring the owner back before they return, because the next check uses the same store and session.
 * SelfTestPrinter is the receiving end of the network check: a TCP server that gathers bytes while
 * the printing coroutine is suspended. Designs, tariffs and accounts saved along the way stay in
 * the probe.
 */
#include "services/self_test/printing_smoke.h"

#include "data/backups/upgrade_backups.h"
#include "data/backups/verified_backups.h"
#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/tariff_management.h"
#include "data/catalogue/tariff_rule_operations.h"
#include "data/documents/document_header.h"
#include "data/documents/document_history.h"
#include "data/documents/document_printing.h"
#include "data/floor/floor_layout_operations.h"
#include "data/printing/printer_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/sale/line_operations.h"
#include "data/self_test/self_test_queries.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "data/store/pos_store.h"
#include "data/store/tariff_rules.h"
#include "data/training/training_operations.h"
#include "domain/pos_exception.h"
#include "services/error_log.h"
#include "services/printing/escpos_connection.h"
#include "services/printing/pdf_renderer.h"
#include "services/printing/print_service.h"
#include "services/printing/printer_driver.h"
#include "services/printing/ticket_layout.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <stdexcept>

namespace norvan {

namespace {

// Recorded with both print outcomes in printingSmoke, where a print is begun and finished in the
// log without any bytes going to a device.
const QString kPrintMessage = QStringLiteral("Autodiagnóstico: no se imprime nada");
constexpr char kDle = 0x10;
constexpr char kEot = 0x04;
// The same byte answers every status request: read() skips the third byte of the request without
// looking at it.
constexpr char kStatusAnswer = 18;

// Returns a copy, so the receipt outlives the list it was found in. An unknown id throws, which
// spares the callers an empty case.
Receipt receiptOf(PosStore& store, const QString& id) {
    for (const Receipt& receipt : store.receipts())
        if (receipt.id == id)
            return receipt;
    throw SelfTestFailure("the receipt paid with \"native-v040\" is missing");
}

// Called at the end of each check that changes the session. Without it the following checks would
// run with the restricted rights of that session.
QCoro::Task<void> signInOwner(SelfTestRun& run) {
    co_await run.probe->login(run.fixtures.ownerId, selfTestOwnerPin);
}

// The test page and a drawer opening through the loopback printer.
QCoro::Task<bool> networkPrinting(PosStore& store) {
    // Lives in the coroutine frame, so it keeps listening across both awaits below and drops its
    // connections when the check ends.
    SelfTestPrinter printer;
    if (!printer.listen())
        throw SelfTestFailure("the loopback printer could not listen");
    // listen() has to come first: the port is chosen there, and port() would give 0 before it.
    PrinterOperations printers(store);
    const QString id = printers.savePrinterDevice(PrinterDevice(
        QString(), QStringLiteral("Receptor local"), QStringLiteral("127.0.0.1"), printer.port(), true));
    // The device is read back from the store because the object built above has an empty id. This
    // also proves that the saved printer is listed.
    std::optional<PrinterDevice> saved;
    for (const PrinterDevice& device : printers.printerDevices())
        if (device.id() == id)
            saved = device;
    if (!saved)
        throw SelfTestFailure("the loopback printer is not among the configured printers");

    PosPrintService service;
    const QString testPage = co_await service.printTestPage(store, *saved);
    // No device is passed here, unlike the test page, so the service has to find the configured
    // printer by itself.
    const QString drawer = co_await service.openDrawerNoSale(store, QStringLiteral("Self-test"));
    // A reference to the live buffer, not a copy. Nothing suspends after this point, so the bytes
    // stay the same during the tests below.
    const QByteArray& bytes = printer.collected();
    // Both replies must be right and the bytes must really have arrived: more than 500 of them,
    // with the ESC/POS cut (GS V 1) and drawer pulse (ESC p 0) among them. The explicit length of
    // 3 matters for the pulse, whose last byte is zero and would otherwise be taken as the end of
    // the string.
    co_return testPage.startsWith(QStringLiteral("Recibido por la impresora")) &&
        drawer == QLatin1String("sent") && bytes.size() > 500 &&
        bytes.contains(QByteArray("\x1d\x56\x01", 3)) && bytes.contains(QByteArray("\x1b\x70\x00", 3));
}

// Raw bytes for a print queue that does not exist; nothing may count as sent.
QCoro::Task<bool> missingRawPrinter() {
    PrinterDeviceOptions options;
    // This connection type goes by the queue name, so the device below has an empty address.
    options.connection = QStringLiteral("windows");
    options.windowsName = QStringLiteral("Norvan · impresora inexistente de prueba");
    options.width = 80;
    options.columns = 48;
    options.dots = 576;
    options.drawerPin = 2;
    options.drawerOnMs = 100;
    const PrinterDevice missing(QStringLiteral("self-test"), QStringLiteral("Inexistente"), QString(), 9100,
                                false, options);
    const EscPosConnection transport(
        EscPosLimits{std::chrono::seconds(3), std::chrono::seconds(15), std::chrono::milliseconds(1500)});
    // The one passing outcome is EscPosNotSent. A send that returns normally gives false, and an
    // exception of another type leaves the check and ends the series.
    try {
        co_await transport.send(missing, QByteArray("\x1b\x40", 2));
    } catch (const EscPosNotSent&) {
        co_return true;
    }
    co_return false;
}

// The training copy is a file of its own with the catalogue and nothing sold.
QCoro::Task<bool> trainingSeparate(SelfTestRun& run) {
    PosStore& probe = *run.probe;
    // The copy goes in the run's own folder, and the path that comes back is the one opened.
    const QString path = TrainingOperations(probe).createTrainingDatabase(
        run.folder + QStringLiteral("/formacion/pos.sqlite"));
    std::unique_ptr<PosStore> training = PosStore::open(path);
    bool separate = false;
    // An exception is kept here so that the training store is closed on both paths before it is
    // thrown again.
    std::exception_ptr failure;
    try {
        // The two stores must differ in mode and in file. The copy must have no receipts and as
        // many products as the probe; the products are compared by number, not one by one.
        separate =
            training->session().inTraining() && !probe.session().inTraining() &&
            training->databasePath() != probe.databasePath() &&
            SelfTestQueries(*training).rowCount(SelfTestTable::Receipts) == 0 &&
            CatalogueOperations(*training).products().size() == CatalogueOperations(probe).products().size();
        // Tried once the copy has proved separate. A training store must answer an automatic
        // backup with no file, so a returned path turns the result to false.
        if (separate) {
            const std::optional<QString> copy = co_await VerifiedBackups(*training).automaticBackup();
            separate = !copy.has_value();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    training->close();
    if (failure)
        std::rethrow_exception(failure);
    co_return separate;
}

// An owner signed in for service without a PIN has no administration and no cash close.
QCoro::Task<bool> ownerServiceRestricted(SelfTestRun& run) {
    PosStore& store = *run.probe;
    // Set before loginService, which is given no PIN. The option is not put back afterwards, and
    // signInOwner goes on giving the PIN.
    TpvOperations(store).setTpvOption(QString::fromLatin1(option::accesoPropietario), Json("none"));
    co_await store.loginService(run.fixtures.ownerId);
    bool refused = false;
    try {
        // Saving a design serves as the sample administration task. Any PosException counts as the
        // refusal.
        TicketDesigns(store).saveTicketDesign(Json{{"title", "No autorizado"}});
    } catch (const PosException&) {
        refused = true;
    }
    // Worked out before the owner signs in again, since session() and can() describe whoever is
    // signed in at that moment.
    const bool restricted = refused && store.session().service && !store.can(QStringLiteral("cashClose"));
    co_await signInOwner(run);
    co_return restricted;
}

// The waiter sees the list of documents but none of the money figures.
QCoro::Task<bool> waiterFinancialPrivacy(SelfTestRun& run) {
    PosStore& store = *run.probe;
    co_await store.login(run.fixtures.waiterId, selfTestWaiterPin);
    // Just PermissionDenied counts as a refusal in the two attempts below. Another error leaves
    // the check instead of passing for privacy.
    bool totalsRefused = false;
    try {
        DocumentHistory(store).documentTotals(DocumentQuery{});
    } catch (const PermissionDenied&) {
        totalsRefused = true;
    }
    bool cashRefused = false;
    try {
        CashOperations(store).expectedCash();
    } catch (const PermissionDenied&) {
        cashRefused = true;
    }
    // The last condition guards against a waiter who is refused everything: the search must still
    // return rows, so the probe needs documents before this check runs.
    const bool privacy = totalsRefused && cashRefused && !store.can(QStringLiteral("cashReports")) &&
                         !DocumentHistory(store).searchDocuments(DocumentQuery{}).rows.isEmpty();
    co_await signInOwner(run);
    co_return privacy;
}

// An entry without an id reads as an empty string and so does not match a real one. The retirement
// check relies on this list leaving out retired tariffs.
bool tariffListed(PosStore& store, const QString& id) {
    for (const Json& tariff : CatalogueOperations(store).configurations(QStringLiteral("tariff")))
        if (tariff.value("id", std::string()) == id.toStdString())
            return true;
    return false;
}

// Reads the catalogue on each call. tariffRule depends on that to see prices as they stand after a
// rule has changed.
Product firstProduct(PosStore& store) {
    const QList<Product> products = CatalogueOperations(store).products();
    if (products.isEmpty())
        throw SelfTestFailure("the catalogue has no product");
    return products.first();
}

// A derived tariff prices from its base, and removing the rule keeps those prices.
bool tariffRule(PosStore& store) {
    CatalogueOperations catalogue(store);
    const QString terraza = QStringLiteral("terraza");
    const QString barra = QStringLiteral("barra");
    const Product q = firstProduct(store);
    // Taken before the rule exists. With a barra price of 150, for example, terraza must give 170
    // under the rule and still 170 once it is removed.
    const qint64 base = catalogue.cataloguePrice(q, barra);
    TariffRuleOperations rules(store);
    rules.saveTariffRule(terraza, TariffRule{barra, 20, std::nullopt, true},
                         QStringLiteral("native-tariff-rule"));
    // The product is fetched again because q was read before the rule was saved.
    const bool derived = catalogue.cataloguePrice(firstProduct(store), terraza) == base + 20;
    // An empty rule removes the one saved above. It has its own operation id, so it cannot be
    // taken for a repeat of that save.
    rules.saveTariffRule(terraza, std::nullopt, QStringLiteral("native-tariff-rule-off"));
    // Loads the rules again after the removal, before the next statement asks whether any remain.
    TariffRules(store).loadTariffRules();
    return derived && TariffRules(store).loadedTariffRules().isEmpty() &&
           catalogue.cataloguePrice(firstProduct(store), terraza) == base + 20;
}

// A product sold at an asked price needs it, and a repeated add adds once.
bool askPriceProduct(PosStore& store, const QString& familyId) {
    CatalogueOperations catalogue(store);
    CatalogueProductSave save;
    // The zero prices below are no usable price: with this flag the amount has to come with each
    // sale.
    save.details = Json{{"askPrice", true}};
    const QString product =
        catalogue.saveCatalogueProduct(familyId, QStringLiteral("Pescado al peso (autodiagnóstico)"),
                                       Json{{"barra", 0}, {"salon", 0}, {"terraza", 0}}, 10, save);
    const QString orderId = store.openOrder(PosStore::OpenOrderRequest{});
    bool refused = false;
    try {
        // Adds the product without a price, which must be refused and must leave no line behind,
        // as the line count at the end confirms.
        LineOperations(store).addProduct(orderId, product);
    } catch (const PosException&) {
        refused = true;
    }
    ProductChoices choices;
    choices.askedPrice = 740;
    // Both passes carry the same operation id, so the second must be recognised as a repeat. The
    // account ends with one line of quantity 1 at 740 cents, not with quantity 2 or two lines.
    for (int repeat = 0; repeat < 2; ++repeat)
        catalogue.addConfiguredProduct(orderId, product, choices, QStringLiteral("native-ask-price"));
    const std::optional<TabOrder> account = store.order(orderId);
    if (!account)
        throw SelfTestFailure("the asked-price account is missing");
    return refused && account->lines.size() == 1 && account->lines.first().unitCents == 740 &&
           account->lines.first().quantity == 1;
}

// The error log beside the database.
bool unexpectedErrorLog(const SelfTestRun& run) {
    const QString text = QStringLiteral("Prueba del autodiagnóstico");
    // make_exception_ptr builds the exception without throwing it, so the description is tested
    // apart from any real failure.
    const ErrorDescription error =
        describeError(std::make_exception_ptr(std::logic_error(text.toStdString())));
    // No portable way to read the stack here: the frame that records is named instead.
    const std::optional<QString> log =
        recordUnexpectedError(run.folder + QStringLiteral("/probe.sqlite"), error,
                              QStringLiteral("norvan::printingSmoke"), QStringLiteral("autodiagnóstico"));
    if (!log)
        return false;
    // The text has an accented letter, and toStdString() wrote it as UTF-8, so the file is decoded
    // the same way. The search allows for other content in the log.
    QFile file(*log);
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
}

// A drawing saved on the floor and archived again.
bool floorItems(PosStore& store) {
    const QList<Room> rooms = store.rooms();
    if (rooms.isEmpty())
        throw SelfTestFailure("the floor has no active room");
    FloorLayoutOperations floor(store);
    FloorLayoutChanges added;
    added.items = {FloorItem{.id = QStringLiteral("native-planta"),
                             .roomId = rooms.first().id,
                             .kind = QStringLiteral("planta"),
                             .label = QStringLiteral("Ficus")}};
    floor.saveFloorLayout(QStringLiteral("native-floor-item"), added);
    // Starts false and turns true on one match, so an empty list fails. The flag for the archived
    // item below starts true and turns false on a match, so there an empty list passes.
    bool shown = false;
    for (const FloorItem& item : floor.floorItems())
        shown = shown ||
                (item.id == QLatin1String("native-planta") && item.shownLabel() == QLatin1String("Ficus"));
    FloorLayoutChanges archived;
    archived.archivedItems = {QStringLiteral("native-planta")};
    floor.saveFloorLayout(QStringLiteral("native-floor-item-off"), archived);
    bool gone = true;
    for (const FloorItem& item : floor.floorItems())
        gone = gone && item.id != QLatin1String("native-planta");
    return shown && gone;
}

// One copy per program version.
bool upgradeBackup(PosStore& store) {
    const QString version = QStringLiteral("0.0.0+autodiagnostico");
    // The first call must produce a file. The second, for the same version, must answer nothing,
    // and it runs after the first result has been proved.
    const std::optional<QString> copy = UpgradeBackups(store).upgradeBackup(version);
    return copy && QFile::exists(*copy) && !UpgradeBackups(store).upgradeBackup(version);
}

} // namespace

SelfTestPrinter::SelfTestPrinter() {
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket* peer = m_server.nextPendingConnection()) {
            // Entered before readyRead is connected, because read() ignores a peer that is not in
            // this table.
            m_heldBack.insert(peer, QByteArray());
            QObject::connect(peer, &QTcpSocket::readyRead, &m_server, [this, peer] { read(peer); });
            QObject::connect(peer, &QTcpSocket::disconnected, &m_server, [this, peer] {
                // A lone DLE at the end was never a request.
                m_collected += m_heldBack.take(peer);
                // This runs inside a signal of the peer itself, so its deletion waits for the
                // event loop.
                peer->deleteLater();
            });
        }
    });
}

// Closes while the buffers still exist, since the socket handlers write to them.
SelfTestPrinter::~SelfTestPrinter() {
    close();
}

bool SelfTestPrinter::listen() {
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void SelfTestPrinter::close() {
    m_server.close();
    // The peers are copied out and the table emptied first. Bytes still held back are dropped
    // here, whereas a peer that hangs up by itself has them added to the collected ones. A second
    // call finds no peers and does nothing more.
    const QList<QTcpSocket*> peers = m_heldBack.keys();
    m_heldBack.clear();
    for (QTcpSocket* peer : peers) {
        // abort() makes the socket signal its disconnection. Without this line the handler from
        // the constructor would run in the middle of the clean-up.
        peer->disconnect(&m_server);
        peer->abort();
        peer->deleteLater();
    }
}

// TCP may split the three bytes of a request over two reads: a DLE, or a DLE EOT, at the end of a
// read waits for what follows.
void SelfTestPrinter::read(QTcpSocket* peer) {
    const auto held = m_heldBack.find(peer);
    if (held == m_heldBack.end())
        return;
    // Joins what was held back with the new bytes, so a split request is seen whole. After a read
    // ending in 10, a read of 04 01 becomes 10 04 01 and is answered. The loop must not add or
    // remove table entries, or the iterator could become invalid.
    const QByteArray bytes = *held + peer->readAll();
    held->clear();
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes[at] != kDle) {
            m_collected += bytes[at++];
            continue;
        }
        // At least 1 here. Past the next test, a second byte exists, and a third one too if the
        // second is EOT, so the indexing and the step of 3 stay within the data.
        const qsizetype left = bytes.size() - at;
        if (left == 1 || (left == 2 && bytes[at + 1] == kEot)) {
            *held = bytes.mid(at);
            return;
        }
        if (bytes[at + 1] == kEot) {
            peer->write(QByteArray(1, kStatusAnswer));
            at += 3;
            continue;
        }
        // A DLE followed by something else is ordinary data. Just that one byte is kept, so the
        // next is examined afresh: in DLE DLE EOT n the first is collected and the other three are
        // a request.
        m_collected += bytes[at++];
    }
}

QCoro::Task<void> printingSmoke(SelfTestRun& run) {
    PosStore& store = *run.probe;
    SelfTestReport& report = run.report;

    // A false result is recorded and the next check still runs. An exception leaves this
    // coroutine, and the report then keeps what was written before it.
    report["escposNetworkLoopback"] = co_await networkPrinting(store);
    report["windowsRawMissingPrinter"] = co_await missingRawPrinter();
    report["trainingSeparate"] = co_await trainingSeparate(run);

    TicketDesigns designs(store);
    designs.saveTicketDesign(Json{
        {"qr",
         {{"type", "wifi"}, {"value", "Bar ficticio"}, {"password", "wifi-ensayos"}, {"caption", "Wifi"}}}});
    // Read back through the store, so the layout below uses the design as saved.
    const Json design = designs.ticketDesign(QStringLiteral("ticket"));
    const Receipt receipt = receiptOf(store, run.fixtures.noteReceiptId);
    const QList<TicketBlock> blocks = TicketLayout::receipt(receipt, design);
    // The same blocks must give a non-empty PDF and a plain text with the internal legend. The QR
    // content must be a Wi-Fi string, not the bare value given above.
    report["designedTicketPdf"] = !PdfRenderer::designedDocument(blocks, 58).isEmpty() &&
                                  TicketLayout::plainText(blocks).contains(selfTestInternalLegend) &&
                                  designQrData(design).startsWith(QStringLiteral("WIFI:"));

    // Placed before the history checks because it ends with the owner signed in, and
    // documentTotals is refused to a session without the right.
    report["ownerServiceRestricted"] = co_await ownerServiceRestricted(run);

    DocumentHistory history(store);
    // A page of 2 out of at least 3 documents must be full and must offer a next page.
    const DocumentPage page = history.searchDocuments(DocumentQuery{}, std::nullopt, 2);
    const DocumentTotals totals = history.documentTotals(DocumentQuery{});
    const DocumentDetail detail = history.documentDetail(receipt.id);
    DocumentPrinting printing(store);
    DocumentPrintOptions plain;
    const DocumentPrintTicket first = printing.beginDocumentPrint(receipt.id, plain);
    printing.finishDocumentPrint(first.id, QStringLiteral("submitted"), kPrintMessage);
    DocumentPrintOptions withDrawer;
    withDrawer.drawer = true;
    // Asks for the drawer on a receipt that already has a print in the log. The ticket must come
    // back as a reprint, marked as a copy and with the drawer pulse off.
    const DocumentPrintTicket second = printing.beginDocumentPrint(receipt.id, withDrawer);
    printing.finishDocumentPrint(second.id, QStringLiteral("cancelled"), kPrintMessage);
    report["ticketHistory"] =
        page.rows.size() == 2 && page.next.has_value() && totals.count >= 3 && detail.document.has_value();
    // The count of 2 includes the cancelled print, so cancelling does not remove it from the log.
    // It also requires that this receipt had no print logged before.
    report["reprintLogged"] = first.purpose == QLatin1String("original") &&
                              second.purpose == QLatin1String("reprint") && second.copy &&
                              !second.pulseDrawer && printing.documentPrints(receipt.id).size() == 2;

    const Json& snapshot = receipt.snapshot;
    // A missing id reads as null, and the is_string() test below then stops the evaluation before
    // get() could throw.
    const Json designId = snapshot.value("designId", Json());
    // Mode and legend are compared as JSON values, so a missing member or one of another type
    // gives false without an exception. The design named in the snapshot must still be found by
    // its id.
    report["documentModeFixed"] =
        snapshot.value("documentMode", Json()) == Json("pruebas") &&
        snapshot.value("legend", Json()) == Json(selfTestInternalLegend.toStdString()) &&
        designId.is_string() &&
        documentDesign(store, QString::fromStdString(designId.get<std::string>())).has_value();

    const QList<SystemPrinter> systemPrinters = co_await PrinterDriver().printers();
    // A count, not a pass or fail: a machine without printers reports 0.
    report["printerEnumeration"] = systemPrinters.size();

    report["waiterFinancialPrivacy"] = co_await waiterFinancialPrivacy(run);

    CatalogueOperations catalogue(store);
    const QString tariff = catalogue.saveConfiguration(
        QStringLiteral("tariff"), QStringLiteral("Tarifa de autodiagnóstico"), Json::object());
    TariffManagement tariffs(store);
    // Retired and then restored, with the list read after each step: the tariff must vanish and
    // come back under the same id.
    tariffs.retireTariff(tariff, QStringLiteral("barra"), QStringLiteral("native-retire-tariff"));
    report["tariffRetirement"] = !tariffListed(store, tariff);
    tariffs.restoreTariff(tariff);
    report["tariffRecovery"] = tariffListed(store, tariff);

    // The text mixes accents, a middle dot and a letter outside Latin-1. The check is that a
    // document comes out, not how it looks.
    report["thermalPdfGenerated"] =
        !PdfRenderer::document(QStringLiteral("COMANDA · BARRA"), QStringLiteral("M1\n1 x Café\nNOTA: Łucja"))
             .isEmpty();
    report["tariffRule"] = tariffRule(store);
    report["askPriceProduct"] = askPriceProduct(store, run.fixtures.familyId);
    report["unexpectedErrorLog"] = unexpectedErrorLog(run);
    report["floorItems"] = floorItems(store);
    report["upgradeBackup"] = upgradeBackup(store);
}

} // namespace norvan
