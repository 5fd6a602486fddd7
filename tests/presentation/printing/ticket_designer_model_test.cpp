/*
 * Exercises the ticket designer's model without a window, on a store set up anew for each test.
 * Edits go through change, typeBusiness or removeLogo into the model's working copy, and save
 * writes them to the store. The tests then compare the stored designs, the audit rows, the last
 * notice and the list of changed kinds. Questions get scripted answers, and test prints go to a
 * fake printer or to a chooser that keeps the PDF. An edit applies to the selected kind, so
 * selectKind comes before the change it is meant for.
 */
#include "data/printing/printer_operations.h"
#include "data/printing/ticket_designs.h"
#include "data/settings/tpv_operations.h"
#include "data/staff/staff_operations.h"
#include "data/store/pos_store.h"
#include "data/store/pos_store_internal.h"
#include "data/store/sql.h"
#include "domain/pos_exception.h"
#include "domain/ticket_design.h"
#include "presentation/printing/design_edits.h"
#include "presentation/printing/ticket_designer_model.h"
#include "presentation/prompts/scripted_prompts.h"
#include "services/printing/print_service.h"
#include "support/await_task.h"
#include "support/fake_printer.h"
#include "support/store_fixture.h"
#include "support/temp_database.h"

#include <QBuffer>
#include <QImage>

using namespace norvan;
using namespace std::chrono_literals;

namespace {

// Gives a PNG of a single colour, made in memory: the format has one bit per pixel and fill(1)
// sets them all. Only the presence of a logo matters to the tests, not its picture.
QByteArray designerPng(int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The owner of a new business on the designer, questions answered by a script and the page's own
// print services made with the test's chooser.
class TicketDesignerModelTest : public testing::Test {
protected:
    // The order matters: setup creates the first employee, who is then signed in, and the model is
    // made last. It is not loaded here, so a test can look at it or type into it before load().
    void SetUp() override {
        store = PosStore::open(temp.path());
        test::awaitTask(
            store->setup(QStringLiteral("Bar Luna"), QStringLiteral("Olga"), QStringLiteral("135790")));
        test::signIn(*store, StaffOperations(*store).employees().first().id);
        model = makeModel();
    }

    // The factory given to the model keeps the options it is handed and replaces two of them. The
    // limits become short, and the chooser stores the PDF in chosen and returns true, as an
    // accepted dialog would, so no dialog opens. Notices are collected with their failed flag as
    // the second of the pair.
    std::unique_ptr<TicketDesignerModel> makeModel() {
        auto made =
            std::make_unique<TicketDesignerModel>(*store, prompts, [this](const PrintServiceOptions& given) {
                PrintServiceOptions options = given;
                options.limits = EscPosLimits{1000ms, 2000ms, 150ms};
                options.chooser = [this](QByteArray pdf, PrintPageFormat) -> QCoro::Task<bool> {
                    chosen = pdf;
                    co_return true;
                };
                return std::make_unique<PosPrintService>(options);
            });
        QObject::connect(made.get(), &TicketDesignerModel::notice, [this](const QString& text, bool failed) {
            notices.append({text, failed});
        });
        return made;
    }

    SQLite::Database& db() { return internal(*store).database(); }
    qint64 audits(const char* action) {
        return test::countOf(db(), "SELECT COUNT(*) FROM audit WHERE action = ?",
                             QString::fromLatin1(action));
    }
    // With no notice yet this is an empty text and false, so a test that expects a failure cannot
    // pass by silence.
    std::pair<QString, bool> lastNotice() const {
        return notices.isEmpty() ? std::pair<QString, bool>() : notices.last();
    }
    void save() { test::awaitTask(model->save()); }
    // Edits the kind selected at the time, which is the ticket unless the test chose another.
    void setTitle(const QString& text) {
        model->change([text](Json& design) { design["title"] = text; });
    }

    test::TempDatabase temp;
    std::unique_ptr<PosStore> store;
    ScriptedPrompts prompts;
    // Declared after the store and the prompts it is built from, so it is destroyed before them.
    std::unique_ptr<TicketDesignerModel> model;
    QList<std::pair<QString, bool>> notices;
    QByteArray chosen;
};

} // namespace

TEST_F(TicketDesignerModelTest, LoadFillsBlankBusinessWithStandInsAndKeepsTypedTexts) {
    // Setup stored the business name, so its rows are removed to make the texts blank.
    sql::exec(db(), "DELETE FROM settings WHERE key LIKE 'business%'");
    EXPECT_TRUE(model->loading());
    model->typeBusiness(QStringLiteral("businessTaxId"), QStringLiteral("B76543210"));
    model->load();
    EXPECT_FALSE(model->loading());
    const Json values = model->businessValues();
    EXPECT_EQ(values["business"], "Mi establecimiento");
    EXPECT_EQ(values["businessTaxId"], "B76543210") << "typed before the load";
    EXPECT_EQ(values["businessFooter"], "Gracias por su visita");
    EXPECT_EQ(values["businessAddress"], "");
    EXPECT_TRUE(model->unsaved());
    EXPECT_TRUE(model->changedKinds().isEmpty()) << "business texts belong to no design";
}

// A printer setting of 58 or 80 wins over the design. An empty setting forces nothing, so the
// design's 58 is used, while a text that is no width, such as otro, counts as 80.
TEST_F(TicketDesignerModelTest, TicketPrinterPaperOverridesTheDesignsWidth) {
    struct Case {
        const char* setting;
        std::optional<int> forced;
        int width;
    };
    // Set to 58 so that a width of 80 can only come from the setting. The edit is not saved and
    // has to survive the load in each round.
    model->change([](Json& design) { design["width"] = 58; });
    for (const Case& each :
         {Case{"58", 58, 58}, Case{"80", 80, 80}, Case{"", std::nullopt, 58}, Case{"otro", 80, 80}}) {
        store->setSetting(QStringLiteral("printer_width_ticket"), QString::fromLatin1(each.setting));
        model->load();
        EXPECT_EQ(model->ticketPrinterWidth(), each.forced) << each.setting;
        EXPECT_EQ(model->width(), each.width) << each.setting;
    }
}

TEST_F(TicketDesignerModelTest, SaveSendsOnlyWhatChanged) {
    model->load();
    model->selectKind(QStringLiteral("preticket"));
    // The two trailing spaces are there to be trimmed: the stored title is compared with CUENTA.
    setTitle(QStringLiteral("CUENTA  "));
    // Typed, but equal to the stored text once trimmed.
    model->typeBusiness(QStringLiteral("businessName"), QStringLiteral("  Bar Luna "));
    EXPECT_EQ(model->changedKinds(), QStringList{QStringLiteral("preticket")});
    save();
    EXPECT_EQ(lastNotice(), std::pair(QStringLiteral("Diseños guardados."), false));
    EXPECT_EQ(audits("ticketDesignSaved"), 1);
    EXPECT_EQ(TicketDesigns(*store).ticketDesign(QStringLiteral("preticket"))["title"], "CUENTA");
    // The retyped name equals the stored one after trimming, so no setting is written for it.
    EXPECT_EQ(audits("settingChanged"), 0);
    EXPECT_FALSE(model->unsaved());
    // Having been typed into is tracked apart from having something to save: the key stays listed
    // although unsaved() is now false.
    EXPECT_TRUE(model->editedBusinessKeys().contains(QStringLiteral("businessName")));

    // Nothing changed: the same sentence and not a row more.
    const qint64 before = test::countOf(db(), "SELECT COUNT(*) FROM audit");
    save();
    EXPECT_EQ(lastNotice(), std::pair(QStringLiteral("Diseños guardados."), false));
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM audit"), before);
}

TEST_F(TicketDesignerModelTest, RemovedLogoIsSavedAsNone) {
    DesignerChanges stored;
    stored.logo = designerPng(40, 20);
    // The flag goes with the image because a missing logo alone could not tell a removal from a
    // logo left as it was.
    stored.logoChanged = true;
    TicketDesigns(*store).saveDesignerChanges(stored);
    model->load();
    ASSERT_TRUE(model->logo());
    model->removeLogo();
    EXPECT_TRUE(model->unsaved());
    // The logo belongs to no single kind, so removing it leaves something unsaved without marking
    // a design.
    EXPECT_TRUE(model->changedKinds().isEmpty());
    save();
    EXPECT_FALSE(TicketDesigns(*store).ticketLogo());
    EXPECT_FALSE(model->logoChanged());
}

TEST_F(TicketDesignerModelTest, RefusedDesignShowsItsDocumentAndKeepsTheEdits) {
    model->load();
    model->selectKind(QStringLiteral("factura"));
    // This footer message is the one the save refuses; the title set on the ticket afterwards is
    // valid.
    model->change([](Json& design) {
        design_edits::addFooterMessage(design);
        design_edits::listEntry(design, "footer", 0)["from"] = "9:00";
        design_edits::listEntry(design, "footer", 0)["text"] = "Hola";
    });
    // Moves away from the invoice, so that finding it selected after the save proves that the save
    // went back to it.
    model->selectKind(QStringLiteral("ticket"));
    setTitle(QStringLiteral("NUEVO"));
    save();
    EXPECT_EQ(model->selectedKind(), QStringLiteral("factura"));
    ASSERT_TRUE(lastNotice().second);
    EXPECT_TRUE(lastNotice().first.startsWith(QStringLiteral("Factura: ")))
        << lastNotice().first.toStdString();
    EXPECT_EQ(model->changedKinds(), (QStringList{QStringLiteral("factura"), QStringLiteral("ticket")}));
    // The ticket's valid title is not written either: one refused design stops the whole save, and
    // both kinds stay pending for another try.
    EXPECT_EQ(audits("ticketDesignSaved"), 0);
    EXPECT_FALSE(model->saving());
}

TEST_F(TicketDesignerModelTest, LeavingWaitsForTheSaveAndTestPrintsOnlyWhatIsStored) {
    model->load();
    setTitle(QStringLiteral("OTRO"));
    // A test print uses the stored design, so with an edit pending it is refused by a failed
    // notice and no print is made.
    test::awaitTask(model->testPrint());
    EXPECT_EQ(lastNotice(),
              std::pair(QStringLiteral("Guarda antes los cambios para imprimir la prueba."), true));
    EXPECT_FALSE(model->mayLeave());

    // Held and not awaited, so the model can be examined while the save is under way. The task has
    // already started by the time the call returns.
    QCoro::Task<void> saving = model->save();
    EXPECT_TRUE(model->saving());
    EXPECT_FALSE(model->mayTestPrint());
    // The call has an effect besides its answer: it gives the notice checked next, which is a
    // request to wait and not a failure.
    EXPECT_TRUE(model->refuseLeaveWhileSaving());
    EXPECT_EQ(lastNotice(), std::pair(QStringLiteral("Espera a que termine el guardado."), false));
    test::awaitTask(std::move(saving));
    EXPECT_FALSE(model->refuseLeaveWhileSaving());
    EXPECT_TRUE(model->mayLeave());
}

TEST_F(TicketDesignerModelTest, TestPrintsTheSavedSampleTheComandaAndTheDemoRefusal) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    PrinterOperations printers(*store);
    const QString id = printers.savePrinterDevice(
        PrinterDevice(QString(), QStringLiteral("Caja"), QStringLiteral("127.0.0.1"), printer.port(), false));
    // Only ticket gets a printer. The comanda has none, which is why its test print later goes
    // through the chooser.
    printers.savePrinterAssignment(QStringLiteral("ticket"), id, std::nullopt);
    model->load();
    setTitle(QStringLiteral("PRUEBA DISEÑADA"));
    save();
    test::awaitTask(model->testPrint());
    EXPECT_EQ(
        lastNotice(),
        std::pair(QStringLiteral("Prueba entregada al sistema de impresión. Comprueba el papel."), false));
    // The text stops before the Ñ, whose byte depends on the printer's code page and not on this
    // source's encoding.
    EXPECT_TRUE(printer.received().contains("PRUEBA DISE")) << "the saved title";
    EXPECT_TRUE(printer.received().contains("SIN VALOR")) << "marked as a test";
    EXPECT_FALSE(printer.received().contains("PR-000123")) << "no number";

    model->selectKind(TicketDesignerModel::comandaKind);
    test::awaitTask(model->testPrint());
    EXPECT_TRUE(chosen.startsWith("%PDF")) << "through the print dialog";
    EXPECT_FALSE(model->testPrinting());

    store->setPublicDemo(true);
    for (const QString& kind : {QStringLiteral("ticket"), TicketDesignerModel::comandaKind}) {
        model->selectKind(kind);
        // Cleared for each kind, so a refusal of the ticket cannot pass for that of the comanda.
        notices.clear();
        test::awaitTask(model->testPrint());
        EXPECT_TRUE(lastNotice().second) << kind.toStdString();
        EXPECT_FALSE(lastNotice().first.isEmpty());
    }
    store->setPublicDemo(false);
}

TEST_F(TicketDesignerModelTest, EditsMarkTheirKindAndCancelledConfirmationsNothing) {
    model->load();
    // Picking what is already chosen still counts.
    const Json size = model->d()["fontSize"];
    model->change([size](Json& design) { design["fontSize"] = size; });
    EXPECT_EQ(model->changedKinds(), QStringList{QStringLiteral("ticket")});

    // An empty answer stands for a question closed without a choice. Two are queued, one for the
    // copy and one for the reset, and neither may mark a kind.
    prompts.script(QVariant());
    prompts.script(QVariant());
    test::awaitTask(model->copyTo(QStringLiteral("factura")));
    test::awaitTask(model->factoryReset());
    EXPECT_EQ(model->changedKinds(), QStringList{QStringLiteral("ticket")});

    // Both a selection and an edit follow, yet the revision rises by 1 only: the selection counts
    // and the edit does not, so typing does not make the entries again.
    const int revision = model->editorRevision();
    model->selectKind(TicketDesignerModel::comandaKind);
    model->change([](Json& comanda) { comanda["fontSize"] = "grande"; });
    EXPECT_EQ(model->comanda()["fontSize"], "grande");
    EXPECT_EQ(model->changedKinds(),
              (QStringList{QStringLiteral("ticket"), TicketDesignerModel::comandaKind}));
    EXPECT_EQ(model->editorRevision(), revision + 1) << "a kind chosen makes the entries again";
    save();
    // The comanda is read back from the templates of TpvOperations, not from TicketDesigns as the
    // other kinds are.
    EXPECT_EQ(TpvOperations(*store).tpvTemplate(TicketDesignerModel::comandaKind)["fontSize"], "grande");
}

TEST_F(TicketDesignerModelTest, CopyIsDeepAndKeepsTheTargetsOwnFields) {
    model->load();
    // A copy taken before the edits, to compare the fields that the pre-bill must keep as its own.
    const Json preBill = model->design(QStringLiteral("preticket"));
    model->change([](Json& design) {
        design_edits::addHeaderLine(design);
        // The header starts with four entries, 0 to 3, so the line just added is number 4.
        design_edits::listEntry(design, "header", 4)["text"] = "Copiada";
        design_edits::setQrType(design, QStringLiteral("web"));
        design["qr"]["value"] = "example.com";
        // Flipped on the ticket alone; the pre-bill must still have the value it had before.
        design["showVat"] = !design["showVat"].get<bool>();
    });
    prompts.script(true);
    test::awaitTask(model->copyTo(QStringLiteral("preticket")));
    ASSERT_EQ(prompts.asked().size(), 1);
    EXPECT_EQ(prompts.asked().first().text,
              QStringLiteral(
                  "La pre-cuenta tendrá la misma cabecera, logo, formato, pie y QR que este documento."));
    const Json copied = model->design(QStringLiteral("preticket"));
    EXPECT_EQ(copied["header"], model->d()["header"]);
    EXPECT_EQ(copied["qr"], model->d()["qr"]);
    EXPECT_EQ(copied["title"], preBill["title"]);
    EXPECT_EQ(copied["showVat"], preBill["showVat"]);
    EXPECT_EQ(model->changedKinds(), (QStringList{QStringLiteral("ticket"), QStringLiteral("preticket")}));
    // Edits the source after the copy. If both designs shared one header, the new text would
    // appear in the pre-bill as well.
    model->change(
        [](Json& design) { design_edits::listEntry(design, "header", 0)["text"] = "Solo el ticket"; });
    EXPECT_NE(model->design(QStringLiteral("preticket"))["header"][0]["text"], "Solo el ticket");

    prompts.script(true);
    const int revision = model->editorRevision();
    test::awaitTask(model->factoryReset());
    const Json reset = model->d();
    EXPECT_EQ(reset, ticketDesignDefaults(QStringLiteral("ticket")));
    EXPECT_EQ(reset["title"], "TICKET");
    // Back to four entries, so the line added above is gone with the other edits.
    EXPECT_EQ(reset["header"].size(), 4u);
    EXPECT_EQ(reset["footer"][0]["text"], "{pie}");
    EXPECT_EQ(reset["qr"]["type"], "ninguno");
    // The reset replaces the whole design under the editor, so its entries have to be made again.
    EXPECT_GT(model->editorRevision(), revision);
}
