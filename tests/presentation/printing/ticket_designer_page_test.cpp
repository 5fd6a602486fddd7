/*
 * Drives the ticket designer page through its own controls and checks both what the page shows and
 * the design its model holds. The fixture opens a store on a temporary database, sets up a
 * business, signs in its first employee and waits for the model to load before a test touches a
 * control. Tests find controls by id, click, type or choose, then look them up again, since an
 * edit can add, remove or refill rows. Answers to questions and file pickers are queued on the
 * scripted prompts before the click that asks for them.
 */
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "domain/ticket_design.h"
#include "presentation/printing/design_edits.h"
#include "presentation/printing/ticket_designer_page.h"
#include "presentation/printing/ticket_preview.h"
#include "presentation/prompts/choice_picker.h"
#include "presentation/prompts/scripted_prompts.h"
#include "presentation/shell/theme.h"
#include "support/await_task.h"
#include "support/eventually.h"
#include "support/fixed_shown.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"
#include "support/window_probe.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace norvan;

namespace {

// The designer page of a new business's owner, shown offscreen, its questions scripted.
class TicketDesignerPageTest : public testing::Test {
protected:
    void SetUp() override {
        store = PosStore::open(temp.path());
        // The steps depend on each other: the setup creates the employee that the sign-in looks
        // up, and the page is built on a store that already has someone signed in.
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        page = std::make_unique<TicketDesignerPage>(*store, prompts);
        // Tall enough that every section is in view: a click lands where the control is drawn.
        page->resize(1280, 4000);
        page->show();
        // Loading may go on after show returns. A failed wait is fatal in SetUp, so the test body
        // does not run against a half-loaded design.
        ASSERT_EVENTUALLY(!model().loading());
    }

    TicketDesignerModel& model() { return page->model(); }
    // Searches the page anew on each call, so a test that adds, moves or removes lines reads the
    // field that holds the id now.
    QLineEdit* field(const QString& id) { return ui().find<QLineEdit>(id); }
    // A keystroke as the user types it.
    void typeInto(const QString& id, const QString& text) {
        QLineEdit* edit = field(id);
        ASSERT_TRUE(edit) << id.toStdString();
        // QLineEdit emits textEdited only for the user's own edits, not for setText, so the signal
        // is sent by hand. The text goes in first, so that a slot reading the field sees the new
        // value.
        edit->setText(text);
        Q_EMIT edit->textEdited(text);
    }
    void choose(const QString& id, const QString& value) {
        auto* combo = ui().find<ChoicePicker>(id);
        ASSERT_TRUE(combo) << id.toStdString();
        const int index = combo->findData(value);
        // As with typing, setting the index from code does not count as the user's choice, so
        // activated is emitted separately. The value has to be among the picker's data: findData
        // gives -1 for one that is not.
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    bool present(const QString& id) { return ui().find(id) != nullptr; }
    test::WindowProbe ui() { return test::WindowProbe(*page); }

    // Members are destroyed in reverse order: the page goes before the prompts and the store it
    // was built on, and the database goes last, once the store is gone.
    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    std::unique_ptr<TicketDesignerPage> page;
};

} // namespace

TEST_F(TicketDesignerPageTest, SectionsOfferWhatEachKindHas) {
    struct Case {
        const char* kind;
        QStringList present;
        QStringList absent;
    };
    // The three ticket kinds offer a copy to the other two but not to themselves. The comanda has
    // style controls of its own and neither a document title nor business fields.
    const QList<Case> cases{
        {"ticket",
         {"designer-switch-showVat", "designer-switch-showInternalNotice", "designer-switch-showPayments",
          "designer-copy-preticket", "designer-copy-factura"},
         {"designer-copy-ticket"}},
        {"preticket",
         {"designer-switch-showVat", "designer-copy-ticket", "designer-copy-factura"},
         {"designer-switch-showInternalNotice", "designer-switch-showPayments", "designer-copy-preticket"}},
        {"factura",
         {"designer-copy-ticket", "designer-copy-preticket"},
         {"designer-switch-showVat", "designer-switch-showPayments", "designer-copy-factura"}},
        {"comanda",
         {"designer-switch-uppercase", "designer-chip-fontSize-grande"},
         {"designer-doc-title", "designer-business-businessName"}},
    };
    for (const Case& each : cases) {
        ui().click(QStringLiteral("designer-kind-") + QString::fromLatin1(each.kind));
        // The button is missing while the ticket itself is shown, so its label is checked only for
        // the kinds that have it.
        if (auto* copy = ui().find<QPushButton>(QStringLiteral("designer-copy-ticket"))) {
            EXPECT_EQ(copy->text(), QStringLiteral("Copiar a ticket"));
        }
        for (const QString& id : each.present)
            EXPECT_TRUE(present(id)) << each.kind << " " << id.toStdString();
        for (const QString& id : each.absent)
            EXPECT_FALSE(present(id)) << each.kind << " " << id.toStdString();
    }
    // The loop ends on the comanda, so this chip edits that kind. Only it counts as changed
    // afterwards, which also shows that visiting the other kinds marked nothing.
    ui().click(QStringLiteral("designer-chip-fontSize-grande"));
    EXPECT_EQ(model().changedKinds(), QStringList{QStringLiteral("comanda")});
    EXPECT_EQ(ui().find<QPushButton>(QStringLiteral("designer-kind-comanda"))->text(),
              QStringLiteral("Comanda •"));
    // The comanda is previewed as thermal text, so its preview takes the place of the ticket's.
    EXPECT_TRUE(page->thermalPreview()->isVisible());
    EXPECT_FALSE(page->ticketPreview()->isVisible());
}

TEST_F(TicketDesignerPageTest, HeaderLinesMoveWithTheirTextsAndStopAtTen) {
    // Ids count from zero, so this is the third line. It gets its own text, alignment and bold, to
    // show that a move carries all three.
    typeInto(QStringLiteral("designer-header-2"), QStringLiteral("Tercera"));
    choose(QStringLiteral("designer-header-align-2"), QStringLiteral("der"));
    ui().click(QStringLiteral("designer-header-bold-2"));
    // The first line has nothing above it to move past.
    EXPECT_FALSE(ui().find<QToolButton>(QStringLiteral("designer-header-up-0"))->isEnabled());
    ui().click(QStringLiteral("designer-header-up-2"));
    EXPECT_EQ(field(QStringLiteral("designer-header-1"))->text(), QStringLiteral("Tercera"));
    EXPECT_EQ(ui().find<ChoicePicker>(QStringLiteral("designer-header-align-1"))->currentData().toString(),
              "der");
    EXPECT_TRUE(ui().find<QToolButton>(QStringLiteral("designer-header-bold-1"))->isChecked());
    // The old place must hold another text: the line was moved, not copied.
    EXPECT_NE(field(QStringLiteral("designer-header-2"))->text(), QStringLiteral("Tercera"));

    // Each click adds one line until the list holds ten, where the add button disappears. Removing
    // index 9, the tenth line, brings it back and leaves the moved line where it was.
    while (design_edits::listSize(model().d(), "header") < 10)
        ui().click(QStringLiteral("designer-header-add"));
    EXPECT_FALSE(present(QStringLiteral("designer-header-add")));
    ui().click(QStringLiteral("designer-header-remove-9"));
    EXPECT_TRUE(present(QStringLiteral("designer-header-add")));
    EXPECT_EQ(field(QStringLiteral("designer-header-1"))->text(), QStringLiteral("Tercera"));
}

TEST_F(TicketDesignerPageTest, FooterDaysTimesAndTheQrType) {
    // The spaces around a time do not reach the design, which holds just 09:00.
    typeInto(QStringLiteral("designer-footer-from-0"), QStringLiteral(" 09:00 "));
    // Day 5 is clicked before day 1, yet the design lists them as [1, 5]: the days are kept in
    // order of the week, not of the clicks. A second click on day 1 takes it out again and leaves
    // [5].
    ui().click(QStringLiteral("designer-footer-day-0-5"));
    ui().click(QStringLiteral("designer-footer-day-0-1"));
    const Json& message = model().d()["footer"][0];
    EXPECT_EQ(message["from"], "09:00");
    EXPECT_EQ(message["days"], Json::parse("[1, 5]"));
    ui().click(QStringLiteral("designer-footer-day-0-1"));
    EXPECT_EQ(model().d()["footer"][0]["days"], Json::parse("[5]"));
    // Footer messages stop at eight, where header lines stop at ten.
    while (design_edits::listSize(model().d(), "footer") < 8)
        ui().click(QStringLiteral("designer-footer-add"));
    EXPECT_FALSE(present(QStringLiteral("designer-footer-add")));

    // The value outlives a change of type: BarLuna, typed for wifi, is still there for web under
    // another label. The password field is offered for wifi and gone for web. With ninguno the
    // value field goes too, but the design keeps the value, so choosing a type again brings it
    // back.
    choose(QStringLiteral("designer-qr-type"), QStringLiteral("wifi"));
    typeInto(QStringLiteral("designer-qr-value"), QStringLiteral("BarLuna"));
    typeInto(QStringLiteral("designer-qr-password"), QStringLiteral("secreta"));
    choose(QStringLiteral("designer-qr-type"), QStringLiteral("web"));
    EXPECT_EQ(field(QStringLiteral("designer-qr-value"))->text(), QStringLiteral("BarLuna"));
    EXPECT_EQ(field(QStringLiteral("designer-qr-value"))->accessibleName(),
              QStringLiteral("Enlace (web, Instagram, carta…)"));
    EXPECT_FALSE(present(QStringLiteral("designer-qr-password")));
    choose(QStringLiteral("designer-qr-type"), QStringLiteral("ninguno"));
    EXPECT_FALSE(present(QStringLiteral("designer-qr-value")));
    EXPECT_EQ(model().d()["qr"]["value"], "BarLuna");
    // Keystrokes elsewhere leave the encoded QR alone.
    choose(QStringLiteral("designer-qr-type"), QStringLiteral("web"));
    // The count is read once the web code is back in the preview, so a difference after the three
    // edits of the title could come only from those edits.
    const int encoded = page->ticketPreview()->qr().encodings();
    for (const QString& typed : {QStringLiteral("T"), QStringLiteral("TI"), QStringLiteral("TIC")})
        typeInto(QStringLiteral("designer-doc-title"), typed);
    EXPECT_EQ(page->ticketPreview()->qr().encodings(), encoded);
}

TEST_F(TicketDesignerPageTest, TitleKeystrokesAndFactoryReset) {
    // The space at the end has to stay in the model. If each keystroke were trimmed, a space typed
    // between two words would be lost before the second word began.
    typeInto(QStringLiteral("designer-doc-title"), QStringLiteral("NOTA "));
    EXPECT_EQ(model().d()["title"], "NOTA ");
    EXPECT_EQ(ui().find<QPushButton>(QStringLiteral("designer-save"))->text(),
              QStringLiteral("Guardar cambios"));
    // The reset asks for confirmation, and the yes must be waiting before the click.
    prompts.script(true);
    ui().click(QStringLiteral("designer-factory"));
    ASSERT_EVENTUALLY(model().d() == ticketDesignDefaults(QStringLiteral("ticket")));
    EXPECT_EQ(field(QStringLiteral("designer-doc-title"))->text(), QStringLiteral("TICKET"));
    // The reset does not clear the mark: the ticket still counts as changed.
    EXPECT_EQ(model().changedKinds(), QStringList{QStringLiteral("ticket")});
}

TEST_F(TicketDesignerPageTest, PickedLogoTurnsOnOnlyTheShownDocument) {
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(image.save(path, "PNG"));
    // Noted before the pick, so the later check is that the ticket's switch did not move, whatever
    // it was to begin with.
    const bool ticketLogo = design_edits::isOn(model().design(QStringLiteral("ticket")), "showLogo");
    ui().click(QStringLiteral("designer-kind-preticket"));
    prompts.script(QStringList{path});
    ui().click(QStringLiteral("designer-logo-pick"));
    // The model holds one logo for the designs, while showLogo belongs to each kind. Picking with
    // the preticket in view turns on that kind's switch and marks only that kind as changed.
    ASSERT_EVENTUALLY(model().logo().has_value());
    EXPECT_EQ(prompts.files().last().types.first().extensions,
              (QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}));
    EXPECT_TRUE(design_edits::isOn(model().design(QStringLiteral("preticket")), "showLogo"));
    EXPECT_EQ(design_edits::isOn(model().design(QStringLiteral("ticket")), "showLogo"), ticketLogo);
    EXPECT_EQ(model().changedKinds(), QStringList{QStringLiteral("preticket")});
    EXPECT_EQ(ui().find<QPushButton>(QStringLiteral("designer-logo-pick"))->text(),
              QStringLiteral("Cambiar…"));
    EXPECT_TRUE(ui().shown(QStringLiteral("designer-logo-width-row")));
    // One decoding covers the redraws that follow the pick.
    EXPECT_EQ(page->ticketPreview()->logoDecodings(), 1);
}

// The actions sit in the selector's row: in the app bar, beside the fixed buttons, they left the
// title no room at 1024 px.
TEST_F(TicketDesignerPageTest, TheTitleShowsWholeAt1024) {
    const test::FixedShown shown(10);
    // Nothing is clicked here, so the tall page from SetUp is not needed.
    page->resize(1024, 768);
    ASSERT_EVENTUALLY(ui().shown(QStringLiteral("designer-save")));
    ASSERT_EVENTUALLY_EQ(ui().text(QStringLiteral("designer-title")), QStringLiteral("Diseño de tickets"));
}

// Beside their controls at 1024 px the header's fields were 97 px wide: «Tel. {telefono}» showed as
// «el. {telefono}».
TEST_F(TicketDesignerPageTest, HeaderFieldsReadTheirLinesAt1024And1280) {
    applyTheme(ThemeMode::light); // the program's font, whichever test ran before
    typeInto(QStringLiteral("designer-header-1"), QStringLiteral("Calle Mayor 12 · 28013 Madrid"));
    for (const int width : {1024, 1280}) {
        page->resize(width, 4000);
        for (int index = 0; index < design_edits::listSize(model().d(), "header"); ++index) {
            QLineEdit* line = field(QStringLiteral("designer-header-%1").arg(index));
            ASSERT_TRUE(line);
            // The width the whole line needs in the field's own font: a text 180 px wide asks for
            // a field of at least 196 px.
            const int needed =
                line->fontMetrics().horizontalAdvance(line->text()) + 16; // the frame and margins
            // The layout may settle only after the resize, so the width is polled instead of read
            // once.
            ASSERT_EVENTUALLY(line->width() >= needed)
                << width << " · " << line->text().toStdString() << ": " << line->width() << " of " << needed;
        }
    }
}
