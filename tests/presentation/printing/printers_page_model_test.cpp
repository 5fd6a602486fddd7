/*
 * Runs the printers page model against a store and a print service, with fake network printers in
 * place of hardware. The fixture feeds the editor callback from a queue of answers, and collects
 * what the editor was shown and which notices the page sent. Page actions are tasks that the tests
 * await before looking at assignments, statuses, notices or the bytes a printer received. The last
 * tests cover who may see the page and a public demo, which has to stay away from printers.
 */
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/main/signed_in_state.h"
#include "presentation/printing/printer_editor_model.h"
#include "presentation/printing/printers_page_model.h"
#include "presentation/shell/access_scope.h"
#include "services/printing/print_service.h"
#include "support/fake_printer.h"
#include "support/store_fixture.h"

#include <deque>

using namespace norvan;
using namespace std::chrono_literals;

namespace {

// What one opening of the editor received: a device to start from, or none for a new printer, and
// the reason the last save was refused.
struct Shown {
    std::optional<PrinterDevice> device;
    std::optional<QString> error;
};

// The owner on the printers page; the editor answers from a script and records what it was shown.
class PrintersPageTest : public test::SignedInState {
protected:
    void SetUp() override {
        test::SignedInState::SetUp();
        PrintServiceOptions options;
        // Short limits keep the tests with silent or missing printers from waiting long.
        options.limits = EscPosLimits{1000ms, 2000ms, 300ms};
        service = std::make_unique<PosPrintService>(options);
        model = std::make_unique<PrintersPageModel>(
            *store, *service, prompts,
            [this](std::optional<PrinterDevice> device,
                   std::optional<QString> error) -> QCoro::Task<std::optional<PrinterDevice>> {
                shown.push_back({std::move(device), std::move(error)});
                std::optional<PrinterDevice> answer;
                // An empty queue answers as Cancelar does, which ends an edit instead of reopening
                // the editor again and again.
                if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
                co_return answer;
            });
        QObject::connect(model.get(), &PrintersPageModel::notice, [this](const QString& text, bool failed) {
            notices.append({text, failed});
        });
        model->load();
    }

    // Goes past the model, straight to the store, where the empty id makes a new printer; its id
    // is returned. device() reloads the model to find it.
    QString addPrinter(const QString& name, int port, bool drawer = false, int width = 80) {
        PrinterDeviceOptions options;
        options.width = width;
        return PrinterOperations(*store).savePrinterDevice(
            PrinterDevice(QString(), name, QStringLiteral("127.0.0.1"), port, drawer, options));
    }
    // Returns the printer as now stored, which matters after an edit. An unknown id fails the test
    // but still returns a new printer, since ADD_FAILURE does not stop the function and a value is
    // needed.
    PrinterDevice device(const QString& id) {
        model->load();
        for (const PrinterDevice& each : model->devices())
            if (each.id() == id)
                return each;
        ADD_FAILURE() << "no printer " << id.toStdString();
        return PrinterEditorModel::newPrinter();
    }
    std::pair<QString, bool> lastNotice() const {
        return notices.isEmpty() ? std::pair<QString, bool>() : notices.last();
    }

    // Declared before the model built on it, so that it is destroyed after it.
    std::unique_ptr<PosPrintService> service;
    std::unique_ptr<PrintersPageModel> model;
    std::deque<std::optional<PrinterDevice>> answers;
    QList<Shown> shown;
    QList<std::pair<QString, bool>> notices;
};

} // namespace

TEST_F(PrintersPageTest, AssignmentsKeepOrClearTheBackupAndTellRefusals) {
    // A new primary keeps the backup, an empty primary drops both, and an empty backup leaves the
    // primary.
    const PrinterAssignment both{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(PrintersPageModel::assignmentAfter(both, false, QStringLiteral("c")),
              (PrinterAssignment{QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(PrintersPageModel::assignmentAfter(both, false, QString()), PrinterAssignment());
    EXPECT_EQ(PrintersPageModel::assignmentAfter(both, true, QString()),
              (PrinterAssignment{QStringLiteral("a"), {}}));

    const QString barra = addPrinter(QStringLiteral("Barra"), 9100);
    const QString cocina = addPrinter(QStringLiteral("Cocina"), 9101);
    // Comandas are already sent: nothing asks when the kitchen gets its printer.
    TpvOperations(*store).setTpvOption(QString::fromLatin1(option::comandasOrdenador), Json(true));
    model->load();
    test::awaitTask(model->assign(QStringLiteral("cocina"), false, cocina));
    test::awaitTask(model->assign(QStringLiteral("cocina"), true, barra));
    EXPECT_EQ(model->assignment(QStringLiteral("cocina")), (PrinterAssignment{cocina, barra}));
    // The printer is already the primary here, so it is refused as its own backup. barra remains
    // the backup, which is why archiving it is refused next.
    test::awaitTask(model->assign(QStringLiteral("cocina"), true, cocina));
    EXPECT_EQ(lastNotice(), std::pair(QStringLiteral("El respaldo debe ser otra impresora."), true));
    test::awaitTask(model->archive(barra));
    EXPECT_EQ(
        lastNotice(),
        std::pair(QStringLiteral("Quita antes esta impresora de lo que imprime (principal o respaldo)."),
                  true));
    EXPECT_EQ(model->devices().size(), 2);
    test::awaitTask(model->assign(QStringLiteral("cocina"), false, QString()));
    EXPECT_EQ(model->assignment(QStringLiteral("cocina")), PrinterAssignment());
    EXPECT_FALSE(model->busy());
}

// A bar that gives the kitchen a printer but forgets "Enviar comandas desde el ordenador" would send
// nothing to it: each time a preparation target gets a printer while the option is off, the page asks.
TEST_F(PrintersPageTest, APreparationTargetThatGetsAPrinterAsksToSendComandas) {
    const QString option = QString::fromLatin1(option::comandasOrdenador);
    const QString first = addPrinter(QStringLiteral("Barra"), 9100);
    const QString second = addPrinter(QStringLiteral("Cocina"), 9101);
    model->load();
    ASSERT_FALSE(model->sendsPreparation());
    const auto questions = [this] {
        return std::count_if(prompts.asked().begin(), prompts.asked().end(), [](const auto& asked) {
            return asked.title == QStringLiteral("¿Enviar las comandas a esta impresora?");
        });
    };
    struct Step {
        const char* target;
        bool backup;
        QString printer;
        std::optional<bool> answer; // none: nothing is asked
        bool sendsAfter;
    };
    // The steps build on each other. A ticket printer asks nothing. The kitchen's first printer
    // asks, and a no leaves the option off; its backup and its clearing ask nothing. A yes for
    // barra turns the option on, so the kitchen's next printer brings no question.
    const Step steps[] = {
        {"ticket", false, first, {}, false}, {"cocina", false, second, false, false},
        {"cocina", true, first, {}, false},  {"cocina", false, QString(), {}, false},
        {"barra", false, first, true, true}, {"cocina", false, second, {}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.target) + (step.backup ? " backup" : " primary"));
        const auto before = questions();
        // The answer has to be queued before assign() runs, since the question comes up inside it.
        if (step.answer)
            prompts.script(*step.answer);
        test::awaitTask(model->assign(QString::fromLatin1(step.target), step.backup, step.printer));
        EXPECT_EQ(questions(), before + (step.answer ? 1 : 0));
        EXPECT_EQ(TpvOperations(*store).tpvBool(option), step.sendsAfter);
        EXPECT_EQ(model->sendsPreparation(), step.sendsAfter);
    }
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(PrintersPageModel::preparationSendingText(true).contains(QStringLiteral("activado")));
    EXPECT_TRUE(PrintersPageModel::preparationSendingText(false).contains(QStringLiteral("desactivado")));
}

TEST_F(PrintersPageTest, ARefusedSaveReopensTheEditorWithTheEditsAndTheReason) {
    addPrinter(QStringLiteral("Barra"), 9100);
    // The name differs from the stored Barra only in case, which is enough to clash; the port is
    // different, so it plays no part.
    const PrinterDevice typed = PrinterEditorModel::newPrinter().copyWith(
        {.name = QStringLiteral("barra"), .host = QStringLiteral("127.0.0.1"), .port = 9300});
    // The first answer is refused, the second closes the reopened editor without saving.
    answers = {typed, std::nullopt};
    test::awaitTask(model->edit(std::nullopt));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_FALSE(shown[0].device);
    EXPECT_EQ(shown[1].device, typed);
    EXPECT_EQ(shown[1].error, QStringLiteral("Ya hay una impresora con ese nombre."));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(model->devices().size(), 1); // "Cancelar" dropped it

    // Only the name changes, and the save now goes through; the list then holds the new printer
    // without a load() from the test.
    answers = {typed.copyWith({.name = QStringLiteral("Terraza")})};
    test::awaitTask(model->edit(std::nullopt));
    EXPECT_EQ(lastNotice(),
              std::pair(QStringLiteral("Impresora guardada. Imprime la página de prueba."), false));
    EXPECT_EQ(model->devices().size(), 2);
}

TEST_F(PrintersPageTest, StatusesAreReadAndKeptUntilTheirOwnPrinterIsSaved) {
    test::FakePrinter ready(test::FakePrinter::Mode::ready);
    test::FakePrinter paperEnd(test::FakePrinter::Mode::paperEnd);
    test::FakePrinter silent(test::FakePrinter::Mode::silent);
    const QString a = addPrinter(QStringLiteral("A"), ready.port());
    const QString b = addPrinter(QStringLiteral("B"), paperEnd.port());
    const QString c = addPrinter(QStringLiteral("C"), silent.port());
    for (const QString& id : {a, b, c})
        test::awaitTask(model->checkStatus(device(id)));
    EXPECT_EQ(model->statuses().value(a), QStringLiteral("Lista."));
    EXPECT_EQ(model->statuses().value(b), QStringLiteral("Problema: sin papel."));
    EXPECT_EQ(model->statuses().value(c), QStringLiteral("Estado desconocido: la impresora no lo informa."));
    EXPECT_TRUE(notices.isEmpty());

    // B is moved to the ready printer's port, so its old paper warning no longer describes it and
    // is dropped; A was not saved and keeps its status.
    answers = {device(b).copyWith({.port = ready.port()})};
    test::awaitTask(model->edit(device(b)));
    EXPECT_FALSE(model->statuses().contains(b));
    EXPECT_EQ(model->statuses().value(a), QStringLiteral("Lista."));
}

TEST_F(PrintersPageTest, TestPagesReachThePrinterOnEitherPaper) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    for (const int width : {58, 80}) {
        const QString id =
            addPrinter(QStringLiteral("Papel ") + QString::number(width), printer.port(), false, width);
        // Both widths print to the same fake printer, so its bytes add up and the growth in each
        // round is what counts.
        const qsizetype before = printer.received().size();
        test::awaitTask(model->testPage(device(id)));
        SCOPED_TRACE(width);
        EXPECT_GT(printer.received().size(), before);
        EXPECT_TRUE(lastNotice().first.startsWith(QStringLiteral("Página de prueba: ")));
        EXPECT_TRUE(lastNotice().first.endsWith(QStringLiteral(". Revisa el papel.")));
        EXPECT_FALSE(lastNotice().second);
    }
    test::awaitTask(model->testPage(device(addPrinter(QStringLiteral("Nadie"), test::closedPort()))));
    EXPECT_TRUE(lastNotice().second);
    EXPECT_TRUE(lastNotice().first.endsWith(QStringLiteral(" No se ha impreso nada.")));
}

TEST_F(PrintersPageTest, TheDrawerTestTellsWhatTheDrawerPulseDid) {
    test::FakePrinter ready(test::FakePrinter::Mode::ready);
    test::awaitTask(model->testDrawer(device(addPrinter(QStringLiteral("Caja"), ready.port(), true))));
    EXPECT_EQ(lastNotice(),
              std::pair(QStringLiteral(
                            "Pulso enviado. Mira si el cajón se ha abierto: el TPV no puede comprobarlo."),
                        false));
    // ESC p is the ESC/POS drawer pulse. The length is given so that exactly these two bytes are
    // searched for.
    EXPECT_EQ(ready.received().count(QByteArray("\x1bp", 2)), 1);
    EXPECT_EQ(test::countOf(db(), "SELECT COUNT(*) FROM drawerEvents"), 1);

    test::awaitTask(model->testDrawer(device(addPrinter(QStringLiteral("Lejos"), test::closedPort(), true))));
    EXPECT_TRUE(lastNotice().first.startsWith(QStringLiteral("El pulso no llegó: ")));
    EXPECT_FALSE(lastNotice().first.contains(QStringLiteral("failed")));
    EXPECT_TRUE(lastNotice().second);

    // Here the connection ends after the printer has read data, so the drawer may have opened. The
    // notice is marked as failed but asks for a look at the drawer before repeating, unlike the
    // case where the pulse never arrived.
    test::FakePrinter cut(test::FakePrinter::Mode::closeAfterRead);
    test::awaitTask(model->testDrawer(device(addPrinter(QStringLiteral("Corta"), cut.port(), true))));
    EXPECT_EQ(
        lastNotice(),
        std::pair(QStringLiteral(
                      "Pulso sin confirmar. Comprueba el cajón antes de repetir: puede haberse abierto."),
                  true));

    // With opening without a sale blocked, the one notice is the refusal, and the pulse count on
    // the ready printer stays at 1 from the first drawer test.
    TpvOperations(*store).setTpvOption(QStringLiteral("cajonSinVenta"), "nunca");
    notices.clear();
    test::awaitTask(model->testDrawer(device(addPrinter(QStringLiteral("Bloqueada"), ready.port(), true))));
    EXPECT_EQ(notices,
              (QList<std::pair<QString, bool>>{
                  {QStringLiteral("Configuración: abrir el cajón sin venta está bloqueado."), true}}));
    EXPECT_EQ(ready.received().count(QByteArray("\x1bp", 2)), 1);
}

TEST_F(PrintersPageTest, OnlyTheOwnerOutsideAServiceSessionSeesThePage) {
    // AccessScope builds its content through the callback. The count stays at 1 after the
    // manager's try, so a refused page is not even built.
    int built = 0;
    const auto page = [&] {
        return std::make_unique<AccessScope>(*store, QString(), true, false, [&built](QWidget* parent) {
            ++built;
            return new QWidget(parent);
        });
    };
    EXPECT_TRUE(page()->allowed());
    signInAs(managerId);
    EXPECT_FALSE(page()->allowed());
    EXPECT_EQ(built, 1);
}

TEST_F(PrintersPageTest, APublicDemoNeverReachesAPrinter) {
    test::FakePrinter printer(test::FakePrinter::Mode::ready);
    const QString id = addPrinter(QStringLiteral("Barra"), printer.port());
    // The flag is written to the database and the store opened again to pick it up. The state goes
    // before the store because it works on it.
    test::setOption(db(), "publicDemo", "1");
    state.reset();
    store.reset();
    store = PosStore::open(temp.path());
    ASSERT_TRUE(store->session().publicDemo);
    test::signIn(*store, owner.id);
    PosAppState demo(*store, prompts);
    EXPECT_TRUE(demo.printService().demoOnly());
    // The page is made afresh on the reopened store, as the fixture's model was built on the old
    // one. The editor callback is empty, so edit() must not be called here.
    PrintersPageModel page(*store, demo.printService(), prompts, {});
    page.load();
    QStringList told;
    QObject::connect(&page, &PrintersPageModel::notice,
                     [&told](const QString& text, bool) { told.append(text); });
    test::awaitTask(page.checkStatus(page.devices().first()));
    EXPECT_EQ(told, QStringList{QStringLiteral(
                        "La demo no imprime en papel ni conecta hardware. Consulta la vista previa.")});
    // The refusal comes before a connection is tried, and no status is stored that could pass for
    // a real one.
    EXPECT_EQ(printer.connections(), 0);
    EXPECT_TRUE(page.statuses().isEmpty());
    (void)id;
}
