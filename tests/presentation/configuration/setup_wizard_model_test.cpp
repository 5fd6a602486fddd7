/*
 * Drives SetupWizardModel from opening to closing against the fixture's store, scripted prompts
 * and a print service with time limits of its own. A test arranges the store first, opens a model
 * on it, edits fields or starts an action, and waits for the returned task with awaitTask before
 * it checks anything. Results are read from two sides: the model's notice, error and step marks,
 * and the settings or printer bytes that the action left behind. Progress is kept in the store as
 * one mark per step key, so writing marks before open() sets the starting point. Prompt answers
 * have to be scripted before the action that asks for them.
 */
#include "data/printing/printer_operations.h"
#include "data/settings/setup_wizard.h"
#include "data/settings/tpv_operations.h"
#include "data/settings/tpv_options.h"
#include "presentation/configuration/configuration_sheets.h"
#include "presentation/configuration/setup_wizard_model.h"
#include "presentation/main/signed_in_state.h"
#include "services/printing/print_service.h"
#include "support/fake_printer.h"

#include <QTcpServer>

using namespace norvan;
using namespace std::chrono_literals;

namespace {

class SetupWizardModelTest : public test::SignedInState {
protected:
    void SetUp() override {
        // The base has to run first, because the helpers below use the store and prompts this
        // fixture inherits.
        test::SignedInState::SetUp();
        PrintServiceOptions options;
        // The limits go into the options before the service exists, since its constructor is what
        // receives them.
        options.limits = EscPosLimits{1000ms, 2000ms, 400ms};
        printer = std::make_shared<PosPrintService>(options);
    }
    // Each call builds a new model over the same store and loads it, so a test that changes the
    // marks calls this again to see where the wizard now starts. The openers are left empty.
    std::unique_ptr<SetupWizardModel> open() {
        auto model =
            std::make_unique<SetupWizardModel>(*store, *printer, prompts, SetupWizardModel::Openers{});
        model->load(true);
        return model;
    }
    // The empty first value means the device is new, and the id that comes back is what testDrawer
    // takes and what the assignments are compared with. The address is loopback, so the port alone
    // decides which printer answers.
    QString addPrinter(const QString& name, int port, bool drawer) {
        return PrinterOperations(*store).savePrinterDevice(
            PrinterDevice(QString(), name, QStringLiteral("127.0.0.1"), port, drawer));
    }

    // Models are built on the object behind this pointer and live as locals of the test bodies, so
    // they are gone before the fixture releases it.
    std::shared_ptr<PosPrintService> printer;
};

} // namespace

TEST_F(SetupWizardModelTest, OpensOnTheFirstOpenStepAndTheBusinessStepNeedsAName) {
    SetupWizard(*store).markSetupStep(QStringLiteral("negocio"), QStringLiteral("hecho"));
    // A skipped step counts as settled just like a finished one: with negocio done and impresoras
    // skipped, the first key without a mark is cajon.
    SetupWizard(*store).markSetupStep(QStringLiteral("impresoras"), QStringLiteral("saltado"));
    EXPECT_EQ(open()->currentKey(), QStringLiteral("cajon"));
    for (const char* step : {"cajon", "personal", "carta", "salon"})
        SetupWizard(*store).markSetupStep(QString::fromLatin1(step), QStringLiteral("hecho"));
    // Now all six keys carry a mark, so there is no open step left and the wizard falls back to
    // the first one.
    EXPECT_EQ(open()->currentKey(), QStringLiteral("negocio"));

    // A fresh start (a step is never marked open again, so the rows are emptied directly): an
    // emptied name is refused, an emptied NIF keeps the stored one.
    for (const char* step : {"negocio", "impresoras", "cajon", "personal", "carta", "salon"})
        store->setSetting(QStringLiteral("setupWizard.") + QString::fromLatin1(step), QString());
    // Stored before open(), so the emptied field further down has an earlier value it could
    // overwrite.
    store->setSetting(QStringLiteral("businessTaxId"), QStringLiteral("B12345678"));
    auto model = open();
    // Two blanks count as no name: the text is judged without its surrounding spaces.
    model->setField(QStringLiteral("businessName"), QStringLiteral("  "));
    test::awaitTask(model->finish(QStringLiteral("hecho")));
    EXPECT_EQ(model->error(), QStringLiteral("Escribe el nombre del negocio."));
    // A refused finish leaves the mark empty, so the step stays open.
    EXPECT_EQ(model->states().value(QStringLiteral("negocio")), QString());
    // The name is valid this time, so the 201 characters of the footer are the one thing left to
    // refuse.
    model->setField(QStringLiteral("businessFooter"), QString(201, QLatin1Char('x')));
    model->setField(QStringLiteral("businessName"), QStringLiteral("Bar Sol"));
    test::awaitTask(model->finish(QStringLiteral("hecho")));
    EXPECT_TRUE(model->error()); // the footer's own limit
    EXPECT_EQ(model->currentKey(), QStringLiteral("negocio"));
    model->setField(QStringLiteral("businessFooter"), QStringLiteral("Gracias"));
    model->setField(QStringLiteral("businessTaxId"), QString());
    test::awaitTask(model->finish(QStringLiteral("hecho")));
    EXPECT_FALSE(model->error());
    EXPECT_EQ(model->currentKey(), QStringLiteral("impresoras"));
    EXPECT_EQ(store->setting(QStringLiteral("businessName")), QStringLiteral("Bar Sol"));
    EXPECT_EQ(store->setting(QStringLiteral("businessTaxId")), QStringLiteral("B12345678"));

    // Skipping saves nothing but the mark.
    model->setField(QStringLiteral("businessName"), QStringLiteral("Otro"));
    // The edit above was made while impresoras was current; going back to step 0 makes negocio the
    // step that the skip applies to.
    model->select(0);
    test::awaitTask(model->finish(QStringLiteral("saltado")));
    // The earlier "hecho" is replaced, so a later skip overwrites the mark of a finished step.
    EXPECT_EQ(model->states().value(QStringLiteral("negocio")), QStringLiteral("saltado"));
    EXPECT_EQ(store->setting(QStringLiteral("businessName")), QStringLiteral("Bar Sol"));
}

TEST_F(SetupWizardModelTest, OnePrinterRoutesEveryTargetAndTheDrawerTestTellsItsOutcome) {
    test::FakePrinter fake(test::FakePrinter::Mode::ready);
    // Saved before open(), so the printer is already there when the model loads.
    const QString id = addPrinter(QStringLiteral("Barra"), fake.port(), true);
    auto model = open();
    // Routing the comandas to it asks to send them, which a new bar does not yet.
    prompts.script(true);
    test::awaitTask(model->useOnePrinter());
    EXPECT_EQ(model->notice(), QStringLiteral("Todo se imprime en Barra: tickets y comandas."));
    // Checked with ASSERT because last() on an empty list is not allowed.
    ASSERT_FALSE(prompts.asked().isEmpty());
    EXPECT_EQ(prompts.asked().last().title, QStringLiteral("¿Enviar las comandas a esta impresora?"));
    EXPECT_TRUE(TpvOperations(*store).tpvBool(QString::fromLatin1(option::comandasOrdenador)));
    PrinterOperations printers(*store);
    // Read back from the store after the action: each print target must have Barra's id as its
    // primary printer, and a failure prints the target concerned.
    const auto assignments = printers.printerAssignments();
    for (const PrintTarget& target : printers.printTargets())
        EXPECT_EQ(assignments.value(target.id).primary, id) << target.id.toStdString();

    test::awaitTask(model->testDrawer(id));
    EXPECT_EQ(model->notice(),
              QStringLiteral("Pulso enviado. Mira si el cajón se ha abierto: el TPV no puede comprobarlo."));
    // ESC p (1B 70) is the ESC/POS drawer pulse. A count of exactly one shows that neither the
    // routing nor a repeated send opened the drawer another time.
    EXPECT_EQ(fake.received().count("\x1b\x70"), 1);

    // Listening on port 0 lets the system pick a free port; closing the server again leaves a port
    // number where nothing answers, so the pulse cannot be delivered.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int port = closed.serverPort();
    closed.close();
    const QString gone = addPrinter(QStringLiteral("Cocina"), port, true);
    // Cocina was stored after the model had loaded, so the model has to read the printers again
    // before it is asked to test that id.
    model->load(false);
    test::awaitTask(model->testDrawer(gone));
    ASSERT_TRUE(model->notice());
    EXPECT_TRUE(model->notice()->startsWith(QStringLiteral("El pulso no llegó: ")))
        << model->notice()->toStdString();
    // The notice is meant for the user, so the English status word must not come through in it.
    EXPECT_FALSE(model->notice()->contains(QStringLiteral("failed")));
    // The outcome text is mapped directly here, without a printer: the "uncertain" prefix selects
    // the sentence, and the detail after the colon is dropped.
    EXPECT_EQ(
        SetupWizardModel::drawerNotice(QStringLiteral("uncertain: sin respuesta")),
        QStringLiteral("Pulso sin confirmar. Comprueba el cajón antes de repetir: puede haberse abierto."));
}

TEST_F(SetupWizardModelTest, AnEmployeeAddedWithUntouchedChipsIsAWaiterAndTheLastStepCloses) {
    auto model = open();
    // Just the name and the PIN are given, so the role keeps its default, which has to come out as
    // waiter.
    prompts.script(QVariant::fromValue(SetupEmployeeInput{QStringLiteral("Lola"), QStringLiteral("778899")}));
    test::awaitTask(model->addEmployee());
    EXPECT_TRUE(std::any_of(model->employees().begin(), model->employees().end(), [](const Employee& e) {
        return e.name == QStringLiteral("Lola") && e.role == StaffRole::waiter;
    }));
    // The PIN is typed twice; a repeat that differs is refused, and only a valid PIN is compared.
    const QString name = QStringLiteral("Escribe el nombre.");
    const QString digits = QStringLiteral("Usa entre 6 y 12 cifras.");
    const QString mismatch = QStringLiteral("Los PIN no coinciden.");
    // Each row gives the three typed texts and the expected errors in the order name, PIN, repeat.
    // In the first row the blank name and the five digits are reported together, while the repeat
    // is not judged. In the second a trailing line break spoils six good digits. An empty repeat
    // of a valid PIN counts as a mismatch.
    const struct {
        const char* name;
        const char* pin;
        const char* repeated;
        SetupEmployeeErrors errors;
    } cases[] = {
        {" ", "12345", "12345", {name, digits, {}}},
        {"Lola", "123456\n", "123456\n", {{}, digits, {}}},
        {"Lola", "778899", "778898", {{}, {}, mismatch}},
        {"Lola", "778899", "", {{}, {}, mismatch}},
        {"Lola", "778899", "778899", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setupEmployeeErrors(QString::fromUtf8(c.name), QString::fromUtf8(c.pin),
                                      QString::fromUtf8(c.repeated)),
                  c.errors)
            << c.pin << " / " << c.repeated;
    // Steps count from 0, so 5 is salon, the sixth. Finishing it closes the wizard although this
    // test marked none of the steps before it.
    model->select(5);
    test::awaitTask(model->finish(QStringLiteral("hecho")));
    EXPECT_TRUE(model->closed());
    EXPECT_EQ(model->states().value(QStringLiteral("salon")), QStringLiteral("hecho"));
}
