/*
 * Exercises the page that shows what cannot be sold and what has to be bought, using a real store
 * and scripted prompts. Each test changes data either through the model, which then reloads and
 * calls the opener's callback, or directly in the database, which the model learns of only at its
 * next load or when the store refuses an action. The callback is counted, and can be made to
 * throw, to see when the opener is told. The last fixture test swaps in a reader held by a gate to
 * control which load ends first.
 */
#include "presentation/stock/replenishment_page_model.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/catalogue/replenishment_operations.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/stock/replenishment_editor_model.h"
#include "support/gate.h"

#include <QCoro/QCoroSignal>

using namespace norvan;

namespace {

// One ingredient line of a format's recipe, as JSON. The amount is in thousandths, so 100 fits in
// the keg's stock of 1000 and 2000 does not.
QString recipe(const char* product, qint64 milli) {
    return QStringLiteral(R"({"product": "%1", "milli": %2})").arg(QLatin1String(product)).arg(milli);
}

// The owner on the page over a small bar: a keg with stock, formats drawing on it or on an
// ingredient without stock, a product marked by hand and one retired.
class ReplenishmentPageTest : public test::SignedInState {
protected:
    // The model is created and loaded last, so its first read already holds the seeded products. A
    // later change made past the model needs another load before it shows.
    void SetUp() override {
        test::SignedInState::SetUp();
        product("barril", "Barril");
        test::addBucket(db(), QStringLiteral("barril"), 1000, 1000);
        product("sin", "Sirope");
        // One format of each outcome: Tubo takes 100 of the 1000 in stock and can be sold, Doble
        // needs an ingredient with no stock assigned, and Jarra needs 2000. Jarra's id is a JSON
        // number on purpose, as its shortage must carry it as the text "3".
        product("cana", "Caña",
                QStringLiteral(R"({"formats": [{"id": "tubo", "name": "Tubo", "stockRecipe": [%1]},
                                               {"id": "doble", "name": "Doble", "stockRecipe": [%2]},
                                               {"id": 3, "name": "Jarra", "stockRecipe": [%3]}]})")
                    .arg(recipe("barril", 100), recipe("sin", 100), recipe("barril", 2000)));
        // Its one format is short of stock as well, but the mark made by hand is the reason shown,
        // and the product gets a single line.
        product("tonica", "Tónica",
                QStringLiteral(R"({"formats": [{"id": "a", "name": "Lata", "stockRecipe": [%1]}]})")
                    .arg(recipe("barril", 2000)));
        markByHand("tonica");
        // Both formats need 2000 of the 1000 available, so the product is listed once as a whole
        // and not once per format.
        product("vermut", "Vermut",
                QStringLiteral(R"({"formats": [{"id": "a", "name": "Copa", "stockRecipe": [%1]},
                                               {"id": "b", "name": "Jarra", "stockRecipe": [%1]}]})")
                    .arg(recipe("barril", 2000)));
        // Marked and then retired: the mark alone must not bring a product that is no longer
        // active into the list.
        product("viejo", "Vino viejo");
        markByHand("viejo");
        sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'viejo'");
        // The count goes up before the throw, so a failing callback is still counted as called.
        model = std::make_unique<ReplenishmentPageModel>(*store, prompts, [this]() -> QCoro::Task<void> {
            ++callbacks;
            if (callbackFails)
                throw std::runtime_error("badge");
            co_return;
        });
        test::awaitTask(model->load());
    }

    // Names and details are read as UTF-8, which the accents and the ñ in the names need.
    void product(const char* id, const char* name, const QString& details = QStringLiteral("{}")) {
        test::seed(db(), test::ProductSeed{.id = QString::fromUtf8(id),
                                           .name = QString::fromUtf8(name),
                                           .details = details});
    }
    void markByHand(const char* id) { sql::exec(db(), "UPDATE products SET soldOut = 1 WHERE id = ?", id); }
    // Writes straight to the store, so the page does not know of the entry until it loads. The
    // operation id comes from the name as written, which makes "Agua" and "agua" two separate
    // operations.
    QString entry(const QString& name, const QString& note = {}) {
        ReplenishmentSave save;
        save.name = name;
        save.quantity = 1;
        save.unit = QStringLiteral("cajas");
        save.note = note;
        save.operationId = QStringLiteral("op-") + name;
        return ReplenishmentOperations(*store).saveReplenishmentItem(save);
    }
    // Joins name and reason into one text, so a comparison checks the order, the names and the
    // reasons together.
    QStringList shortages() const {
        QStringList lines;
        for (const Shortage& shortage : model->shortages())
            lines.append(shortage.name + QStringLiteral(" — ") + shortage.reason);
        return lines;
    }
    QStringList listed() const {
        QStringList names;
        for (const ReplenishmentItem& item : model->shoppingList())
            names.append(item.name);
        return names;
    }
    // Looks through the entries the model has loaded, not the store, so the copy returned carries
    // the revision the page last read. A name that is missing fails the test and gives an empty
    // entry.
    ReplenishmentItem shown(const QString& name) const {
        for (const ReplenishmentItem& item : model->entries())
            if (item.name == name)
                return item;
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }
    // The sum over the whole table, taken before and after an action, shows that no stock was
    // moved. COALESCE gives 0 when there are no rows, where SUM alone would give NULL.
    qint64 stockMilli() {
        return test::countOf(db(), "SELECT COALESCE(SUM(availableMilli), 0) FROM stockBuckets");
    }

    std::unique_ptr<ReplenishmentPageModel> model;
    int callbacks = 0;
    bool callbackFails = false;
};

} // namespace

TEST_F(ReplenishmentPageTest, AgotadosListsMarksProductsAndFormatsThatCannotBeSoldHere) {
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(shortages(), (QStringList{
                               QStringLiteral("Caña · Doble — Falta asignar stock de un ingrediente"),
                               QStringLiteral("Caña · Jarra — Stock agotado en este TPV"),
                               QStringLiteral("Tónica — Marcado agotado manualmente"),
                               QStringLiteral("Vermut — Variantes sin disponibilidad en este TPV"),
                           }));
    EXPECT_EQ(model->shortages().at(1).formatId, QStringLiteral("3")) << "a numeric id read as text";
    EXPECT_EQ(model->shortages().at(2).product.id, QStringLiteral("tonica"));

    // The search ignores case, accents and outer spaces, and looks at name and reason together:
    // "tonica marcado" finds one word in each. "ingrediente" occurs only in the reason given for
    // Doble.
    struct Case {
        const char* search;
        QStringList names;
    };
    const Case cases[] = {
        {"CANA", {QStringLiteral("Caña · Doble"), QStringLiteral("Caña · Jarra")}},
        {"ingrediente", {QStringLiteral("Caña · Doble")}},
        {" MANUALMENTE ", {QStringLiteral("Tónica")}},
        {"tonica marcado", {QStringLiteral("Tónica")}},
        {"zumo", {}},
    };
    for (const Case& c : cases) {
        model->setSearch(QString::fromUtf8(c.search));
        QStringList names;
        for (const Shortage& shortage : model->shortages())
            names.append(shortage.name);
        EXPECT_EQ(names, c.names) << c.search;
    }
}

TEST_F(ReplenishmentPageTest, MarkingChoosesAmongProductsNotMarkedAndChangesNoStock) {
    const qint64 before = stockMilli();
    // The choice offered follows the search, so only Caña can be picked. An empty answer stands
    // for closing the prompt, after which nothing is marked and the opener is not told.
    model->setSearch(QStringLiteral("CAÑA"));
    prompts.script(QVariant()); // dismissed
    test::awaitTask(model->markSoldOut());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Marcar agotado"));
    EXPECT_EQ(prompts.asked().last().buttons, QStringList{QStringLiteral("Caña")});
    EXPECT_EQ(callbacks, 0);

    model->setSearch(QString());
    // The answer is the position of a button, so 0 picks the first one offered, which is checked
    // to be Barril.
    prompts.script(0);
    test::awaitTask(model->markSoldOut());
    const QStringList offered = prompts.asked().last().buttons;
    EXPECT_FALSE(offered.contains(QStringLiteral("Tónica"))) << "already marked by hand";
    EXPECT_FALSE(offered.contains(QStringLiteral("Vino viejo"))) << "retired";
    ASSERT_EQ(offered.first(), QStringLiteral("Barril"));
    EXPECT_TRUE(shortages().contains(QStringLiteral("Barril — Marcado agotado manualmente")));
    EXPECT_EQ(callbacks, 1);

    // The prompt still opens when nothing matches, with no buttons to choose from.
    model->setSearch(QStringLiteral("nada así"));
    prompts.script(QVariant());
    test::awaitTask(model->markSoldOut());
    EXPECT_TRUE(prompts.asked().last().buttons.isEmpty());

    // The search is cleared first, as it also narrows the shortages and would leave Barril out of
    // the list.
    model->setSearch(QString());
    ASSERT_EQ(model->shortages().first().name, QStringLiteral("Barril"));
    test::awaitTask(model->unmark(model->shortages().first().product));
    EXPECT_FALSE(shortages().join(QLatin1Char('\n')).contains(QStringLiteral("Barril")));
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(stockMilli(), before);

    // Retired meanwhile.
    sql::exec(db(), "UPDATE products SET active = 0 WHERE id = 'tonica'");
    test::awaitTask(model->unmark(model->shortages().at(2).product));
    EXPECT_EQ(model->error(), QStringLiteral("Artículo no disponible."));
    EXPECT_FALSE(model->busy());
}

TEST_F(ReplenishmentPageTest, TickingMovesEntriesBetweenTheViewsWithoutTouchingStock) {
    const qint64 before = stockMilli();
    entry(QStringLiteral("Agua"), QStringLiteral("Sin gas"));
    entry(QStringLiteral("Limón"));
    test::awaitTask(model->load());
    // "GAS" is found in the note of Agua, not in its name, and "limon" matches despite the missing
    // accent.
    for (const auto& [search, names] : {std::pair{"GAS", QStringList{QStringLiteral("Agua")}},
                                        std::pair{"limon", QStringList{QStringLiteral("Limón")}}}) {
        model->setSearch(QString::fromLatin1(search));
        EXPECT_EQ(listed(), names) << search;
    }
    model->setSearch(QString());

    // The same call works in both directions: a pending entry becomes bought, and further down a
    // bought one is to be put back as pending.
    test::awaitTask(model->complete(shown(QStringLiteral("Agua"))));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Limón")});
    EXPECT_EQ(callbacks, 1);

    test::awaitTask(model->setShowBought(true));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Agua")});
    // This copy is kept and used twice, the second time after the stored entry has changed, so its
    // revision is then out of date.
    const ReplenishmentItem bought = shown(QStringLiteral("Agua"));
    // Names are compared without regard to case, so this entry stands in the way of putting "Agua"
    // back. The refused entry stays in the bought view.
    entry(QStringLiteral("agua")); // another pending entry of the same name
    test::awaitTask(model->complete(bought));
    EXPECT_EQ(model->error(), QStringLiteral("Ya existe otra entrada pendiente de este artículo."));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Agua")});

    // Changed elsewhere since the page read it.
    ReplenishmentOperations(*store).completeReplenishmentItem(bought.id, true, bought.revision,
                                                              QStringLiteral("op-elsewhere"));
    test::awaitTask(model->complete(bought));
    EXPECT_EQ(model->error(), QStringLiteral("La lista ha cambiado. Actualiza antes de continuar."));
    EXPECT_EQ(stockMilli(), before);
    EXPECT_FALSE(model->busy());
}

// "Ver comprados" reads a page, and the next one only when the view asks for it.
TEST_F(ReplenishmentPageTest, BoughtEntriesComeAPageAtATime) {
    // The expected "Compra 54" as the newest of all follows from a page of 50: 55 entries are
    // numbered 0 to 54, and the five oldest are left for the second read.
    const int count = ReplenishmentPageModel::boughtPage + 5;
    db().exec("BEGIN");
    // The minutes run from 10:00 to 10:54, so each entry has its own time and the order, newest
    // first, is certain. The rows go straight into the table of finished entries, inside one
    // transaction.
    for (int i = 0; i < count; ++i)
        sql::exec(db(), "INSERT INTO replenishmentDone(id, value, doneAt) VALUES (?, ?, ?)",
                  QStringLiteral("b%1").arg(i),
                  QStringLiteral(R"({"id":"b%1","name":"Compra %1","quantity":1,"unit":"u","done":true,)"
                                 R"("revision":2})")
                      .arg(i),
                  QStringLiteral("2026-05-01T10:%1:00.000Z").arg(i % 60, 2, 10, QLatin1Char('0')));
    db().exec("COMMIT");
    EXPECT_FALSE(model->canFetchMore()) << "the pending view reads every entry";

    test::awaitTask(model->setShowBought(true));
    ASSERT_EQ(model->entries().size(), ReplenishmentPageModel::boughtPage);
    EXPECT_EQ(model->entries().first().name, QStringLiteral("Compra 54"));
    EXPECT_TRUE(model->canFetchMore());
    // The second page is added to the first, and is there as soon as the call returns. With 55 of
    // 55 read, nothing more can be fetched.
    model->fetchMore();
    EXPECT_EQ(model->entries().size(), count);
    EXPECT_EQ(model->entries().last().name, QStringLiteral("Compra 0"));
    EXPECT_FALSE(model->canFetchMore());

    test::awaitTask(model->load());
    EXPECT_EQ(model->entries().size(), ReplenishmentPageModel::boughtPage) << "a reload starts over";
    test::awaitTask(model->setShowBought(false));
    EXPECT_FALSE(model->canFetchMore());
}

// The order matters: Agua is bought before the 500 are added, so the list is exactly full and
// putting Agua back would make 501.
TEST_F(ReplenishmentPageTest, PuttingBackIsRefusedWithFiveHundredPending) {
    entry(QStringLiteral("Agua"));
    test::awaitTask(model->load());
    test::awaitTask(model->complete(shown(QStringLiteral("Agua"))));
    db().exec("BEGIN");
    // Pending entries are stored as options, one key for each. Writing them directly skips the
    // checks that a save through the store would make.
    for (int i = 0; i < 500; ++i)
        test::setOption(
            db(), QStringLiteral("service.replenishment.n%1").arg(i),
            QStringLiteral(R"({"id":"n%1","name":"Cosa %1","productId":null,"quantity":1,"unit":"u",)"
                           R"("note":"","priority":false,"done":false,"revision":1})")
                .arg(i));
    db().exec("COMMIT");
    test::awaitTask(model->setShowBought(true));
    test::awaitTask(model->complete(shown(QStringLiteral("Agua"))));
    EXPECT_EQ(model->error(), QStringLiteral("Hay 500 compras pendientes."));
}

TEST_F(ReplenishmentPageTest, EditOpensTheEditorAndASavedEntryTellsTheOpener) {
    // Position 1 is "Caña · Jarra". The shortage's name goes along as the proposed name, because
    // the product alone would only give "Caña".
    const Shortage jarra = model->shortages().at(1);
    prompts.script(false);
    test::awaitTask(model->edit(std::nullopt, jarra.product, jarra.name));
    EXPECT_EQ(prompts.asked().last().kind, QStringLiteral("replenishmentEditor"));
    EXPECT_EQ(prompts.asked().last().text, QStringLiteral("Caña · Jarra"));
    EXPECT_EQ(prompts.replenishmentEditors().last().product->id, QStringLiteral("cana"));
    EXPECT_EQ(callbacks, 0) << "cancelled";

    // The scripted editor answers true without saving anything, so the entry has to be written
    // here for the reload after it to find.
    entry(QStringLiteral("Agua")); // as the editor would have
    prompts.script(true);
    test::awaitTask(model->edit());
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Agua")});
    EXPECT_EQ(callbacks, 1);

    // The entry is already saved when the opener's callback throws. The exception must not leave
    // edit; it becomes the page's error text.
    callbackFails = true;
    prompts.script(true);
    test::awaitTask(model->edit(shown(QStringLiteral("Agua"))));
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("Editar compra pendiente"));
    EXPECT_EQ(model->error(), ReplenishmentPageModel::callbackFailed);
    test::awaitTask(model->load());
    EXPECT_FALSE(model->error()) << "a load that works clears it";
}

TEST_F(ReplenishmentPageTest, OnlyTheLatestLoadOfTheSameSessionShows) {
    // The gate keeps one read suspended until it is opened, so the test decides which of two
    // overlapping loads comes back last.
    test::Gate gate;
    ReplenishmentSnapshot old;
    Product gone;
    gone.id = QStringLiteral("old");
    gone.name = QStringLiteral("Viejo");
    old.products.append(gone);
    old.availability.insert(QStringLiteral("old"), ProductAvailability());
    bool wait = true;
    PosStore* reading = store.get();
    // A read that finds wait set clears it, stops at the gate and then returns the old snapshot;
    // one that finds it clear reads the store at once. Setting wait again therefore delays just
    // the next load.
    model->setReader([&gate, &wait, old, reading](bool completed) -> QCoro::Task<ReplenishmentSnapshot> {
        if (wait) {
            wait = false;
            co_await qCoro(&gate, &test::Gate::opened);
            co_return old;
        }
        ReplenishmentSnapshot now;
        now.products = CatalogueOperations(*reading).products();
        now.availability = StockRecipes(*reading).saleAvailability();
        now.entries = completed ? ReplenishmentOperations(*reading).boughtItems(std::nullopt, 50).entries
                                : ReplenishmentOperations(*reading).replenishmentItems();
        co_return now;
    });
    // The coroutine runs at once up to the gate, so this load has begun before the entry is added
    // and before the second load starts. Awaiting it here would never end, as the gate is opened
    // further down.
    QCoro::Task<void> first = model->load();
    entry(QStringLiteral("Agua"));
    test::awaitTask(model->load());
    gate.open();
    test::awaitTask(std::move(first));
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Agua")}) << "the earlier read came back last";
    EXPECT_NE(model->products().first().id, QStringLiteral("old"));

    // Now there is no newer load to overtake this one; the changed session alone must make its
    // result be dropped.
    wait = true;
    QCoro::Task<void> overtaken = model->load();
    signInAs(managerId);
    gate.open();
    test::awaitTask(std::move(overtaken));
    EXPECT_FALSE(model->allowed());
    EXPECT_NE(model->products().first().id, QStringLiteral("old")) << "read for another session";
    // The count of 1 is Tónica, marked in SetUp. Vino viejo is marked too but inactive, so the
    // query leaves it out; a choice that went through would give 2.
    prompts.script(0);
    test::awaitTask(model->markSoldOut());
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM products WHERE soldOut = 1 AND active = 1"), 1)
        << "a choice made under another session marks nothing";
}

#include "support/store_fixture.h"

// The number picks singular or plural whichever form was typed: "caja" becomes "cajas" for 2, and
// "Barriles " is trimmed, put in lower case and made singular for 1.
TEST(ShoppingTitleTest, TheUnitAgreesWithTheQuantity) {
    const auto title = [](qint64 quantity, const char* unit) {
        ReplenishmentItem entry;
        entry.name = QStringLiteral("Hielo");
        entry.quantity = quantity;
        entry.unit = QString::fromUtf8(unit);
        return shoppingTitle(entry);
    };
    EXPECT_EQ(title(1, "unidades"), QStringLiteral("1 unidad · Hielo"));
    EXPECT_EQ(title(3, "unidades"), QStringLiteral("3 unidades · Hielo"));
    EXPECT_EQ(title(2, "caja"), QStringLiteral("2 cajas · Hielo"));
    EXPECT_EQ(title(1, "Barriles "), QStringLiteral("1 barril · Hielo"));
    EXPECT_EQ(title(1, "kg"), QStringLiteral("1 kg · Hielo")) << "a unit of its own stays as typed";
}
