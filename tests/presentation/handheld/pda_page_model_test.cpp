/*
 * Drives the model of the handhelds page against a real local server and the terminal's stored
 * data, with dialogs, clock and address list replaced by the test's own. Actions are coroutines
 * that a test awaits to the end; it then reads the model's error, its device list and the count of
 * change callbacks. Records are also read straight from storage, so that what was saved can be
 * told from what the model shows. Some tests seal requests as a handheld would, to check
 * connection states and pairing.
 */
#include "presentation/handheld/pda_page_model.h"

#include "services/handheld/pda_server_fixture.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <gmock/gmock.h>

namespace norvan::test {
namespace {

// The page's model over the handheld server's test terminal: the owner signed in, two phones and a
// kitchen screen paired, the server made but stopped; addresses are the test's, loopback allowed.
class PdaPageModelTest : public PdaServerTest {
protected:
    // The base set-up goes first because the server is built over its terminal. The server is not
    // started here: a test that needs it calls startOnLoopback() or the model's power().
    void SetUp() override {
        PdaServerTest::SetUp();
        server = std::make_unique<PdaServer>(*terminal, options());
    }

    // Returns a model that has already loaded once, so saved settings and devices must be in place
    // before this call. The fake dialogs answer at once from the fixture's fields, which lets a
    // test set the answer just before the action.
    std::unique_ptr<PdaPageModel> makeModel(QStringList addresses = {QStringLiteral("127.0.0.1")},
                                            bool loopback = true) {
        PdaPageModel::Options made;
        // The list is captured by value because the model calls this function on later loads,
        // after makeModel() has returned.
        made.addresses = [addresses] { return addresses; };
        made.testLoopback = loopback;
        // Read at each call, so moving pageNow later also moves the time the model sees.
        made.clock = [this] { return pageNow; };
        made.dialogs.pairing = [this](PdaPairingView view) -> QCoro::Task<void> {
            shown.append(view);
            co_return;
        };
        made.dialogs.assignment =
            [this](PdaAssignmentRequest request) -> QCoro::Task<std::optional<PdaAssignment>> {
            asked.append(request);
            co_return assignmentAnswer;
        };
        made.dialogs.confirmRevoke = [this](QString) -> QCoro::Task<bool> { co_return revokeAnswer; };
        auto model = std::make_unique<PdaPageModel>(
            *terminal, *server, [this] { ++callbacks; }, made);
        model->load();
        return model;
    }
    // Writes the settings past the model, as a change made elsewhere would. A model that already
    // exists can see them only through load().
    void saveStartup(const QString& address, bool enabled, int port) {
        PdaOperations(*terminal).savePdaStartup(address, enabled, port);
    }
    // Reads the stored record anew on each call and not the model's copy, which may be older. An
    // unknown id gives a null Json.
    Json record(const QString& id) {
        for (const Json& device : PdaOperations(*terminal).pdaDevices()) {
            if (device.value("id", std::string()) == id.toStdString())
                return device;
        }
        return Json();
    }
    // Port 0 lets the system pick a free one, so tests ask server->port() for the real number.
    void startOnLoopback() { awaitTask(server->start(QStringLiteral("127.0.0.1"), 0, true)); }

    QDateTime pageNow = now;
    // Counts the calls of the model's callback. An action that is refused or cancelled must leave
    // it unchanged.
    int callbacks = 0;
    QList<PdaPairingView> shown;
    QList<PdaAssignmentRequest> asked;
    // Empty means that the assignment dialog was cancelled.
    std::optional<PdaAssignment> assignmentAnswer;
    bool revokeAnswer = true;
};

// Takes the model through the sources of its first address and port: the saved settings, the list
// of addresses found, and a server that is already running.
TEST_F(PdaPageModelTest, FirstLoadTakesTheSavedNetworkOnlyWhileStopped) {
    saveStartup(QStringLiteral("192.168.1.20"), true, 9000);

    // No private address: nothing to choose, nothing to start, the switch can only go off.
    auto none = makeModel({QStringLiteral("8.8.8.8"), QStringLiteral("127.0.0.1")}, false);
    EXPECT_TRUE(none->addresses().isEmpty());
    EXPECT_EQ(none->selectedAddress(), std::nullopt);
    EXPECT_FALSE(none->powerEnabled());
    EXPECT_TRUE(none->automaticStart());
    EXPECT_TRUE(none->automaticStartEnabled());
    // With no address, the switch stays enabled only while automatic start is on. Once it is saved
    // as off, there is nothing left to switch.
    saveStartup(QString(), false, 9000);
    none->load();
    EXPECT_FALSE(none->automaticStartEnabled());

    // The saved address is gone: the first private one found, the saved port kept.
    saveStartup(QStringLiteral("192.168.1.20"), false, 9000);
    auto moved = makeModel(
        {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.7"), QStringLiteral("10.0.0.5")}, false);
    EXPECT_EQ(moved->addresses(), (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.7")}));
    EXPECT_EQ(moved->selectedAddress(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(moved->portText(), QStringLiteral("9000"));

    // Later loads keep what the owner chose.
    moved->selectAddress(QStringLiteral("192.168.1.7"));
    moved->setPortText(QStringLiteral("9100"));
    // The stored address and port both differ from the owner's choice, so a load that applied them
    // again would be noticed.
    saveStartup(QStringLiteral("10.0.0.5"), false, 9200);
    moved->load();
    EXPECT_EQ(moved->selectedAddress(), QStringLiteral("192.168.1.7"));
    EXPECT_EQ(moved->portText(), QStringLiteral("9100"));

    // Opened on a running server: its address and port, listed even when the lister misses it.
    startOnLoopback();
    // Loopback is off and the lister does not report it, yet the running server's address is added
    // at the end of the list and selected.
    auto running = makeModel({QStringLiteral("192.168.1.20")}, false);
    EXPECT_EQ(running->selectedAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(running->portText(), QString::number(server->port()));
    EXPECT_EQ(running->addresses(),
              (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("127.0.0.1")}));
    EXPECT_EQ(running->statusText(),
              QStringLiteral("Servidor local encendido · 127.0.0.1:") + QString::number(server->port()));
}

TEST_F(PdaPageModelTest, ALoadRefusedToSomeoneElseKeepsTheLastData) {
    auto model = makeModel();
    ASSERT_EQ(model->devices().size(), 3);
    // The waiter may not read the devices. The load then reports an error but leaves the three
    // known devices in place, and a later load by the owner clears the error.
    signIn(*terminal, QStringLiteral("w1"));
    model->load();
    EXPECT_TRUE(model->error().has_value());
    EXPECT_EQ(model->devices().size(), 3);
    signIn(*terminal, QStringLiteral("o1"));
    model->load();
    EXPECT_EQ(model->error(), std::nullopt);
}

// Reading the text and judging the port are separate steps: readPort() gives -1 for text that is
// no whole number, and the range is checked when the server is started.
TEST_F(PdaPageModelTest, PortFieldIsReadAsAWholeNumber) {
    // Spaces around the number are dropped, while a space inside, a sign, full-width digits, an
    // empty text and a number too large for an int all give -1. Zero is read as a number.
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("8787"), 8787},      {QStringLiteral(" 8787 "), 8787}, {QStringLiteral("abc"), -1},
        {QStringLiteral("99999999999"), -1}, {QStringLiteral("0"), 0},         {QStringLiteral(""), -1},
        {QStringLiteral("+80"), -1},         {QStringLiteral("８７"), -1},     {QStringLiteral("80 80"), -1},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(PdaPageModel::readPort(text), port) << text.toStdString();

    auto model = makeModel();
    // "99999" reads well but is above 65535, so it passes readPort() and is stopped by the range
    // check with the same message as the unreadable texts.
    for (const QString& refused :
         {QStringLiteral("abc"), QStringLiteral("99999999999"), QStringLiteral("99999")}) {
        model->setPortText(refused);
        awaitTask(model->power());
        EXPECT_EQ(model->error(),
                  QStringLiteral("Elige una dirección privada disponible y un puerto de 1024 a 65535."))
            << refused.toStdString();
        EXPECT_FALSE(server->running());
    }
    EXPECT_EQ(callbacks, 0);
    // Port 0 is accepted in this set-up and the system chooses the real one, hence the check that
    // the server's port is above 0.
    model->setPortText(QStringLiteral("0"));
    awaitTask(model->power());
    EXPECT_EQ(model->error(), std::nullopt);
    ASSERT_TRUE(server->running());
    EXPECT_GT(server->port(), 0);
    EXPECT_EQ(model->powerText(), QStringLiteral("Apagar servidor"));
    EXPECT_EQ(callbacks, 1);
    // The same call turns the server off when it is running. Both directions count as a success
    // and fire the callback.
    awaitTask(model->power());
    EXPECT_FALSE(server->running());
    EXPECT_EQ(callbacks, 2);
}

TEST_F(PdaPageModelTest, RunIsOneAtATimeAndReloadsOnlyAfterSuccess) {
    auto model = makeModel();
    // Paired behind the model's back: the device count stays at 3 until the model reloads and then
    // becomes 4, which shows exactly when a reload happened.
    PdaOperations(*terminal).pairPda(QStringLiteral("phone-0003"), QStringLiteral("Barra"));

    awaitTask(model->run([]() -> QCoro::Task<void> {
        refuse("No se pudo.");
        // Never matters for the result, but without a co_return the lambda would not be a
        // coroutine.
        co_return;
    }));
    EXPECT_EQ(model->error(), QStringLiteral("No se pudo."));
    EXPECT_EQ(model->devices().size(), 3); // not reloaded
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(model->busy());

    // The gate holds the first action halfway, so that the busy state can be observed. It opens
    // only at finish() below.
    QPromise<void> gate;
    gate.start();
    QFuture<void> opened = gate.future();
    bool second = false;
    auto first = model->run([opened]() -> QCoro::Task<void> { co_await opened; });
    EXPECT_TRUE(model->busy());
    // Starting a new action clears the error of the previous one, even before the new one has
    // ended.
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_FALSE(model->powerEnabled());
    EXPECT_FALSE(model->createEnabled());
    // While the model is busy, a second run() returns without calling its action. It is not queued
    // either: the flag is still false when the await ends.
    awaitTask(model->run([&second]() -> QCoro::Task<void> {
        second = true;
        co_return;
    }));
    EXPECT_FALSE(second);
    gate.finish();
    awaitTask(std::move(first));
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->devices().size(), 4);
    EXPECT_EQ(callbacks, 1);
}

// Turning automatic start on saves the address and port shown on the page, so both must be valid
// first. On a refusal the switch stays off.
TEST_F(PdaPageModelTest, AutomaticStartSwitch) {
    auto model = makeModel();
    EXPECT_TRUE(model->automaticStartEnabled());
    model->setPortText(QStringLiteral("abc"));
    // The address is valid, so the refusal below comes from the port alone.
    model->selectAddress(QStringLiteral("192.168.1.20"));
    awaitTask(model->setAutomaticStart(true));
    EXPECT_EQ(model->error(), QStringLiteral("Elige la red privada y un puerto entre 1024 y 65535."));
    EXPECT_FALSE(model->automaticStart());

    model->setPortText(QStringLiteral("8790"));
    awaitTask(model->setAutomaticStart(true));
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_TRUE(model->automaticStart());
    const Json saved = PdaOperations(*terminal).pdaStartupSettings();
    EXPECT_EQ(saved["address"], "192.168.1.20");
    EXPECT_EQ(saved["port"], 8790);

    // Training mode disables the switch although automatic start is on and the address and port
    // are valid.
    terminal->setTrainingMode(true);
    EXPECT_FALSE(model->automaticStartEnabled());
}

// The rules apply in order: a withdrawn link hides everything else, then a kitchen screen hides
// its employee, and only then does the assignment count. The first two cases carry an employee to
// prove it.
TEST_F(PdaPageModelTest, DescriptionOfEachRecord) {
    sql::exec(db(), "UPDATE employees SET alias = 'Ana' WHERE id = 'w1'");
    auto model = makeModel();
    // Builds the record by hand, since description() needs only the Json and not a paired device.
    // A missing employee is stored as null, not left out.
    const auto made = [](const char* kind, bool revoked, std::optional<std::string> employee,
                         bool automatic) {
        Json record = {{"id", "phone-0009"},
                       {"label", "Sala"},
                       {"kind", kind},
                       {"revoked", revoked},
                       {"automaticEmployee", automatic}};
        record["employeeId"] = employee ? Json(*employee) : Json();
        return record;
    };
    const std::vector<std::pair<Json, QString>> cases = {
        {made("kitchen", true, "w1", true), QStringLiteral("Enlace retirado")},
        {made("kitchen", false, "w1", true), QStringLiteral("Cocina · solo preparación, listo y avisos")},
        {made("waiter", false, "w1", true), QStringLiteral("Asignado a Ana · entra directamente")},
        {made("waiter", false, std::nullopt, false), QStringLiteral("Pregunta quién usa el comandero")},
        {made("waiter", false, "w1", false), QStringLiteral("Asignado a Ana · pide su PIN")},
        {made("waiter", false, "gone", false),
         QStringLiteral("Asignado a empleado no disponible · pide su PIN")},
    };
    for (const auto& [record, text] : cases)
        EXPECT_EQ(model->description(record), text) << record.dump();
}

// Covers the states of a device in turn: server off, not heard from since the start, recently
// heard, heard some time ago, and refused for its clock.
TEST_F(PdaPageModelTest, ConnectionOfEachDevice) {
    auto model = makeModel();
    const Json phone = record(kPhone);
    const Json other = record(kOther);
    EXPECT_EQ(model->connection(phone).text, QStringLiteral("Servidor apagado"));
    startOnLoopback();
    EXPECT_EQ(model->connection(phone).text,
              QStringLiteral("Sin conexión desde que se encendió el servidor"));

    PdaTestClient client(server->port());
    ASSERT_EQ(codeOf(call(client, kPhone, QStringLiteral("hello"))), QStringLiteral("ok"));
    // This handheld's message is stamped 600,000 ms ahead, ten minutes, so the server answers
    // "clock" and remembers the reason for the page.
    const auto ahead = exchange(
        client, kOther,
        sealed(kOther, QStringLiteral("hello"), Json::object(), {}, now.toMSecsSinceEpoch() + 600'000));
    ASSERT_EQ(codeOf(ahead.second), QStringLiteral("clock"));

    const QString lastTime =
        QStringLiteral("Última conexión a las ") + now.toLocalTime().toString(QStringLiteral("HH:mm"));
    // A device counts as connected for less than 20 seconds after its last contact: 19,999 ms
    // still does, 20,000 ms does not and shows the time of that contact.
    const std::vector<std::tuple<qint64, QString, QRgb>> cases = {
        {0, QStringLiteral("Conectado"), 0xFF237A46},
        {19'999, QStringLiteral("Conectado"), 0xFF237A46},
        {20'000, lastTime, 0xFF8A5300},
        {3'600'000, lastTime, 0xFF8A5300},
    };
    for (const auto& [after, text, colour] : cases) {
        // Only the page's clock moves. The contact time kept by the server stays at the moment of
        // the hello.
        pageNow = now.addMSecs(after);
        const PdaColouredText shown = model->connection(phone);
        EXPECT_EQ(shown.text, text) << after;
        EXPECT_EQ(shown.colour.rgba(), colour) << after;
    }
    // The page's clock is now an hour past the contact, and the clock warning still shows instead
    // of a last connection time.
    EXPECT_EQ(model->connection(other).text,
              QStringLiteral("Hora del dispositivo desajustada: revisa fecha y hora automáticas"));
    EXPECT_EQ(model->connection(other).colour.rgba(), 0xFFA81B1BU);
}

TEST_F(PdaPageModelTest, LinkCreationRefusals) {
    startOnLoopback();
    auto model = makeModel();
    // The typed label is there to be replaced: changing the kind puts that kind's own default name
    // in its place.
    model->setLabel(QStringLiteral("Terraza 2"));
    model->setKind(PdaPageModel::kitchenKind);
    EXPECT_EQ(model->label(), QStringLiteral("Cocina 1"));
    model->setKind(PdaPageModel::waiterKind);
    EXPECT_EQ(model->label(), QStringLiteral("Comandero 1"));

    // A label of spaces counts as empty. The refusal must leave no record behind and open no
    // pairing dialog.
    model->setLabel(QStringLiteral("   "));
    awaitTask(model->createLink());
    EXPECT_EQ(model->error(), QStringLiteral("Nombre o dispositivo no válido."));
    EXPECT_EQ(PdaOperations(*terminal).pdaDevices().size(), 3);
    EXPECT_TRUE(shown.isEmpty());

    // Three devices exist already and 4 to 20 adds 17, which makes 20. The next link is one too
    // many. The ids are padded to four digits, as in "phone-0004".
    for (int i = 4; i <= 20; ++i)
        PdaOperations(*terminal).pairPda(QStringLiteral("phone-%1").arg(i, 4, 10, QLatin1Char('0')),
                                         QStringLiteral("Móvil"));
    model->setLabel(QStringLiteral("Móvil 21"));
    awaitTask(model->createLink());
    EXPECT_EQ(model->error(), QStringLiteral("Límite de dispositivos o enlace ya existente."));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(PdaPageModelTest, AssignmentOfAWaiterHandheld) {
    sql::exec(db(), "UPDATE employees SET alias = 'Ana' WHERE id = 'w1'");
    auto model = makeModel();
    // Stands for a dialog accepted with this employee and automatic entry.
    assignmentAnswer = PdaAssignment{QStringLiteral("w1"), true};
    awaitTask(model->configureDevice(record(kPhone)));
    ASSERT_EQ(model->error(), std::nullopt);
    const Json stored = record(kPhone);
    EXPECT_EQ(stored["employeeId"], "w1");
    EXPECT_EQ(stored["automaticEmployee"], true);
    EXPECT_EQ(model->description(stored), QStringLiteral("Asignado a Ana · entra directamente"));
    EXPECT_EQ(callbacks, 1);

    // The stored employee left: shown as not available, selected, and refused when saved as it is.
    sql::exec(db(), "UPDATE employees SET active = 0 WHERE id = 'w1'");
    // The answer repeats the stored assignment, as when the owner opens the dialog and accepts it
    // without a change.
    assignmentAnswer = PdaAssignment{QStringLiteral("w1"), true};
    awaitTask(model->configureDevice(record(kPhone)));
    ASSERT_EQ(asked.size(), 2);
    // The reference points into the list that the next configureDevice() appends to, so it must
    // not be used after that call.
    const PdaAssignmentRequest& request = asked.last();
    ASSERT_GE(request.choices().size(), 2);
    // The first choice is always to ask on entry. The stored employee comes next although no
    // longer active, so the dialog can still show the present assignment.
    EXPECT_EQ(request.choices()[0].name, QStringLiteral("Preguntar al entrar"));
    EXPECT_EQ(request.choices()[1].name, QStringLiteral("empleado no disponible"));
    EXPECT_EQ(request.choices()[1].id, QStringLiteral("w1"));
    EXPECT_EQ(request.currentChoice(), 1);
    EXPECT_TRUE(model->error().has_value());
    // The refused save does not fire the callback, so the count stays at the one from the first
    // assignment.
    EXPECT_EQ(callbacks, 1);

    // "Cancelar" saves nothing.
    assignmentAnswer.reset();
    awaitTask(model->configureDevice(record(kOther)));
    EXPECT_EQ(record(kOther)["employeeId"], Json());
}

// A created link's pairing text is all a handheld needs to talk to the running server, until the
// link is withdrawn.
TEST_F(PdaPageModelTest, ACreatedLinkTalksToTheServerUntilRevoked) {
    // The server must run before the link is made, as the pairing text carries its address and
    // port.
    startOnLoopback();
    auto model = makeModel();
    // The spaces around the name are dropped before it is saved and shown.
    model->setLabel(QStringLiteral("  Terraza  "));
    awaitTask(model->createLink());
    ASSERT_EQ(model->error(), std::nullopt);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].label, QStringLiteral("Terraza"));
    EXPECT_FALSE(shown[0].kitchen);
    EXPECT_EQ(model->devices().size(), 4);
    EXPECT_EQ(callbacks, 1);

    const QString text = shown[0].pairingText;
    ASSERT_TRUE(text.startsWith(QStringLiteral("NORVAN-PDA1:")));
    // The prefix "NORVAN-PDA1:" is 12 characters long, and what follows is JSON in URL-safe
    // Base64.
    const Json pairing = Json::parse(
        QByteArray::fromBase64(text.mid(12).toLatin1(), QByteArray::Base64UrlEncoding).toStdString());
    EXPECT_EQ(pairing["host"], "127.0.0.1");
    EXPECT_EQ(pairing["port"], server->port());
    const QString device = toQString(pairing["device"].get<std::string>());
    // Gives the fixture the new device's key, so that it can seal messages in that device's name.
    keys.insert(device, toQString(pairing["key"].get<std::string>()));

    // Connects with the port from the pairing text and not the server's own, which proves that the
    // text is enough.
    PdaTestClient client(pairing["port"].get<int>());
    EXPECT_EQ(codeOf(call(client, device, QStringLiteral("hello"))), QStringLiteral("ok"));
    EXPECT_EQ(model->connection(record(device)).text, QStringLiteral("Conectado"));

    revokeAnswer = false;
    awaitTask(model->revoke(record(device)));
    EXPECT_EQ(callbacks, 1); // cancelled: nothing changed, nothing reloaded
    revokeAnswer = true;
    awaitTask(model->revoke(record(device)));
    ASSERT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(callbacks, 2);
    // The server no longer knows the device's key: its next request is refused unopened.
    PdaTestClient after(server->port());
    // exchange() gives the status of the reply as well as its body, and the status is what a
    // refusal before opening is known by.
    EXPECT_EQ(exchange(after, device, sealed(device, QStringLiteral("hello"))).first, 403);
    // Withdrawing keeps the record: the list still has four devices, and the fourth is now
    // described as withdrawn.
    ASSERT_EQ(model->devices().size(), 4);
    EXPECT_EQ(model->description(record(device)), QStringLiteral("Enlace retirado"));

    // The refusal comes before the dialog, so no further pairing view is shown.
    awaitTask(model->showPairingOf(device, QStringLiteral("Terraza")));
    EXPECT_EQ(model->error(), QStringLiteral("El enlace ya no está autorizado."));
    EXPECT_EQ(shown.size(), 1);
}

// Showing a pairing text again needs a running server just as creating one does, so both buttons
// are off at first.
TEST_F(PdaPageModelTest, AKitchenLinkShowsAsKitchenAndNeedsTheServer) {
    auto model = makeModel();
    EXPECT_FALSE(model->createEnabled());
    EXPECT_FALSE(model->showQrEnabled());
    EXPECT_EQ(model->linkHint(),
              QStringLiteral("Para crear el enlace, enciende antes el servidor (paso 2). Los "
                             "enlaces ya creados se conservan."));
    // Started outside the model and without a reload: the hint must follow the server's present
    // state, and then the chosen kind.
    startOnLoopback();
    model->setKind(PdaPageModel::kitchenKind);
    EXPECT_THAT(model->linkHint().toStdString(), testing::StartsWith("Abre Norvan Cocina y pulsa"));
    awaitTask(model->showPairingOf(kKitchenScreen, QStringLiteral("Cocina")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].kitchen);
}

} // namespace
} // namespace norvan::test
