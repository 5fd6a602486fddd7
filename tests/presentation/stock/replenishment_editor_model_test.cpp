/*
 * Drives the purchase editor's model against a real store: fields are set as a user would type
 * them, save is called, and the result is read back from the model's error and from the store's
 * pending list. The model carries an operation id that stays while the content stays and changes
 * with it, which lets the store tell a repeated attempt from a new one. Other cases change the
 * list or the signed-in employee between opening the editor and saving, so the order of those
 * steps is what they test.
 */
#include "presentation/stock/replenishment_editor_model.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/replenishment_operations.h"
#include "presentation/main/signed_in_state.h"

using namespace norvan;

namespace {

const QString kCheck = QStringLiteral("Revisa nombre, cantidad, unidad y nota de la compra.");
const QString kAlready =
    QStringLiteral("Ya está en Por comprar. Edita esa entrada para no duplicar cantidades o notas.");

class ReplenishmentEditorTest : public test::SignedInState {
protected:
    // With no arguments the editor starts a new entry; an item makes it edit that entry, while a
    // product or a name only proposes the starting values.
    ReplenishmentEditorModel editor(std::optional<ReplenishmentItem> item = std::nullopt,
                                    std::optional<Product> product = std::nullopt,
                                    std::optional<QString> name = std::nullopt) {
        return ReplenishmentEditorModel({store.get(), std::move(item), std::move(product), std::move(name)});
    }
    QList<ReplenishmentItem> pending() { return ReplenishmentOperations(*store).replenishmentItems(); }
    // A missing id fails the test but does not stop it, so the caller goes on with an empty
    // product.
    Product product(const QString& id) {
        for (const Product& each : CatalogueOperations(*store).products())
            if (each.id == id)
                return each;
        ADD_FAILURE() << "no product " << id.toStdString();
        return {};
    }
};

} // namespace

TEST_F(ReplenishmentEditorTest, StartsFromTheEntryTheProposedNameOrNothing) {
    test::seed(db(), test::ProductSeed{.id = QStringLiteral("cana"), .name = QStringLiteral("Caña")});
    const ReplenishmentEditorModel free = editor();
    EXPECT_EQ(free.title(), QStringLiteral("Añadir a Por comprar"));
    EXPECT_EQ(std::tie(free.name, free.quantity, free.unit, free.note, free.priority),
              std::make_tuple(QString(), QStringLiteral("1"), QStringLiteral("unidades"), QString(), false));
    EXPECT_EQ(editor(std::nullopt, product(QStringLiteral("cana"))).name, QStringLiteral("Caña"));

    // The proposed name wins over the product's own, but the link to the product is kept: the
    // entry is saved as "Caña · Doble" with productId "cana".
    ReplenishmentEditorModel format =
        editor(std::nullopt, product(QStringLiteral("cana")), QStringLiteral("Caña · Doble"));
    EXPECT_EQ(format.name, QStringLiteral("Caña · Doble"));
    ASSERT_TRUE(format.save());
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending().first().productId, QStringLiteral("cana"));

    const ReplenishmentEditorModel edit = editor(pending().first());
    EXPECT_EQ(edit.title(), QStringLiteral("Editar compra pendiente"));
    EXPECT_EQ(
        std::tie(edit.name, edit.quantity, edit.unit),
        std::make_tuple(QStringLiteral("Caña · Doble"), QStringLiteral("1"), QStringLiteral("unidades")));
}

TEST_F(ReplenishmentEditorTest, ReadsTheQuantityIntoSixtyFourBitsAndLetsTheStoreRefuse) {
    // Text that is not a whole number reads as 0, which save then refuses like a typed 0. A
    // negative number keeps its value here; the range is not checked at this step.
    const std::pair<const char*, qint64> reads[] = {
        {" +3 ", 3},
        {"1,5", 0},
        {"0", 0},
        {"-2", -2},
        {"tres", 0},
        {"4294967297", 4294967297LL},
        {"99999999999999999999", 0}, // beyond 64 bits: no wrapped value
    };
    for (const auto& [text, value] : reads)
        EXPECT_EQ(ReplenishmentEditorModel::readQuantity(QString::fromLatin1(text)), value) << text;

    struct Case {
        const char* name;
        const char* quantity;
        QString error; // empty: saved
    };
    // The accepted quantity ends at 100000. 4294967297 is 2^32 + 1, so cut to 32 bits it would
    // become 1 and be saved; the refusal shows that the full value reaches the check.
    const Case cases[] = {
        {"", "1", kCheck},          {"Agua", "1,5", kCheck},        {"Agua", "0", kCheck},
        {"Agua", "100001", kCheck}, {"Agua", "4294967297", kCheck}, {"Agua", "100000", QString()},
    };
    for (const Case& c : cases) {
        ReplenishmentEditorModel model = editor();
        model.name = QString::fromLatin1(c.name);
        model.quantity = QString::fromLatin1(c.quantity);
        EXPECT_EQ(model.save(), c.error.isEmpty()) << c.quantity;
        EXPECT_EQ(model.error().value_or(QString()), c.error) << c.quantity;
        EXPECT_FALSE(model.saving());
    }
    // One of the six attempts was valid, so a second entry here would mean that a refused one had
    // been written.
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending().first().quantity, 100000);
}

TEST_F(ReplenishmentEditorTest, ARetryOfTheSameContentKeepsItsOperationIdAndAnyChangeTakesANewOne) {
    ReplenishmentEditorModel model = editor();
    const QString first = model.operationId();
    // A refused save does not use up the id: as long as no field changes, the next attempt goes
    // out under the same one.
    EXPECT_FALSE(model.save()); // no name
    EXPECT_FALSE(model.save());
    EXPECT_EQ(model.operationId(), first) << "the same content twice";

    model.name = QStringLiteral("Agua");
    ASSERT_TRUE(model.save());
    const QString saved = model.operationId();
    EXPECT_NE(saved, first);
    // Saved, but the answer was lost: the same content again is answered from the journal.
    ASSERT_TRUE(model.save());
    EXPECT_EQ(model.operationId(), saved);
    EXPECT_EQ(pending().size(), 1);

    // The changed priority makes this a new operation, so the journal no longer answers it. The
    // store treats it as another entry for "Agua" and meets the one already pending.
    model.priority = true;
    EXPECT_FALSE(model.save());
    EXPECT_NE(model.operationId(), saved);
    EXPECT_EQ(model.error(), kAlready);
}

TEST_F(ReplenishmentEditorTest, ContentsThatReadAlikeWhenJoinedAreStillDifferentAttempts) {
    ReplenishmentEditorModel model = editor();
    model.name = QStringLiteral("Agua");
    // Unit and note joined with "|" would give "cajas|x|" both times: first "cajas|x" with an
    // empty note, then "cajas" with "x|". If attempts were compared by such a joined text, the
    // second would reuse the first id with other data.
    model.unit = QStringLiteral("cajas|x");
    ASSERT_TRUE(model.save());
    const QString saved = model.operationId();
    model.unit = QStringLiteral("cajas");
    model.note = QStringLiteral("x|");
    EXPECT_FALSE(model.save());
    EXPECT_NE(model.operationId(), saved);
    EXPECT_EQ(model.error(), kAlready) << "not «La operación ya tiene otros datos.»";
}

TEST_F(ReplenishmentEditorTest, EditsMeetTheListAsItIsNow) {
    ReplenishmentSave water;
    water.name = QStringLiteral("Agua");
    water.quantity = 2;
    water.unit = QStringLiteral("cajas");
    water.operationId = QStringLiteral("op-water");
    ReplenishmentOperations(*store).saveReplenishmentItem(water);
    // The copy keeps quantity and unit, but needs an operation id of its own; under "op-water" it
    // would be a repeat of the first save.
    ReplenishmentSave lemons = water;
    lemons.name = QStringLiteral("Limones");
    lemons.operationId = QStringLiteral("op-lemons");
    ReplenishmentOperations(*store).saveReplenishmentItem(lemons);

    // A new entry equal to a pending one is that entry.
    ReplenishmentEditorModel again = editor();
    // The name matches "Agua" despite its spaces and lower case. With quantity and unit equal too,
    // save succeeds and the list stays at two entries.
    again.name = QStringLiteral(" agua ");
    again.quantity = QStringLiteral("2");
    again.unit = QStringLiteral("cajas");
    EXPECT_TRUE(again.save());
    EXPECT_EQ(pending().size(), 2);

    // An edit into another pending entry is refused, not answered with that entry.
    ReplenishmentItem lemonEntry;
    // Found by name, so the test does not depend on the order in which the pending entries come.
    for (const ReplenishmentItem& each : pending())
        if (each.name == QStringLiteral("Limones"))
            lemonEntry = each;
    ReplenishmentEditorModel rename = editor(lemonEntry);
    rename.name = QStringLiteral("Agua");
    EXPECT_FALSE(rename.save());
    EXPECT_EQ(rename.error(), kAlready);

    // Ticked elsewhere meanwhile.
    ReplenishmentOperations(*store).completeReplenishmentItem(lemonEntry.id, true, lemonEntry.revision,
                                                              QStringLiteral("op-tick"));
    // lemonEntry was read before the tick and still carries the earlier revision, which is how the
    // store notices that the list moved on.
    ReplenishmentEditorModel stale = editor(lemonEntry);
    stale.quantity = QStringLiteral("5");
    EXPECT_FALSE(stale.save());
    EXPECT_EQ(stale.error(), QStringLiteral("La lista ha cambiado. Actualiza antes de editar."));
}

TEST_F(ReplenishmentEditorTest, AnotherSessionSavesNothing) {
    ReplenishmentEditorModel model = editor();
    model.name = QStringLiteral("Agua");
    // The session changes after the editor was opened. The save is dropped without a message, so
    // error stays empty although nothing was written.
    signInAs(managerId);
    EXPECT_FALSE(model.allowed());
    EXPECT_FALSE(model.save());
    EXPECT_FALSE(model.error());
    EXPECT_TRUE(pending().isEmpty());
}
