/*
 * Checks ticket designs, the logo, business details and pre-bill data as TicketDesigns reads and
 * saves them on a store. The loaded configuration is shared with TpvOperations: a design or
 * template row written by SQL takes effect after loadTpvConfig, while a save through TicketDesigns
 * shows at once. Some tests use that gap to tell whether a call reloaded. Others hold a designer
 * save to all or nothing, and keep the older ticket template matching the ticket design.
 */
#include "data/printing/ticket_designs.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ticket_design.h"
#include "support/refusal.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Puts the first four bytes of the PNG signature over filler, which is enough for the logo check.
// The size includes those bytes and must be at least 4.
QByteArray pngOfSize(qsizetype size) {
    QByteArray bytes(size, 'x');
    const char header[] = {'\x89', 'P', 'N', 'G'};
    for (int i = 0; i < 4; ++i)
        bytes[i] = header[i];
    return bytes;
}

// Starts each test as the owner with the configuration loaded. A temporary TpvOperations can do
// the loading because the result stays with the store, which the designs member also works on.
class TicketDesignsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        signIn(*store, QStringLiteral("o1"));
        TpvOperations(*store).loadTpvConfig();
    }

    // Reads the table itself, past the loaded configuration; nullopt tells that the key has no
    // value there.
    std::optional<QString> stored(const char* key) {
        return sql::text(db(), "SELECT value FROM settings WHERE key = ?", QString::fromLatin1(key));
    }
    // Changes the table alone, so tests that need a design or template row to count call
    // loadTpvConfig afterwards.
    void storeRow(const char* key, const QString& value) { setOption(db(), QString::fromLatin1(key), value); }
    qint64 audits() { return countOf(db(), "SELECT COUNT(*) FROM audit"); }

    TicketDesigns designs{*store};
};

TEST_F(TicketDesignsTest, TheDesignerSaveChecksEverythingInOrderBeforeWritingAnything) {
    // Written behind the store's back: a reload would make it the invoice's design.
    storeRow("tpv.design.factura", compactJson(Json{{"title", "OTRA"}}));
    const QString longName(81, QLatin1Char('n'));
    Json badPreBill = Json{{"footer", Json::array()}};
    // Nine footer messages, one more than a design admits.
    for (int i = 0; i < 9; ++i)
        badPreBill["footer"].push_back(Json{{"text", "x"}});
    const auto business = [](QList<std::pair<QString, QString>> fields) {
        DesignerChanges changes;
        changes.business = std::move(fields);
        return changes;
    };
    // logoChanged has to go with the bytes, or the save ignores the logo.
    const auto withLogo = [](QByteArray logo) {
        DesignerChanges changes;
        changes.logo = std::move(logo);
        changes.logoChanged = true;
        return changes;
    };
    const auto withDesigns = [](Json designs) {
        DesignerChanges changes;
        changes.designs = std::move(designs);
        return changes;
    };
    // Two faults in one save: business fields are checked before the logo, so the unknown key is
    // the one reported.
    DesignerChanges unknownKeyFirst = business({{QStringLiteral("x"), QStringLiteral("1")}});
    unknownKeyFirst.logo = QByteArray("GIF89a-----");
    unknownKeyFirst.logoChanged = true;

    // The logo limit is 300 * 1024 = 307200 bytes, so 307201 is the first size refused. The bytes
    // FF D8 FF do begin a JPEG, but with nothing after them they are refused too. In the last
    // entry the ticket design comes with an unknown document and must not be written either.
    const std::vector<std::pair<DesignerChanges, QString>> cases = {
        {unknownKeyFirst, "Dato no editable: x."},
        {business({{QStringLiteral("businessName"), longName}}), "Nombre comercial: máximo 80 caracteres."},
        {business({{QStringLiteral("businessName"), QStringLiteral("   ")}}), "Escribe el nombre comercial."},
        {withLogo(pngOfSize(307201)), "El logo pesa más de 300 KB. Redúcelo (unos 600 px de ancho bastan)."},
        {withLogo(QByteArray("GIF89a-----")), "El logo debe ser una imagen PNG o JPG."},
        {withLogo(QByteArray("\xFF\xD8\xFF", 3)), "El logo debe ser una imagen PNG o JPG."},
        {withDesigns(Json{{"preticket", badPreBill}}), "Pre-cuenta: El pie admite hasta 8 mensajes."},
        {withDesigns(Json{{"ticket", Json::object()}, {"albaran", Json::object()}}),
         "albaran: Documento desconocido."},
    };
    // Taken before the refused saves, so the comparison after the loop covers them as well as the
    // empty save.
    const qint64 auditsBefore = audits();
    // Joins the whole settings table into one text, so a change to any key shows.
    const auto settingsNow = [&] {
        return sql::text(db(), "SELECT group_concat(key || '=' || value, '|') FROM settings");
    };
    const auto settingsBefore = settingsNow();
    for (const auto& [changes, sentence] : cases) {
        EXPECT_EQ(refusalOf([&] { designs.saveDesignerChanges(changes); }), sentence);
        EXPECT_EQ(settingsNow(), settingsBefore);
    }
    // A save without changes adds no audit entry and does not reload: the title is still the
    // default, not the OTRA waiting in the table.
    designs.saveDesignerChanges(DesignerChanges{});
    EXPECT_EQ(audits(), auditsBefore);
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("factura"))["title"], "FACTURA · CONTROL INTERNO");

    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(refusalOf([&] {
                  designs.saveDesignerChanges(business({{"businessPhone", "1"}}));
              }),
              "Esta acción necesita un encargado o el propietario.");
}

TEST_F(TicketDesignsTest, TheDesignerSaveWritesEverythingTogetherAndReloads) {
    DesignerChanges changes;
    // 84 characters before trimming and 80 after: the limit applies to the trimmed name.
    changes.business = {{QStringLiteral("businessName"), QStringLiteral("  ") + QString(80, 'n') + "  "},
                        {QStringLiteral("businessFooter"), QStringLiteral(" Vuelva pronto ")}};
    changes.logo = pngOfSize(150000);
    changes.logoChanged = true;
    changes.designs = Json{{"factura", Json{{"title", "MI FACTURA"}}}};
    changes.comanda = Json{{"showGuests", false}};
    designs.saveDesignerChanges(changes);

    EXPECT_EQ(stored("businessName"), QString(80, 'n'));
    EXPECT_EQ(designs.businessFields()["businessFooter"], "Vuelva pronto");
    EXPECT_EQ(designs.ticketLogo(), pngOfSize(150000));
    // No loadTpvConfig call comes in between, so the save itself must have refreshed the
    // configuration.
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("factura"))["title"], "MI FACTURA");
    EXPECT_EQ(TpvOperations(*store).tpvTemplate(QStringLiteral("comanda"))["showGuests"], false);
    const auto details = sql::rows(db(), "SELECT action, entity, detail FROM audit ORDER BY rowid");
    QStringList seen;
    for (const Row& row : details)
        seen << rowText(row, "action") + " " + rowText(row, "entity") + " " + rowText(row, "detail");
    // 150000 / 1024 is about 146.5 and is worded as 146 KB. The matcher ignores order and further
    // entries.
    EXPECT_THAT(
        seen, testing::IsSupersetOf({QStringLiteral("settingChanged businessName "),
                                     QStringLiteral("ticketLogoChanged ticketLogo Logo de 146 KB"),
                                     QStringLiteral("ticketDesignSaved factura Diseño de factura"),
                                     QStringLiteral("tpvOptionChanged comandaTemplate Plantilla comanda")}));

    // Exactly 300 KB is still accepted.
    DesignerChanges largest;
    largest.logo = pngOfSize(307200);
    largest.logoChanged = true;
    designs.saveDesignerChanges(largest);
    EXPECT_EQ(designs.ticketLogo()->size(), 307200);
    // Without logoChanged the bytes are not even checked, or this text would be refused as not
    // being an image.
    DesignerChanges untouched;
    untouched.logo = QByteArray("ignored");
    untouched.business = {{QStringLiteral("businessPhone"), QStringLiteral("600")}};
    designs.saveDesignerChanges(untouched);
    EXPECT_EQ(designs.ticketLogo()->size(), 307200);
    // logoChanged with no logo means removal, and leaves no stored value behind.
    DesignerChanges removal;
    removal.logoChanged = true;
    designs.saveDesignerChanges(removal);
    EXPECT_EQ(stored("ticketLogo"), std::nullopt);
    EXPECT_EQ(designs.ticketLogo(), std::nullopt);
    EXPECT_EQ(
        sql::text(db(), "SELECT detail FROM audit WHERE action = 'ticketLogoChanged' ORDER BY rowid DESC"),
        "Logo quitado");
}

TEST_F(TicketDesignsTest, AReceiptDesignKeepsTheOldTicketTemplateInStep) {
    // The ticket has no design row here, so its design is built from this older template.
    storeRow("tpv.ticketTemplate",
             compactJson(
                 Json{{"showVat", false}, {"headerExtra", QString(70, QLatin1Char('h'))}, {"legacyKey", 7}}));
    TpvOperations(*store).loadTpvConfig();
    Json ticket = designs.ticketDesign(QStringLiteral("ticket"));
    EXPECT_EQ(ticket["showVat"], false);
    // The extra header text becomes one more line after the default ones, with its 70 characters
    // cut to 64.
    ASSERT_EQ(ticket["header"].size(), ticketDesignDefaults(QStringLiteral("ticket"))["header"].size() + 1);
    EXPECT_EQ(ticket["header"].back()["text"], std::string(64, 'h'));
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("factura")),
              ticketDesignDefaults(QStringLiteral("factura")));

    ticket["fontSize"] = "grande";
    ticket["width"] = 58;
    designs.saveTicketDesign(ticket);
    const Json mirror = parseJson(*stored("tpv.ticketTemplate"));
    EXPECT_EQ(mirror["fontSize"], "grande");
    EXPECT_EQ(mirror["width"], 58);
    // Emptied because the text is now a header line of the design; if it stayed, the same line
    // would be held in two places.
    EXPECT_EQ(mirror["headerExtra"], "");
    // The save updates the old template instead of replacing it, so a key that the design does not
    // use survives.
    EXPECT_EQ(mirror["legacyKey"], 7);
    EXPECT_EQ(mirror["showVat"], false);
    // The extra line moved into the design once.
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("ticket")), normalizeTicketDesign("ticket", ticket));
    EXPECT_EQ(sql::text(db(), "SELECT detail FROM audit WHERE action = 'ticketDesignSaved'"),
              "Diseño de ticket");

    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(refusalOf([&] { designs.saveTicketDesign(ticket); }),
              "Esta acción necesita un encargado o el propietario.");
}

TEST_F(TicketDesignsTest, StoredTextsOfEarlierVersionsAreRepairedOnReadOnly) {
    // Starting from the current defaults leaves the two old texts as the difference to repair.
    Json old = ticketDesignDefaults(QStringLiteral("factura"));
    old["title"] = "FACTURA DE PRUEBAS";
    old["header"][0]["text"] = "NIF de pruebas: {nif}";
    const QString row = compactJson(old);
    storeRow("tpv.design.factura", row);
    TpvOperations(*store).loadTpvConfig();

    Json read = designs.ticketDesign(QStringLiteral("factura"));
    EXPECT_EQ(read["title"], "FACTURA · CONTROL INTERNO");
    EXPECT_EQ(read["header"][0]["text"], "NIF: {nif}");
    // The repair is made on what is returned; the row keeps the old text.
    EXPECT_EQ(stored("tpv.design.factura"), row);
    // The caller gets a copy, so changing it must not reach what the next call returns.
    read["title"] = "CAMBIADO";
    read["header"][0]["text"] = "CAMBIADO";
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("factura"))["title"], "FACTURA · CONTROL INTERNO");
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("factura"))["header"][0]["text"], "NIF: {nif}");
}

TEST_F(TicketDesignsTest, BusinessFieldsFallBackAndABrokenLogoReadsAsNone) {
    // The name saved as businessName comes back under the key business, while businessPhone and
    // businessFooter keep theirs.
    EXPECT_EQ(compactJson(designs.businessFields()),
              R"({"business":"Mi establecimiento","businessTaxId":"FICTICIO","businessAddress":"",)"
              R"("businessPhone":"","businessFooter":"Gracias por su visita"})");
    // The logo is stored as base64 text; a value that does not decode counts as no logo, not as an
    // error.
    storeRow("ticketLogo", QStringLiteral("no*es*base64"));
    EXPECT_EQ(designs.ticketLogo(), std::nullopt);
}

TEST_F(TicketDesignsTest, ThePreBillLeavesVoidedLinesOutAndGroupsTheRestByRate) {
    addProduct(db(), QStringLiteral("p"));
    seed(db(), OrderSeed{.id = QStringLiteral("a1"),
                         .employeeId = QStringLiteral("o1"),
                         .label = QStringLiteral("Mesa 4")});
    seed(db(), LineSeed{.id = QStringLiteral("l1"),
                        .orderId = QStringLiteral("a1"),
                        .quantity = 2,
                        .unitCents = 550,
                        .vat = 10});
    // Voided, so its 900 must be missing from the lines, the tax groups and the total.
    seed(db(), LineSeed{.id = QStringLiteral("l2"),
                        .orderId = QStringLiteral("a1"),
                        .unitCents = 900,
                        .vat = 21,
                        .voided = true});
    // The negative flag in the details turns the 300 into -300.
    seed(db(), LineSeed{.id = QStringLiteral("l3"),
                        .orderId = QStringLiteral("a1"),
                        .unitCents = 300,
                        .vat = 21,
                        .details = QStringLiteral(R"({"negative":true})")});
    // Training mode is what sets the document mode and the legend checked below.
    store->setTrainingMode(true);

    const Json snapshot = designs.preBillSnapshot(QStringLiteral("a1"));
    EXPECT_EQ(snapshot["documentMode"], "formacion");
    EXPECT_EQ(snapshot["legend"], "FORMACIÓN · NO ES UNA VENTA REAL");
    EXPECT_EQ(snapshot["label"], "Mesa 4");
    ASSERT_EQ(snapshot["lines"].size(), 2u);
    EXPECT_EQ(snapshot["lines"][1]["total"], -300);
    // Printed grouped as the receipt is.
    EXPECT_EQ(snapshot["groupLines"], true);
    // Amounts are in cents with VAT included. At 10 %, 1100 / 1.10 gives 1000 net. At 21 %, -300 /
    // 1.21 = -247.93 rounds to -248 and the VAT is the rest, -52, so net and VAT add up to the
    // gross.
    EXPECT_EQ(compactJson(snapshot["taxGroups"]),
              R"({"10":{"gross":1100,"net":1000,"vat":100},"21":{"gross":-300,"net":-248,"vat":-52}})");
    // 1100 - 300 = 800, and with no payment seeded the whole amount is pending.
    EXPECT_EQ(snapshot["total"], 800);
    EXPECT_EQ(snapshot["pending"], 800);
    // «Le atendió» names who served the account, whoever prints its bill.
    addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
    sql::exec(db(), "UPDATE employees SET name = 'Ana' WHERE id = 'w1'");
    seed(db(), OrderSeed{.id = QStringLiteral("a2"),
                         .employeeId = QStringLiteral("w1"),
                         .label = QStringLiteral("Mesa 5")});
    seed(db(), LineSeed{.id = QStringLiteral("l4"), .orderId = QStringLiteral("a2"), .unitCents = 300});
    // The owner o1 is still signed in, so the name has to come from the account's own employee.
    EXPECT_EQ(designs.preBillSnapshot(QStringLiteral("a2"))["employee"], "Ana");
    EXPECT_EQ(refusalOf([&] { designs.preBillSnapshot(QStringLiteral("zz")); }), "Cuenta no encontrada.");
    // The account a1 exists, so this refusal is about the missing actor: a pre-bill cannot be read
    // without one.
    store->setActor(std::nullopt);
    EXPECT_EQ(refusalOf([&] { designs.preBillSnapshot(QStringLiteral("a1")); }),
              "Identifícate antes de continuar.");
}

} // namespace
