/*
 * Checks how document numbers, series prefixes and the operating mode come out of the stored rows
 * and settings. The tests seed receipts, invoices and settings directly in the database, then ask
 * the document operations for the next number, the mode or the checklist, so what was inserted
 * decides the answer. One fixture adds an open order and helpers for numbered documents; a second
 * builds on it with an owner signed in and complete holder data, the state from which a switch to
 * real use succeeds. Statements within a test share one store, its session and its settings, so
 * their order matters.
 */
#include "data/documents/document_operations_internal.h"
#include "data/sale/payment_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/schema_sql.h"
#include "data/store/sql.h"
#include "support/qt_printers.h"
#include "support/refusal.h"
#include "support/schema_files.h"
#include "support/seeds.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Base for the numbering and mode tests. The helpers write rows straight to the tables instead of
// issuing documents, which lets a test place a chosen number in the history without going through
// the counter it is about to check.
class PosDocumentsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The open order "acc" is the one paid through a second store further down.
        addOpenOrder(db(), QStringLiteral("acc"), QStringLiteral("m1"));
    }

    // A new object is built on each call, so whatever a test sees carried over between two calls
    // comes from the store or the database.
    DocumentOperationsInternal documents() { return DocumentOperationsInternal(*store); }

    // Derives the ids from the number so that several receipts can coexist: "PR-000041" gives
    // order "order-PR-000041" and receipt "r-PR-000041". The order goes in first because the
    // receipt refers to it.
    void addReceipt(const QString& number) {
        const QString orderId = QStringLiteral("order-") + number;
        seed(
            db(),
            OrderSeed{.id = orderId, .employeeId = QStringLiteral("m1"), .status = QStringLiteral("closed")});
        seed(db(), ReceiptSeed{.id = QStringLiteral("r-") + number, .orderId = orderId, .number = number});
    }

    // An invoice needs a receipt to point to, so one is made with the number "PR-for-" plus the
    // invoice number. The part after "PR-" starts with a letter and reads as the integer 0, so
    // these helper receipts do not push up the ticket counter.
    void addInvoice(const QString& number, const QString& kind) {
        addReceipt(QStringLiteral("PR-for-") + number);
        sql::exec(db(),
                  "INSERT INTO customerDocuments(id, operationId, number, kind, receiptId, customer, total, "
                  "snapshot, employeeId, createdAt) VALUES (?, ?, ?, ?, ?, '{}', 100, '{}', 'm1', ?)",
                  number, number, number, kind, QStringLiteral("r-PR-for-") + number,
                  QStringLiteral("2026-01-01T10:00:00.000Z"));
    }

    // Asks for a number inside a transaction but stores no document with it. Asking again without
    // inserting a row gives the same number, which is why the TK26- series can answer 000001 twice
    // in one test.
    QString next(const char* kind, const char* prefix) {
        return internal(*store).transaction([&](SQLite::Database& t) {
            return documents().nextNumber(t, QString::fromLatin1(kind), QString::fromLatin1(prefix));
        });
    }
};

// Whatever spelling the history holds, the next number is the one a scan of every number under the
// prefix gives (SQLite's integer reading of the rest), whether the spelling came with an older file
// or is inserted after the series was counted; no number already on paper is handed out again.
TEST(DocumentNumbering, EverySpellingCountsAsTheScanOfTheHistoryReadsIt) {
    // The integer reading takes the leading digits and stops at the first other character.
    // "2026-000005" therefore counts as 2026 and is followed by 002027, not by 000006, and
    // "000140/1" counts as 140.
    const std::pair<const char*, const char*> cases[] = {
        {"PR-000120 ", "PR-000121"},  {"PR-000130A", "PR-000131"},     {"PR-000140/1", "PR-000141"},
        {"PR-000170.0", "PR-000171"}, {"PR-2026-000005", "PR-002027"}, {"PR-000009", "PR-000010"},
    };
    const auto next = [](PosStore& store) {
        return internal(store).transaction([&](SQLite::Database& t) {
            return DocumentOperationsInternal(store).nextNumber(t, QStringLiteral("ticket"),
                                                                QStringLiteral("PR-"));
        });
    };
    // One bound value fills id, orderId and number. No order with that id exists, so foreign keys
    // are switched off on the connection before the insert.
    const auto insert = [](SQLite::Database& db, const char* number) {
        db.exec("PRAGMA foreign_keys = OFF");
        sql::exec(db,
                  "INSERT INTO receipts(id, orderId, number, label, total, snapshot, createdAt) "
                  "VALUES (?1, ?1, ?1, 'Mesa', 100, '{}', '2026-01-01T10:00:00.000Z')",
                  QString::fromLatin1(number));
    };
    for (const auto& [number, expected] : cases) {
        SCOPED_TRACE(number);
        {
            // The number is written while the file still has the previous schema version, so
            // opening the store has to upgrade it with that spelling already in the history.
            TempDatabase temp;
            insert(*createFileAtVersion(temp.path(), schema::currentVersion - 1), number);
            auto upgraded = PosStore::open(temp.path());
            EXPECT_EQ(next(*upgraded), QString::fromLatin1(expected)) << "on upgrade";
        }
        TempDatabase temp;
        auto store = PosStore::open(temp.path());
        // This first request is part of the check: it makes the store count the series while it is
        // still empty, so the two rows below arrive behind an existing count.
        EXPECT_EQ(next(*store), QStringLiteral("PR-000001"));
        // A plain number goes in before the odd spelling. Each case reads higher than 8, so an
        // answer of 000009 would mean that the second row was missed.
        insert(internal(*store).database(), "PR-000008");
        insert(internal(*store).database(), number);
        EXPECT_EQ(next(*store), QString::fromLatin1(expected)) << "on insert";
    }
}

// One expected prefix for a document kind issued in a given mode at a given moment.
struct SeriesCase {
    const char* kind;
    const char* mode;
    QDateTime time;
    const char* prefix;
};

TEST_F(PosDocumentsTest, SeriesPerKindAndMode) {
    // Outside real use the prefix has no year. In real use it carries the last two digits of the
    // year, so 2026 gives "TK26-" and 2100 gives "TK00-".
    const SeriesCase cases[] = {
        {"ticket", "pruebas", utc(2026, 5, 1, 12, 0), "PR-"},
        {"refund", "formacion", utc(2026, 5, 1, 12, 0), "DV-"},
        {"factura", "pruebas", utc(2026, 5, 1, 12, 0), "FP-"},
        {"albaran", "pruebas", utc(2026, 5, 1, 12, 0), "AP-"},
        {"z", "pruebas", utc(2026, 5, 1, 12, 0), "Z-"},
        {"ticket", "real", utc(2026, 5, 1, 12, 0), "TK26-"},
        {"refund", "real", utc(2026, 5, 1, 12, 0), "RT26-"},
        {"factura", "real", utc(2026, 5, 1, 12, 0), "FA26-"},
        {"albaran", "real", utc(2026, 5, 1, 12, 0), "AL26-"},
        {"z", "real", utc(2026, 5, 1, 12, 0), "ZR26-"},
        // 00:30 on New Year's Day in Madrid is still 2026 in UTC: the local calendar year counts.
        {"ticket", "real", utc(2026, 12, 31, 23, 30), "TK27-"},
        {"ticket", "real", utc(2100, 6, 1, 12, 0), "TK00-"},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.mode);
        EXPECT_EQ(DocumentOperations::documentSeries(QString::fromLatin1(c.kind), QString::fromLatin1(c.mode),
                                                     c.time),
                  QString::fromLatin1(c.prefix));
    }
    // An unknown kind is refused with an exception instead of falling back to some default series.
    EXPECT_THROW(DocumentOperations::documentSeries(QStringLiteral("nota"), QStringLiteral("pruebas"), {}),
                 std::invalid_argument);
}

TEST_F(PosDocumentsTest, NumbersCountPerSeries) {
    EXPECT_EQ(next("ticket", "TK26-"), QStringLiteral("TK26-000001"));
    addReceipt(QStringLiteral("PR-000041"));
    addReceipt(QStringLiteral("PR-000009"));
    addReceipt(QStringLiteral("TK25-000500"));
    // Another series in the same table does not count; a real series starts at 1.
    EXPECT_EQ(next("ticket", "PR-"), QStringLiteral("PR-000042"));
    // Neither the PR- receipts nor number 500 of the TK25- series moves this one, so a new year
    // starts again at 1.
    EXPECT_EQ(next("ticket", "TK26-"), QStringLiteral("TK26-000001"));
    // Invoices and delivery notes share two tables but not their counters.
    addInvoice(QStringLiteral("FP-000003"), QStringLiteral("factura"));
    // Number 7 sits in the second table while customerDocuments holds only 3 for the same series.
    // The next invoice must be 8, so the maximum has to be taken over both tables. The receipt it
    // names was added above.
    sql::exec(db(),
              "INSERT INTO testInvoices(id, number, kind, receiptId, customer, total, snapshot, employeeId, "
              "createdAt) VALUES ('t1', 'FP-000007', 'factura', 'r-PR-000009', '{}', 100, '{}', 'm1', '')");
    addInvoice(QStringLiteral("AP-000002"), QStringLiteral("albaran"));
    EXPECT_EQ(next("factura", "FP-"), QStringLiteral("FP-000008"));
    EXPECT_EQ(next("albaran", "AP-"), QStringLiteral("AP-000003"));
    // Past six digits the counter grows instead of being cut, and still counts as the highest.
    addReceipt(QStringLiteral("PR-999999"));
    // Six digits is a minimum width. Compared as text, "PR-999999" sorts after "PR-1000000", so a
    // maximum taken on the text would stay at 999999 and give out 1000000 a second time.
    EXPECT_EQ(next("ticket", "PR-"), QStringLiteral("PR-1000000"));
    addReceipt(QStringLiteral("PR-1000000"));
    EXPECT_EQ(next("ticket", "PR-"), QStringLiteral("PR-1000001"));
}

TEST_F(PosDocumentsTest, RestoreFloorRaisesNumbering) {
    // The floor is a JSON object from series prefix to the last number taken. The next number is
    // one above the larger of floor and stored maximum: 41 with no Z documents gives 42, while 3
    // against a stored 10 gives 11.
    setOption(db(), "documentNumberFloor", QStringLiteral(R"({"Z-":41,"PR-":3})"));
    addReceipt(QStringLiteral("PR-000010"));
    EXPECT_EQ(next("z", "Z-"), QStringLiteral("Z-000042"));        // floor above the stored counter
    EXPECT_EQ(next("ticket", "PR-"), QStringLiteral("PR-000011")); // stored counter above the floor
    EXPECT_EQ(next("refund", "DV-"), QStringLiteral("DV-000001")); // no floor for the series

    // Valid JSON of the wrong shape, an array instead of an object, must stop numbering. Treating
    // it as no floor would restart Z- at 1.
    db().exec("UPDATE settings SET value = '[41]' WHERE key = 'documentNumberFloor'");
    EXPECT_THROW(next("z", "Z-"), std::invalid_argument);
}

TEST_F(PosDocumentsTest, CurrentModeAndModeOfStoredDocuments) {
    // With no mode stored the answer is "pruebas". The public demo flag set further down wins over
    // a stored "real".
    EXPECT_EQ(documents().documentMode(), QStringLiteral("pruebas"));
    store->setOperatingMode(QStringLiteral("real"));
    EXPECT_EQ(documents().documentMode(), QStringLiteral("real"));
    store->setPublicDemo(true);
    EXPECT_EQ(documents().documentMode(), QStringLiteral("formacion"));

    // A recognised mode in the snapshot wins over the flag passed as second argument. An unknown
    // text or a value that is not a string falls back on the flag: true gives "formacion", false
    // gives "pruebas".
    EXPECT_EQ(DocumentOperations::documentModeOf(Json{{"documentMode", "real"}}, true),
              QStringLiteral("real"));
    EXPECT_EQ(DocumentOperations::documentModeOf(Json{{"documentMode", "fiscal"}}, false),
              QStringLiteral("pruebas"));
    EXPECT_EQ(DocumentOperations::documentModeOf(Json{{"documentMode", 1}}, true),
              QStringLiteral("formacion"));
    EXPECT_EQ(DocumentOperations::documentLegendFor(QStringLiteral("real")),
              QStringLiteral("FISCAL NO CONECTADO · CONTROL INTERNO"));
}

TEST_F(PosDocumentsTest, LegacyDocumentsAreReadWithAMode) {
    // A receipt row as the database would return it, with only the snapshot varying.
    const auto row = [](const char* snapshot) {
        return Row{{QStringLiteral("id"), QStringLiteral("r1")},
                   {QStringLiteral("number"), QStringLiteral("PR-000001")},
                   {QStringLiteral("label"), QStringLiteral("Barra")},
                   {QStringLiteral("total"), qint64(250)},
                   {QStringLiteral("snapshot"), QString::fromUtf8(snapshot)}};
    };
    // The comparison is on the dumped text, so key order counts: the stored total stays first and
    // the added mode, legend and legacyMode follow it.
    Receipt legacy = documents().documentFromRow(row(R"({"total":250})"));
    EXPECT_EQ(
        legacy.snapshot.dump(),
        R"({"total":250,"documentMode":"pruebas","legend":"PRUEBAS · SIN VALIDEZ FISCAL","legacyMode":true})");
    EXPECT_EQ(legacy.total, 250);

    // An unexpected mode text is kept as issued.
    EXPECT_EQ(documents().documentFromRow(row(R"({"documentMode":"fiscal"})")).snapshot.dump(),
              R"({"documentMode":"fiscal"})");

    // A snapshot without a mode takes it from the state of the store at reading time, so the same
    // kind of old row now reads as training.
    store->setTrainingMode(true);
    legacy = documents().documentFromRow(row("{}"));
    EXPECT_EQ(legacy.snapshot["documentMode"], "formacion");
    EXPECT_EQ(legacy.snapshot["legend"], "FORMACIÓN · NO ES UNA VENTA REAL");
}

// Starts from a state in which the switch to real use is allowed: an owner is signed in, the
// holder data is complete and no shift has been added. Tests then take away the condition they
// want to see refused.
class OperatingModeTest : public PosDocumentsTest {
protected:
    void SetUp() override {
        PosDocumentsTest::SetUp();
        addEmployee(db(), QStringLiteral("o1"), StaffRole::owner);
        holder(QStringLiteral("Bar Pepe SL"), QStringLiteral("B12345678"), QStringLiteral("Calle Mayor 1"));
        signIn(*store, QStringLiteral("o1"));
    }

    // Overwrites the three holder settings together, so no value from an earlier case remains.
    void holder(const QString& name, const QString& taxId, const QString& address) {
        const std::pair<const char*, QString> values[] = {
            {"businessName", name}, {"businessTaxId", taxId}, {"businessAddress", address}};
        for (const auto& [key, value] : values)
            setOption(db(), key, value);
    }
    // Relies on the holder item being the first of the checklist; the key list compared at the end
    // of the next test pins that position.
    bool holderDone() { return documents().realModeChecklist().first().done; }
    // A missing row reads as an empty string, which lets a test tell "nothing was written" from a
    // stored "pruebas".
    QString storedMode() {
        return sql::text(db(), "SELECT value FROM settings WHERE key = 'operatingMode'").value_or(QString());
    }
};

TEST_F(OperatingModeTest, TheHolderItemNeedsRealDataAndOnlyItBlocks) {
    struct Case {
        const char* name;
        const char* taxId;
        const char* address;
        bool done;
    };
    // The placeholder name and tax id are refused even when the other fields are good. "B-1234567"
    // has nine characters but only seven digits, so the hyphen does not make up for the missing
    // one. The last case shows that outer spaces and lower case are accepted.
    const Case cases[] = {
        {"Mi establecimiento", "B12345678", "Calle Mayor 1", false},
        {"Bar Pepe SL", "FICTICIO", "Calle Mayor 1", false},
        {"Bar Pepe SL", "B1234567", "Calle Mayor 1", false},
        {"Bar Pepe SL", "B-1234567", "Calle Mayor 1", false},
        {"Bar Pepe SL", "B12345678", "  ", false},
        {"  Bar Pepe SL ", " b12345678 ", "Calle Mayor 1", true},
    };
    for (const Case& c : cases) {
        holder(QString::fromUtf8(c.name), QString::fromUtf8(c.taxId), QString::fromUtf8(c.address));
        EXPECT_EQ(holderDone(), c.done) << c.name << " " << c.taxId;
        // The switch is tried as well as the checklist, so the item shown to the user and the
        // refusal cannot drift apart.
        EXPECT_EQ(
            refusalOf([&] { documents().setOperatingMode(QStringLiteral("real"), QStringLiteral("alta")); }),
            c.done ? kPassed
                   : QStringLiteral("Completa antes los datos reales del titular: razón social, NIF y "
                                    "domicilio."))
            << c.name << " " << c.taxId;
        // The passing case stores "real". Removing the row puts the stored mode back to absent
        // before anything else is read.
        sql::exec(db(), "DELETE FROM settings WHERE key = 'operatingMode'");
    }

    // The holder data of the last, passing case is still in place, hence "titular+". Two items
    // remain undone although that switch went through, which shows that they inform but do not
    // block.
    const QList<RealModeItem> items = documents().realModeChecklist();
    ASSERT_EQ(items.size(), 4);
    QStringList keys;
    for (const RealModeItem& item : items)
        keys << item.key + (item.done ? QStringLiteral("+") : QStringLiteral("-"));
    EXPECT_EQ(keys, QStringList({"titular+", "series+", "reglamento-", "gestor-"}));
}

TEST_F(OperatingModeTest, RefusalsComeInOrderAndWriteNothing) {
    const auto attempt = [&](const char* mode, const char* reason) {
        return refusalOf(
            [&] { documents().setOperatingMode(QString::fromLatin1(mode), QString::fromUtf8(reason)); });
    };
    // Several obstacles are set up at once: an open shift, placeholder holder data and training
    // mode. They are then removed one at a time, so each message shows which check comes first
    // among those still failing.
    seed(db(), ShiftSeed{.employeeId = QStringLiteral("o1")});
    holder(QStringLiteral("Mi establecimiento"), QStringLiteral("FICTICIO"), {});
    store->setTrainingMode(true);

    // The mode text is invalid here too, but the refusal is about the role, so rights are checked
    // before the arguments.
    signIn(*store, QStringLiteral("m1"));
    EXPECT_EQ(attempt("fiscal", ""), "Esta acción necesita un encargado o el propietario.");
    signIn(*store, QStringLiteral("o1"));
    EXPECT_EQ(attempt("fiscal", ""), "Modo no válido.");
    EXPECT_EQ(attempt("real", ""), "La base de formación siempre emite documentos de formación.");
    store->setTrainingMode(false);
    EXPECT_EQ(attempt("real", "  "), "Indica el motivo.");
    EXPECT_EQ(attempt("real", "alta"),
              "Completa antes los datos reales del titular: razón social, NIF y domicilio.");
    // The holder data is still the placeholder at this point, yet the answer is about the open
    // shift: going back to "pruebas" skips the holder check but not the till check.
    EXPECT_EQ(attempt("pruebas", "vuelta"),
              "Cierra la caja (Z) antes de cambiar de modo: un cierre no mezcla control local y uso real.");
    holder(QStringLiteral("Bar Pepe SL"), QStringLiteral("B12345678"), QStringLiteral("Calle Mayor 1"));
    EXPECT_EQ(attempt("real", "alta"),
              "Cierra la caja (Z) antes de cambiar de modo: un cierre no mezcla control local y uso real.");
    // After the refusals no setting, audit row or session change may be left behind.
    EXPECT_EQ(storedMode(), "");
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'operatingModeChanged'"), 0);
    EXPECT_EQ(store->session().operatingMode, "pruebas");
}

TEST_F(OperatingModeTest, SwitchingIsAuditedAndBackNeedsOnlyAReason) {
    // The spaces around the reason are there to be trimmed; the audit text below has none.
    documents().setOperatingMode(QStringLiteral("real"), QStringLiteral("  alta en Hacienda "));
    EXPECT_EQ(storedMode(), "real");
    EXPECT_EQ(documents().documentMode(), "real");

    // Placeholder data would block a switch to real use, so the next call passing shows that the
    // way back does not look at it.
    holder(QStringLiteral("Mi establecimiento"), QStringLiteral("FICTICIO"), {});
    documents().setOperatingMode(QStringLiteral("pruebas"), QStringLiteral("revisión"));
    EXPECT_EQ(documents().documentMode(), "pruebas");
    QStringList details;
    // Reads the audit in insertion order. The entity is the new mode and the detail holds old
    // mode, new mode and reason.
    for (const Row& row : sql::rows(db(), "SELECT entity, detail FROM audit WHERE action = "
                                          "'operatingModeChanged' ORDER BY rowid"))
        details << row.value("entity").toString() + QStringLiteral(": ") + row.value("detail").toString();
    EXPECT_EQ(details, QStringList({QStringLiteral("real: pruebas → real · alta en Hacienda"),
                                    QStringLiteral("pruebas: real → pruebas · revisión")}));
}

TEST_F(OperatingModeTest, AnotherStoreOnTheFileIssuesInTheNewSeries) {
    addProduct(db(), QStringLiteral("p"));
    seed(db(), LineSeed{.id = QStringLiteral("l1"), .orderId = QStringLiteral("acc")});
    // The second store is opened and signed in before the switch, so its session still holds the
    // old mode when it takes the payment.
    auto second = PosStore::open(temp.path());
    signIn(*second, QStringLiteral("m1"));
    documents().setOperatingMode(QStringLiteral("real"), QStringLiteral("alta"));
    // The shift is added after the switch because an open one would have made the switch fail.
    seed(db(), ShiftSeed{.employeeId = QStringLiteral("m1")});
    EXPECT_EQ(second->session().operatingMode, "pruebas");
    const auto receipt =
        PaymentOperations(*second).pay(QStringLiteral("acc"), QStringLiteral("op1"), 200, 0, 200);
    ASSERT_TRUE(receipt);
    // Only "TK" is checked, since the year digits that follow depend on the date. The point is
    // that the payment went by the mode stored in the file and not by the stale session.
    EXPECT_TRUE(receipt->number.startsWith(QStringLiteral("TK"))) << receipt->number.toStdString();
    EXPECT_EQ(receipt->snapshot["documentMode"], "real");
}

TEST_F(PosDocumentsTest, MaximaPerSeriesRaisedByTheFloor) {
    // Two numbers of one series must give a single entry with the higher one. "SIN-NUMERO" has no
    // digits to count and the 25 digits of the X- number do not fit in 64 bits, so neither yields
    // an entry.
    addReceipt(QStringLiteral("PR-000041"));
    addReceipt(QStringLiteral("PR-000007"));
    addReceipt(QStringLiteral("TK26-000007"));
    addReceipt(QStringLiteral("SIN-NUMERO"));
    addReceipt(QStringLiteral("X-1234567890123456789012345"));
    using Maxima = QList<QPair<QString, qint64>>;
    EXPECT_EQ(documents().documentNumberMaxima(), Maxima({{"PR-", 41}, {"TK26-", 7}}));

    // The floor lifts PR- from 41 to 100 and adds Z-, which has no documents. DV- is left out
    // because 2.5 is not a whole number, and TK26- keeps its 7 as no floor names it.
    setOption(db(), "documentNumberFloor", QStringLiteral(R"({"PR-":100,"Z-":3,"DV-":2.5})"));
    EXPECT_EQ(documents().documentNumberMaxima(), Maxima({{"PR-", 100}, {"TK26-", 7}, {"Z-", 3}}));
}

} // namespace
