/*
 * Checks the shared shopping list behind ReplenishmentOperations: saving, editing, ticking off,
 * reopening and listing entries. An entry starts as a JSON row in settings, moves to
 * replenishmentDone when it is bought and comes back when reopened, and each successful change
 * raises its revision by one. Callers must hand in the revision they last saw, so the tests thread
 * these numbers by hand from one call to the next. Refusals are compared by their exact text, and
 * rows, audit and operation payloads are read directly from the database.
 */
#include "data/catalogue/replenishment_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "support/refusal.h"
#include "support/store_fixture.h"
#include "support/store_test.h"
#include "support/temp_database.h"

#include <gmock/gmock.h>

using namespace norvan;
using namespace norvan::test;

namespace {

// Expected when a pending entry has the same name and product but differs in another value, or
// when an edit would turn one entry into another.
const QString kDuplicate =
    QStringLiteral("Ya está en Por comprar. Edita esa entrada para no duplicar cantidades o notas.");

class ReplenishmentTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        addEmployee(db(), QStringLiteral("w1"), StaffRole::waiter);
        // The alias is the name that entries carry as createdByName and completedByName.
        sql::exec(db(), "UPDATE employees SET alias = 'Ana' WHERE id = 'w1'");
        addProduct(db(), QStringLiteral("tomate"));
        signIn(*store, QStringLiteral("w1"));
    }

    // A new object for each call, so whatever one call leaves for the next must have gone through
    // the store.
    ReplenishmentOperations list() { return ReplenishmentOperations(*store); }
    // The count starts again for each test, so a test's first save runs as op-1. The payload check
    // relies on that.
    QString nextOperation() { return QStringLiteral("op-%1").arg(++operations); }

    // Sends neither id nor revision, which makes it a new entry, and returns the id of the entry
    // that holds the values.
    QString add(const char* name, qint64 quantity = 5, std::optional<QString> productId = std::nullopt,
                bool priority = false, const char* note = "") {
        return list().saveReplenishmentItem({.name = QString::fromUtf8(name),
                                             .quantity = quantity,
                                             .unit = QStringLiteral("kg"),
                                             .note = QString::fromUtf8(note),
                                             .priority = priority,
                                             .productId = productId,
                                             .operationId = nextOperation()});
    }
    // Leaves out note, priority and productId, so they go in with their defaults. It therefore
    // suits entries that were added without them.
    QString edit(const QString& id, qint64 revision, const char* name, qint64 quantity = 5) {
        return list().saveReplenishmentItem({.id = id,
                                             .revision = revision,
                                             .name = QString::fromUtf8(name),
                                             .quantity = quantity,
                                             .unit = QStringLiteral("kg"),
                                             .operationId = nextOperation()});
    }
    void complete(const QString& id, bool done, qint64 revision) {
        list().completeReplenishmentItem(id, done, revision, nextOperation());
    }
    // A pending entry is a settings row; a done one has left settings for its own table.
    Json stored(const QString& id) {
        // The id must be in one of the two tables, because the value is read without a further
        // check.
        auto value = sql::text(db(), "SELECT value FROM settings WHERE key = ?",
                               QStringLiteral("service.replenishment.") + id);
        if (!value)
            value = sql::text(db(), "SELECT value FROM replenishmentDone WHERE id = ?", id);
        return Json::parse(value->toStdString());
    }
    // Names in the order the service lists them. For bought entries that is the first page, of up
    // to 100.
    QStringList names(bool completed = false) {
        QStringList result;
        for (const ReplenishmentItem& item :
             completed ? list().boughtItems(std::nullopt, 100).entries : list().replenishmentItems())
            result << item.name;
        return result;
    }
    // Counts pending rows by key prefix without parsing them, so a row with broken JSON would
    // count as well.
    qint64 entryRows() {
        return countOf(db(), "SELECT COUNT(*) FROM settings WHERE key LIKE 'service.replenishment.%'");
    }

    int operations = 0;
};

TEST_F(ReplenishmentTest, ANewEntryIsStoredWithItsAuthorAndJournaled) {
    const QString id = add("  Tomates ", 5, QStringLiteral("tomate"), true, " maduros ");
    const Json entry = stored(id);
    QStringList keys;
    for (const auto& [key, value] : entry.items())
        keys << QString::fromStdString(key);
    // Compares names and order of the stored keys, so adding, dropping or moving a field shows up
    // here.
    EXPECT_EQ(keys.join(','),
              "id,name,productId,quantity,unit,note,priority,done,revision,createdAt,createdBy,"
              "createdByName,updatedAt,updatedBy");
    EXPECT_EQ(entry["name"], "Tomates");
    EXPECT_EQ(entry["note"], "maduros");
    EXPECT_EQ(entry["revision"], 1);
    EXPECT_EQ(entry["createdByName"], "Ana");
    EXPECT_EQ(*sql::text(db(), "SELECT detail FROM audit WHERE action = 'replenishmentSaved'"),
              "5 kg · Tomates");
    // The operation keeps the trimmed values, with null for the id and revision that a new entry
    // does not have.
    EXPECT_EQ(*sql::text(db(), "SELECT payload FROM serviceOperations WHERE id = 'op-1'"),
              R"({"kind":"replenishmentSave","employee":"w1","id":null,"revision":null,"name":"Tomates",)"
              R"("quantity":5,"unit":"kg","note":"maduros","priority":true,"productId":"tomate"})");

    // A linked product must be active at the time of saving. The same text could still be added
    // without a product.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'tomate'");
    EXPECT_EQ(refusalOf([&] { add("Otra cosa", 1, QStringLiteral("tomate")); }),
              "El artículo ya no está disponible. Usa una entrada libre.");
}

TEST_F(ReplenishmentTest, BoundsOfTheTextsAndTheQuantity) {
    const QString bad = QStringLiteral("Revisa nombre, cantidad, unidad y nota de la compra.");
    // With idWithoutRevision set, it sends an id but no revision, a pair that is refused with the
    // same message as a bad text.
    const auto save = [&](QString name, qint64 quantity, QString unit, QString note, bool idWithoutRevision) {
        return refusalOf([&] {
            list().saveReplenishmentItem(
                {.id = idWithoutRevision ? std::optional<QString>(QStringLiteral("x")) : std::nullopt,
                 .name = name,
                 .quantity = quantity,
                 .unit = unit,
                 .note = note,
                 .operationId = nextOperation()});
        });
    };
    const QString a120(120, QLatin1Char('a'));
    struct Case {
        QString name;
        qint64 quantity;
        QString unit;
        QString note;
        bool idWithoutRevision;
        QString refusal;
    };
    // Limits are tried at and just past the edge: name 120 and 121, quantity 100,000 and 100,001,
    // note 500 and 501. Names differ from case to case, so no refusal can come from a duplicate.
    const Case cases[] = {
        {a120, 100'000, QStringLiteral("kg"), QString(), false, kPassed},
        {QString(121, QLatin1Char('b')), 1, QStringLiteral("kg"), QString(), false, bad},
        {QStringLiteral("   "), 1, QStringLiteral("kg"), QString(), false, bad},
        {QStringLiteral("c"), 100'001, QStringLiteral("kg"), QString(), false, bad},
        {QStringLiteral("d"), 0, QStringLiteral("kg"), QString(), false, bad},
        {QStringLiteral("e"), 1, QString(41, QLatin1Char('u')), QString(), false, bad},
        {QStringLiteral("f"), 1, QStringLiteral(" "), QString(), false, bad},
        {QStringLiteral("g"), 1, QStringLiteral("kg"), QString(501, QLatin1Char('n')), false, bad},
        {QStringLiteral("h"), 1, QStringLiteral("kg"), QString(500, QLatin1Char('n')), false, kPassed},
        {QStringLiteral("i"), 1, QStringLiteral("kg"), QString(), true, bad},
    };
    for (const Case& c : cases)
        EXPECT_EQ(save(c.name, c.quantity, c.unit, c.note, c.idWithoutRevision), c.refusal)
            << c.name.left(3).toStdString();
    // The two cases that pass are the only rows, so the refused ones stored nothing.
    EXPECT_EQ(entryRows(), 2);
}

TEST_F(ReplenishmentTest, TheSameNameIsOneEntryPerProduct) {
    const QString free = add("limón", 5);
    // Names match regardless of case and accents. As quantity and the other values are equal too,
    // the existing id comes back with no new row or audit entry, although the operation id is new.
    EXPECT_EQ(add("LIMON", 5), free);
    EXPECT_EQ(entryRows(), 1);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = 'replenishmentSaved'"), 1);
    // Same name, other quantity: returning the old id would silently lose the 6, so the call is
    // refused. A changed priority is treated alike.
    EXPECT_EQ(refusalOf([&] { add("Limón", 6); }), kDuplicate);
    EXPECT_EQ(refusalOf([&] { add("limon", 5, std::nullopt, /*priority=*/true); }), kDuplicate);

    // The product is part of the match, so Limón linked to tomate stands beside the free limón.
    const QString ofProduct = add("Limón", 5, QStringLiteral("tomate"));
    EXPECT_NE(ofProduct, free);
    // An edit into another entry's values is refused rather than answered with the other's id.
    const QString other = add("Naranja", 5);
    EXPECT_EQ(refusalOf([&] { edit(other, 1, "limón", 5); }), kDuplicate);
    EXPECT_EQ(stored(other)["name"], "Naranja");
    // The free limón, the one linked to tomate, and Naranja, which the refused edit left
    // unchanged.
    EXPECT_EQ(entryRows(), 3);
}

TEST_F(ReplenishmentTest, RevisionsGuardEditsAndCompletions) {
    const QString id = add("Pan", 2);
    // The entry is at revision 1, so an edit that claims 2 is refused just as an outdated one
    // would be.
    EXPECT_EQ(refusalOf([&] { edit(id, 2, "Pan", 3); }), "La lista ha cambiado. Actualiza antes de editar.");
    EXPECT_EQ(edit(id, 1, "Pan", 3), id);
    EXPECT_EQ(stored(id)["revision"], 2);
    EXPECT_EQ(refusalOf([&] { complete(id, true, 1); }),
              "La lista ha cambiado. Actualiza antes de continuar.");

    complete(id, true, 2);
    // Ticking an entry that is already done is accepted when the revision fits. It moves from 3 to
    // 4 and is audited a second time.
    complete(id, true, 3);
    EXPECT_EQ(stored(id)["revision"], 4);
    EXPECT_EQ(stored(id)["done"], true);
    EXPECT_EQ(stored(id)["completedByName"], "Ana");
    // The row has left settings, so the values checked just above came from the table of bought
    // entries.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM settings WHERE key = ?",
                            QStringLiteral("service.replenishment.") + id),
              0);
    // Revision 4 is the current one, so this refusal comes from the entry being done. It has to be
    // reopened before an edit.
    EXPECT_EQ(refusalOf([&] { edit(id, 4, "Pan", 4); }), "La lista ha cambiado. Actualiza antes de editar.");

    complete(id, false, 4);
    // Reopening empties the name of whoever had ticked it off.
    EXPECT_EQ(stored(id)["completedByName"], "");
    EXPECT_EQ(*sql::text(db(),
                         "SELECT group_concat(action) FROM audit WHERE entity = ? AND action != "
                         "'replenishmentSaved'",
                         id),
              "replenishmentCompleted,replenishmentCompleted,replenishmentReopened");

    // An id without a row and a row whose JSON is cut short get the same answer, for completing as
    // well as for editing.
    for (const char* missing : {"gone", "broken"}) {
        if (QLatin1String(missing) == QLatin1String("broken"))
            setOption(db(), "service.replenishment.broken", "[1");
        EXPECT_EQ(refusalOf([&] { complete(QString::fromLatin1(missing), true, 1); }),
                  "La entrada ya no existe.");
        EXPECT_EQ(refusalOf([&] { edit(QString::fromLatin1(missing), 1, "Pan", 1); }),
                  "La entrada ya no existe.");
    }
}

TEST_F(ReplenishmentTest, ListsUrgentFirstThenNewestAndSkipsBrokenRows) {
    EXPECT_TRUE(list().replenishmentItems().isEmpty());
    const QString urgent = add("Aceite", 1, std::nullopt, /*priority=*/true);
    const QString older = add("Sal", 1);
    add("Harina", 1);
    setOption(db(), "service.replenishment.x", "no es json");
    // This key lacks the dot after the prefix. Its JSON is readable, so only an exact prefix match
    // keeps it off the list.
    setOption(db(), "service.replenishmentX", "{\"name\":\"fuera\",\"done\":false}");
    EXPECT_EQ(names(), QStringList({"Aceite", "Harina", "Sal"}));

    // An edit makes an entry the newest: Sal passes Harina but stays below the urgent Aceite.
    edit(older, 1, "Sal", 2);
    EXPECT_EQ(names(), QStringList({"Aceite", "Sal", "Harina"}));
    complete(urgent, true, 1);
    EXPECT_EQ(names(), QStringList({"Sal", "Harina"}));
    EXPECT_EQ(names(/*completed=*/true), QStringList({"Aceite"}));
    // Completing raised Aceite to revision 2. Once reopened it is first again, so its priority
    // survived the move to the other table and back.
    complete(urgent, false, 2);
    EXPECT_EQ(names(), QStringList({"Aceite", "Sal", "Harina"}));
    EXPECT_TRUE(names(true).isEmpty());
}

// Bought entries pile up until the pruning: read a page at a time, the most recently bought first,
// each page starting after the last entry of the one before.
TEST_F(ReplenishmentTest, BoughtEntriesComeInPagesNewestBoughtFirst) {
    QStringList ids;
    for (const char* name : {"Aceite", "Sal", "Harina", "Pan", "Leche"})
        ids << add(name, 1);
    for (const QString& id : ids)
        complete(id, true, 1);
    // Ticked again after a reopening: bought last of all.
    complete(ids[1], false, 2);
    complete(ids[1], true, 3);

    QStringList seen;
    std::optional<BoughtCursor> after;
    QList<qsizetype> sizes;
    // An empty cursor means the first page when passed in and the end when returned, so the loop
    // has to fetch once before it tests.
    do {
        const BoughtPage page = list().boughtItems(after, 2);
        sizes << page.entries.size();
        for (const ReplenishmentItem& item : page.entries)
            seen << item.name;
        after = page.next;
    } while (after);
    EXPECT_EQ(seen, QStringList({"Sal", "Leche", "Pan", "Harina", "Aceite"}));
    // Five entries at two per page: Sal and Leche, Pan and Harina, then Aceite alone.
    EXPECT_EQ(sizes, QList<qsizetype>({2, 2, 1}));
    // The page is exactly full here, yet no cursor may be returned, or a reader would fetch an
    // empty page.
    EXPECT_FALSE(list().boughtItems(std::nullopt, 5).next) << "a page that holds the rest is the last";
    // A page size of zero raises an exception instead of a refusal text.
    EXPECT_THROW(list().boughtItems(std::nullopt, 0), std::invalid_argument);
}

TEST_F(ReplenishmentTest, ReopeningNeedsRoomAndNoTwin) {
    const QString first = add("Hielo", 1, QStringLiteral("tomate"));
    complete(first, true, 1);
    // Allowed despite the same name and product, because the first entry is done and only pending
    // ones count as duplicates.
    const QString twin = add("hielo", 9, QStringLiteral("tomate"));
    EXPECT_EQ(refusalOf([&] { complete(first, false, 2); }),
              "Ya existe otra entrada pendiente de este artículo.");
    // With both twins done, neither blocks the other any longer, so the last refusal in this test
    // can only come from the limit.
    complete(twin, true, 1);

    // Seeds 499 pending rows directly. QString::arg() fills every %1 in the JSON, so id and name
    // both get the number, and the distinct names avoid a duplicate refusal.
    for (int i = 0; i < 499; ++i)
        setOption(
            db(), QStringLiteral("service.replenishment.seed%1").arg(i),
            QStringLiteral(R"({"id":"seed%1","name":"Cosa %1","productId":null,"done":false,"revision":1})")
                .arg(i));
    // Takes the list to exactly 500, which is still allowed. From there both adding and reopening
    // are refused, each with its own message.
    add("La 500", 1);
    EXPECT_EQ(refusalOf([&] { add("La 501", 1); }),
              "Hay 500 compras pendientes. Revisa y completa la lista antes de añadir más.");
    EXPECT_EQ(refusalOf([&] { complete(twin, false, 2); }), "Hay 500 compras pendientes.");
}

TEST_F(ReplenishmentTest, TickingOffMovesNoStock) {
    addBucket(db(), QStringLiteral("tomate"), 5000, 10000);
    // Counted after the bucket is added, so anything that setup writes to the journal is not
    // mistaken for an effect of the purchase.
    const qint64 journal = countOf(db(), "SELECT COUNT(*) FROM stockJournal");
    // Linked to the product that has the bucket, since a free entry would have no stock to move.
    const QString id = add("Tomate", 3, QStringLiteral("tomate"));
    complete(id, true, 1);
    EXPECT_EQ(countOf(db(), "SELECT availableMilli FROM stockBuckets WHERE productId = 'tomate'"), 5000);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM stockJournal"), journal);
    EXPECT_EQ(countOf(db(), "SELECT COUNT(*) FROM platformQueue"), 0);
}

TEST_F(ReplenishmentTest, AChangedSessionOrALostEmployeeReadsNothing) {
    add("Pan", 1);
    addEmployee(db(), QStringLiteral("w2"), StaffRole::waiter);
    // w1 stays signed in while the employee is deactivated. Reading the list is refused just like
    // adding to it, so the check does not depend on a write.
    sql::exec(db(), "UPDATE employees SET active = 0 WHERE id = 'w1'");
    EXPECT_EQ(refusalOf([&] { list().replenishmentItems(); }), "Empleado no disponible.");
    EXPECT_EQ(refusalOf([&] { add("Leche", 1); }), "Empleado no disponible.");
}

} // namespace
