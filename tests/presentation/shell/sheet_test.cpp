#include "presentation/shell/sheet.h"

#include "data/catalogue/catalogue_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "presentation/catalogue/catalogue_config_dialog.h"
#include "presentation/catalogue/happy_hour_dialog.h"
#include "presentation/catalogue/price_option_dialog.h"
#include "presentation/catalogue/product_details_dialog.h"
#include "presentation/catalogue/product_dialog.h"
#include "presentation/catalogue/product_form_model.h"
#include "presentation/catalogue/product_form_sheet.h"
#include "presentation/catalogue/tariff_rule_dialog.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/navigator.h"
#include "presentation/shell/terminal_access.h"
#include "presentation/shell/theme.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace norvan;

namespace {

// Every height the sheet takes once it has settled on the screen.
class HeightLog : public QObject {
public:
    explicit HeightLog(QWidget* sheet) : QObject(sheet), m_sheet(sheet) { sheet->installEventFilter(this); }
    // The first height lower than one before it; -1 when it never shrank.
    int shrunkTo() const { return m_shrunk; }
    int tallest() const { return m_tallest; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_sheet && event->type() == QEvent::Resize) {
            const int height = static_cast<QResizeEvent*>(event)->size().height();
            if (height < m_tallest && m_shrunk < 0)
                m_shrunk = height;
            m_tallest = std::max(m_tallest, height);
        }
        return false;
    }

private:
    QWidget* m_sheet;
    int m_tallest = 0;
    int m_shrunk = -1;
};

// A catalogue on a new bar with the owner signed in, and a window of the terminal's smaller size.
class SheetTest : public testing::Test {
protected:
    void SetUp() override {
        applyTheme(ThemeMode::light); // the program's sizes
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        TerminalAccess::instance().set(store->accessKey());
        CatalogueOperations catalogue(*store);
        const QString family =
            catalogue.saveCatalogueFamily(QStringLiteral("Copas"), QStringLiteral("barra"), 0);
        const Json prices{{"barra", 500}, {"salon", 550}, {"terraza", 600}};
        drink = catalogue.saveCatalogueProduct(family, QStringLiteral("Gin tonic"), prices, 21);
        navigator.setHome(new QWidget);
        navigator.resize(1024, 768);
        navigator.show();
    }
    ~SheetTest() override { TerminalAccess::instance().set(QString()); }

    // Shows the sheet until it has settled (styled, loaded).
    void open(Sheet* sheet, const QString& loaded) {
        (void)navigator.showSheet(sheet);
        test::WindowProbe ui(*sheet);
        ASSERT_EVENTUALLY(ui.shown(loaded)) << loaded.toStdString();
        settle();
    }
    // A few turns of the event loop, and the parts a redraw replaced gone.
    static void settle() {
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The refusal is on the screen: inside the window below the fixed band and inside every
    // scroll it lies in.
    void expectInSight(QLabel* error) {
        ASSERT_TRUE(error && error->isVisible());
        EXPECT_FALSE(error->text().isEmpty());
        const QRect onScreen(error->mapTo(&navigator, QPoint(0, 0)), error->size());
        EXPECT_GE(onScreen.top(), Navigator::sheetTop);
        EXPECT_LE(onScreen.bottom(), navigator.height());
        for (QWidget* w = error->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                const QRect inView(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
                EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
                    << inView.y() << "+" << inView.height() << " in " << scroll->viewport()->height();
            }
    }
    // The sheet's height and where its confirm button lies: a refusal changes neither.
    std::tuple<int, int, int> placeOf(QWidget* sheet, const QString& button) {
        auto* shown = sheet->findChild<QWidget*>(button);
        if (!shown)
            return {sheet->height(), -1, -1};
        const QPoint at = shown->mapTo(&navigator, QPoint(0, 0));
        return {sheet->height(), at.x(), at.y()};
    }
    // A tick box without text answers only on its box, which a click at its middle misses.
    static void tick(test::WindowProbe& ui, const QString& id) {
        QAbstractButton* box = nullptr;
        ASSERT_EVENTUALLY((box = ui.find<QAbstractButton>(id)) && box->isVisible()) << id.toStdString();
        box->click();
    }
    Product stored(const QString& id) {
        for (const Product& product : CatalogueOperations(*store).products())
            if (product.id == id)
                return product;
        return {};
    }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    Navigator navigator;
    QString drink;
};

} // namespace

// Each tap that rebuilds a part of the sheet and each refused save: the sheet never shrinks, the
// refusal shows on the screen and the field it names has the focus.
TEST_F(SheetTest, CatalogueSheetsKeepTheirSizeAndShowTheirRefusal) {
    struct Case {
        const char* kind;
        const char* loaded;      // shows once the sheet has what it loads
        QList<const char*> taps; // each rebuilds the sheet's part
        const char* sentence;
        const char* field;
    };
    const Case cases[] = {
        {"family",
         "config-destination-cocina",
         {"family-color-4281648754", "config-destination-cocina"},
         "Indica nombre y destino.",
         "config-name"},
        {"modifier", "config-add-option", {}, "Completa el nombre.", "config-name"},
        {"tariff",
         "tariff-color-4286271416",
         {"tariff-color-4281240407", "tariff-color-4292444715"},
         "Completa el nombre.",
         "config-name"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.kind);
        auto* dialog =
            new CatalogueConfigDialog(*store, prompts, QString::fromLatin1(each.kind), std::nullopt);
        open(dialog, QString::fromLatin1(each.loaded));
        auto* log = new HeightLog(dialog);
        test::WindowProbe ui(*dialog);
        // The tariff's colour swatches once lost their touch size to the style sheet's polish.
        for (QToolButton* swatch : ui.all<QToolButton>()) {
            if (swatch->objectName().startsWith(QStringLiteral("tariff-color-")) && swatch->isVisible()) {
                EXPECT_GE(std::min(swatch->width(), swatch->height()), 48)
                    << swatch->objectName().toStdString();
            }
        }
        for (const char* tap : each.taps) {
            ui.click(QString::fromLatin1(tap));
            settle();
        }
        const auto before = placeOf(dialog, QStringLiteral("config-save"));
        ui.click(QStringLiteral("config-save"));
        ASSERT_EVENTUALLY(ui.text(QStringLiteral("config-error")) == QString::fromUtf8(each.sentence));
        settle();
        expectInSight(ui.find<QLabel>(QStringLiteral("config-error")));
        EXPECT_EQ(QApplication::focusWidget(), ui.find(QString::fromLatin1(each.field)));
        EXPECT_EQ(log->shrunkTo(), -1) << "from " << log->tallest();
        EXPECT_EQ(placeOf(dialog, QStringLiteral("config-save")), before)
            << "height, then the button's place";
        dialog->finish(QVariant());
        settle();
    }
}

TEST_F(SheetTest, TheGroupRefusalFocusesItsBounds) {
    auto* dialog = new CatalogueConfigDialog(*store, prompts, QStringLiteral("modifier"), std::nullopt);
    open(dialog, QStringLiteral("config-add-option"));
    auto* log = new HeightLog(dialog);
    test::WindowProbe ui(*dialog);
    ui.type(QStringLiteral("config-name"), QStringLiteral("Salsas"));
    const auto before = placeOf(dialog, QStringLiteral("config-save"));
    ui.click(QStringLiteral("config-save"));
    ASSERT_EVENTUALLY_EQ(ui.text(QStringLiteral("config-error")),
                         QStringLiteral("Revisa mínimo, máximo y opciones del grupo."));
    settle();
    expectInSight(ui.find<QLabel>(QStringLiteral("config-error")));
    EXPECT_EQ(QApplication::focusWidget(), ui.find(QStringLiteral("config-min")));
    EXPECT_EQ(log->shrunkTo(), -1);
    EXPECT_EQ(placeOf(dialog, QStringLiteral("config-save")), before);
    dialog->finish(QVariant());
}

TEST_F(SheetTest, TheBandSheetNamesTheWrongPartOfItsRefusal) {
    HappyHourRequest request;
    request.tariffs = {Json{{"id", "barra"}, {"name", "Barra"}}};
    request.formats = {Json{{"id", "doble"}, {"name", "Doble"}}, Json{{"id", "jarra"}, {"name", "Jarra"}}};
    auto* dialog = new HappyHourDialog(prompts, std::move(request));
    open(dialog, QStringLiteral("band-target-jarra"));
    auto* log = new HeightLog(dialog);
    test::WindowProbe ui(*dialog);
    ui.click(QStringLiteral("band-target-doble"));
    ui.click(QStringLiteral("band-day-6"));
    settle();
    const auto before = placeOf(dialog, QStringLiteral("band-accept"));
    struct Step {
        const char* start;
        const char* field;
    };
    for (const Step& step : {Step{"17:00", "band-prices"}, Step{"25:00", "band-start"}}) {
        ui.type(QStringLiteral("band-start"), QString::fromLatin1(step.start));
        ui.click(QStringLiteral("band-accept"));
        settle();
        expectInSight(ui.find<QLabel>(QStringLiteral("band-error")));
        EXPECT_EQ(QApplication::focusWidget(), ui.find(QString::fromLatin1(step.field))) << step.start;
        EXPECT_EQ(placeOf(dialog, QStringLiteral("band-accept")), before) << step.start;
    }
    EXPECT_EQ(log->shrunkTo(), -1) << "from " << log->tallest();
    dialog->finish(QVariant());
}

// Ticking "Favorito" and opening sections once halved the sheet and sent it back to its top.
TEST_F(SheetTest, TheOptionsSheetKeepsItsSizeAndPlaceAcrossTicksAndSections) {
    auto* dialog = new ProductDetailsDialog(*store, prompts, stored(drink));
    open(dialog, QStringLiteral("details-destinations"));
    auto* log = new HeightLog(dialog);
    test::WindowProbe ui(*dialog);
    ui.click(QStringLiteral("details-favorite"));
    settle();
    ui.click(QStringLiteral("details-allergens"));
    settle();
    auto* scroll = ui.find<QWidget>(QStringLiteral("details-allergens"))->parentWidget();
    while (scroll && !qobject_cast<QScrollArea*>(scroll))
        scroll = scroll->parentWidget();
    ASSERT_TRUE(scroll);
    auto* area = static_cast<QScrollArea*>(scroll);
    area->ensureWidgetVisible(ui.find(QStringLiteral("details-allergen-Leche")));
    const int scrolled = area->verticalScrollBar()->value();
    tick(ui, QStringLiteral("details-allergen-Leche"));
    settle();
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled) << "the tick stays under the finger";

    // Every destination off: the refusal opens their section and shows in sight.
    ui.click(QStringLiteral("details-allergens"));
    settle();
    ui.click(QStringLiteral("details-destinations"));
    settle();
    tick(ui, QStringLiteral("details-destination-barra"));
    ui.click(QStringLiteral("details-destinations"));
    settle();
    EXPECT_FALSE(ui.shown(QStringLiteral("details-destination-barra")));
    ui.click(QStringLiteral("details-save"));
    ASSERT_EVENTUALLY_EQ(ui.text(QStringLiteral("details-error")),
                         QStringLiteral("Selecciona al menos un destino de preparación."));
    settle();
    expectInSight(ui.find<QLabel>(QStringLiteral("details-error")));
    EXPECT_TRUE(ui.shown(QStringLiteral("details-destination-barra")));
    EXPECT_EQ(QApplication::focusWidget(), ui.find(QStringLiteral("details-destinations")));
    EXPECT_EQ(log->shrunkTo(), -1) << "from " << log->tallest();
    EXPECT_TRUE(navigator.topSheet() == dialog) << "never closed by a change of size";
    dialog->finish(QVariant());
}

// The option and variant sheets, the tariff's rule and the article form: the refusal of what was
// typed shows without growing the sheet or moving its confirm button.
TEST_F(SheetTest, FormRefusalsLeaveTheSheetAndItsButtonsWhereTheyWere) {
    CatalogueOperations catalogue(*store);
    const QList<Json> tariffs = catalogue.configurations(QStringLiteral("tariff"));
    const auto option = [&tariffs](bool allergens) {
        PriceOptionRequest request;
        request.title = allergens ? QStringLiteral("Opción y suplemento") : QStringLiteral("Variante");
        request.tariffs = tariffs;
        request.showAllergens = allergens;
        return request;
    };
    Json terraza = Json{{"id", "terraza"}, {"name", "Terraza"}};
    terraza["rule"] = Json{{"base", "barra"}, {"cents", 20}};
    const auto form = [&] {
        auto* sheet = new ProductFormSheet;
        sheet->setContent(new ProductDialog(
            new ProductFormModel(prompts, std::nullopt, catalogue.families(), tariffs, std::nullopt,
                                 [](ProductInput) -> QCoro::Task<void> { co_return; }),
            sheet));
        return sheet;
    };
    struct Case {
        const char* name;
        std::function<Sheet*()> make;
        const char* loaded;
        const char* field; // emptied or filled wrong
        const char* typed;
        const char* confirm;
        const char* refusal;
        bool press; // the refusal answers the confirm button, else the keys typed
    };
    const Case cases[] = {
        {"variant", [&] { return new PriceOptionDialog(option(false)); }, "price-barra", "price-barra", "dos",
         "price-option-accept", "price-error-barra", true},
        {"option", [&] { return new PriceOptionDialog(option(true)); }, "price-option-name",
         "price-option-name", "", "price-option-accept", "price-option-name-error", true},
        {"rule", [&] { return new TariffRuleDialog(*store, prompts, terraza, tariffs); },
         "tariff-rule-preview", "tariff-rule-amount", "abc", "tariff-rule-save", "tariff-rule-error", false},
        {"article", form, "product-name", "product-name", "", "product-save", "product-name-error", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Sheet* sheet = each.make();
        open(sheet, QString::fromLatin1(each.loaded));
        test::WindowProbe ui(*sheet);
        const auto before = placeOf(sheet, QString::fromLatin1(each.confirm));
        if (each.press) {
            ui.type(QString::fromLatin1(each.field), QString::fromUtf8(each.typed));
            ui.click(QString::fromLatin1(each.confirm));
        } else {
            ui.typeInto(QString::fromLatin1(each.field), QString::fromUtf8(each.typed));
        }
        ASSERT_EVENTUALLY(ui.shown(QString::fromLatin1(each.refusal)));
        settle();
        EXPECT_FALSE(ui.text(QString::fromLatin1(each.refusal)).isEmpty());
        EXPECT_EQ(placeOf(sheet, QString::fromLatin1(each.confirm)), before)
            << "height, then the button's place";
        sheet->finish(QVariant());
        settle();
    }
}

// A refusal goes once its field changes (a field that follows the one typed changes with it), and
// "Cancelar" asks before typed work is dropped; with nothing typed it closes at once.
TEST_F(SheetTest, ThePriceSheetDropsARefusalAtItsFieldsNextChangeAndAsksBeforeDroppingWork) {
    PriceOptionRequest request;
    request.title = QStringLiteral("Opción y suplemento");
    request.tariffs = CatalogueOperations(*store).configurations(QStringLiteral("tariff"));
    QPointer<Sheet> sheet = new PriceOptionDialog(request, &navigator);
    open(sheet, QStringLiteral("price-barra"));
    test::WindowProbe ui(*sheet);
    struct Case {
        const char* field;
        const char* wrong;
        const char* right;
        QStringList refusals;
    };
    const Case cases[] = {
        {"price-barra", "dos", "1,80", {"price-error-barra", "price-error-terraza"}},
        {"price-option-name", "", "Queso", {"price-option-name-error"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.field);
        ui.type(QString::fromLatin1(each.field), QString::fromUtf8(each.wrong));
        ui.click(QStringLiteral("price-option-accept"));
        for (const QString& refusal : each.refusals)
            ASSERT_EVENTUALLY(ui.shown(refusal)) << refusal.toStdString();
        ui.type(QString::fromLatin1(each.field), QString::fromUtf8(each.right));
        for (const QString& refusal : each.refusals)
            EXPECT_FALSE(ui.shown(refusal)) << refusal.toStdString();
    }

    for (const bool discard : {false, true}) {
        ui.click(QStringLiteral("price-option-cancel"));
        Sheet* question = nullptr;
        ASSERT_EVENTUALLY((question = navigator.topSheet()) && question != sheet);
        EXPECT_EQ(test::WindowProbe(*question).text(QStringLiteral("promptTitle")),
                  QStringLiteral("¿Descartar los cambios?"));
        test::WindowProbe(*question).click(discard ? QStringLiteral("promptYes")
                                                   : QStringLiteral("promptNo"));
        ASSERT_EVENTUALLY(navigator.topSheet() != question);
        settle();
        EXPECT_EQ(sheet && !sheet->answered(), !discard);
    }

    QPointer<Sheet> untouched = new PriceOptionDialog(request, &navigator);
    open(untouched, QStringLiteral("price-barra"));
    test::WindowProbe(*untouched).click(QStringLiteral("price-option-cancel"));
    ASSERT_EVENTUALLY(!untouched || untouched->answered());
}
