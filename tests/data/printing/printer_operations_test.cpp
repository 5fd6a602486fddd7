/*
 * Checks how printer settings are read, validated, stored and assigned to print targets. The first
 * tests work on PrinterDevice values alone: lenient reading from JSON, the exact stored form,
 * copying with changes, and the rules of checkPrinter. The fixture tests then run
 * PrinterOperations on a store with an owner signed in, and look at the result both through it and
 * by plain SQL. A printer is saved before it is assigned, and must leave its assignments before it
 * can be archived. Refusals are compared by their exact sentence, so rewording one breaks a test
 * here.
 */
#include "data/printing/printer_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QUuid>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// An empty id, the default, marks a printer not yet stored. The options stay at their defaults,
// which give 80 mm and 48 columns.
PrinterDevice networkPrinter(const QString& name, const QString& id = {}) {
    return PrinterDevice(id, name, QStringLiteral("192.168.1.50"), 9100, false);
}

TEST(PrinterDevice, ReadsAStoredConfigurationLeniently) {
    // Width 58 brings its own geometry, 32 columns and 384 dots, since neither is given. Pin 3
    // becomes 2, the mode raro becomes escpos, the absent port becomes 9100, and beep stays off
    // because the number 1 is not taken as true.
    const PrinterDevice narrow = PrinterDevice::fromConfig(Json{
        {"id", "p1"}, {"name", "Barra"}, {"width", 58}, {"drawerPin", 3}, {"mode", "raro"}, {"beep", 1}});
    EXPECT_EQ(narrow.id(), "p1");
    EXPECT_EQ(narrow.columns(), 32);
    EXPECT_EQ(narrow.dots(), 384);
    EXPECT_EQ(narrow.drawerPin(), 2);
    EXPECT_EQ(narrow.mode(), "escpos");
    EXPECT_EQ(narrow.port(), 9100);
    EXPECT_FALSE(narrow.beep());
    EXPECT_EQ(narrow.codePageNumber(), std::nullopt);

    // Width 76 is read as 80 and the missing dots follow that corrected width to 576, while the
    // explicit 42 columns are kept. Pin 5 is accepted, where 3 was not.
    const PrinterDevice wide = PrinterDevice::fromConfig(Json{{"id", "p2"},
                                                              {"width", 76},
                                                              {"columns", 42},
                                                              {"connection", "windows"},
                                                              {"windowsName", "EPSON"},
                                                              {"codePage", "cp437"},
                                                              {"codePageNumber", 47},
                                                              {"drawerPin", 5},
                                                              {"drawer", true},
                                                              {"copies", 3}});
    // The name key is absent and reads as empty text instead of failing.
    EXPECT_EQ(wide.name(), "");
    EXPECT_EQ(wide.width(), 80);
    EXPECT_EQ(wide.columns(), 42);
    EXPECT_EQ(wide.dots(), 576);
    EXPECT_FALSE(wide.network());
    EXPECT_EQ(wide.codePage(), "cp437");
    EXPECT_EQ(wide.codePageNumber(), 47);
    EXPECT_EQ(wide.drawerPin(), 5);
    EXPECT_TRUE(wide.drawer());
    EXPECT_EQ(wide.copies(), 3);
}

// The key order is part of the stored text, so moving, adding or renaming a key changes what saved
// rows hold.
TEST(PrinterDevice, StoresEighteenKeysInTheirOrderAndReadsThemBack) {
    PrinterDevice::Options options;
    options.codePageNumber = 16;
    options.drawerOffMs = 300;
    const PrinterDevice device(QStringLiteral("p1"), QStringLiteral("Cocina"), QStringLiteral("10.0.0.9"),
                               9101, true, options);
    const Json data = device.toJson();
    EXPECT_EQ(
        compactJson(data),
        R"({"mode":"escpos","connection":"network","host":"10.0.0.9","port":9101,"windowsName":"","width":80,)"
        R"("columns":48,"dots":576,"codePage":"cp858","codePageNumber":16,"cut":"parcial","beep":false,)"
        R"("comanderoBeep":false,"drawer":true,"drawerPin":2,"drawerOnMs":100,"drawerOffMs":300,"copies":1})");
    // toJson leaves out the id and the name, which the catalogueConfigs row keeps in its own
    // columns, so they are put back before reading.
    Json config = Json{{"id", "p1"}, {"name", "Cocina"}};
    config.update(data);
    EXPECT_EQ(PrinterDevice::fromConfig(config), device);
    // A code page number that was not set is written as null, not left out, so the set of keys
    // stays the same.
    EXPECT_EQ(networkPrinter(QStringLiteral("x")).toJson()["codePageNumber"], nullptr);
}

// Columns and dots belong to a width. Changing the width drops custom values unless the same call
// gives new ones.
TEST(PrinterDevice, CopyWithFollowsTheWidthUnlessGeometryIsGiven) {
    PrinterDevice::Options custom;
    custom.columns = 42;
    custom.dots = 512;
    const PrinterDevice device(QStringLiteral("p1"), QStringLiteral("Barra"), QStringLiteral("h"), 9100,
                               false, custom);

    const PrinterDevice narrow = device.copyWith({.width = 58});
    EXPECT_EQ(narrow.columns(), 32);
    EXPECT_EQ(narrow.dots(), 384);
    // Each half of the geometry is decided apart: the given 30 columns stand, and the dots still
    // come from the new width.
    const PrinterDevice narrowCustom = device.copyWith({.width = 58, .columns = 30});
    EXPECT_EQ(narrowCustom.columns(), 30);
    EXPECT_EQ(narrowCustom.dots(), 384);
    // The device is already 80 wide by default, so this is no change of width and the custom 42
    // and 512 stay.
    const PrinterDevice same = device.copyWith({.name = QStringLiteral("Otra"), .width = 80});
    EXPECT_EQ(same.columns(), 42);
    EXPECT_EQ(same.dots(), 512);
    EXPECT_EQ(same.id(), "p1");
    EXPECT_EQ(same.name(), "Otra");

    // The field tells three cases apart: left out keeps the present number, an empty optional
    // clears it, and a number replaces it. Zero is a value like any other and must not be taken
    // for unset.
    const PrinterDevice zero = device.copyWith({.codePageNumber = std::optional<int>(0)});
    EXPECT_EQ(zero.codePageNumber(), 0);
    EXPECT_EQ(zero.copyWith({.codePageNumber = std::optional<int>(255)}).codePageNumber(), 255);
    EXPECT_EQ(zero.copyWith({.codePageNumber = std::optional<int>()}).codePageNumber(), std::nullopt);
    EXPECT_EQ(zero.copyWith({.beep = true}).codePageNumber(), 0);
}

TEST(PrinterDevice, HandheldPrintsBeepOnlyWhenThePrinterAsksForIt) {
    PrinterDevice::Options options;
    options.comanderoBeep = true;
    const PrinterDevice device(QStringLiteral("p"), QStringLiteral("Barra"), QStringLiteral("h"), 1, false,
                               options);
    // forOrigin settles the two beep options into one. With beep off and comanderoBeep on, the
    // copy beeps for origin true and not for false; beep on sounds for origin false too, and with
    // both off origin true stays silent.
    EXPECT_FALSE(device.forOrigin(false).beep());
    EXPECT_TRUE(device.forOrigin(true).beep());
    EXPECT_TRUE(device.copyWith({.beep = true, .comanderoBeep = false}).forOrigin(false).beep());
    EXPECT_FALSE(device.copyWith({.comanderoBeep = false}).forOrigin(true).beep());
}

TEST(PrinterDevice, DescribesItsConnection) {
    EXPECT_EQ(networkPrinter(QStringLiteral("a")).summary(), "ESC/POS · Red · 192.168.1.50:9100 · 80 mm");
    PrinterDevice::Options options;
    options.mode = QStringLiteral("pdf");
    options.connection = QStringLiteral("windows");
    options.width = 58;
    // An empty windowsName is worded as sin elegir, and the host and port play no part in the text
    // of this connection.
    const PrinterDevice windows(QStringLiteral("p"), QStringLiteral("a"), {}, 0, true, options);
    EXPECT_EQ(windows.connectionLabel(), "Sistema · sin elegir");
    // The drawer part appears because the fifth constructor argument turned the drawer on; the
    // network printer, built with false, has none.
    EXPECT_EQ(windows.copyWith({.drawerPin = 5}).summary(),
              "PDF · Sistema · sin elegir · 58 mm · cajón (pin 5)");
    EXPECT_EQ(windows.copyWith({.windowsName = QStringLiteral("EPSON TM")}).connectionLabel(),
              "Sistema · EPSON TM");
}

TEST(PrinterValidation, RefusesTheFirstBrokenRuleWithItsSentence) {
    // The padding shows that the name is trimmed before it goes in front of a sentence: the
    // messages begin with Cocina and no spaces.
    const PrinterDevice base = networkPrinter(QStringLiteral("  Cocina  "));
    // The host and port rules are for network printers, so a malformed host and port 0 must pass
    // with the windows connection.
    const PrinterDevice windows = base.copyWith({.connection = QStringLiteral("windows"),
                                                 .host = QStringLiteral("mal host"),
                                                 .port = 0,
                                                 .windowsName = QStringLiteral("EPSON")});
    struct Case {
        PrinterDevice device;
        const char* expected;
    };
    // Some limits are tried on both sides: names of 40 and 41 characters, hosts of 253 and 254,
    // page numbers 255 and 256. Each refused entry but the last changes one field of a printer
    // that passes, so its sentence points to a single rule.
    const Case cases[] = {
        {base, "<passed>"},
        {base.copyWith({.name = QString(40, QLatin1Char('n'))}), "<passed>"},
        {windows, "<passed>"},
        {base.copyWith({.host = QString(253, QLatin1Char('a'))}), "<passed>"},
        {base.copyWith({.codePageNumber = std::optional<int>(255)}), "<passed>"},
        {base.copyWith({.name = QString(41, QLatin1Char('n'))}), "Pon un nombre a la impresora (hasta 40)."},
        {base.copyWith({.name = QStringLiteral("   ")}), "Pon un nombre a la impresora (hasta 40)."},
        {base.copyWith({.mode = QStringLiteral("raw")}), "Elige el modo y la conexión."},
        {base.copyWith({.connection = QStringLiteral("usb")}), "Elige el modo y la conexión."},
        {base.copyWith({.mode = QStringLiteral("pdf")}),
         "El modo PDF imprime por una impresora del sistema."},
        {base.copyWith({.host = QStringLiteral("192.168.1 .5")}), "Cocina: escribe la IP de la impresora."},
        {base.copyWith({.host = QString(254, QLatin1Char('a'))}), "Cocina: escribe la IP de la impresora."},
        {base.copyWith({.host = QStringLiteral("  ")}), "Cocina: escribe la IP de la impresora."},
        {base.copyWith({.port = 0}), "Cocina: puerto entre 1 y 65535 (suele ser 9100)."},
        {base.copyWith({.port = 65536}), "Cocina: puerto entre 1 y 65535 (suele ser 9100)."},
        {windows.copyWith({.windowsName = QStringLiteral(" ")}), "Cocina: elige la impresora del sistema."},
        {base.copyWith({.width = 76}), "Cocina: revisa el ancho, las columnas y los puntos."},
        {base.copyWith({.columns = 81}), "Cocina: revisa el ancho, las columnas y los puntos."},
        {base.copyWith({.dots = 199}), "Cocina: revisa el ancho, las columnas y los puntos."},
        {base.copyWith({.codePage = QStringLiteral("cp437")}), "Cocina: página de códigos no válida."},
        {base.copyWith({.codePageNumber = std::optional<int>(256)}), "Cocina: página de códigos no válida."},
        {base.copyWith({.cut = QStringLiteral("medio")}), "Cocina: revisa corte, cajón y copias."},
        {base.copyWith({.drawerPin = 3}), "Cocina: revisa corte, cajón y copias."},
        {base.copyWith({.drawerOnMs = 511}), "Cocina: revisa corte, cajón y copias."},
        {base.copyWith({.copies = 6}), "Cocina: revisa corte, cajón y copias."},
        // The first rule wins: a bad port does not hide a bad mode.
        {base.copyWith({.mode = QStringLiteral("pdf"), .port = 0}),
         "El modo PDF imprime por una impresora del sistema."},
    };
    // The expected sentence is also printed on failure, to tell which entry of the table failed.
    for (const Case& c : cases)
        EXPECT_EQ(test::refusalOf([&] { PrinterOperations::checkPrinter(c.device); }), c.expected)
            << c.expected;
    // Port 1 is within range and an empty id is no obstacle, so the 5 ms off time is the one thing
    // left to refuse.
    PrinterDevice::Options offTime;
    offTime.drawerOffMs = 5;
    EXPECT_EQ(test::refusalOf([&] {
                  PrinterOperations::checkPrinter(
                      PrinterDevice({}, QStringLiteral("B"), QStringLiteral("h"), 1, false, offTime));
              }),
              "B: revisa corte, cajón y copias.");
}

// Gives each test a store with the owner o1 signed in, since printing writes need those rights.
// The printers member is built during construction, before SetUp runs, and works on the same
// store, so a later sign-in or session change applies to it at once.
class PrinterOperationsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        signIn(*store, QStringLiteral("o1"));
    }

    qint64 audits(const char* action) {
        return countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = ?", QString::fromLatin1(action));
    }
    // Passes an empty id, so each call asks for a new printer, and returns the id that it
    // received.
    QString save(const QString& name) { return printers.savePrinterDevice(networkPrinter(name)); }
    // Writes the row straight into the table, past the rights and the audit of the operations.
    // With active 0 it acts as an archived destination.
    void addDestination(const char* id, const char* name, int active = 1) {
        sql::exec(db(),
                  "INSERT INTO catalogueConfigs(id, kind, name, data, active) VALUES (?, 'destination', ?, "
                  "'{}', ?)",
                  id, name, active);
    }

    PrinterOperations printers{*store};
};

TEST_F(PrinterOperationsTest, SavesANewPrinterUnderAFreshIdAndUpdatesItInPlace) {
    const QString id = save(QStringLiteral("  Cocina "));
    // The save made up this id, as none was passed: it must parse as a UUID of the random kind.
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    const auto row = sql::row(db(), "SELECT kind, name, data, active FROM catalogueConfigs WHERE id = ?", id);
    ASSERT_TRUE(row);
    EXPECT_EQ(rowText(*row, "kind"), "printer");
    EXPECT_EQ(rowText(*row, "name"), "Cocina");
    // The data column holds no name, so the JSON of a nameless printer matches it exactly.
    EXPECT_EQ(rowText(*row, "data"), compactJson(networkPrinter({}).toJson()));
    EXPECT_EQ(rowInteger(*row, "active"), 1);
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'printerSaved'"),
              "Cocina · ESC/POS · Red · 192.168.1.50:9100 · 80 mm");

    // The fallback keeps an empty list from stopping the run; its empty id then makes the next
    // check fail instead.
    const PrinterDevice saved = printers.printerDevices().value(0, networkPrinter({}));
    EXPECT_EQ(saved.id(), id);
    EXPECT_EQ(saved.name(), "Cocina");
    // The printer now carries its id, so this save is an update: the same id comes back, there is
    // still one row, and the audit gets a second entry.
    EXPECT_EQ(printers.savePrinterDevice(saved.copyWith({.port = 9101})), id);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM catalogueConfigs"), 1);
    EXPECT_EQ(printers.printerDevices().value(0, saved).port(), 9101);
    EXPECT_EQ(audits("printerSaved"), 2);
}

TEST_F(PrinterOperationsTest, NamesAreUniqueAmongActivePrintersByTheirSearchForm) {
    const QString cocina = save(QStringLiteral("Cocina"));
    // Names are compared trimmed, without case and without accents, so both this spelling and
    // Cocína clash with Cocina.
    EXPECT_EQ(test::refusalOf([&] { save(QStringLiteral(" cocina ")); }),
              "Ya hay una impresora con ese nombre.");
    EXPECT_EQ(test::refusalOf([&] { save(QStringLiteral("Cocína")); }),
              "Ya hay una impresora con ese nombre.");
    // A printer does not clash with itself, or it could not be saved again under another spelling
    // of its own name.
    EXPECT_EQ(test::refusalOf(
                  [&] { printers.savePrinterDevice(networkPrinter(QStringLiteral("COCINA"), cocina)); }),
              "<passed>");
    // Archiving frees the name for a new printer.
    printers.archivePrinterDevice(cocina);
    EXPECT_EQ(test::refusalOf([&] { save(QStringLiteral("Cocina")); }), "<passed>");
    // The first save, the respelling and the save after archiving; the two refused saves left no
    // entry.
    EXPECT_EQ(audits("printerSaved"), 3);
}

TEST_F(PrinterOperationsTest, OnlyTheOwnerAtFullRightsWritesPrinting) {
    const QString id = save(QStringLiteral("Barra"));
    signIn(*store, QStringLiteral("m1"));
    const QString ownerOnly = QStringLiteral("Esta acción necesita un encargado o el propietario.");
    // Saving, archiving and assigning are each tried with usable input, so what refuses them is
    // the actor's lack of rights.
    EXPECT_EQ(test::refusalOf([&] { save(QStringLiteral("Otra")); }), ownerOnly);
    EXPECT_EQ(test::refusalOf([&] { printers.archivePrinterDevice(id); }), ownerOnly);
    EXPECT_EQ(test::refusalOf([&] { printers.savePrinterAssignment(QStringLiteral("ticket"), id); }),
              ownerOnly);
    signIn(*store, QStringLiteral("o1"));
    // Being the owner is not enough during a service session: the save is refused with a sentence
    // of its own, asking for the full PIN.
    store->setServiceSession(true);
    EXPECT_EQ(test::refusalOf([&] { save(QStringLiteral("Otra")); }),
              "Estás en modo servicio. Entra en Administración con tu PIN completo para esta acción.");
    store->setActor(std::nullopt);
    EXPECT_EQ(test::refusalOf([&] { save(QStringLiteral("Otra")); }), "Identifícate antes de continuar.");
    // Reading needs nobody.
    EXPECT_EQ(printers.printerDevices().size(), 1);
    // The ticket target and two built-in destinations, as there is no destination row yet.
    EXPECT_EQ(printers.printTargets().size(), 3);
    // Just the Barra printer saved at the start: the refused calls added no row.
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM catalogueConfigs"), 1);
}

TEST_F(PrinterOperationsTest, AnArchivedPrinterIsGoneForGoodAndAnAssignedOneCannotBeArchived) {
    const QString main = save(QStringLiteral("Principal"));
    const QString spare = save(QStringLiteral("Respaldo"));
    addDestination("plancha", "Plancha");
    // The two printers fill both roles of one target, so archiving can be tried against a primary
    // and against a backup.
    printers.savePrinterAssignment(QStringLiteral("plancha"), main, spare);
    // Done in SQL so that the assignment stays in the settings while its destination goes out of
    // use.
    sql::exec(db(), "UPDATE catalogueConfigs SET active = 0 WHERE id = 'plancha'");

    const QString assigned =
        QStringLiteral("Quita antes esta impresora de lo que imprime (principal o respaldo).");
    EXPECT_EQ(test::refusalOf([&] { printers.archivePrinterDevice(spare); }), assigned);
    EXPECT_EQ(test::refusalOf([&] { printers.archivePrinterDevice(main); }), assigned);

    // The archived destination is no target any more, yet its stored assignment still holds.
    sql::exec(db(), "UPDATE catalogueConfigs SET active = 1 WHERE id = 'plancha'");
    // Leaving out the third argument clears the backup, which releases the spare printer.
    printers.savePrinterAssignment(QStringLiteral("plancha"), main);
    printers.archivePrinterDevice(spare);
    EXPECT_EQ(audits("printerArchived"), 1);
    // Archiving keeps the row and sets active to 0.
    EXPECT_EQ(sql::integer(db(), "SELECT active FROM catalogueConfigs WHERE id = ?", spare), 0);
    // An archived printer is answered like an id that does not exist.
    EXPECT_EQ(test::refusalOf([&] { printers.archivePrinterDevice(spare); }), "Impresora no disponible.");
    EXPECT_EQ(test::refusalOf([&] { printers.archivePrinterDevice(QStringLiteral("nadie")); }),
              "Impresora no disponible.");
    // Saving under an archived id must not bring the printer back.
    EXPECT_EQ(test::refusalOf(
                  [&] { printers.savePrinterDevice(networkPrinter(QStringLiteral("Respaldo"), spare)); }),
              "Esa impresora está archivada.");
    EXPECT_EQ(printers.printerDevices().size(), 1);
}

TEST_F(PrinterOperationsTest, ListsTheTicketTargetThenTheDestinationsInCatalogueOrder) {
    // Asks again on each call, so it sees the rows added in between.
    const auto ids = [this] {
        QStringList result;
        for (const PrintTarget& target : printers.printTargets())
            result.append(target.id);
        return result;
    };
    // With no destination rows, the list falls back on cocina and barra after the ticket target.
    EXPECT_EQ(
        printers.printTargets(),
        (QList<PrintTarget>{{QStringLiteral("ticket"), QStringLiteral("Tickets, pre-cuentas y facturas")},
                            {QStringLiteral("cocina"), QStringLiteral("Comandas · Cocina")},
                            {QStringLiteral("barra"), QStringLiteral("Comandas · Barra")}}));
    addDestination("postres", "Postres");
    addDestination("cocina", "Cocina caliente", 0);
    addDestination("d2", "Brasa");
    // Rows are merged with the built-in entries: the inactive cocina row takes that entry out,
    // barra stays without a row of its own, and the destinations come out alphabetically, not in
    // the order they were inserted.
    EXPECT_EQ(ids(), (QStringList{"ticket", "barra", "d2", "postres"}));
}

TEST_F(PrinterOperationsTest, AssignmentsAreCheckedInOrderAndStoredAsPrimaryAndBackup) {
    const QString main = save(QStringLiteral("Principal"));
    const QString spare = save(QStringLiteral("Respaldo"));
    const QString ticket = QStringLiteral("ticket");
    // Each refused call breaks one rule: an unknown target, the same printer twice, a backup
    // without a primary, then an unknown id in either role. None of them may reach the audit.
    EXPECT_EQ(test::refusalOf([&] { printers.savePrinterAssignment(QStringLiteral("terraza"), main); }),
              "Destino de impresión desconocido.");
    EXPECT_EQ(test::refusalOf([&] { printers.savePrinterAssignment(ticket, main, main); }),
              "El respaldo debe ser otra impresora.");
    EXPECT_EQ(test::refusalOf([&] { printers.savePrinterAssignment(ticket, std::nullopt, spare); }),
              "Elige antes la impresora principal.");
    EXPECT_EQ(test::refusalOf([&] { printers.savePrinterAssignment(ticket, QStringLiteral("x"), spare); }),
              "Impresora no disponible.");
    EXPECT_EQ(test::refusalOf([&] { printers.savePrinterAssignment(ticket, main, QStringLiteral("x")); }),
              "Impresora no disponible.");
    EXPECT_EQ(audits("printerAssigned"), 0);

    printers.savePrinterAssignment(ticket, main, spare);
    // The setting key is printerAssign, a dot and the target id; the value is compact JSON with
    // the primary before the backup.
    EXPECT_EQ(store->setting(QStringLiteral("printerAssign.ticket")),
              QStringLiteral(R"({"primary":"%1","backup":"%2"})").arg(main, spare));
    // The audit detail gives the printers by id, not by name.
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'printerAssigned'"),
              QStringLiteral("Principal %1 · respaldo %2").arg(main, spare));
    const auto pair = printers.printerFor(ticket);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->primary->id(), main);
    EXPECT_EQ(pair->backup->id(), spare);
    // A target without an assignment gives no pair at all, rather than a pair with two empty
    // roles.
    EXPECT_EQ(printers.printerFor(QStringLiteral("cocina")), std::nullopt);

    // No primary and no backup clears the assignment. The setting stays, with both roles null, and
    // reads back as a default PrinterAssignment.
    printers.savePrinterAssignment(ticket, std::nullopt);
    EXPECT_EQ(store->setting(QStringLiteral("printerAssign.ticket")), R"({"primary":null,"backup":null})");
    EXPECT_EQ(printers.printerAssignments().value(ticket), PrinterAssignment{});
    EXPECT_EQ(printers.printerFor(ticket), std::nullopt);
    // Two entries can share the same time, so rowid decides which is the latest.
    EXPECT_EQ(
        sql::text(db(),
                  "SELECT detail FROM audit WHERE action = 'printerAssigned' ORDER BY at DESC, rowid DESC"),
        "Principal — · respaldo —");
}

TEST_F(PrinterOperationsTest, APrimaryThatIsNoLongerActiveLeavesTheBackup) {
    const QString spare = save(QStringLiteral("Respaldo"));
    // Written directly, because savePrinterAssignment refuses an id that it does not know.
    setOption(db(), "printerAssign.cocina", QStringLiteral(R"({"primary":"gone","backup":"%1"})").arg(spare));
    // A pair still comes back while one role can be resolved, so a caller has to test each role
    // before using it.
    const auto pair = printers.printerFor(QStringLiteral("cocina"));
    ASSERT_TRUE(pair);
    EXPECT_FALSE(pair->primary);
    ASSERT_TRUE(pair->backup);
    EXPECT_EQ(pair->backup->name(), "Respaldo");
    // The assignment is reported as stored; it is printerFor that drops the missing printer.
    EXPECT_EQ(printers.printerAssignments().value(QStringLiteral("cocina")),
              (PrinterAssignment{QStringLiteral("gone"), spare}));
}

TEST_F(PrinterOperationsTest, ReadsTheOldPerTargetSettings) {
    // The old settings have one key per kind and target: printer_, printer_backup_ and
    // printer_width_, each followed by the target id.
    setOption(db(), "printer_barra", "EPSON-1");
    setOption(db(), "printer_backup_barra", "EPSON-2");
    setOption(db(), "printer_width_barra", "58");
    setOption(db(), "printer_width_ticket", "57");
    const OldTargetPrinters barra = printers.oldTargetPrinters(QStringLiteral("barra"));
    EXPECT_EQ(barra.printer, "EPSON-1");
    EXPECT_EQ(barra.backup, "EPSON-2");
    EXPECT_EQ(barra.width, 58);
    // The stored 57 is not accepted and reads as 80, where 58 was kept.
    EXPECT_EQ(printers.oldTargetPrinters(QStringLiteral("ticket")).width, 80);
    EXPECT_EQ(printers.oldTargetPrinters(QStringLiteral("cocina")).printer, "");
}

} // namespace
