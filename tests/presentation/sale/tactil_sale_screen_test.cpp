/*
 * Drives the touch sale screen through its real widgets over a temporary database: taps go in, and
 * rows, notices, printed bytes and the places of the controls are read back. The first fixture
 * builds the state by hand, answers prompts from the test and shows the screen alone or in a bare
 * window; the second starts the terminal's window and clicks through its own sheets. Work goes on
 * after a tap returns, so the tests wait for its effect before they read, and they reload the
 * state after writing rows directly.
 */
#include "presentation/main/section_navigation.h"
#include "presentation/sale/tactil_sale_screen.h"

#include "data/cash/cash_operations.h"
#include "data/catalogue/catalogue_operations.h"
#include "data/printing/printer_operations.h"
#include "data/sale/line_attribute_operations.h"
#include "data/sale/note_operations.h"
#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/ids.h"
#include "presentation/floor/floor_canvas.h"
#include "presentation/main/pos_app.h"
#include "presentation/main/pos_app_state.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/sale/catalogue_panel.h"
#include "presentation/sale/sale_layout.h"
#include "presentation/sale/sale_model.h"
#include "presentation/sale/ticket_panel.h"
#include "presentation/shell/elided_label.h"
#include "presentation/shell/main_flow.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "presentation/window/terminal_window.h"
#include "services/printing/print_service.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/example_terminal.h"
#include "support/fake_printer.h"
#include "support/fixed_shown.h"
#include "support/seeds.h"
#include "support/silent_host.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/terminal_app.h"
#include "support/timed_tap.h"
#include "support/window_probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWindow>
#include <gmock/gmock.h>

using namespace norvan;

namespace {

// Holds a store with an owner signed in, an open shift and three articles, one for each way a tap
// can go: cana is added at once, pulpo asks for a price and vino asks for a format. A prompt is
// answered either ahead, with script, or while it waits, with answer.
class TactilSaleTest : public testing::Test {
protected:
    // The order matters: setup creates the employee who signs in, the shift needs that employee's
    // id, and the products must be there before the state reads them in its reload.
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        const Employee owner = test::signIn(*store, StaffOperations(*store).employees().first().id);
        test::seed(db(), test::ShiftSeed{.employeeId = owner.id});
        test::seed(db(), test::ProductSeed{.id = QStringLiteral("cana"), .name = QStringLiteral("Caña")});
        test::seed(db(), test::ProductSeed{.id = QStringLiteral("pulpo"),
                                           .name = QStringLiteral("Pulpo"),
                                           .details = QStringLiteral(R"({"askPrice":true})")});
        // The formats have prices for barra and salon only, so tests that choose one stay on those
        // two tariffs.
        test::seed(db(),
                   test::ProductSeed{
                       .id = QStringLiteral("vino"),
                       .name = QStringLiteral("Vino"),
                       .details = QStringLiteral(
                           R"({"formats":[{"id":"copa","name":"Copa","prices":{"barra":300,"salon":300}},)"
                           R"({"id":"botella","name":"Botella","prices":{"barra":1500,"salon":1500}}]})")});
        state = std::make_unique<PosAppState>(*store, prompts);
        // Connected before the first reload, so a notice raised while loading is kept too. The
        // tests compare the whole list, which also proves that nothing else was said.
        QObject::connect(state.get(), &PosAppState::snackBar,
                         [this](const Notice& notice) { notices.append(notice.text); });
        test::awaitTask(state->reload());
    }
    // The store's own connection: what a test writes here is seen by the store, but the state
    // shows it only after a reload.
    SQLite::Database& db() { return internal(*store).database(); }
    // The sale of M2 at 1024 × 768 with a Caña tapped.
    std::unique_ptr<TactilSaleScreen> saleOnM2WithACana() {
        // Opens the table through the floor, as a waiter does, so the account is still pending
        // when the screen appears.
        test::awaitTask(
            state->floor().tapTable(*sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'")));
        auto screen = std::make_unique<TactilSaleScreen>(*state);
        screen->resize(1024, 768);
        screen->show();
        test::WindowProbe ui{*screen};
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return ui.shown(QStringLiteral("product-cana")) && !state->busy(); }));
        // Returns without waiting for the line to be written, so a caller that needs it stored
        // waits until the state is no longer busy.
        ui.tap(QStringLiteral("product-cana"));
        return screen;
    }
    // Counts the lines of every account in the database, not only the current one, so a line gone
    // to a wrong account still shows.
    qint64 lines() { return test::countOf(db(), "SELECT COUNT(*) FROM lines"); }
    // Looks only in what the state last loaded. A product seeded since then comes back as an empty
    // Product with no failure, so reload before calling this.
    Product product(const char* id) const {
        for (const Product& product : state->data().products) {
            if (product.id == QLatin1String(id))
                return product;
        }
        return {};
    }

    // The members stand in the order they depend on each other: destroyed in reverse, the state
    // goes first, then the prompts and the store it was built on, and the temporary database last.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<PosAppState> state;
    QStringList notices;
};

TEST_F(TactilSaleTest, QuickTapsOnAPendingTableAccountLandOnOneAccountInOrder) {
    // With grouping off each tap makes a line of its own, so three taps can be counted as three
    // lines.
    TpvOperations(*store).setTpvOption(QStringLiteral("agruparCantidad"), false);
    const QString table = *sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'");
    test::awaitTask(state->floor().tapTable(table));
    ASSERT_TRUE(state->current());
    // A table just tapped has an account without an id: nothing is stored until its first line.
    // The taps below must share the one account that the first of them creates.
    ASSERT_TRUE(state->current()->id.isEmpty());

    TactilSaleScreen screen(*state);
    screen.resize(1280, 800);
    screen.show();
    test::WindowProbe ui{screen};
    const QString cana = QStringLiteral("product-cana");
    for (int tap = 0; tap < 3; ++tap) {
        // The tile is looked up again on each pass and must be enabled, but the loop does not wait
        // for the line to be stored: the next tap may come as early as the screen allows.
        ASSERT_EVENTUALLY(ui.find<ProductTile>(cana) && ui.find<ProductTile>(cana)->isVisible() &&
                          ui.find<ProductTile>(cana)->isEnabled());
        ui.tap(cana);
    }
    ASSERT_EVENTUALLY(lines() == 3 && !state->busy());
    // Lines spread over two ids would mean that a tap had opened a second account before the first
    // was stored.
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(DISTINCT orderId) FROM lines"), 1);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE tableId IS NOT NULL"), 1);
    const std::optional<TabOrder> account = state->current();
    ASSERT_TRUE(account && !account->id.isEmpty());
    ASSERT_EQ(account->lines.size(), 3);
    EXPECT_EQ(state->sale().tactil().selectedLineId, account->lines.last().id);
    auto* list = ui.find<QListView>(QStringLiteral("sale-ticket-lines"));
    // The newest line is the selected one and stands last, so the list has to be scrolled to its
    // end to show it.
    ASSERT_EVENTUALLY(list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum());
    EXPECT_TRUE(screen.ticket().model().at(screen.ticket().model().rowCount() - 1).selected);
}

// A variant chosen on a saved account once freed its tariff's string twice, and the next tap
// crashed the terminal. And a sheet that
// ends without a line (cancelled) gives the tiles back at once.
TEST_F(TactilSaleTest, AChooserOrSheetEndedOnASavedAccountLeavesTheNextTapWhole) {
    // Grouping is off so that each tap on cana adds a row, which makes the line counts below
    // exact.
    TpvOperations(*store).setTpvOption(QStringLiteral("agruparCantidad"), false);
    // An article with a group of extras: its tile opens a sheet, and cancelling that sheet must
    // add nothing.
    test::seed(db(), test::ProductSeed{.id = QStringLiteral("croquetas"),
                                       .name = QStringLiteral("Croquetas"),
                                       .details = QStringLiteral(R"({"groups":["extras"]})")});
    test::awaitTask(state->reload());
    const QString table = *sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'");
    test::awaitTask(state->floor().tapTable(table));
    TactilSaleScreen screen(*state);
    screen.resize(1280, 800);
    screen.show();
    test::WindowProbe ui{screen};
    // Asks both the tile and the model, since the screen may be drawn a moment after the sale is
    // ready again. A failed ASSERT leaves only this lambda, and the counts after each call then
    // show the missing tap.
    const auto tapWhenReady = [this, &ui](const char* id) {
        const QString name = QStringLiteral("product-") + QLatin1String(id);
        ASSERT_EVENTUALLY(ui.find<ProductTile>(name) && ui.find<ProductTile>(name)->isEnabled() &&
                          state->sale().canTapProduct(product(id)));
        ui.tap(name);
    };
    tapWhenReady("cana");
    ASSERT_EVENTUALLY(lines() == 1 && !state->busy());
    // QVariant(0) picks the first format; an empty QVariant cancels the sheet. The three cases are
    // a format chosen, a format cancelled and a sheet of extras cancelled.
    const QList<std::pair<const char*, QVariant>> sheets{
        {"vino", QVariant(0)}, {"vino", QVariant()}, {"croquetas", QVariant()}};
    for (const auto& [tile, answer] : sheets) {
        const qint64 before = lines();
        tapWhenReady(tile);
        ASSERT_EVENTUALLY(prompts.waiting());
        // The screen refreshes while the sheet is open (the clock, another terminal's change):
        // the tiles wait for the add.
        test::awaitTask(state->reload());
        // The reload redraws the tiles while the sheet is still open, and the redraw must not
        // enable them: a tap now would start a second add on top of the first.
        ASSERT_EVENTUALLY(!ui.find<ProductTile>(QStringLiteral("product-cana"))->isEnabled());
        prompts.answer(answer);
        tapWhenReady("cana");
        // An answered sheet adds its own line and the cana after it, two in all; a cancelled one
        // leaves only the cana.
        ASSERT_EVENTUALLY(lines() == before + (answer.isValid() ? 2 : 1));
    }
    // One cana at the start, then 2 + 1 + 1 from the three sheets: five lines, of which one is
    // vino and four are cana.
    ASSERT_EVENTUALLY(lines() == 5);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM lines WHERE productId = 'vino'"), 1);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM lines WHERE productId = 'cana'"), 4);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(DISTINCT orderId) FROM lines"), 1);
}

// A list long enough to scroll keeps its rows to the width shown: no sideways bar, no cut amounts.
TEST_F(TactilSaleTest, ALongTicketScrollsOnlyDownwards) {
    test::seed(db(), test::OrderSeed{.id = QStringLiteral("a1"), .employeeId = store->session().actor->id});
    // Thirty lines of 1234,56 € each: enough rows to need the vertical bar, with amounts wide
    // enough to press against the right edge.
    for (int i = 0; i < 30; ++i)
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l%1").arg(i),
                                        .orderId = QStringLiteral("a1"),
                                        .productId = QStringLiteral("cana"),
                                        .name = QStringLiteral("Caña"),
                                        .unitCents = 123456});
    test::awaitTask(state->reload());
    state->openSale(QStringLiteral("a1"));
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        TactilSaleScreen screen(*state);
        screen.resize(size);
        screen.show();
        test::WindowProbe ui{screen};
        auto* list = ui.find<QListView>(QStringLiteral("sale-ticket-lines"));
        // The vertical bar takes width from the rows, so the sideways check means something only
        // once it is there.
        ASSERT_EVENTUALLY(list->verticalScrollBar()->isVisible());
        // Lets the rows be laid out again for the narrower viewport before their width is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << size.width();
        // The row's rectangle is in viewport coordinates, so a right edge past the viewport's
        // width means that the amount at its end is cut.
        const QRect row = list->visualRect(list->model()->index(1, 0));
        EXPECT_LE(row.right(), list->viewport()->width()) << size.width();
    }
}

TEST_F(TactilSaleTest, AFormatChosenAfterTheTariffChangedWritesNothing) {
    SaleModel& sale = state->sale();
    // The task is kept and not awaited here: it stops at the format picker, and the lines below
    // act while it waits.
    auto tap = sale.addProduct(product("vino"));
    ASSERT_EVENTUALLY(prompts.waiting());
    // The pending bar account is already there while the picker is open, although no line has been
    // written.
    EXPECT_TRUE(state->current() && state->current()->label == QStringLiteral("Barra 1"));
    EXPECT_THAT(prompts.asked().last().buttons, testing::ElementsAre("Copa · 3,00 €", "Botella · 15,00 €"));
    // Another tap is refused while the picker is open.
    EXPECT_FALSE(sale.canTapProduct(product("cana")));
    // Changes the tariff under the open picker, whose buttons still show the barra prices. The
    // answer that follows belongs to a price no longer in force and must be refused.
    test::awaitTask(sale.selectTariff(QStringLiteral("salon")));
    prompts.answer(0);
    // Waits for the same tap to end after its answer, so the checks below see its final outcome.
    test::awaitTask(std::move(tap));
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(notices,
              QStringList{"La sesión, la cuenta o la tarifa cambió. Vuelve a seleccionar el formato."});
    // The refusal must also end the add; otherwise the tiles would go on refusing taps, as they
    // did while the picker was open.
    EXPECT_FALSE(sale.adding());
}

TEST_F(TactilSaleTest, ATileWithoutAPriceForTheTariffSaysWhyItAddsNothing) {
    // The price list names barra alone. A tariff missing from it is not the same as a price of 0:
    // nothing is asked and the add is refused with a reason.
    test::seed(db(), test::ProductSeed{.id = QStringLiteral("tapa"),
                                       .name = QStringLiteral("Tapa"),
                                       .prices = QStringLiteral(R"({"barra":300})")});
    test::awaitTask(state->reload());
    SaleModel& sale = state->sale();
    test::awaitTask(sale.selectTariff(QStringLiteral("terraza")));
    test::awaitTask(sale.tapTile(product("tapa")));
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(notices,
              QStringList{"Tapa no tiene precio en Terraza: ponle uno en Artículos o cambia de tarifa."});
    // The same article on a tariff that has a price is added, and the notice count staying at 1
    // shows that it goes without a word.
    test::awaitTask(sale.selectTariff(QStringLiteral("barra")));
    test::awaitTask(sale.tapTile(product("tapa")));
    ASSERT_EVENTUALLY(!state->busy());
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(notices.size(), 1);
}

// «Recientes» before anything was sold says what will come there: the menu is not empty.
TEST_F(TactilSaleTest, AnEmptyRecentTabSaysWhatWillAppearThere) {
    TactilSaleScreen screen(*state);
    screen.resize(1024, 768);
    screen.show();
    test::WindowProbe ui{screen};
    // The tab is opened before anything is sold, so the sentence stands where the tiles would be.
    ui.tap(QStringLiteral("family-@recent"));
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("sale-products-empty")));
    EXPECT_EQ(ui.text(QStringLiteral("sale-products-empty")),
              QStringLiteral("Aquí aparecerán los artículos que vendas."));
    // Sold through the model, because the open tab has no tile to tap yet.
    test::awaitTask(state->sale().tapTile(product("cana")));
    ASSERT_EVENTUALLY(lines() == 1 && !state->busy());
    // The article joins the recent ones on the same screen, without the tab being opened again.
    test::awaitTask(state->reload());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("product-cana")));
    EXPECT_FALSE(ui.shown(QStringLiteral("sale-products-empty")));
}

TEST_F(TactilSaleTest, TheKeypadNumberIsTheQuantityAndARefusalKeepsIt) {
    SaleModel& sale = state->sale();
    const Product cana = product("cana");
    // 1000 is one over the top of the range. The number stays in the buffer so that the waiter can
    // correct it, and no account is opened, since the check comes before that step.
    sale.tactil().buffer = QStringLiteral("1000");
    test::awaitTask(sale.addProduct(cana));
    EXPECT_EQ(notices, QStringList{"Cantidad entre 1 y 999."});
    EXPECT_EQ(sale.tactil().buffer, QStringLiteral("1000"));
    EXPECT_FALSE(state->current());
    // A number in range becomes the line's quantity and is used up: the buffer empties, so the
    // next tap starts again from one unit.
    sale.tactil().buffer = QStringLiteral("3");
    test::awaitTask(sale.addProduct(cana));
    EXPECT_TRUE(sale.tactil().buffer.isEmpty());
    ASSERT_TRUE(state->current());
    EXPECT_EQ(state->current()->label, QStringLiteral("Barra 1"));
    ASSERT_EQ(state->current()->lines.size(), 1);
    EXPECT_EQ(state->current()->lines.first().quantity, 3);
    EXPECT_EQ(sale.tactil().selectedLineId, state->current()->lines.first().id);
}

TEST_F(TactilSaleTest, APriceTypedBeforeTheProductSkipsTheDialogAndACancelledDialogWritesNothing) {
    SaleModel& sale = state->sale();
    // One tap on the article that asks for its price: what was typed first, whether the dialog
    // must open, what it answers and the line that results. A quantity of 0 stands for no line at
    // all.
    struct Case {
        const char* buffer;
        bool dialog;
        std::optional<qint64> answer; // none: the dialog is cancelled
        qint64 quantity;
        qint64 unitCents;
    };
    // The comma makes the difference: 7,40 is read as a price, so one unit goes in at 740 cents
    // with no dialog. A plain 2 is a quantity, so the price is still asked and 650 gives 2 units
    // at 6,50 €.
    const Case cases[] = {
        {"7,40", false, std::nullopt, 1, 740},
        {"2", true, 650, 2, 650},
        {"", true, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        const qint64 before = lines();
        // The prompts add up over the cases, so each case compares with the count taken before its
        // own tap.
        const qsizetype asked = prompts.asked().size();
        sale.tactil().buffer = QString::fromLatin1(c.buffer);
        auto tap = sale.addProduct(product("pulpo"));
        if (c.dialog) {
            ASSERT_EVENTUALLY(prompts.waiting());
            EXPECT_EQ(prompts.asked().last().kind, QStringLiteral("askPrice"));
            // An empty QVariant is what the prompt hands back when it is cancelled.
            prompts.answer(c.answer ? QVariant(*c.answer) : QVariant());
        }
        test::awaitTask(std::move(tap));
        ASSERT_EVENTUALLY(!state->busy());
        EXPECT_EQ(prompts.asked().size(), asked + (c.dialog ? 1 : 0)) << c.buffer;
        if (c.quantity == 0) {
            EXPECT_EQ(lines(), before) << c.buffer;
            continue;
        }
        ASSERT_EQ(lines(), before + 1) << c.buffer << " " << notices.join(QLatin1Char('|')).toStdString();
        // Each line is added at the end of the account, so the last one belongs to this case.
        const OrderLine line = state->current()->lines.last();
        EXPECT_EQ(line.quantity, c.quantity) << c.buffer;
        EXPECT_EQ(line.unitCents, c.unitCents) << c.buffer;
    }
    EXPECT_FALSE(sale.adding());
}

TEST_F(TactilSaleTest, AQuickTariffGoesToTheNextBarAccountOrThePendingTable) {
    SaleModel& sale = state->sale();
    // With no account open the tariff is kept for the bar accounts to come.
    test::awaitTask(sale.selectTariff(QStringLiteral("terraza")));
    EXPECT_EQ(state->account().tariffId(), QStringLiteral("terraza"));
    EXPECT_EQ(sale.effectiveTariff(), QStringLiteral("terraza"));

    const QString table = *sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'");
    test::awaitTask(state->floor().tapTable(table));
    // On a table still pending the choice is held for that table alone: pendingTariffId becomes
    // barra while tariffId, meant for the next bar accounts, stays at terraza.
    test::awaitTask(sale.selectTariff(QStringLiteral("barra")));
    EXPECT_EQ(state->account().pendingTariffId(), std::optional<QString>(QStringLiteral("barra")));
    EXPECT_EQ(state->account().tariffId(), QStringLiteral("terraza"));
    EXPECT_EQ(state->current()->effectiveTariff(), QStringLiteral("barra"));

    // The first line stores the account, and the pending tariff has to go into the order's row
    // with it.
    test::awaitTask(sale.addProduct(product("cana")));
    ASSERT_FALSE(state->current()->id.isEmpty());
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM orders WHERE tariffId = 'barra'"), 1);
    // A stored table account changes for what follows; the next bar accounts keep theirs.
    test::awaitTask(sale.selectTariff(QStringLiteral("salon")));
    EXPECT_EQ(state->current()->effectiveTariff(), QStringLiteral("salon"));
    EXPECT_EQ(state->account().tariffId(), QStringLiteral("terraza"));
}

TEST_F(TactilSaleTest, ATableIsSentChargedAndItsReceiptPrinted) {
    using namespace std::chrono_literals;
    TpvOperations tpv(*store);
    tpv.setTpvOption(QStringLiteral("comandasOrdenador"), true);
    // Sends the terminal back to the floor after a charge, which the section index 0 below waits
    // for.
    tpv.setTpvOption(QStringLiteral("irTrasCobrar"), "salon");
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    PrinterOperations printers(*store);
    // One printer takes all three targets, so everything lands in a single stream and the receipt
    // can be shown to come after the preparation ticket.
    const QString printerId = printers.savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("Caja"), QStringLiteral("127.0.0.1"), printer.port(), false,
                      PrinterDeviceOptions()));
    for (const char* target : {"ticket", "cocina", "barra"})
        printers.savePrinterAssignment(QString::fromLatin1(target), printerId, std::nullopt);
    PrintServiceOptions options;
    options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
    // Put in place before anything is sent, so that both the sending and the charge print through
    // this service, with its own short time limits.
    state->wiring().printService = std::make_shared<PosPrintService>(options);
    // Goes to cocina, whose printer assignment is made above; its name holds only ASCII letters,
    // so it can be searched for in the printed bytes.
    test::seed(db(), test::ProductSeed{.id = QStringLiteral("bravas"),
                                       .name = QStringLiteral("Bravas"),
                                       .destination = QStringLiteral("cocina")});
    test::awaitTask(state->reload());
    test::awaitTask(
        state->floor().tapTable(*sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'")));

    TactilSaleScreen screen(*state);
    screen.resize(1280, 800);
    screen.show();
    test::WindowProbe ui{screen};
    // The second tile is tapped only after the first add has ended, as the count on the send
    // button depends on both lines.
    for (const char* product : {"product-cana", "product-bravas"}) {
        const QString name = QString::fromLatin1(product);
        ASSERT_EVENTUALLY(ui.find<ProductTile>(name) && ui.find<ProductTile>(name)->isVisible() &&
                          ui.find<ProductTile>(name)->isEnabled() && !state->busy());
        ui.tap(name);
    }
    ASSERT_EVENTUALLY(lines() == 2 && !state->busy());
    const auto button = [&ui](const char* id) { return ui.find<QPushButton>(QString::fromLatin1(id)); };
    ASSERT_EVENTUALLY(button("sale-action-send") && button("sale-action-send")->isEnabled());
    EXPECT_EQ(button("sale-action-send")->text(), QStringLiteral("Enviar (2)"));
    button("sale-action-send")->click();
    // The account must still be open with nothing left unsent. Charging while units wait would ask
    // a further question, which no answer is scripted for.
    ASSERT_EVENTUALLY(!state->busy() && state->current() && state->current()->unsent() == 0);
    EXPECT_TRUE(printer.received().contains("Bravas"));

    // The account owes 300 cents and 500 are handed over. The answer is set before the click,
    // because the checkout asks as soon as it runs.
    prompts.script(QVariant::fromValue(PaymentInput(300, 0, 500, 0, false, QString(), true)));
    ASSERT_EVENTUALLY(button("sale-checkout")->isEnabled());
    button("sale-checkout")->click();
    ASSERT_EVENTUALLY(state->navigation().sectionIndex() == 0 && !state->busy());
    const QString receipt = *sql::text(db(), "SELECT number FROM receipts");
    const QByteArray received = printer.received();
    // "Bravas" was found above, so its position is 0 or more. A receipt number that was not
    // printed gives −1 and fails too, so this one line checks both its presence and the order.
    EXPECT_GT(received.indexOf(receipt.toUtf8()), received.indexOf("Bravas"));
    EXPECT_TRUE(received.contains("3,00"));
}

} // namespace

namespace {

TEST_F(TactilSaleTest, AQuantityTypedThenMinusOneOnTheKeypadLeavesTwo) {
    test::awaitTask(state->sale().addProduct(product("cana")));
    TactilSaleScreen screen(*state);
    screen.resize(1280, 800);
    screen.show();
    test::WindowProbe ui{screen};
    // The key's object name is built from its label, so the minus must be the same long sign as on
    // the key; a plain hyphen would find no button. The line goes from 1 to 3 with CANT and then
    // to 2.
    for (const QString& label : {QStringLiteral("3"), QStringLiteral("CANT"), QStringLiteral("−1")}) {
        const QString key = QStringLiteral("tactil-key-") + label;
        ASSERT_EVENTUALLY(ui.find<QPushButton>(key) && ui.find<QPushButton>(key)->isEnabled() &&
                          !state->busy());
        ui.tap(key);
    }
    ASSERT_EVENTUALLY(!state->busy() && state->current() && state->current()->lines.first().quantity == 2);
    // A key that refuses says so in a notice; an empty list shows that none of the three was
    // refused.
    EXPECT_TRUE(notices.isEmpty());
}

// At 1024 px the actions column is narrow: a long name is cut inside the employee's tile, beside
// its avatar, and "cambiar" stays whole.
TEST_F(TactilSaleTest, ALongEmployeeNameIsCutInsideItsTile) {
    const QString id = StaffOperations(*store).employees().first().id;
    // Written straight to the table, so the employee signs in again and the state reloads before
    // the screen can show the new name.
    sql::exec(db(), "UPDATE employees SET name = 'Lola Martinez de la Fuente' WHERE id = ?", id);
    test::signIn(*store, id);
    test::awaitTask(state->reload());
    TactilSaleScreen screen(*state);
    screen.resize(1024, 768);
    screen.show();
    test::WindowProbe ui{screen};
    QPushButton* tile = nullptr;
    // The condition assigns the pointer each time it is tried, so tile is set and usable once the
    // wait succeeds. The ellipsis shows that the name has been cut to the room there is.
    ASSERT_EVENTUALLY((tile = ui.find<QPushButton>(QStringLiteral("sale-employee"))) && tile->isVisible() &&
                      tile->text().contains(QStringLiteral("…")));
    const QStringList lines = tile->text().split(QLatin1Char('\n'));
    // The text and the icon share the button, so a line has only the width that the icon leaves
    // free.
    for (const QString& line : lines)
        EXPECT_LE(tile->fontMetrics().horizontalAdvance(line), tile->width() - tile->iconSize().width())
            << line.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("cambiar"));
    // The name cut on the tile must still be readable in full somewhere.
    EXPECT_THAT(tile->toolTip().toStdString(), testing::HasSubstr("Lola Martinez de la Fuente"));
}

// At 1024 px the header's pills must end before the account menu, not run under it.
TEST_F(TactilSaleTest, ATableAccountsHeaderFitsBesideItsMenuAt1024) {
    applyTheme(ThemeMode::light); // the program's sizes
    const auto screen = saleOnM2WithACana();
    test::WindowProbe ui{*screen};
    QPushButton* note = nullptr;
    ASSERT_EVENTUALLY((note = ui.find<QPushButton>(QStringLiteral("ticket-add-note"))) && note->isVisible());
    // Until the layout settles a pill may be narrower than its text asks for; its place is read
    // only when it has its whole width.
    ASSERT_EVENTUALLY(note->width() >= note->sizeHint().width());
    // Two levels up from the pill is the area that shows the pills. The rectangle is mapped into
    // that area, because the pill's own geometry is relative to its direct parent only.
    auto* viewport = note->parentWidget()->parentWidget();
    const QRect shown = QRect(note->mapTo(viewport, QPoint(0, 0)), note->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << shown.right() << " > " << viewport->width();
    EXPECT_EQ(note->accessibleName(), QStringLiteral("+ Nota de cuenta"));
}

// A long allergy and two held courses on M2: the allergy reads whole at both sizes, and once
// «Marchar pase 2» goes the next course's button is whole.
TEST_F(TactilSaleTest, TheAllergyAndTheNextCourseStayWholeInTheHeader) {
    applyTheme(ThemeMode::light); // the program's sizes
    // Needed because the course is really sent further down: its button goes only when that has
    // worked.
    test::FakePrinter kitchen(test::FakePrinter::Mode::ready);
    PrinterOperations printers(*store);
    const QString printer = printers.savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("barra"), QStringLiteral("127.0.0.1"), kitchen.port(), false,
                      PrinterDeviceOptions()));
    printers.savePrinterAssignment(QStringLiteral("barra"), printer, std::nullopt);
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    PosStore::OpenOrderRequest request;
    request.tableId = *sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'");
    const QString id = store->openOrder(request);
    // Course 1 counts as sent, and 2 and 3 are held, so the header offers a button for the next
    // course and one for the course after it.
    for (const qint64 course : {1, 2, 3})
        test::seed(db(), test::LineSeed{.id = QStringLiteral("l") + QString::number(course),
                                        .orderId = id,
                                        .productId = QStringLiteral("cana"),
                                        .name = QStringLiteral("Plato"),
                                        .sent = course == 1 ? 1 : 0,
                                        .course = course});
    const QString allergy = QStringLiteral("Celiaco, sin gluten; tampoco frutos secos ni marisco");
    LineAttributeOperations(*store).setGuests(id, 2, allergy);
    test::awaitTask(state->reload());
    state->openSale(id);

    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        TactilSaleScreen screen(*state);
        screen.resize(size);
        screen.show();
        test::WindowProbe ui{screen};
        QLabel* text = nullptr;
        // Both the red line and the last course's button must show: the two compete for the
        // header's room, and that is the crowded case to measure.
        ASSERT_EVENTUALLY((text = ui.find<QLabel>(QStringLiteral("ticket-allergy-text"))) &&
                          text->isVisible() && ui.shown(QStringLiteral("march-course-3")));
        EXPECT_EQ(text->text(), QStringLiteral("⚠ Alergia: ") + allergy);
        // A label that wraps needs this height to show all its lines at its present width; with
        // less, the end of the allergy would be cut.
        ASSERT_EVENTUALLY(text->height() >= text->heightForWidth(text->width()));
        EXPECT_TRUE(
            screen.ticket().rect().contains(QRect(text->mapTo(&screen.ticket(), QPoint()), text->size())));
        // The course is sent at the first size only, since its button is gone afterwards. This
        // rests on 1024 standing first in the list: the pass at 1280 then runs with course 3 alone
        // still held.
        if (size.width() > 1024)
            continue;

        QWidget* header = ui.find(QStringLiteral("ticket-header"));
        ASSERT_TRUE(header);
        ui.find<QPushButton>(QStringLiteral("march-course-2"))->click();
        ASSERT_EVENTUALLY(!ui.shown(QStringLiteral("march-course-2")) && !state->busy());
        QWidget* next = nullptr;
        // The freed room has to be given to the next button, so its whole width is waited for and
        // not only that it is visible.
        ASSERT_EVENTUALLY((next = ui.find(QStringLiteral("march-course-3"))) && next->isVisible() &&
                          next->width() >= next->sizeHint().width());
        const QRect shown(next->mapTo(header, QPoint()), next->size());
        EXPECT_TRUE(header->rect().contains(shown)) << shown.left() << ".." << shown.right();
    }
}

// At 1024 an account with a 90-character allergy, a note and a held course showed three lines of
// its order, the selected one cut: at both sizes, with one note or two and one held course or two,
// four whole lines stay in sight whichever line is selected, that one among them.
TEST_F(TactilSaleTest, TheOrderKeepsFourWholeLinesAndTheSelectedOneWhateverTheHeaderHolds) {
    applyTheme(ThemeMode::light); // the program's sizes
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    const QString allergy = QStringLiteral(
        "Celíaca: sin gluten ni trazas; alérgica también al marisco, a los frutos secos y al huevo");
    // The first case is short but has the header full; the second is long enough to scroll, so
    // that the selected line can fall out of sight.
    const struct {
        const char* name;
        int lines;
        int heldCourses;
        QStringList notes;
    } cases[] = {
        {"three headings, a note, a held course", 5, 1, {QStringLiteral("Cumpleaños: vela con el postre")}},
        {"twelve lines, two notes, two held courses",
         12,
         2,
         {QStringLiteral("Cliente habitual"), QStringLiteral("Cumpleaños: traer vela con el postre")}},
    };
    // Goes up before use, so the first case takes M1 and the second M2 and each has an account of
    // its own.
    int table = 0;
    for (const auto& c : cases) {
        PosStore::OpenOrderRequest request;
        request.tableId = *sql::text(db(), "SELECT id FROM diningTables WHERE name = ?",
                                     QStringLiteral("M%1").arg(++table));
        const QString id = store->openOrder(request);
        QStringList ids;
        for (int i = 0; i < c.lines; ++i) {
            // Two rounds sent, then what waits: the first course's new units and the held ones.
            const int round = i < 2 ? 1 : i == 2 ? 2 : 0;
            const qint64 course = round > 0 ? 1 : 1 + (i % (c.heldCourses + 1));
            ids.append(id + QStringLiteral("-l") + QString::number(i));
            // Quantities go 1, 2, 1, 2 and so on. A sent line has all its units sent and carries
            // its round and the time of it in the details; a waiting one has 0 sent and empty
            // details.
            test::seed(db(), test::LineSeed{
                                 .id = ids.last(),
                                 .orderId = id,
                                 .productId = QStringLiteral("cana"),
                                 .name = QStringLiteral("Plato ") + QString::number(i),
                                 .quantity = i % 2 + 1,
                                 .sent = round > 0 ? i % 2 + 1 : 0,
                                 .details = round > 0 ? QStringLiteral(R"({"round":%1,"roundAt":"%2"})")
                                                            .arg(round)
                                                            .arg(QStringLiteral("2026-01-01T12:00:00.000Z"))
                                                      : QStringLiteral("{}"),
                                 .course = course});
        }
        LineAttributeOperations(*store).setGuests(id, 2, allergy);
        NoteOperations(*store).setAccountNotes(id, c.notes, newId());
        test::awaitTask(state->reload());
        state->openSale(id);
        for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
            SCOPED_TRACE(
                QStringLiteral("%1 at %2").arg(QString::fromUtf8(c.name)).arg(size.width()).toStdString());
            TactilSaleScreen screen(*state);
            screen.resize(size);
            screen.show();
            test::WindowProbe ui{screen};
            auto* lines = ui.find<QListView>(QStringLiteral("sale-ticket-lines"));
            ASSERT_EVENTUALLY(lines && lines->isVisible() && ui.shown(QStringLiteral("ticket-allergy")));
            QTest::qWait(100); // the panels settle
            TicketListModel& model = screen.ticket().model();
            // A row counts as whole only if its full rectangle lies in the viewport; a row cut at
            // either edge does not.
            const auto whole = [&](int row) {
                return lines->viewport()->rect().contains(lines->visualRect(model.index(row)));
            };
            const auto wholeLines = [&] {
                int count = 0;
                // Rows without an order line, such as headings, are passed over: four headings in
                // sight would not help the waiter.
                for (int row = 0; row < model.rowCount(); ++row)
                    count += model.at(row).row.line && whole(row) ? 1 : 0;
                return count;
            };
            // False as well when no row is selected, so a selection lost in the redraw cannot pass
            // for one in sight.
            const auto selectedWhole = [&] {
                for (int row = 0; row < model.rowCount(); ++row)
                    if (model.at(row).selected)
                        return whole(row);
                return false;
            };
            // The two ends and the middle: of 5 lines the one at index 2, of 12 the one at index
            // 6. The ends are where a list is most likely to scroll too little.
            for (const QString& line : {ids.first(), ids.last(), ids.at(ids.size() / 2)}) {
                state->sale().selectLine(line);
                // The selection is changed through the model of the sale, not by a tap, so the
                // screen is told to draw it.
                screen.redraw();
                ASSERT_EVENTUALLY(selectedWhole()) << line.toStdString();
                // Checked after each selection, because scrolling to the selected line may leave
                // fewer whole lines around it.
                EXPECT_GE(wholeLines(), 4) << line.toStdString();
            }
        }
    }
}

// Recording an allergy turned «Alergia» into the red line and «+ Nota» slid under the finger: the
// pill stays where it was, and every pill with it.
TEST_F(TactilSaleTest, RecordingAnAllergyMovesNoPillOfTheHeader) {
    applyTheme(ThemeMode::light); // the program's sizes
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    const auto screen = saleOnM2WithACana();
    test::WindowProbe ui{*screen};
    const QStringList pills{QStringLiteral("ticket-guests"), QStringLiteral("ticket-add-allergy"),
                            QStringLiteral("ticket-add-note")};
    // Writes each pill as its name, place and width, so a failed comparison shows which one moved.
    // The list is empty while a pill is missing or hidden, and the waits take that as not ready
    // yet.
    const auto places = [&] {
        QStringList at;
        for (const QString& pill : pills) {
            QWidget* shown = ui.find(pill);
            if (!shown || !shown->isVisible())
                return QStringList();
            at.append(pill + QLatin1Char(' ') + QString::number(shown->mapTo(screen.get(), QPoint()).x()) +
                      QLatin1Char(',') + QString::number(shown->mapTo(screen.get(), QPoint()).y()) +
                      QLatin1Char(' ') + QString::number(shown->width()));
        }
        return at;
    };
    ASSERT_EVENTUALLY(!places().isEmpty() && !state->busy());
    QTest::qWait(100); // the panels settle
    // A loaded machine may still be laying the header out: the pills are read once all show.
    QStringList before;
    ASSERT_EVENTUALLY(!(before = places()).isEmpty());
    // Recorded on the stored account behind the screen's back, with no number of guests, so the
    // red line is the only thing the reload brings into the header.
    LineAttributeOperations(*store).setGuests(state->current()->id, std::nullopt,
                                              QStringLiteral("Sin gluten (celiaca)"));
    test::awaitTask(state->reload());
    ASSERT_EVENTUALLY(ui.shown(QStringLiteral("ticket-allergy")));
    QTest::qWait(100);
    // Waits for the same places again, so a passing step of the layout does not fail the test, but
    // a pill that stays moved does.
    ASSERT_EVENTUALLY_EQ(places(), before);
}

// A comanda's failure notice that stays came back over the order's empty rows after a move or a
// change of table, and the lines tapped next went under it: it keeps off the order whole. A bar's
// catalogue fills the families and the tiles, so the order's rows were the only room left.
TEST_F(TactilSaleTest, ANoticeThatStaysKeepsOffTheOrder) {
    applyTheme(ThemeMode::light); // the program's sizes
    CatalogueOperations catalogue(*store);
    QString first; // first by name, so on the first page of tiles
    // Sixteen families of three articles each, 48 in all, fill the panels, so the notice finds no
    // empty corner to lie in.
    for (int family = 0; family < 16; ++family) {
        const QString id = catalogue.saveCatalogueFamily(QStringLiteral("Familia %1").arg(family),
                                                         QStringLiteral("barra"), 0);
        for (int product = 0; product < 3; ++product) {
            const QString saved =
                catalogue.saveCatalogueProduct(id, QStringLiteral("Artículo %1-%2").arg(family).arg(product),
                                               Json{{"barra", 200}, {"salon", 220}, {"terraza", 240}}, 10);
            if (first.isEmpty())
                first = QStringLiteral("product-") + saved;
        }
    }
    test::awaitTask(state->reload());
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        // A whole window is needed here, because the notices belong to it and not to the sale
        // screen.
        test::SilentHost host;
        TerminalWindow window(host);
        test::awaitTask(
            state->floor().tapTable(*sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'")));
        auto* screen = new TactilSaleScreen(*state);
        window.navigator()->setHome(screen);
        window.resize(size);
        window.show();
        test::WindowProbe ui{window};
        ASSERT_EVENTUALLY(ui.shown(first) && !state->busy());
        // One line is enough: the rest of the order's rows stay empty, and an empty area is what a
        // notice would be drawn to.
        ui.tap(first);
        auto* lines = ui.find<QListView>(QStringLiteral("sale-ticket-lines"));
        ASSERT_EVENTUALLY(lines && lines->isVisible() && !state->busy());
        // The second argument makes the notice stay, so it is still there after the waits below.
        window.notices().show(QStringLiteral("No se pudo imprimir la comanda de Cocina. Sigue pendiente en "
                                             "Impresión: revisa la impresora y vuelve a enviarla."),
                              true);
        auto* snack = ui.find<QLabel>(QStringLiteral("snackBar"));
        ASSERT_EVENTUALLY(snack && snack->isVisible());
        QTest::qWait(100); // placed again as the screen settles
        // The order's rows are mapped to the window, so that they can be compared with the
        // notice's place. The viewport is taken whole, its empty rows included.
        const QRect order(lines->viewport()->mapTo(&window, QPoint()), lines->viewport()->size());
        EXPECT_FALSE(snack->geometry().intersects(order));
    }
}

// At 1024 a long article name was cut after a few letters in every order row: it takes more lines
// of its row instead, a short one keeps its single line.
TEST_F(TactilSaleTest, ALongArticleNameTakesMoreLinesOfItsRow) {
    applyTheme(ThemeMode::light); // the program's sizes
    PosStore::OpenOrderRequest request;
    request.tableId = *sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'");
    const QString id = store->openOrder(request);
    // The ids are what the height lookup below searches for. Both lines share the product and
    // differ only in their name, so a difference in height comes from the name.
    for (const auto& [line, name] :
         {std::pair{"short", "Caña"},
          std::pair{"long",
                    "Tosta de sardina ahumada con tomate rallado, aceite de arbequina y flor de sal"}})
        test::seed(db(), test::LineSeed{.id = QString::fromLatin1(line),
                                        .orderId = id,
                                        .productId = QStringLiteral("cana"),
                                        .name = QString::fromUtf8(name)});
    test::awaitTask(state->reload());
    state->openSale(id);
    TactilSaleScreen screen(*state);
    screen.resize(1024, 768);
    screen.show();
    test::WindowProbe ui{screen};
    auto* lines = ui.find<QListView>(QStringLiteral("sale-ticket-lines"));
    ASSERT_EVENTUALLY(lines && lines->isVisible() && screen.ticket().model().rowCount() >= 2);
    QTest::qWait(100); // the panels settle
    // Finds the row through the line's id, as headings may stand between the lines. An id that is
    // not in the list gives 0.
    const auto height = [&](const QString& line) {
        TicketListModel& model = screen.ticket().model();
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.at(row).row.line && model.at(row).row.line->id == line)
                return lines->visualRect(model.index(row)).height();
        return 0;
    };
    // A missing short line would have height 0 and make the next comparison too easy, so it is
    // ruled out first.
    EXPECT_GT(height(QStringLiteral("short")), 0);
    // The 15 px on top are more than rounding could account for: the long name must really have
    // got another line of text.
    EXPECT_GT(height(QStringLiteral("long")), height(QStringLiteral("short")) + 15);
}

// However many courses wait, every button of the account's header is whole on screen and clear of
// the ⋮ menu, at both sizes: the pills go on a further row rather than under the menu or into a
// scroll.
TEST_F(TactilSaleTest, EveryHeaderButtonIsWholeWithAnyNumberOfHeldCourses) {
    applyTheme(ThemeMode::light); // the program's sizes
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), true);
    PosStore::OpenOrderRequest request;
    request.tableId = *sql::text(db(), "SELECT id FROM diningTables WHERE name = 'M2'");
    const QString id = store->openOrder(request);
    LineAttributeOperations(*store).setGuests(id, 4, QStringLiteral("Marisco"));
    // Kept outside the loop over held, so the second pass adds to the lines of the first and does
    // not write the same ids again.
    qint64 seeded = 0;
    for (const qint64 held : {1, 5}) {
        // Seeds one course more than are held, since course 1 is not a held one: with 1 held the
        // courses are 1 and 2, and with 5 held the loop goes on with 3 to 6.
        for (; seeded <= held; ++seeded)
            test::seed(db(), test::LineSeed{.id = QStringLiteral("l") + QString::number(seeded),
                                            .orderId = id,
                                            .productId = QStringLiteral("cana"),
                                            .name = QStringLiteral("Plato"),
                                            .course = 1 + seeded});
        test::awaitTask(state->reload());
        state->openSale(id);
        for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
            SCOPED_TRACE(QStringLiteral("%1 held at %2").arg(held).arg(size.width()).toStdString());
            TactilSaleScreen screen(*state);
            screen.resize(size);
            screen.show();
            test::WindowProbe ui{screen};
            // The last course's button is the one that comes furthest, so once it shows, the
            // others can be expected in the header too.
            const QString last = QStringLiteral("march-course-") + QString::number(1 + held);
            QWidget* header = nullptr;
            ASSERT_EVENTUALLY((header = ui.find(QStringLiteral("ticket-header"))) && ui.shown(last) &&
                              ui.shown(QStringLiteral("ticket-add-note")));
            QWidget* menu = ui.find(QStringLiteral("ticket-options"));
            const QRect menuAt(menu->mapTo(header, QPoint()), menu->size());
            // Collects the buttons anew at each call, since a redraw may have replaced them while
            // the test waits for the layout.
            const auto shownInHeader = [&] {
                QList<QAbstractButton*> shown;
                for (QAbstractButton* button : ui.all<QAbstractButton>())
                    if (header->isAncestorOf(button) && button->isVisible())
                        shown.append(button);
                return shown;
            };
            // Laid out: each pill at its whole width.
            ASSERT_EVENTUALLY([&] {
                const QList<QAbstractButton*> shown = shownInHeader();
                return std::all_of(shown.begin(), shown.end(), [](QAbstractButton* button) {
                    return button->width() >= button->sizeHint().width();
                });
            }());
            // Each in sight as it is: nothing scrolls there.
            EXPECT_TRUE(header->findChildren<QScrollArea*>().isEmpty());
            int buttons = 0;
            for (QAbstractButton* button : shownInHeader()) {
                ++buttons;
                const QRect shown(button->mapTo(header, QPoint()), button->size());
                // Two checks, because the header could itself reach past the screen: a button
                // whole inside the header may still be cut by the window's edge.
                EXPECT_TRUE(header->rect().contains(shown) &&
                            screen.rect().contains(QRect(button->mapTo(&screen, QPoint()), button->size())))
                    << button->objectName().toStdString();
                // The menu is left out, as it would of course meet its own rectangle.
                if (button != menu)
                    EXPECT_FALSE(shown.intersects(menuAt)) << button->objectName().toStdString();
            }
            // The guests, «Alergia» (its words on their own line too), the note, each course's
            // button and ⋮.
            EXPECT_EQ(buttons, 4 + held);
            EXPECT_TRUE(ui.shown(QStringLiteral("ticket-allergy")));
        }
    }
}

// At 1024 beside the notice's check, a name a few pixels short of its room takes the blank between
// the bar's parts before it loses its end; one cut has no blank left to take and says itself whole
// in its tooltip. The account's summary under the count is cut only when it lacks the room.
TEST_F(TactilSaleTest, TheBarsNameAndTheAccountsSummaryAreCutOnlyWhenTheyLackTheRoom) {
    applyTheme(ThemeMode::light);   // the program's sizes
    const test::FixedShown ten(10); // the terminal's: the least room for the name
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::recuentoPorFamilia), true);
    const auto screen = saleOnM2WithACana();
    test::WindowProbe ui{*screen};
    ElidedLabel* summary = nullptr;
    // The summary is filled once the tapped line is stored, so its full text must be there before
    // it is compared with the text shown.
    ASSERT_EVENTUALLY((summary = ui.find<ElidedLabel>(QStringLiteral("ticket-detail"))) &&
                      !summary->fullText().isEmpty() && !state->busy());
    EXPECT_EQ(summary->text(), summary->fullText());

    auto* business = ui.find<ElidedLabel>(QStringLiteral("sale-business-name"));
    QWidget* check = ui.find(QStringLiteral("terminalFeedback"));
    QLayout* bar = ui.find(QStringLiteral("sale-top-bar"))->layout();
    ASSERT_TRUE(business && check && bar);
    bool tookTheBlank = false;
    QString name = QStringLiteral("Bar ficticio · DEMO ");
    // The name grows by one narrow letter a pass, so the test meets both states in turn: first a
    // name kept whole by narrowing the blanks, then one that is cut. The 60 passes are only an
    // upper bound, and the first cut ends the loop.
    for (int more = 0; more < 60; ++more) {
        name += QLatin1Char('i'); // narrower than the blank there is to take
        sql::exec(db(), "INSERT OR REPLACE INTO settings(key, value) VALUES ('businessName', ?)", name);
        test::awaitTask(state->reload());
        // Brings the check on again for each pass, because the name must fit beside it and it may
        // have gone in the meantime.
        state->message(QStringLiteral("Cambios guardados."));
        ASSERT_EVENTUALLY(business->fullText() == name && check->isVisible());
        // Giving up the blank can take more than one layout pass, so the events are run several
        // times before the text is judged.
        for (int turn = 0; turn < 5; ++turn) { // laid out again for the name
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        if (business->text() == name) {
            // A blank below 10 with the name still whole is the middle state. It is remembered
            // over the passes, since a later one ends in the cut.
            tookTheBlank = tookTheBlank || bar->spacing() < 10;
            continue;
        }
        // Before any letter is cut the blank must be down to its least, 2; a wider one would mean
        // that the name was cut with room still to take.
        EXPECT_EQ(bar->spacing(), 2) << name.toStdString();
        EXPECT_EQ(business->toolTip(), name);
        break;
    }
    EXPECT_TRUE(tookTheBlank);
    // Also fails if all 60 names fitted, in which case the branch for a cut name was never
    // reached.
    EXPECT_NE(business->text(), name) << "a name long enough is cut";
}

// The print strip comes while the waiter taps: every button of the keypad, the tiles and the
// actions stays where it was, at both sizes; the strip keeps off the bar's controls.
TEST_F(TactilSaleTest, ThePrintStripMovesNoKeyOfTheSale) {
    applyTheme(ThemeMode::light);   // the program's sizes
    const test::FixedShown ten(10); // the terminal's: the least room for the strip
    // The print job inserted below names this order.
    test::seed(db(), test::OrderSeed{.id = QStringLiteral("o1"), .employeeId = store->session().actor->id});
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        // Clears the job of the size before, so that this pass too starts without the strip and
        // can insert the same id again.
        sql::exec(db(), "DELETE FROM printJobs");
        test::awaitTask(state->reload());
        TactilSaleScreen screen(*state);
        screen.resize(size);
        screen.show();
        test::WindowProbe ui{screen};
        // Each shown button of the body by its name, where it lies on the screen.
        const auto keys = [&screen, &ui] {
            QMap<QString, QRect> at;
            // The rectangles are mapped to the screen, because a panel that moved as a whole would
            // leave its buttons' own geometry unchanged. Buttons without a name are skipped,
            // having no key to be compared under.
            for (auto* button : ui.find(QStringLiteral("sale-body"))->findChildren<QAbstractButton*>())
                if (button->isVisible() && !button->objectName().isEmpty())
                    at.insert(button->objectName(), QRect(button->mapTo(&screen, QPoint()), button->size()));
            return at;
        };
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("product-cana")) &&
                          ui.shown(QStringLiteral("tactil-key-0")));
        QTest::qWait(100); // the panels settle
        const QMap<QString, QRect> before = keys();
        // Keeps the comparison from passing on two empty maps.
        ASSERT_TRUE(before.contains(QStringLiteral("tactil-key-0")));

        // A pending job that has already failed once, with its error, is what makes the strip
        // appear at the next reload.
        sql::exec(
            db(),
            "INSERT INTO printJobs(id, destination, content, orderId, status, attempts, error, createdAt) "
            "VALUES ('j1', 'cocina', '1 x Tortilla', 'o1', 'pending', 1, 'Sin papel.', "
            "'2026-01-01T10:00:00.000Z')");
        test::awaitTask(state->reload());
        QWidget* strip = nullptr;
        ASSERT_EVENTUALLY((strip = ui.find(QStringLiteral("print-warnings"))) && strip->isVisible());
        QTest::qWait(100);
        // Compares names and rectangles together, so a button that came, went, moved or changed
        // size fails alike.
        EXPECT_EQ(keys(), before);
        QWidget* review = ui.find(QStringLiteral("print-warnings-review"));
        const QRect stripAt(strip->mapTo(&screen, QPoint()), strip->size());
        EXPECT_TRUE(stripAt.contains(QRect(review->mapTo(&screen, QPoint()), review->size())));
        auto* text = ui.find<QLabel>(QStringLiteral("print-warnings-text"));
        // The warning's text wraps, and it must have the height that its width calls for, or its
        // last line is cut.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
        for (const QRect& key : before)
            EXPECT_FALSE(stripAt.intersects(key));
        // The strip has buttons of its own and lies in the bar, so those are left out; the other
        // controls of the bar must stay clear of it.
        for (auto* control : ui.find(QStringLiteral("sale-top-bar"))->findChildren<QAbstractButton*>())
            if (control->isVisible() && !strip->isAncestorOf(control))
                EXPECT_FALSE(stripAt.intersects(QRect(control->mapTo(&screen, QPoint()), control->size())))
                    << control->objectName().toStdString();
    }
}

// The closed-cash strip goes once the cash opens: the panels take its room at once.
TEST_F(TactilSaleTest, ThePanelsReachTheBottomOnceTheClosedCashStripGoes) {
    applyTheme(ThemeMode::light); // the program's sizes
    // Closes the shift opened in SetUp, so the screen starts with its closed-cash strip.
    sql::exec(db(), "UPDATE shifts SET closedAt = '2026-01-01T12:00:00.000Z'");
    test::awaitTask(state->reload());
    TactilSaleScreen screen(*state);
    screen.resize(1024, 768);
    screen.show();
    test::WindowProbe ui{screen};
    auto* strip = ui.find(QStringLiteral("sale-closed-cash"));
    auto* body = ui.find(QStringLiteral("sale-body"));
    // The lowest panel (the catalogue) ends 6 px above the body's end, give or take the rounding.
    const auto gap = [body] {
        int bottom = 0;
        // The children's geometry is relative to the body, so the largest bottom edge can be taken
        // from its height. QRect::bottom() gives the last pixel inside, hence the 1 added.
        for (QObject* child : body->children())
            if (auto* panel = qobject_cast<QWidget*>(child))
                bottom = std::max(bottom, panel->geometry().bottom() + 1);
        return body->height() - bottom;
    };
    ASSERT_EVENTUALLY(strip->isVisible() && gap() <= 7);
    // Taken while the strip still shows, to prove afterwards that the body really grew.
    const int shortBody = body->height();

    // A shift with an id of its own, since the closed one is still in the table.
    test::seed(db(), test::ShiftSeed{.id = QStringLiteral("s2"), .employeeId = store->session().actor->id});
    test::awaitTask(state->reload());
    // The body takes the strip's room a turn after the redraw that hid it.
    ASSERT_EVENTUALLY(!strip->isVisible() && body->height() > shortBody);
    // The same limit against the greater height: a body that grew while its panels stayed as they
    // were would leave a wide gap here.
    ASSERT_EVENTUALLY(gap() <= 7);
}

} // namespace

namespace {

// The whole window with its own sheets, as the terminal runs, tapped along the paths that once
// ended the sanitized terminal. Each path runs a few rounds: a string freed while still held
// shows at a later round's copy, far from the tap that lost it.
class TapPathsTest : public testing::Test, protected test::TerminalApp {
protected:
    // The app comes first, as the store, the window and the state are reached through it. The
    // example data must be in place before the main flow loads, and the first screen gets up to 20
    // seconds.
    void SetUp() override {
        makeApp();
        window.resize(1024, 768);
        window.show();
        test::prepareExampleTerminal(*store, printer.port());
        // Each round starts on the floor.
        TpvOperations(*store).setTpvOption(QStringLiteral("irTrasCobrar"), "salon");
        startMainFlow(app->state().reload(), QString());
        ASSERT_EVENTUALLY_WITHIN(ui.shown(QStringLiteral("floor-section")), 20000);
        // openTable clicks on the canvas of the room chosen here, so the tables that the tests
        // name must be in it.
        app->state().floor().selectRoom(QStringLiteral("salon"));
    }
    // Ends the app while the fake printer still exists: the printer is a member of this class and
    // is destroyed only after TearDown.
    void TearDown() override { closeApp(); }
    SQLite::Database& db() { return internal(*store).database(); }
    PosAppState& state() { return app->state(); }
    // Takes a query with one placeholder and expects a row, since the result is read without a
    // check. The name is passed as UTF-8 because article names carry accents.
    QString idOf(const char* query, const char* name) {
        return *sql::text(db(), query, QString::fromUtf8(name));
    }
    qint64 count(const char* query) { return test::countOf(db(), query); }
    // One route is the page itself with no sheet over it; sheetOpened waits for the second. Both
    // halves are needed, since an open sheet may wait for an answer while the state is not busy.
    bool idle() const { return !app->state().busy() && window.navigator()->routeCount() == 1; }
    // A tap once the control shows, can be tapped and nothing else is under way.
    void tap(const QString& id) {
        // A fatal failure in a helper leaves only that helper, so the tests wrap these calls in
        // ASSERT_NO_FATAL_FAILURE to stop at the tap that failed.
        QWidget* widget = nullptr;
        ASSERT_EVENTUALLY((widget = ui.find(id)) && widget->isVisible() && widget->isEnabled() && idle())
            << id.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // A product's tile once the sale takes a tap again (a sheet that just ended gives it back).
    void tapProduct(const char* name) {
        const QString id = idOf("SELECT id FROM products WHERE name = ?", name);
        // Asks the sale itself with the product as now loaded. An id that is not loaded gives
        // false, so the wait ends in a failure that names the article.
        const auto ready = [this, &id] {
            for (const Product& product : state().data().products)
                if (product.id == id)
                    return state().sale().canTapProduct(product);
            return false;
        };
        ASSERT_EVENTUALLY(ready()) << name;
        tap(QStringLiteral("product-") + id);
    }
    void openTable(const char* name) {
        const QString table = idOf("SELECT id FROM diningTables WHERE name = ?", name);
        // The floor draws its tables on one canvas, so there is no widget for each: the click goes
        // to the centre of the table's rectangle, and an empty rectangle means that the table is
        // not laid out yet.
        FloorCanvas* canvas = nullptr;
        ASSERT_EVENTUALLY((canvas = ui.find<FloorCanvas>(QStringLiteral("floor-canvas"))) &&
                          canvas->isVisible() && !canvas->tableRect(table).isEmpty() && idle());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->tableRect(table).center().toPoint());
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("tactil-sale")) && idle());
    }
    void toFloor() {
        tap(QStringLiteral("sale-action-tables"));
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("floor-section")) && idle());
    }
    // The option of the sheet on top whose text starts with `text`.
    void choose(const QString& text) {
        QAbstractButton* option = nullptr;
        // Looked up again at each try, because the sheet may still be opening. Matching the start
        // of the text is enough, as an option may have its price after the name.
        const auto find = [this, &text]() -> QAbstractButton* {
            const std::optional<Route> top = window.navigator()->top();
            if (!top || !top->widget)
                return nullptr;
            for (auto* button : top->widget->findChildren<QAbstractButton*>(
                     QRegularExpression(QStringLiteral("^promptOption\\d+$"))))
                if (button->text().startsWith(text) && button->isVisible())
                    return button;
            return nullptr;
        };
        ASSERT_EVENTUALLY((option = find())) << text.toStdString();
        QTest::mouseClick(option, Qt::LeftButton);
    }
    void sheetOpened() { ASSERT_EVENTUALLY(window.navigator()->routeCount() == 2); }
    void escape() {
        // Keys go to the widget with the focus, as from a keyboard; the window takes them when
        // nothing has it.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key_Escape);
    }
    std::optional<TabOrder> current() { return state().current(); }

    test::FakePrinter printer{test::FakePrinter::Mode::ready};
    static constexpr int kTapRounds = 3;
};

// M3's tariff changed with the TARIFA tile, then back on the floor, whose account strip copies
// every account: the account's tariff string was once freed with the sale screen's ticket.
TEST_F(TapPathsTest, ATariffTileThenTheFloor) {
    // The rounds go Terraza, Salón, Terraza, so each one really changes the tariff that the last
    // one left. These are the labels on the sheet; the ids to compare with are chosen below.
    const QStringList tariffs{QStringLiteral("Terraza"), QStringLiteral("Salón")};
    for (int round = 0; round < kTapRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(openTable("M3"));
        // Only the first round adds an article. The account stays on the table, so the later
        // rounds open a saved one.
        if (round == 0) {
            ASSERT_NO_FATAL_FAILURE(tapProduct("Caña"));
        }
        ASSERT_EVENTUALLY(current() && !current()->id.isEmpty() && idle());
        // Kept as a copy, because the current account is no longer at hand once the floor is back.
        const QString id = current()->id;
        ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("quick-tariff")));
        ASSERT_NO_FATAL_FAILURE(choose(tariffs.at(round % 2)));
        const QString tariff = round % 2 == 0 ? QStringLiteral("terraza") : QStringLiteral("salon");
        // The new tariff must be on the account before leaving, otherwise the floor would be drawn
        // from the old one.
        ASSERT_EVENTUALLY(current() && current()->effectiveTariff() == tariff && idle());
        ASSERT_NO_FATAL_FAILURE(toFloor());
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("floor-account-") + id));
        // The strip is drawn again at the next read, from the accounts as they now are.
        test::awaitTask(state().reload());
        ASSERT_EVENTUALLY(ui.shown(QStringLiteral("floor-account-") + id));
    }
}

// A format chooser closed by Escape, then a table charged and its receipt printed: the checkout
// once used the account after the key's flow had freed it.
TEST_F(TapPathsTest, AChargeAfterAChooserClosedByEscape) {
    for (int round = 0; round < kTapRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(openTable("M1"));
        // This article has formats, so its tile opens the chooser, which Escape then closes
        // without adding a line.
        ASSERT_NO_FATAL_FAILURE(tapProduct("Vermut de grifo"));
        ASSERT_NO_FATAL_FAILURE(sheetOpened());
        escape();
        // Waits inside until the sale takes taps again, which also proves that the closed chooser
        // gave them back.
        ASSERT_NO_FATAL_FAILURE(tapProduct("Caña"));
        // Exactly one unit waits: the cana. A line left by the cancelled chooser would make it
        // more.
        ASSERT_EVENTUALLY(current() && current()->unsent() == 1 && idle());
        ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("sale-checkout")));
        // Comes up because the cana has not been sent yet.
        ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Enviar y cobrar")));
        // Cash comes filled in with what the account owes.
        QAbstractButton* accept = nullptr;
        ASSERT_EVENTUALLY((accept = ui.find<QAbstractButton>(QStringLiteral("payment-accept-print"))) &&
                          accept->isVisible() && accept->isEnabled());
        QTest::mouseClick(accept, Qt::LeftButton);
        // Each round charges the account and leaves M1 free for the next, so the receipts number
        // one more than the round's index. Printing and the way back to the floor get 10 seconds.
        ASSERT_EVENTUALLY_WITHIN(count("SELECT COUNT(*) FROM receipts") == round + 1 &&
                                     ui.shown(QStringLiteral("floor-section")) && idle(),
                                 10000)
            << count("SELECT COUNT(*) FROM receipts") << " receipts, on the floor "
            << ui.shown(QStringLiteral("floor-section")) << ", idle " << idle();
        // The highest rowid is the receipt just made; the printer keeps the bytes of earlier
        // rounds, so an older number would prove nothing.
        const QString number = *sql::text(db(), "SELECT number FROM receipts ORDER BY rowid DESC LIMIT 1");
        ASSERT_EVENTUALLY(printer.received().contains(number.toUtf8()));
    }
}

// Two quick taps on a variant's tile: the first opens its chooser, the second once landed on the
// chooser's backdrop and closed it with nothing said.
TEST_F(TapPathsTest, ADoubleTapOnAVariantTileLeavesItsChooserOpen) {
    ASSERT_NO_FATAL_FAILURE(openTable("M1"));
    // The guard gets the platform's double-click time. The wait that follows lets the guard raised
    // by the sale page itself run out, or it would swallow the first tap.
    window.navigator()->setTapGuard(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); // the sale page came
    const QString id = idOf("SELECT id FROM products WHERE name = ?", "Vermut de grifo");
    ProductTile* tile = nullptr;
    ASSERT_EVENTUALLY((tile = ui.find<ProductTile>(QStringLiteral("product-") + id)) && tile->isVisible() &&
                      idle());
    // Fixed in window coordinates before the first tap, so the second lands on the same spot,
    // where the chooser's backdrop now lies.
    const QPoint point = tile->mapTo(&window, tile->rect().center());
    const qint64 before = count("SELECT COUNT(*) FROM lines");
    // Through the window, as the screen's input comes. Without the fixed buttons' bar, which masks
    // its layer to its buttons, the layer would take every tap.
    window.fixedButtonsLayer()->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stamps put the second tap 100 after the first in the input's own time, however long the
    // chooser took to open on a slow machine.
    const auto tapAt = [this, &point](int stamp) { test::tapAtTime(window.windowHandle(), point, stamp); };
    tapAt(10000);
    ASSERT_NO_FATAL_FAILURE(sheetOpened());
    tapAt(10100);
    // Gives a chooser about to close the time to do so before the routes are counted.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    EXPECT_EQ(window.navigator()->routeCount(), 2) << "the chooser closed";
    EXPECT_EQ(count("SELECT COUNT(*) FROM lines"), before);
    // The guard must not leave the chooser dead: a later tap on an option still chooses, and it
    // adds exactly one line.
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("Copa")));
    ASSERT_EVENTUALLY(count("SELECT COUNT(*) FROM lines") == before + 1 && idle());
}

// «−1» on the line just added, then the keypad's keys on the same line, as a waiter corrects a
// round: the quantity follows each key.
TEST_F(TapPathsTest, MinusOneOnALineThenTheKeypad) {
    // The selected line's units: the last round's line, or a new one once it was sent.
    const auto quantity = [this]() -> qint64 {
        // The copy of the account is kept in a local, since selectedLine is given a pointer to it.
        // With no account or no live line the result is −1, which no step expects.
        const std::optional<TabOrder> order = current();
        const std::optional<OrderLine> line =
            order ? selectedLine(&*order, state().sale().tactil().selectedLineId) : std::nullopt;
        return line ? line->quantity : -1;
    };
    for (int round = 0; round < kTapRounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(openTable("M2"));
        ASSERT_NO_FATAL_FAILURE(tapProduct("Caña"));
        ASSERT_NO_FATAL_FAILURE(tapProduct("Caña"));
        // Two taps give at least 2. On later rounds the line may still hold the 2 units the last
        // round ended with, so the exact number is not fixed here.
        ASSERT_EVENTUALLY(quantity() >= 2 && idle());
        // The first target is worked out from the quantity before any key is tapped. Starting from
        // 2 the steps give 1, then 4, 5, 4 and 2; in the fourth, C drops the typed 9, so «−1»
        // takes one unit and not nine.
        const struct {
            QStringList keys;
            qint64 quantity;
        } steps[] = {{{QStringLiteral("−1")}, quantity() - 1},
                     {{QStringLiteral("4"), QStringLiteral("CANT")}, 4},
                     {{QStringLiteral("+1")}, 5},
                     {{QStringLiteral("9"), QStringLiteral("C"), QStringLiteral("−1")}, 4},
                     {{QStringLiteral("2"), QStringLiteral("CANT")}, 2}};
        for (const auto& step : steps) {
            for (const QString& key : step.keys)
                ASSERT_NO_FATAL_FAILURE(tap(QStringLiteral("tactil-key-") + key));
            // Waits after each whole step, so that the next keys start from a stored quantity.
            ASSERT_EVENTUALLY(quantity() == step.quantity && idle()) << step.keys.join(' ').toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(toFloor());
    }
}

} // namespace
