/*
 * Checks that documentHeader freezes the design a document is printed with, so that later edits
 * leave documents already issued as they were. A frozen design is a row of documentDesigns whose
 * id is a digest of its content: asking for the same content again finds the same row, and changed
 * content adds another. The fixture saves designs through TicketDesigns, takes headers inside a
 * transaction, and reads the frozen copies back with documentDesign.
 */
#include "data/documents/document_header.h"
#include "data/documents/document_header_internal.h"
#include "data/printing/ticket_designs.h"
#include "data/settings/tpv_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ticket_design.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <QCryptographicHash>
#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

class DocumentHeaderTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        signIn(*store, QStringLiteral("o1"));
        // Loads the options once, so each test starts from a loaded design. The last test has to
        // call this again to see a design saved elsewhere.
        TpvOperations(*store).loadTpvConfig();
    }

    // The header is built inside a transaction of its own, which is kept when the lambda returns.
    // The frozen row is therefore visible to the next query of a test.
    Json header(const char* kind) {
        return internal(*store).transaction(
            [&](SQLite::Database& transaction) { return documentHeader(*store, transaction, kind); });
    }
    // Not a plain getter: asking for the id freezes the current design, and so may add a row to
    // documentDesigns.
    QString designId(const char* kind) { return toQString(header(kind)["designId"].get<std::string>()); }
    qint64 frozenRows() { return countOf(db(), "SELECT COUNT(*) FROM documentDesigns"); }
    void saveLogo(const QByteArray& logo) {
        DesignerChanges changes;
        changes.logo = logo;
        changes.logoChanged = true;
        designs.saveDesignerChanges(changes);
    }
    // Reads the saved design, lets the caller alter it and saves it whole, so fields that the
    // caller leaves alone keep their values.
    void saveTicket(const std::function<void(Json&)>& change) {
        Json design = designs.ticketDesign(QStringLiteral("ticket"));
        change(design);
        designs.saveTicketDesign(design);
    }

    // Initialized when the fixture is constructed, before SetUp runs, so the store of the base
    // class must exist by then.
    TicketDesigns designs{*store};
};

TEST_F(DocumentHeaderTest, EqualContentSharesOneRowUnderItsDigest) {
    // The length counts the 8 bytes of the PNG signature and the 6 of "-logo-".
    const QByteArray logo = QByteArray("\x89PNG\r\n\x1a\n-logo-", 14);
    saveLogo(logo);
    saveTicket([](Json& design) { design["showLogo"] = true; });

    const QString first = designId("ticket");
    EXPECT_EQ(designId("ticket"), first);
    EXPECT_EQ(frozenRows(), 1);
    const Json design = designs.ticketDesign(QStringLiteral("ticket"));
    // This is the exact recipe of the id: kind, compact JSON of the design and Base64 of the logo,
    // joined by newlines. A change to key order or to the compact form would give equal designs
    // new ids.
    const QByteArray hashed = "ticket\n" + compactJson(design).toUtf8() + "\n" + logo.toBase64();
    EXPECT_EQ(first,
              QString::fromLatin1(QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex()));

    const auto frozen = documentDesign(*store, first);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->design, design);
    EXPECT_EQ(frozen->logo, logo);

    // One character more in the design, or another logo, is another row; the old one stays.
    saveTicket([](Json& changed) { changed["title"] = "TICKETS"; });
    // Has the new title with the old logo; the next id has the new title with the new logo. Each
    // step changes one part of the digest.
    const QString retitled = designId("ticket");
    saveLogo(logo + "!");
    const QString relogoed = designId("ticket");
    EXPECT_EQ(QSet<QString>({first, retitled, relogoed}).size(), 3);
    EXPECT_EQ(frozenRows(), 3);
    EXPECT_EQ(documentDesign(*store, first)->design["title"], design["title"]);
}

TEST_F(DocumentHeaderTest, AFreezeRolledBackWithItsDocumentIsStoredAgainByTheNext) {
    EXPECT_THROW(internal(*store).transaction([&](SQLite::Database& transaction) {
        documentHeader(*store, transaction, QStringLiteral("ticket"));
        throw std::runtime_error("payment failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(frozenRows(), 0);
    // The id must be stored again after the rollback. A store that still remembered it as frozen
    // would hand out an id with no row behind it.
    const QString id = designId("ticket");
    EXPECT_EQ(sql::text(db(), "SELECT id FROM documentDesigns"), id);
}

TEST_F(DocumentHeaderTest, ALogoThatIsNotShownIsNotFrozen) {
    saveTicket([](Json& design) { design["showLogo"] = false; });
    saveLogo(QByteArray("\x89PNG\r\n\x1a\n-one-", 13));
    const QString id = designId("ticket");
    saveLogo(QByteArray("\x89PNG\r\n\x1a\n-two-", 13));
    // Two different logos give one id, because a hidden logo is left out of the digest as well as
    // out of the row.
    EXPECT_EQ(designId("ticket"), id);
    EXPECT_EQ(sql::text(db(), "SELECT logo FROM documentDesigns WHERE id = ?", id), "");
    EXPECT_EQ(documentDesign(*store, id)->logo, std::nullopt);
}

TEST_F(DocumentHeaderTest, ADeliveryNoteFreezesTheInvoiceDesign) {
    const QString invoice = designId("factura");
    // A delivery note has no row of its own kind: it resolves to factura before hashing, so both
    // ids agree.
    EXPECT_EQ(designId("albaran"), invoice);
    EXPECT_EQ(frozenRows(), 1);
    EXPECT_EQ(sql::text(db(), "SELECT kind FROM documentDesigns"), "factura");
    EXPECT_FALSE(header("factura").contains("showInternalNotice"));
}

TEST_F(DocumentHeaderTest, TheTicketHidesTheInternalNoticeOnlyWhenItsDesignSaysSo) {
    EXPECT_EQ(header("ticket")["showInternalNotice"], true);
    saveTicket([](Json& design) { design["showInternalNotice"] = false; });
    EXPECT_EQ(header("ticket")["showInternalNotice"], false);
    // The header still says that the notice is optional after the design has hidden it; the two
    // flags are independent.
    EXPECT_EQ(header("ticket")["internalNoticeOptional"], true);
}

TEST_F(DocumentHeaderTest, UnknownOrUndecodableFrozenDesignsReadAsNothingOrNoLogo) {
    EXPECT_EQ(documentDesign(*store, QString()), std::nullopt);
    EXPECT_EQ(documentDesign(*store, QStringLiteral("nunca")), std::nullopt);
    // Inserted by hand because the logo is not valid Base64. The design must still be readable,
    // with the logo given as absent.
    sql::exec(db(), "INSERT INTO documentDesigns(id, kind, design, logo, createdAt) VALUES ('x', 'ticket', "
                    "'{\"title\":\"T\"}', '***', '2026-01-01T00:00:00.000Z')");
    const auto frozen = documentDesign(*store, QStringLiteral("x"));
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->design["title"], "T");
    EXPECT_EQ(frozen->logo, std::nullopt);
}

// The design is kept per store object between documents: a design saved by another store object
// (another terminal) is frozen once this one loads the options again, not an old kept copy.
TEST_F(DocumentHeaderTest, ADesignSavedElsewhereIsFrozenAfterTheNextLoadOfTheOptions) {
    const QString before = designId("ticket");
    // A second store on the same database file, with its own session and its own loaded options.
    auto other = PosStore::open(temp.path());
    signIn(*other, QStringLiteral("o1"));
    TpvOperations(*other).loadTpvConfig();
    TicketDesigns elsewhere(*other);
    Json design = elsewhere.ticketDesign(QStringLiteral("ticket"));
    design["title"] = "OTRO TÍTULO";
    elsewhere.saveTicketDesign(design);

    // Without this call the store would freeze the design it kept from before. The reload also
    // refreshes what the fixture's TicketDesigns returns, as the last check shows.
    TpvOperations(*store).loadTpvConfig();
    const QString after = designId("ticket");
    EXPECT_NE(after, before);
    EXPECT_EQ(documentDesign(*store, after)->design["title"], "OTRO TÍTULO");
    EXPECT_EQ(designs.ticketDesign(QStringLiteral("ticket"))["title"], "OTRO TÍTULO");
}

} // namespace
